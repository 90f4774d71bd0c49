// Checks that an Authenticode message's signer key signed attributes that match its content.
#include "SignedMessage.h"

#include <bcrypt.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Digest.h"

namespace trust {
namespace {

// Asks twice: a call without a buffer yields the size, the second fills it. A parameter of zero
// length counts as absent. Where the result is a structure, its pointers lead into this same
// buffer, so the caller must keep the vector while using them.
std::optional<std::vector<BYTE>> MessageParam(HCRYPTMSG message, DWORD param) {
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, param, 0, nullptr, &size) || size == 0) return std::nullopt;
    std::vector<BYTE> buffer(size);
    if (!::CryptMsgGetParam(message, param, 0, buffer.data(), &size)) return std::nullopt;
    buffer.resize(size);
    return buffer;
}

// Only digests that still resist collisions: a SHA-1 signature could be moved to other content.
LPCWSTR HashAlgorithm(const char* oid) {
    if (oid == nullptr) return nullptr;
    if (std::strcmp(oid, szOID_NIST_sha256) == 0) return BCRYPT_SHA256_ALGORITHM;
    if (std::strcmp(oid, szOID_NIST_sha384) == 0) return BCRYPT_SHA384_ALGORITHM;
    if (std::strcmp(oid, szOID_NIST_sha512) == 0) return BCRYPT_SHA512_ALGORITHM;
    return nullptr;
}

// The content octets of one DER item filling the whole buffer: what the message digest covers.
bool ContentOctets(const std::vector<BYTE>& der, const BYTE*& value, std::size_t& size) {
    // Tag and length take at least two bytes. Low tag bits all set announce a tag of several
    // bytes, which is refused.
    if (der.size() < 2 || (der[0] & 0x1F) == 0x1F) return false;
    std::size_t length = der[1];
    std::size_t header = 2;
    // Long form: the low seven bits count the length bytes that follow, highest first. For 30 82
    // 01 0A, count is 2, length becomes 0x10A = 266 and header 4, so the buffer must hold exactly
    // 270 bytes.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4 || der.size() < 2 + count) return false;  // indefinite or huge
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = length << 8 | der[2 + i];
        header += count;
    }
    // The subtraction cannot wrap, since the size was checked to cover the header. Missing and
    // trailing bytes both fail here.
    if (der.size() - header != length) return false;
    value = der.data() + header;
    size = length;
    return true;
}

// The single value of the single messageDigest attribute, decoded from its OCTET STRING.
std::optional<std::vector<BYTE>> SignedMessageDigest(HCRYPTMSG message) {
    const auto buffer = MessageParam(message, CMSG_SIGNER_AUTH_ATTR_PARAM);
    if (!buffer) return std::nullopt;
    const auto* attributes = reinterpret_cast<const CRYPT_ATTRIBUTES*>(buffer->data());
    const CRYPT_ATTRIBUTE* found = nullptr;
    for (DWORD i = 0; i < attributes->cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = attributes->rgAttr[i];
        if (attribute.pszObjId == nullptr || std::strcmp(attribute.pszObjId, szOID_RSA_messageDigest) != 0) continue;
        // With two such attributes it would be open which one counts, so neither is taken.
        if (found != nullptr) return std::nullopt;
        found = &attribute;
    }
    if (found == nullptr || found->cValue != 1) return std::nullopt;

    const CRYPT_ATTR_BLOB& encoded = found->rgValue[0];
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_OCTET_STRING, encoded.pbData, encoded.cbData, 0, nullptr,
                               nullptr, &size))
        return std::nullopt;
    std::vector<BYTE> decoded(size);
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_OCTET_STRING, encoded.pbData, encoded.cbData, 0, nullptr,
                               decoded.data(), &size))
        return std::nullopt;
    // The decoded buffer starts with a blob structure whose pointer leads to the digest bytes, so
    // they are copied out before the buffer goes.
    const auto* blob = reinterpret_cast<const CRYPT_DATA_BLOB*>(decoded.data());
    return std::vector<BYTE>(blob->pbData, blob->pbData + blob->cbData);
}

}  // namespace

bool SignerSignedTheContent(HCRYPTMSG message, PCCERT_CONTEXT signer) {
    if (message == nullptr || signer == nullptr) return false;

    CMSG_CTRL_VERIFY_SIGNATURE_EX_PARA verify{};
    verify.cbSize = sizeof verify;
    verify.dwSignerIndex = 0;
    verify.dwSignerType = CMSG_VERIFY_SIGNER_CERT;
    verify.pvSigner = const_cast<CERT_CONTEXT*>(signer);
    // Ties the certificate's key to signer 0, the same index MessageParam reads. The steps below
    // tie that signer's attributes to the content.
    if (!::CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE_EX, &verify)) return false;

    const auto signerInfo = MessageParam(message, CMSG_SIGNER_INFO_PARAM);
    if (!signerInfo) return false;
    const LPCWSTR algorithm =
        HashAlgorithm(reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo->data())->HashAlgorithm.pszObjId);
    const auto signedDigest = SignedMessageDigest(message);
    const auto content = MessageParam(message, CMSG_CONTENT_PARAM);
    // An algorithm that HashAlgorithm does not list, such as SHA-1, ends here as null.
    if (algorithm == nullptr || !signedDigest || !content) return false;

    const BYTE* octets = nullptr;
    std::size_t size = 0;
    if (!ContentOctets(*content, octets, size)) return false;
    const auto digest = HashBytes(algorithm, octets, size);
    // Comparing the vectors compares their lengths too, so a shortened digest does not match.
    return digest && *digest == *signedDigest;
}

}  // namespace trust

// The Authenticode check of an open file and the pin of its signer's public key.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <bcrypt.h>

#include <algorithm>

#include "Digest.h"
#include "SignedMessage.h"
#include "Trust.h"

namespace trust {
namespace {

// One WinVerifyTrust verification of a file; owns the verification state, which it closes on
// destruction. Not movable: the system's structures point into it. `path` must outlive it.
class TTrustVerification {
public:
    TTrustVerification(const std::wstring& path, HANDLE file) noexcept {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = path.c_str();
        file_.hFile = file;
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        // No revocation lists: the key pin, not the chain, decides who is trusted, and a check that
        // needs a CA's server would block or fail players who cannot reach it. A leaked key is
        // answered with a new pin.
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        // Nor any other fetch: the check runs on the UI thread, and a missing network must not freeze it.
        data_.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
    }
    TTrustVerification(const TTrustVerification&) = delete;
    TTrustVerification& operator=(const TTrustVerification&) = delete;
    ~TTrustVerification() {
        if (data_.hWVTStateData == nullptr) return;
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }

    // ERROR_SUCCESS when the signature and its chain hold.
    LONG Verify() noexcept {
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        return ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    HANDLE State() const noexcept { return data_.hWVTStateData; }

private:
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_{};
    WINTRUST_DATA data_{};
};

std::optional<std::wstring> Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The certificate of the first signer, as the verification matched it to the signature.
PCCERT_CONTEXT SignerCertificate(CRYPT_PROVIDER_DATA* provider) {
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return nullptr;
    return signer->pasCertChain[0].pCert;
}

// SHA-256 of the certificate's public key as DER SubjectPublicKeyInfo, the form `openssl pkey
// -pubin -outform DER` writes, so that a publisher can compute the pin from the certificate.
std::optional<std::array<unsigned char, 32>> KeyDigest(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr || certificate->pCertInfo == nullptr) return std::nullopt;
    const CERT_PUBLIC_KEY_INFO* key = &certificate->pCertInfo->SubjectPublicKeyInfo;
    DWORD size = 0;
    if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, 0, nullptr, nullptr, &size))
        return std::nullopt;
    std::vector<unsigned char> der(size);
    if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, 0, nullptr, der.data(), &size))
        return std::nullopt;
    const auto digest = HashBytes(BCRYPT_SHA256_ALGORITHM, der.data(), size);
    std::array<unsigned char, 32> key256{};
    if (!digest || digest->size() != key256.size()) return std::nullopt;
    std::copy(digest->begin(), digest->end(), key256.begin());
    return key256;
}

}  // namespace

THandleOwner OpenForCheck(const std::string& path) {
    return THandleOwner(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool IsSignedByPublisher(const std::string& path, HANDLE file, const TPublisherIdentity& identity) noexcept {
    try {
        // Without the held handle the system would open the path again, and check a file that
        // may no longer be the one started.
        if (file == nullptr || file == INVALID_HANDLE_VALUE || identity.keys.empty()) return false;
        const auto widePath = Widen(path);
        if (!widePath) return false;
        // The system reads through the handle from where it stands; a caller may have read it already.
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
        TTrustVerification verification(*widePath, file);
        if (verification.Verify() != ERROR_SUCCESS) return false;
        CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(verification.State());
        const PCCERT_CONTEXT signer = SignerCertificate(provider);
        const auto digest = KeyDigest(signer);
        if (!digest || std::find(identity.keys.begin(), identity.keys.end(), *digest) == identity.keys.end())
            return false;
        // The system checked the file against the digest in the signed content; this checks that
        // the pinned key signed that content.
        return SignerSignedTheContent(provider->hMsg, signer);
    } catch (...) {
        return false;
    }
}

}  // namespace trust

// Hashing through BCrypt, with owners for its provider and hash handles.
#include "Digest.h"

#include <bcrypt.h>

#include "Handles.h"

namespace trust {
namespace {

struct AlgorithmTraits {
    using Type = BCRYPT_ALG_HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};

// Destroying the hash also frees its working memory, which CNG allocates because HashBytes passes
// no buffer to BCryptCreateHash.
struct HashTraits {
    using Type = BCRYPT_HASH_HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::BCryptDestroyHash(h); }
};

// Informational codes above zero count as success too; warnings and errors are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::optional<std::vector<unsigned char>> HashBytes(LPCWSTR algorithmName, const unsigned char* data, std::size_t size) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm, algorithmName, nullptr, 0))) return std::nullopt;
    const TOwned<AlgorithmTraits> algorithmOwner(algorithm);

    // The length is asked of the provider, so any plain hash algorithm fits: SHA-256 reports 32.
    // BCryptFinishHash requires exactly this size.
    DWORD length = 0;
    ULONG got = 0;
    if (!Succeeded(::BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                       sizeof length, &got, 0)) ||
        got != sizeof length || length == 0)
        return std::nullopt;

    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) return std::nullopt;
    // Declared after algorithmOwner and so destroyed before it: the hash goes first, then its
    // provider, on early returns as well.
    const TOwned<HashTraits> hashOwner(hash);

    // Keeps the cast of size to ULONG below from cutting off high bits; a build with a 64-bit
    // size_t does not compile.
    static_assert(sizeof(std::size_t) <= sizeof(ULONG), "a 32-bit build hashes any buffer in one call");
    std::vector<unsigned char> digest(length);
    if (!Succeeded(::BCryptHashData(hash, const_cast<unsigned char*>(data), static_cast<ULONG>(size), 0)) ||
        !Succeeded(::BCryptFinishHash(hash, digest.data(), length, 0)))
        return std::nullopt;
    return digest;
}

}  // namespace trust

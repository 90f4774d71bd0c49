// Hashing through the system's CNG provider (Wine lacks the certificate store's SHA-256 property).
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace trust {

// The digest of the bytes with a BCrypt algorithm (BCRYPT_SHA256_ALGORITHM...); nullopt when the
// provider fails. Does not throw but for std::bad_alloc.
std::optional<std::vector<unsigned char>> HashBytes(LPCWSTR algorithm, const unsigned char* data, std::size_t size);

}  // namespace trust

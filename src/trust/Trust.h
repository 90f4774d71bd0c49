// The signature check of a downloaded executable: the publisher's identity, where it is set,
// and whether a file carries a valid Authenticode signature by that publisher.
#pragma once
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Handles.h"

namespace trust {

// SHA-256 digests of the DER SubjectPublicKeyInfo of the publisher's signing keys. Pinning the
// key rather than a certificate lets a renewed certificate on the same key pass.
struct TPublisherIdentity {
    std::vector<std::array<unsigned char, 32>> keys;
};

// One or more digests of 64 hex digits (either case), separated by commas, blanks allowed around
// each. Anything else, the empty text included, gives nullopt: no identity, nothing passes.
// Does not throw but for std::bad_alloc.
std::optional<TPublisherIdentity> ParsePublisherIdentity(const std::string& text);

// The identity text in force for the updater at exePath: key Publisher of section [Signature] in
// the file named like the executable with ".ini" for its extension, when the key is there (even
// empty, which then lets nothing pass); otherwise builtIn. Does not throw but for std::bad_alloc.
std::string PublisherSetting(const std::string& exePath, const std::string& builtIn);

// Opens an existing file for reading, sharing it with readers only: while the owner is held nobody
// can write, replace, rename or delete it, so what is checked is what gets started.
// The owner is invalid when the file cannot be opened (GetLastError says why). Does not throw.
THandleOwner OpenForCheck(const std::string& path);

// True only when the file open as `file` (from OpenForCheck; `path` names it) carries a valid
// Authenticode signature whose signer's public key is one of the identity's keys. Any failure,
// an invalid handle included, answers false.
bool IsSignedByPublisher(const std::string& path, HANDLE file, const TPublisherIdentity& identity) noexcept;

}  // namespace trust

// The signed message inside an Authenticode signature, checked without trusting the system's
// verification to tie the signer's attributes to the signed content (Wine's does not).
#pragma once
#include <windows.h>
#include <wincrypt.h>

namespace trust {

// True when the message's first signer signed with the key of `signer`, and the message digest
// among its signed attributes is the digest (SHA-256, -384 or -512) of the signed content, which
// in turn names the file's own digest. The message and certificate stay the caller's.
// Does not throw but for std::bad_alloc.
bool SignerSignedTheContent(HCRYPTMSG message, PCCERT_CONTEXT signer);

}  // namespace trust

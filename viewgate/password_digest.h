// Password digest of the pay-per-view password file.
//
// The file stores, for each user, the MD5 digest of the text
//     user name ":" realm ":" password
// written as 32 lower-case hexadecimal digits, instead of the password itself.
#ifndef VIEWGATE_PASSWORD_DIGEST_H
#define VIEWGATE_PASSWORD_DIGEST_H

#include <cstddef>

// Size of the digest text including its terminating NUL.
constexpr std::size_t kDigestTextSize = 33;

// Writes the digest of user ":" realm ":" password into out (kDigestTextSize bytes,
// NUL-terminated, lower-case hex). The text is hashed piece by piece, so arguments of any
// length give the digest of the whole text; nothing is cut and no fixed buffer is involved.
// All three arguments must be non-null (empty strings are fine).
void password_digest(const char* realm, const char* user, const char* password,
                     char out[kDigestTextSize]);

#endif

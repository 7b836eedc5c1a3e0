/*
 * Computes the MD5 digest of user ":" realm ":" password and writes it as lower-case hex text;
 * password_digest feeds each piece to one context in order, then write_hex turns the bytes into
 * digits.
 */
#include "password_digest.h"

#include <md5.h>

#include <cstdint>
#include <cstring>

namespace {

// Hashes up to the NUL only, so text must be non-null.
void hash_text(MD5_CTX* ctx, const char* text) {
  MD5Update(ctx, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

static_assert(kDigestTextSize == 2 * MD5_DIGEST_LENGTH + 1, "two hex digits a byte and a NUL");

// High nibble first, digits "0123456789abcdef".
void write_hex(const uint8_t digest[MD5_DIGEST_LENGTH], char out[kDigestTextSize]) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < MD5_DIGEST_LENGTH; ++i) {
    // A byte 0xa7 gives 'a' then '7'.
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  out[kDigestTextSize - 1] = '\0';
}

}  // namespace

static_assert(kDigestTextSize == 2 * MD5_DIGEST_LENGTH + 1, "digest text size");

void password_digest(const char* realm, const char* user, const char* password,
                     char out[kDigestTextSize]) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  // User comes before realm, unlike the argument order.
  hash_text(&ctx, user);
  hash_text(&ctx, ":");
  hash_text(&ctx, realm);
  hash_text(&ctx, ":");
  hash_text(&ctx, password);
  uint8_t digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &ctx);
  write_hex(digest, out);
}

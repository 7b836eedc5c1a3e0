#include "password_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DigestCase {
  std::string realm, user, password;
  const char* digest;  // reference values computed independently of this code
};

TEST(PasswordDigest, KnownTexts) {
  const DigestCase cases[] = {
      {"R", "U", "P", "852dc610833aac978ded418b6a52542b"},  // "U:R:P"
      {"", "", "", "4501c091b0366d76ea3218b6cfdd8097"},     // "::"
      {"realm", "user", "secret", "fb6cb9e166c6c764ff2bdea12175a8aa"},
      // 2045 characters with the colons: the largest text that fits 2048 bytes with NUL.
      {std::string(1022, 'r'), std::string(1023, 'u'), "", "fb3e8ae6f62acb1ed90adfa1e963852a"},
      // 4502 characters: far beyond any fixed line buffer; the whole text is hashed.
      {std::string(1500, 'r'), std::string(1000, 'u'), std::string(2000, 'p'),
       "e522ac1efed60899f23d6f38ff6bb185"},
  };
  for (const DigestCase& c : cases) {
    char out[kDigestTextSize];
    password_digest(c.realm.c_str(), c.user.c_str(), c.password.c_str(), out);
    EXPECT_STREQ(c.digest, out) << "realm of " << c.realm.size() << " bytes, user " << c.user.size()
                                << ", password " << c.password.size();
  }
}

}  // namespace

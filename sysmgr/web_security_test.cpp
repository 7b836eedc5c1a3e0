#include "web_security.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// bcrypt hashes of "secret" (cost 4), made once with the system's crypt.
const char kSecret2b[] = "$2b$04$iooNAaKBpH3oNuIjpwx.T.Cm6XxZBa0ms5u4DbIr7qgrWLEkUg5bK";

std::string Basic(const std::string& base64) { return "Basic " + base64; }

TEST(BasicAuth, ChecksUserAndPasswordAgainstBcrypt) {
  std::string y = kSecret2b;
  y[2] = 'y';  // $2y$ is the same algorithm under another name
  BasicAuth auth({{"prom", kSecret2b}, {"other", y}});
  const struct {
    std::string header;
    bool ok;
  } kCases[] = {
      {Basic("cHJvbTpzZWNyZXQ="), true},       // prom:secret
      {Basic("cHJvbTpzZWNyZXQ="), true},       // again, from the remembered check
      {Basic("b3RoZXI6c2VjcmV0"), true},       // other:secret
      {Basic("cHJvbTpzZWNyZXU="), false},      // prom:secreu
      {Basic("cHJvbTpzZWNyZXQx"), false},      // prom:secret1
      {Basic("cHJvbTo="), false},              // prom: (empty password)
      {Basic("bm9ib2R5OnNlY3JldA=="), false},  // nobody:secret
      {Basic("cHJvbXNlY3JldA=="), false},      // no colon
      {Basic("cHJvbTpzZWNyZXQ"), false},       // bad padding
      {"Bearer cHJvbTpzZWNyZXQ=", false},
      {"", false},
      {"Basic " + std::string(2000, 'A'), false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.ok, auth.Check(c.header)) << c.header;
}

TEST(BasicAuth, Pieces) {
  EXPECT_TRUE(BcryptMatches("secret", kSecret2b));
  EXPECT_FALSE(BcryptMatches("secret", "$2b$04$short"));
  EXPECT_FALSE(BcryptMatches("secret", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  std::string bytes;
  EXPECT_TRUE(DecodeBase64("YWI/Lys+fg==", bytes));
  EXPECT_EQ("ab?/+>~", bytes);
  EXPECT_FALSE(DecodeBase64("YW=j", bytes));
  EXPECT_FALSE(DecodeBase64("YW*j", bytes));
}

}  // namespace

// viewgate as a process: output stream, digits and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

const std::string kViewgate = std::string(OS_BIN_DIR) + "/viewgate";
const char kUsage[] = "Usage:\n  viewgate [Realm] [Username] [Password]\n";

struct Case {
  const char* what;
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(Viewgate, DigestsAndUsage) {
  const std::string long_realm(1500, 'r'), long_user(1000, 'u'), long_pass(2000, 'p');
  const Case cases[] = {
      {"digest of U:R:P", {"R", "U", "P"}, "852dc610833aac978ded418b6a52542b\n", 0},
      {"empty strings hash two colons", {"", "", ""}, "4501c091b0366d76ea3218b6cfdd8097\n", 0},
      {"arguments beyond the third are ignored",
       {"R", "U", "P", "extra"},
       "852dc610833aac978ded418b6a52542b\n",
       0},
      {"text longer than 2048 bytes is hashed whole",
       {long_realm, long_user, long_pass},
       "e522ac1efed60899f23d6f38ff6bb185\n",
       0},
      {"no arguments", {}, kUsage, 255},
      {"realm and user only", {"R", "U"}, kUsage, 255},
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(kViewgate, c.args);
    EXPECT_EQ(c.status, r.status) << c.what;
    EXPECT_EQ(c.out, r.out) << c.what;
    EXPECT_EQ("", r.err) << c.what;
  }
}

}  // namespace

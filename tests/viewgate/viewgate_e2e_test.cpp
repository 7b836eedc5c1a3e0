// viewgate as a process: output stream, digits and exit statuses; the password asked for on
// a terminal and read from a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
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
      {"realm only", {"R"}, kUsage, 255},
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(kViewgate, c.args);
    EXPECT_EQ(c.status, r.status) << c.what;
    EXPECT_EQ(c.out, r.out) << c.what;
    EXPECT_EQ("", r.err) << c.what;
  }
}

// Realm and user only: the password comes from standard input, one line of it.
TEST(Viewgate, PasswordFromAPipe) {
  struct PipeCase {
    const char* what;
    std::string input;
    std::string out;
    int status;
  };
  const PipeCase cases[] = {
      {"one line", "P\n", "852dc610833aac978ded418b6a52542b\n", 0},
      {"only the first line counts", "P\nsecond\n", "852dc610833aac978ded418b6a52542b\n", 0},
      {"a last line without its newline", "P", "852dc610833aac978ded418b6a52542b\n", 0},
      {"an empty line is an empty password", "\n", "0273d677abebee125e0cd01e8757e3fb\n", 0},
      {"no input at all", "", "", 2},
      {"a line too long to be a password", std::string(5000, 'p') + "\n", "", 2},
  };
  for (const PipeCase& c : cases) {
    ChildProcess p;
    ASSERT_TRUE(p.Start({kViewgate, "R", "U"})) << c.what;
    p.Send(c.input);
    p.CloseInput();
    EXPECT_EQ(c.status, p.WaitExit()) << c.what;
    EXPECT_EQ(c.out, p.Out()) << c.what;
    EXPECT_EQ(c.status != 0, !p.Err().empty()) << c.what << ": " << p.Err();
  }
}

// On a terminal the password is asked for twice with the echo off; it never shows, and the
// echo is back on when the program ends, whatever the answers were.
TEST(Viewgate, PasswordTypedTwiceOnATerminal) {
  struct TerminalCase {
    const char* what;
    const char* first;
    const char* second;
    const char* expected;  // in the output after the second answer
    int status;
  };
  const TerminalCase cases[] = {
      {"the same twice", "pw", "pw", "4b079a100d4ff0589d774358ce2d9ed7", 0},
      {"a mismatch is refused", "sekrit", "sekrat", "viewgate: the passwords do not match", 2},
  };
  for (const TerminalCase& c : cases) {
    ChildProcess p;
    ChildProcess::Options options;
    options.terminal = true;
    options.strip_cr = true;
    ASSERT_TRUE(p.Start({kViewgate, "R", "U"}, options)) << c.what;
    ASSERT_TRUE(p.Expect("Password: ")) << c.what << ": " << p.Out();
    EXPECT_EQ(0, p.TerminalEcho()) << c.what;
    p.Send(std::string(c.first) + "\n");
    ASSERT_TRUE(p.Expect("Re-type password: ")) << c.what << ": " << p.Out();
    EXPECT_EQ(0, p.TerminalEcho()) << c.what;
    p.Send(std::string(c.second) + "\n");
    ASSERT_TRUE(p.Expect(c.expected)) << c.what << ": " << p.Out();
    EXPECT_EQ(c.status, p.WaitExit()) << c.what;
    EXPECT_EQ(1, p.TerminalEcho()) << c.what;
    EXPECT_EQ(std::string::npos, p.Out().find(c.first)) << c.what << ": " << p.Out();
    EXPECT_EQ(std::string::npos, p.Out().find(c.second)) << c.what << ": " << p.Out();
  }
}

}  // namespace

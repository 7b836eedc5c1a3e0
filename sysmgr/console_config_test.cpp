// The configuration listing and the editing dialogue over a session fed from memory: what
// the console prints and the exact messages it sends.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "console.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "process_util.h"

namespace {

using msg::Elem;
using msg::Frame;
using msg::Long;
using msg::Short;
using msg::Str;
using msg::Var;

// Each test drives a Monitor against an MKTMP2Server attached to an in-memory MemoryIO. It pushes
// the frame carrying kTransfer, runs 'c' so the console holds the variables, and clears what was
// written. It then runs one command with keystrokes fed through a pipe. Printed text is captured
// by swapping std::cout's buffer, and the bytes the server wrote are compared with frames built by
// the msg helpers. Type descriptors follow one layout: a list type is Short(2) then its element
// type, and a struct type is Short(4), a member count, then a name and a type per member.
const std::string kInt = Short(0), kString = Short(1), kBool = Short(3);
const std::string kIntList = Short(2) + kInt;
const std::string kLimits = Short(4) + Short(2) + Str("max") + kInt + Str("host") + kString;
const std::string kMount = Short(4) + Short(2) + Str("path") + kString + Str("open") + kBool;
const std::string kMounts = Short(2) + kMount;
const std::string kHost = std::string("h") + '\0';

// A struct value is one Elem per member in declaration order; for example, LimitsValue(5, "h") is
// Elem(Short(5)) + Elem("h\0").
std::string LimitsValue(int max, const std::string& host) {
  return Elem(Short(max)) + Elem(host + '\0');
}
// The boolean member is a single byte, 1 or 0, as the console's own boolean setter stores it.
std::string MountValue(const std::string& path, int open) {
  return Elem(path + '\0') + Elem(std::string(1, (char)open));
}

// Every kind, nested ones included; listed in name order ignoring case.
const std::string kTransfer =
    Var("ServerName", kString, std::string("alpha") + '\0') + Var("MaxClients", kInt, Short(100)) +
    Var("Logging", kBool, std::string(1, '\1')) +
    Var("Ports", kIntList, Elem(Short(554)) + Elem(Short(7070))) +
    Var("Limits", kLimits, LimitsValue(5, "h")) + Var("Mounts", kMounts, Elem(MountValue("/a", 1)));

// The indentation PrintConfigList writes after every element, the last one included, which is why
// the expected listing has lines holding only these 30 blanks.
const std::string kPad30(30, ' ');

// SetUp finishes the server's opening exchange with ProcessArrived before building the Monitor,
// because the constructor asks the server for its id. It then loads the variables once, so that
// every test starts with a console that already holds them.
struct ConsoleConfig : ::testing::Test {
  MMonitor manager;
  MemoryIO* io = new MemoryIO;
  Monitor* console = nullptr;
  void SetUp() override {
    MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
    ASSERT_EQ(0, manager.AdoptServer(s));
    ASSERT_EQ(0, s->Attach(io));
    io->Push(Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1)));
    s->ProcessArrived(100);
    console = new Monitor(&manager);
    io->Push(Frame(0x2001, kTransfer));
    Run("c", "");  // the transfer is there before the request: fine here
    // Only what the test's own command writes is compared afterwards.
    io->Written().clear();
  }
  void TearDown() override { delete console; }
  // Runs a command with `input` as the console's input; returns what it printed.
  std::string Run(const char* command, const std::string& input) {
    // The writing end is closed before the command runs, so the console reads the given lines and
    // then the end of input; this is how the abandoned-dialogue cases are reached.
    Pipe keys;
    EXPECT_TRUE(keys.ok());
    EXPECT_TRUE(keys.Write(input));
    keys.CloseWrite();
    console->SetInputFd(keys.read_fd());
    std::ostringstream out;
    // The buffer is put back before returning, so gtest's own messages are not captured.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    console->RunCommand(command);
    std::cout.rdbuf(old);
    return out.str();
  }
};

TEST_F(ConsoleConfig, ListingShowsEveryKind) {
  io->Push(Frame(0x2001, kTransfer));
  std::string out = Run("c", "");
  // The 'c' command writes exactly one four-byte request, even though the transfer it asks for was
  // pushed beforehand.
  EXPECT_EQ(std::string("\x20\x00\x00\x00", 4), io->Written());
  // Mounts shows how nesting adds up. Its one element is a struct, printed on the name line and
  // followed by the list's newline and pad. Ports prints 554, newline and pad, then 7070, newline
  // and pad, and then the listing's own newline.
  EXPECT_EQ(
      "Limits                         max 5, host h, \n"
      "Logging                        True\n"
      "MaxClients                     100\n"
      "Mounts                         path /a, open True, \n" +
          kPad30 +
          "\n"
          "Ports                          554\n" +
          kPad30 + "7070\n" + kPad30 +
          "\n"
          "ServerName                     alpha\n",
      out);
}

TEST_F(ConsoleConfig, EditingDialogues) {
  const std::string kSetTail =
      "' has been set. Press 'c' \nto make sure it has been set correctly.\n";
  // Empty output means the printed text is not checked. The sent value is the whole variable after
  // the edit; for example, -1 goes out as 0xFFFF and 0x8000 comes from -32768 with blanks around
  // it. An answer of "010" is decimal 10, because integers are parsed in base 10, while the list
  // index "0x1" selects element 1 because indices go through strtol with base 0. A struct member
  // is prompted by the name typed, such as 'HOST'; a list element is prompted by the list name and
  // its index.
  struct Case {
    std::string input;
    std::string output;  // after "\nEnter config var name: "
    std::string sent;    // the variable sent, empty when nothing is
  } cases[] = {
      {"maxclients\n16\n",
       "This var is an integer. Its current value is: 100.\n"
       "Please enter new value for 'MaxClients':\n'maxclients" +
           kSetTail,
       Var("MaxClients", kInt, Short(16))},
      {"MaxClients\n-1\n", "", Var("MaxClients", kInt, Short(0xFFFF))},
      {"MaxClients\n -32768\t\n", "", Var("MaxClients", kInt, Short(0x8000))},
      {"MaxClients\n+32767\n", "", Var("MaxClients", kInt, Short(0x7FFF))},
      {"MaxClients\n010\n", "", Var("MaxClients", kInt, Short(10))},
      {"Logging\nFALSE\n",
       "This var is a boolean. Its current value is: True\n"
       "Please enter new value for 'Logging':\n'Logging" +
           kSetTail,
       Var("Logging", kBool, std::string(1, '\0'))},
      {"Logging\n true \n", "", Var("Logging", kBool, std::string(1, '\1'))},
      {"servername\nbeta\n",
       "This var is a string. Its current value is: alpha.\n"
       "Please enter new value for 'ServerName':\n'servername" +
           kSetTail,
       Var("ServerName", kString, std::string("beta") + '\0')},
      {"Ports\n1\n8080\n",
       "This variable is a list. Its current value is:\n0  : 554\n1  : 7070\n"
       "Please choose a list member to edit: \n"
       "This var is an integer. Its current value is: 7070.\n"
       "Please enter new value for 'Ports[1]':\n'Ports" +
           kSetTail,
       Var("Ports", kIntList, Elem(Short(554)) + Elem(Short(8080)))},
      {"Ports\n2\n",
       "This variable is a list. Its current value is:\n0  : 554\n1  : 7070\n"
       "Please choose a list member to edit: \nInvalid choice.\n",
       ""},
      {"Ports\n-1\n", "", ""},
      {"Ports\nfirst\n", "", ""},
      {"Ports\n0x1\n9\n", "", Var("Ports", kIntList, Elem(Short(554)) + Elem(Short(9)))},
      {"Limits\nHOST\nnew\n",
       "This variable is a struct. Its current value is: \nmax 5, host h, \n"
       "Please choose a structure member to edit: \n"
       "This var is a string. Its current value is: h.\n"
       "Please enter new value for 'HOST':\n'Limits" +
           kSetTail,
       Var("Limits", kLimits, LimitsValue(5, "new"))},
      {"Limits\nnosuch\n",
       "This variable is a struct. Its current value is: \nmax 5, host h, \n"
       "Please choose a structure member to edit: \nInvalide name\n",
       ""},
      {"Mounts\n0\nopen\nfalse\n", "", Var("Mounts", kMounts, Elem(MountValue("/a", 0)))},
      {"nosuch\n",
       "Can't find variable named 'nosuch'.\n"
       "Press 'c' for a list of available config variables.\n",
       ""},
      {"",
       "Can't find variable named ''.\n"
       "Press 'c' for a list of available config variables.\n",
       ""},
      // The end of input in the middle of the dialogue abandons it: nothing is sent.
      {"MaxClients\n",
       "This var is an integer. Its current value is: 100.\n"
       "Please enter new value for 'MaxClients':\n",
       ""},
      {"Logging\n", "", ""},
      {"servername\n", "", ""},
      {"Ports\n", "", ""},
      {"Ports\n1\n", "", ""},
      {"Limits\n", "", ""},
      {"Limits\nmax\n", "", ""},
  };
  for (const Case& c : cases) {
    io->Push(Frame(0x2001, kTransfer));  // each case edits a fresh copy
    Run("c", "");
    io->Written().clear();
    std::string out = Run("n", c.input);
    if (!c.output.empty()) {
      EXPECT_EQ("\nEnter config var name: " + c.output, out) << c.input;
    }
    // A successful edit writes the variable's frame from SendConfigVar followed by the empty frame
    // from UpdateConfig; anything refused or abandoned writes nothing.
    std::string expected = c.sent.empty() ? "" : Frame(0x2002, c.sent) + Frame(0x2008, "");
    EXPECT_EQ(expected, io->Written()) << c.input;
  }
}

// An answer that is no value of the variable's kind is refused with what was expected, and
// nothing is sent, at any depth of lists and structs.
TEST_F(ConsoleConfig, AnswersThatAreNoValueAreRefused) {
  const std::string kNotInt = "' is not a decimal number from -32768 to 32767; nothing is sent.\n";
  const std::string kNotBool = "' is not True or False; nothing is sent.\n";
  // Only the end of the output is compared, so the prompts that come before the refusal need not
  // be restated for nested cases. The escape sequence case shows that the refused answer is echoed
  // through ShownText, with the control byte written as \x1b.
  struct Case {
    std::string input;
    std::string output_end;  // how the dialogue's output ends
  } cases[] = {
      {"MaxClients\nabc\n", "Please enter new value for 'MaxClients':\n'abc" + kNotInt},
      {"MaxClients\n\n", ":\n'" + kNotInt},
      {"MaxClients\n12abc\n", "'12abc" + kNotInt},
      {"MaxClients\n0x10\n", "'0x10" + kNotInt},
      {"MaxClients\n32768\n", "'32768" + kNotInt},
      {"MaxClients\n-32769\n", "'-32769" + kNotInt},
      {"MaxClients\n70000\n", "'70000" + kNotInt},
      {"MaxClients\n99999999999999999999999\n", "'99999999999999999999999" + kNotInt},
      {"MaxClients\n-\n", "'-" + kNotInt},
      {"MaxClients\n1 2\n", "'1 2" + kNotInt},
      {"MaxClients\n\x1b[2J\n", "'\\x1b[2J" + kNotInt},
      {"Logging\nyes\n", "Please enter new value for 'Logging':\n'yes" + kNotBool},
      {"Logging\n0\n", "'0" + kNotBool},
      {"Logging\n\n", ":\n'" + kNotBool},
      {"Logging\nTrueish\n", "'Trueish" + kNotBool},
      {"Ports\n0\nport\n", "Please enter new value for 'Ports[0]':\n'port" + kNotInt},
      {"Limits\nmax\nnone\n", "Please enter new value for 'max':\n'none" + kNotInt},
      {"Mounts\n0\nopen\nmaybe\n", "Please enter new value for 'open':\n'maybe" + kNotBool},
  };
  for (const Case& c : cases) {
    io->Push(Frame(0x2001, kTransfer));
    Run("c", "");
    io->Written().clear();
    std::string out = Run("n", c.input);
    // The size check comes first, so that substr below never starts before the beginning of a
    // shorter output.
    ASSERT_GE(out.size(), c.output_end.size()) << c.input << out;
    EXPECT_EQ(c.output_end, out.substr(out.size() - c.output_end.size())) << c.input;
    EXPECT_EQ("", io->Written()) << c.input;
  }
}

}  // namespace

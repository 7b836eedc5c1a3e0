// ossm against ossim serving the older monitor protocols 1 and 1.7 over 127.0.0.1: the
// fallback after an unanswered protocol-2 greeting, the connection results of a protocol-1
// server, its counts, clients and notices, and the configuration channel of 1.7.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "ossm_harness.h"

namespace {

// A server that closes the connection at the protocol-2 greeting and speaks protocol 1.
const char kLegacyBase[] =
    "password pw\n"
    "server-id Old server 4.0\n"
    "peak-clients 12\n"
    "greeting close\n";

// The simulator closes the connection at the protocol-2 greeting, so ossm must retry with protocol
// 1. The version command shows 5 and 6 as given and 0 for version 7.
TEST(LegacyFallback, ClosedGreetingFallsBackToEachVersion) {
  struct Case {
    int version;
    const char* shown;
  } cases[] = {{5, "Server version: 5\n"}, {6, "Server version: 6\n"}, {7, "Server version: 0\n"}};
  for (const Case& c : cases) {
    Simulator sim(std::string(kLegacyBase) + "legacy " + std::to_string(c.version) + "\n");
    ASSERT_NE(0, sim.port());
    // Runs the commands v, i and x in turn. Standard output is the prompts with each command's
    // answer in between.
    Result r = RunOssm({"-i", "-p", "pw", sim.Address()}, "v\ni\nx\n");
    EXPECT_EQ(0, r.status) << c.version << r.err;
    EXPECT_EQ(std::string("Command: ") + c.shown + "Command: Old server 4.0\nCommand: ", r.out)
        << c.version;
    EXPECT_EQ("\nExited with error code: 0\n", r.err) << c.version;
    // The protocol-2 attempt, then one protocol-1 connection.
    std::string log = sim.Log();
    // Connection 1 is the protocol-2 attempt and connection 2 the fallback. No connection 3 means
    // ossm retried only once.
    EXPECT_NE(std::string::npos, log.find("connection 2 opened")) << log;
    EXPECT_EQ(std::string::npos, log.find("connection 3")) << log;
  }
}

TEST(LegacyFallback, SilentGreetingFallsBackAfterTheWait) {
  // "greeting silent" never answers, so ossm falls back only after its bounded wait, which is why
  // the timeout is 40 s.
  Simulator sim(std::string(kLegacyBase) + "greeting silent\nlegacy 6\nlegacy-client 1 10.0.0.1\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-c", "-p", "pw", sim.Address()}, "", 40000);
  EXPECT_EQ(0, r.status) << r.err;
  // The single client reported no activity, so it counts as unknown and in the total.
  EXPECT_EQ("0       0       1       1       \n", r.out);
  // Position 0 means the fallback notice is the first thing on standard error.
  EXPECT_EQ(0u, r.err.find("ossm: no answer to the protocol-2 greeting from " + sim.Address() +
                           "; trying protocol 1\n"))
      << r.err;
}

// A connection that fails says why; one made and then refused ends as a run does.
TEST(LegacyConnect, FailuresEndWithTheirCodes) {
  struct Case {
    const char* scenario;
    const char* password;
    int status;
    const char* reason;  // of the "cannot connect" line, the whole standard error; null when
                         // the connection was made and the run ended
  } cases[] = {
      {"legacy 8\n", "pw", 16,
       "the server speaks a monitor protocol version this program does not know"},
      {"legacy 5\nlegacy-signature XEA\n", "pw", 19,
       "the server's answer to the greeting is not a monitor greeting"},
      // No older protocol either: the fallback meets a close.
      {"", "pw", 4, "the server closed the connection"},
      // A refusal comes after the greeting reply: the connection is made, then ends.
      {"legacy 6\nlegacy-refuse\n", "pw", 6, nullptr},
      {"legacy 7\n", "wrong", 6, nullptr},
  };
  // When a case has a reason, standard error is exactly the "cannot connect" line. Otherwise the
  // connection was made and standard error begins with the exit line.
  for (const Case& c : cases) {
    Simulator sim(std::string(kLegacyBase) + c.scenario);
    ASSERT_NE(0, sim.port());
    Result r = RunOssm({"-c", "-p", c.password, sim.Address()});
    EXPECT_EQ(c.status, r.status) << c.scenario;
    if (c.reason)
      EXPECT_EQ("ossm: cannot connect to " + sim.Address() + ": " + c.reason + "\n", r.err)
          << c.scenario;
    else
      EXPECT_EQ(0u, r.err.find("\nExited with error code: ")) << c.scenario << r.err;
  }
}

// 1010 bytes is one over the 1009-byte limit named in the message. The run ends with 6, and the
// log shows that the protocol-1 connection never opened.
TEST(LegacyConnect, OverlongPasswordIsRefusedBeforeConnecting) {
  Simulator sim(std::string(kLegacyBase) + "legacy 5\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-c", "-p", std::string(1010, 'p'), sim.Address()});
  EXPECT_EQ(6, r.status);
  EXPECT_EQ(
      "The monitor password is longer than 1009 bytes: the server's older monitor protocol "
      "cannot carry it.\n",
      r.err);
  EXPECT_EQ(std::string::npos, sim.Log().find("connection 2"));
}

TEST(LegacyServer, UnknownKindEndsWithSeven) {
  // Version 5 sends a client kind that is not known after 0.3 s. The run must end with 7 on its
  // own, long before its 60 expires.
  Simulator sim(std::string(kLegacyBase) + "legacy 5\nat 0.3 legacy-kind z\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-l", "60", "-p", "pw", sim.Address()});
  EXPECT_EQ(7, r.status);
  EXPECT_EQ("\nExited with error code: 7\n", r.err);
}

TEST(LegacyServer, RefusalLaterEndsWithSix) {
  // A refusal that arrives after the session started ends the run with 6, the same status as a
  // refused login.
  Simulator sim(std::string(kLegacyBase) + "legacy 7\nat 0.3 legacy-refuse\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-l", "60", "-p", "pw", sim.Address()});
  EXPECT_EQ(6, r.status);
  EXPECT_EQ("\nExited with error code: 6\n", r.err);
}

// A player, a monitor, an unknown client and a type-14 client.
const char kClients[] =
    "legacy-client 1 10.0.0.1 Monitor\n"
    "legacy-client 2 10.0.0.2 clip.sb\n"
    "legacy-client 3 10.0.0.3\n"
    "legacy-client 4 10.0.0.4 Player client\n";

TEST(LegacyServer, CountsAreTheClientsReported) {
  for (const char* version : {"legacy 5\n", "legacy 7\n"}) {
    Simulator sim(std::string(kLegacyBase) + version + kClients);
    ASSERT_NE(0, sim.port());
    // With -c, the four clients give one player, one monitor, one unknown and a total of 4. The
    // "Player client" of the type-14 client adds to the total only.
    Result quick = RunOssm({"-c", "-p", "pw", sim.Address()});
    EXPECT_EQ(0, quick.status) << version;
    EXPECT_EQ("1       1       1       4       \n", quick.out) << version;
    Result stats = RunOssm({"-i", "-p", "pw", sim.Address()}, "s\nw\nx\n");
    EXPECT_EQ(0, stats.status) << version;
    // The stats line names the server by host and reports the peak from the scenario. The server
    // line shows level 0 with no id of the server's own.
    EXPECT_EQ(
        "Command: 127.0.0.1:  Players: 1 Monitors: 1 Unknowns: 1 Splitters: 0 Clients: 4 "
        "Peak: 12\nCommand: Id: 4294967295 Name: 127.0.0.1 Level: 0\nCommand: ",
        stats.out)
        << version;
  }
}

// Right-pads with spaces up to width. A longer string is returned whole, never truncated.
std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// The notice lines of an output, without their time of day, in order.
std::vector<std::string> Notices(std::string out) {
  // Removing every prompt lets a notice printed right after a prompt start its line.
  const std::string prompt = "Command: ";
  for (size_t at; (at = out.find(prompt)) != std::string::npos;) out.erase(at, prompt.size());
  std::vector<std::string> notices;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end - start);
    // The first ten characters are taken as the time of day. The check that line[2] is ':' keeps
    // lines without a time from counting.
    if (line.size() <= 10) continue;
    std::string event = line.substr(10);
    for (const char* word : {"Unknown ", "Monitor ", "Player ", "Disconnected "})
      if (event.compare(0, strlen(word), word) == 0 && line[2] == ':') notices.push_back(event);
  }
  return notices;
}

TEST(LegacyServer, ClientEventsGiveNoticesAndTheList) {
  Simulator sim(std::string(kLegacyBase) +
                "legacy 6\n"
                "legacy-client 1 10.0.0.1 Monitor\n"
                "at 1.5 legacy-connect 5 10.0.0.5\n"
                "at 1.6 legacy-activity 5 Monitor\n"
                "at 1.7 legacy-connect 6 10.0.0.6\n"
                "at 1.7 legacy-activity 6 Player client\n"
                "at 1.8 legacy-connect 7 10.0.0.7\n"
                "at 1.9 legacy-activity 7 New Connection\n"
                "at 2.0 legacy-activity 7 clip.sb\n"
                "at 2.1 legacy-disconnect 6\n"
                "at 2.2 legacy-connect 8 10.0.0.8\n"
                "at 2.3 legacy-activity 8 other.sb\n"
                "at 2.4 legacy-disconnect 7\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  // After "u" the test expects a notice for each client event.
  p.Start({kOssm, "-i", "-p", "pw", sim.Address()});
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait));
  p.Send("u\n");
  ASSERT_TRUE(p.WaitForOutput(Pad("Disconnected", 13) + "10.0.0.7", kWait)) << p.Out();
  // A connection gives an Unknown notice, a "Monitor" activity a Monitor notice, and "New
  // Connection" a Player notice with "(null)" as its file.
  EXPECT_EQ((std::vector<std::string>{
                Pad("Unknown", 13) + Pad("10.0.0.5", 30),
                Pad("Monitor", 13) + Pad("10.0.0.5", 30),
                Pad("Unknown", 13) + Pad("10.0.0.6", 30),  // a player client gets no notice
                Pad("Unknown", 13) + Pad("10.0.0.7", 30),
                Pad("Player", 13) + Pad("10.0.0.7", 30) + Pad("(null)", 35),
                Pad("Player", 13) + Pad("10.0.0.7", 30) + Pad("clip.sb", 35),
                Pad("Disconnected", 13) + Pad("10.0.0.6", 30),
                Pad("Unknown", 13) + Pad("10.0.0.8", 30),
                Pad("Player", 13) + Pad("10.0.0.8", 30) + Pad("other.sb", 35),
                Pad("Disconnected", 13) + Pad("10.0.0.7", 30),
            }),
            Notices(p.Out()));
  // from marks where the listing begins, so only the output after "l" is compared.
  size_t from = p.Out().size();
  p.Send("l\n");
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait, from));
  // The remaining clients appear as 8, 5, then 1, with 6 and 7 gone. The monitors have no file
  // column.
  EXPECT_EQ(Pad("Player", 20) + Pad("10.0.0.8", 30) + Pad("other.sb", 35) + "\n" +
                Pad("Monitor", 20) + Pad("10.0.0.5", 30) + "\n" + Pad("Monitor", 20) +
                Pad("10.0.0.1", 30) + "\nCommand: ",
            p.Out().substr(from));
  p.Send("x\n");
  EXPECT_EQ(0, p.WaitExit(kWait));
}

// "c" lists the variables and "n" edits one. The name is matched without regard to case, and the
// confirmation echoes it as typed.
TEST(Legacy17Server, ListAndEditConfigurationVariables) {
  Simulator sim(std::string(kLegacyBase) +
                "legacy 7\n"
                "var MaxClients int 100\n"
                "var Motd string \"Welcome back\"\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  p.Start({kOssm, "-i", "-p", "pw", sim.Address()});
  struct Step {
    const char* line;
    std::string expected;  // the whole output of the step, prompt included
  } steps[] = {
      {"c\n", Pad("MaxClients", 30) + " 100\n" + Pad("Motd", 30) + " Welcome back\nCommand: "},
      {"n\nMAXCLIENTS\n42\n",
       "\nEnter config var name: This var is an integer. Its current value is: 100.\n"
       "Please enter new value for 'MaxClients':\n"
       "'MAXCLIENTS' has been set. Press 'c' \nto make sure it has been set correctly.\n"
       "Command: "},
      // The server took the new value; the listing shows each variable once.
      {"c\n", Pad("MaxClients", 30) + " 42\n" + Pad("Motd", 30) + " Welcome back\nCommand: "},
      {"n\nnosuch\n",
       "\nEnter config var name: Can't find variable named 'nosuch'.\n"
       "Press 'c' for a list of available config variables.\nCommand: "},
  };
  // Waiting for the first prompt keeps the banner out of the first step's output.
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait));
  for (const Step& s : steps) {
    // Each step's output is compared from the point reached before its input was sent.
    size_t from = p.Out().size();
    p.Send(s.line);
    EXPECT_TRUE(p.WaitForOutput("Command: ", kWait, from)) << s.line;
    EXPECT_EQ(s.expected, p.Out().substr(from)) << s.line;
  }
  p.Send("x\n");
  EXPECT_EQ(0, p.WaitExit(kWait));
}

}  // namespace

// The console's client, cluster and configuration commands against ossim over 127.0.0.1:
// the client list, the continuous-update notices, the cluster structure and statistics,
// the fork information, DNS lookups, the configuration listing and the editing dialogue
// with the exact messages the simulator receives and applies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_builder.h"
#include "ossm_harness.h"

namespace {

// A cluster of five servers in three levels, clients of several kinds and a variable of
// every kind, nested lists and structs included.
const char kScenario[] =
    "password pw\n"
    "server 100 main.example\n"
    "players 2\nmonitors 1\ncounts-every 1\npeak-clients 7\n"
    "cluster 200 100 edge-a.example 7071 4 1\n"
    "cluster 201 100 edge-b.example 7072 2 0\n"
    "cluster 300 200 leaf-1.example 7073 1 0\n"
    "cluster 301 200 leaf-2.example 7074 0 0\n"
    "client 1 player 10.0.0.5 6 music/jazz.sb\n"
    "client 2 monitor 10.0.0.6 2\n"
    "client 3 splitter relay.example 6 live/feed.sb\n"
    "client 4 unknown 10.0.0.9\n"
    "client 5 encoder 10.0.0.10 1\n"
    "var MaxClients int 100\n"
    "var ServerName string \"Ondra demo\"\n"
    "var Logging bool true\n"
    "var Ports list<int> [554, 7070]\n"
    "var Limits struct{max:int,host:string,open:bool} {max=5, host=h, open=true}\n"
    "var Mounts list<struct{path:string,ports:list<int>}> [{path=/a, ports=[1,2]}]\n"
    "var Empty list<string>\n"
    "trace on\n";

// An interactive ossm; Command() sends a line and returns what it printed up to the next
// prompt.
class Console {
 public:
  explicit Console(const Simulator& sim) {
    proc_.Start({kOssm, "-i", "-p", "pw", sim.Address()});
    ready_ = proc_.WaitForOutput("Command: ", kWait);
    seen_ = proc_.Out().size();
  }
  ~Console() {
    proc_.Send("x\n");
    proc_.WaitExit(kWait);
  }
  bool ready() const { return ready_; }
  std::string Command(const std::string& lines) {
    proc_.Send(lines);
    if (!proc_.WaitForOutput("Command: ", kWait, seen_))
      return "<no prompt>" + proc_.Out().substr(seen_);
    size_t end = proc_.Out().find("Command: ", seen_);
    std::string out = proc_.Out().substr(seen_, end - seen_);
    seen_ = end + 9;
    return out;
  }
  // Waits for text anywhere after what Command() has returned so far.
  bool WaitFor(const std::string& needle) { return proc_.WaitForOutput(needle, kWait, seen_); }
  std::string Rest() const { return proc_.Out().substr(seen_); }

 private:
  ChildProcess proc_;
  bool ready_ = false;
  size_t seen_ = 0;
};

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

TEST(OssmConsole, ClientListClusterStatisticsAndFork) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  // Newest first: the list arrives in scenario order and each client goes to the head.
  EXPECT_EQ(Pad("Encoder", 20) + Pad("10.0.0.10", 30) + "\n" + Pad("Unknown", 20) +
                Pad("10.0.0.9", 30) + "\n" + Pad("Splitter Player", 20) + Pad("relay.example", 30) +
                Pad("live/feed.sb", 35) + "\n" + Pad("Monitor", 20) + Pad("10.0.0.6", 30) + "\n" +
                Pad("Player", 20) + Pad("10.0.0.5", 30) + Pad("music/jazz.sb", 35) + "\n",
            c.Command("l\n"));
  // Pre-order; the tree is linked walking the server list newest first, and each child
  // joins the head of its parent's children, so children come out in report order.
  EXPECT_EQ(
      "Id: 100 Name: main.example Level: 0\n"
      "Id: 200 Name: edge-a.example Level: 1\n"
      "Id: 300 Name: leaf-1.example Level: 2\n"
      "Id: 301 Name: leaf-2.example Level: 2\n"
      "Id: 201 Name: edge-b.example Level: 1\n",
      c.Command("w\n"));
  EXPECT_EQ(
      "main.example:  Players: 2 Monitors: 1 Unknowns: 0 Splitters: 0 Clients: 3 Peak: 7\n"
      "edge-a.example:  Players: 4 Monitors: 1 Unknowns: 0 Splitters: 0 Clients: 5 Peak: 5\n"
      "leaf-1.example:  Players: 1 Monitors: 0 Unknowns: 0 Splitters: 0 Clients: 1 Peak: 1\n"
      "leaf-2.example:  Players: 0 Monitors: 0 Unknowns: 0 Splitters: 0 Clients: 0 Peak: 0\n"
      "edge-b.example:  Players: 2 Monitors: 0 Unknowns: 0 Splitters: 0 Clients: 2 Peak: 2\n",
      c.Command("s\n"));
  // The fork line is printed when its answer arrives, after the prompt.
  EXPECT_EQ("", c.Command("f\n"));
  EXPECT_TRUE(c.WaitFor("M: Id: 100 Clients: 5 Subservers: 4 Monitors: 1\n")) << c.Rest();
}

TEST(OssmConsole, ContinuousUpdatesPrintANoticePerEvent) {
  Simulator sim(std::string(kScenario) +
                "at 3 join 10 player 10.0.0.20 6 news/today.sb\n"
                "at 3.2 connect 11 10.0.0.21\n"
                "at 3.4 change 11 monitor 3\n"
                "at 3.6 leave 10\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  EXPECT_EQ("", c.Command("u\n"));
  ASSERT_TRUE(c.WaitFor("Disconnected")) << c.Rest();
  ASSERT_TRUE(c.WaitFor("10.0.0.20                     \n")) << c.Rest();
  std::string notices = c.Command("u\n");  // switched off again
  // The five listed clients come first as 'I' records, then the four events.
  const std::string t = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]  ";
  std::string expected =
      t + "Player       10\\.0\\.0\\.5 {22}music/jazz\\.sb {22}\n" + t +
      "Monitor      10\\.0\\.0\\.6 {22}\n" + t +
      "Player       relay\\.example {17}live/feed\\.sb {23}\n" + t +
      "Monitor      10\\.0\\.0\\.9 {22}\n" + t + "Monitor      10\\.0\\.0\\.10 {21}\n" + t +
      "Player       10\\.0\\.0\\.20 {21}news/today\\.sb {22}\n" + t +
      "Unknown      10\\.0\\.0\\.21 {21}\n" + t + "Monitor      10\\.0\\.0\\.21 {21}\n" + t +
      "Disconnected 10\\.0\\.0\\.20 {21}\n";
  EXPECT_TRUE(std::regex_match(notices, std::regex(expected))) << notices;
  // Switched off, the list still follows the events (the updates keep coming).
  std::string list = c.Command("l\n");
  EXPECT_EQ(0u, list.find(Pad("Monitor", 20) + Pad("10.0.0.21", 30) + "\n")) << list;
  EXPECT_EQ(std::string::npos, list.find("10.0.0.20")) << list;
}

TEST(OssmConsole, DnsLookupsNameTheClients) {
  Simulator sim("password pw\nclient 7 player 127.0.0.1 6 a.sb\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  EXPECT_EQ(Pad("Player", 20) + Pad("127.0.0.1", 30) + Pad("a.sb", 35) + "\n", c.Command("l\n"));
  EXPECT_EQ("Doing lookups. Please wait.\nDNS Lookups done.\n", c.Command("k\n"));
  EXPECT_EQ(Pad("Player", 20) + Pad("localhost", 30) + Pad("a.sb", 35) + "\n", c.Command("l\n"));
  EXPECT_EQ("DNS Lookups off.\n", c.Command("k\n"));
  EXPECT_EQ(Pad("Player", 20) + Pad("127.0.0.1", 30) + Pad("a.sb", 35) + "\n", c.Command("l\n"));
}

const std::string kListing = Pad("Empty", 30) + " \n" +
                             "Limits                         max 5, host h, open True, \n"
                             "Logging                        True\n"
                             "MaxClients                     100\n"
                             "Mounts                         path /a, ports 1\n" +
                             std::string(30, ' ') + "2\n" + std::string(30, ' ') + ", \n" +
                             std::string(30, ' ') + "\n" + "Ports                          554\n" +
                             std::string(30, ' ') + "7070\n" + std::string(30, ' ') + "\n" +
                             "ServerName                     Ondra demo\n";

TEST(OssmConsole, ConfigurationListingShowsEveryKind) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  EXPECT_EQ(kListing, c.Command("c\n"));
}

// Wire form of what the console sends: name, type descriptor, value length, value.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char b : bytes) h += std::string{kDigits[b >> 4], kDigits[b & 15]};
  return h;
}
using msg::Elem;
using msg::Long;
using msg::Short;
using msg::Str;
std::string Var(const std::string& name, const std::string& type, const std::string& value) {
  return Hex(msg::Pad(msg::Var(name, type, value)));
}
const std::string kNul(1, '\0');
const std::string kIntT = Short(0), kStrT = Short(1), kBoolT = Short(3);
const std::string kLimitsT =
    Short(4) + Short(3) + Str("max") + kIntT + Str("host") + kStrT + Str("open") + kBoolT;
const std::string kMountsT =
    Short(2) + Short(4) + Short(2) + Str("path") + kStrT + Str("ports") + Short(2) + kIntT;

TEST(OssmConsole, EditedVariablesReachTheServerWhichAppliesThem) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  struct Case {
    std::string dialogue;  // after 'n'
    std::string sent;      // the 0x2002 body in hex
    std::string listed;    // a line of the next listing
  } cases[] = {
      {"maxclients\n-2\n", Var("MaxClients", kIntT, Short(0xFFFE)),
       "MaxClients                     -2\n"},
      {"ServerName\nnew name\n", Var("ServerName", kStrT, "new name" + kNul),
       "ServerName                     new name\n"},
      {"logging\nfalse\n", Var("Logging", kBoolT, kNul), "Logging                        False\n"},
      {"Ports\n0\n555\n", Var("Ports", Short(2) + kIntT, Elem(Short(555)) + Elem(Short(7070))),
       "Ports                          555\n"},
      {"Limits\nopen\nTRUE\n",
       Var("Limits", kLimitsT, Elem(Short(5)) + Elem("h" + kNul) + Elem(std::string(1, '\1'))),
       "Limits                         max 5, host h, open True, \n"},
      {"Limits\nHost\nedge\n",
       Var("Limits", kLimitsT, Elem(Short(5)) + Elem("edge" + kNul) + Elem(std::string(1, '\1'))),
       "Limits                         max 5, host edge, open True, \n"},
      {"mounts\n0\nports\n1\n9\n",
       Var("Mounts", kMountsT, Elem(Elem("/a" + kNul) + Elem(Elem(Short(1)) + Elem(Short(9))))),
       "Mounts                         path /a, ports 1\n" + std::string(30, ' ') + "9\n"},
  };
  // Nothing is known before the first listing.
  EXPECT_EQ(
      "\nEnter config var name: Can't find variable named 'maxclients'.\n"
      "Press 'c' for a list of available config variables.\n",
      c.Command("n\nmaxclients\n"));
  c.Command("c\n");
  for (const Case& k : cases) {
    std::string out = c.Command("n\n" + k.dialogue);
    EXPECT_NE(std::string::npos,
              out.find("' has been set. Press 'c' \nto make sure it has been set "
                       "correctly.\n"))
        << out;
    EXPECT_TRUE(sim.WaitForLog("ossim: got 0x2002 " + k.sent + "\nossim: variable"))
        << sim.LogSoFar();
    std::string listing = c.Command("c\n");
    EXPECT_NE(std::string::npos, listing.find(k.listed)) << listing;
  }
  // Refusals send nothing.
  EXPECT_EQ(
      "\nEnter config var name: This variable is a list. Its current value is:\n"
      "0  : 555\n1  : 7070\nPlease choose a list member to edit: \nInvalid choice.\n",
      c.Command("n\nports\n2\n"));
  EXPECT_EQ(
      "\nEnter config var name: Can't find variable named 'nosuch'.\n"
      "Press 'c' for a list of available config variables.\n",
      c.Command("n\nnosuch\n"));
  EXPECT_EQ(
      "\nEnter config var name: This var is an integer. Its current value is: -2.\n"
      "Please enter new value for 'MaxClients':\n"
      "'abc' is not a decimal number from -32768 to 32767; nothing is sent.\n",
      c.Command("n\nmaxclients\nabc\n"));
  EXPECT_EQ(
      "\nEnter config var name: This var is a boolean. Its current value is: False\n"
      "Please enter new value for 'Logging':\n"
      "'yes' is not True or False; nothing is sent.\n",
      c.Command("n\nlogging\nyes\n"));
  // The next edit's message follows the last successful one directly.
  std::string next = Var("Logging", kBoolT, std::string(1, '\1'));
  c.Command("n\nlogging\ntrue\n");
  ASSERT_TRUE(sim.WaitForLog("ossim: got 0x2002 " + next)) << sim.LogSoFar();
  size_t last = sim.LogSoFar().find("ossim: got 0x2002 " + cases[6].sent);
  ASSERT_NE(std::string::npos, last);
  EXPECT_EQ(sim.LogSoFar().find("ossim: got 0x2002 " + next),
            sim.LogSoFar().find("ossim: got 0x2002", last + 1));
}

// A burst far beyond one message per poll cycle is taken up whole, and quickly: at one
// message per 50-millisecond cycle it would take over 15 minutes.
TEST(OssmConsole, KeepsUpWithAFloodOfClientUpdates) {
  Simulator sim("password pw\nflood 20000 close\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  p.Start({kOssm, "-i", "-p", "pw", sim.Address()});
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait));
  p.Send("u\n");
  EXPECT_EQ(4, p.WaitExit(kWait));
  size_t notices = 0;
  for (size_t at = p.Out().find("  Player       10."); at != std::string::npos;
       at = p.Out().find("  Player       10.", at + 1))
    notices++;
  EXPECT_EQ(20000u, notices);
  EXPECT_NE(std::string::npos,
            p.Out().find("Player       " + Pad("10.0.78.31", 30) + "flood/stream.sb"));
}

}  // namespace

// ossm --top against ossim, read off a real terminal: the view runs in a tmux pane (a
// private tmux server per test, on its own socket) whose screen the test captures as text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "net_server.h"
#include "ossm_harness.h"
#include "process_util.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

const char kTmux[] = "/usr/bin/tmux";

// A main server with a cluster below it; three players of two files, a monitor and a
// splitter player. The counts follow the clients.
const char kScenario[] =
    "password pw\n"
    "server-id Test cluster main\n"
    "server 100 main.example\n"
    "players 3\nmonitors 1\nsplitters 1\ncounts-every 1\npeak-clients 9\n"
    "cluster 200 100 edge-a.example 7071 4 1\n"
    "cluster 300 200 leaf-1.example 7073 2 0\n"
    "client 11 player 10.0.0.5 6 music/jazz.sb\n"
    "client 12 player 10.0.0.6 6 news/today.sb\n"
    "client 13 monitor 10.0.0.2 2\n"
    "client 14 splitter relay.example 6 music/jazz.sb\n";

// One tmux server with one session "t", started with `command` (run by sh) in a window of
// cols x rows. Everything is killed at the end.
class Pane {
 public:
  Pane(const std::string& command, int cols, int rows)
      : socket_("ossm-top-" + std::to_string(ProcessId()) + "-" + std::to_string(++count_)) {
    ProgramResult r = Tmux({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x",
                            std::to_string(cols), "-y", std::to_string(rows), command});
    started_ = r.status == 0;
  }
  ~Pane() { Tmux({"kill-server"}); }

  bool started() const { return started_; }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  void Literal(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", text}); }
  void Resize(int cols, int rows) {
    Tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}).out; }
  // The screen with its attributes as escape sequences.
  std::string Styled() { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out; }
  // Waits at most kWait until pred(screen) holds; returns the last screen, and sets ok.
  template <typename Pred>
  std::string WaitUntil(Pred pred, bool& ok) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    std::string screen;
    for (;;) {
      screen = Screen();
      ok = pred(screen);
      if (ok || std::chrono::steady_clock::now() > end) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string WaitFor(const std::string& needle, bool& ok) {
    return WaitUntil([&](const std::string& s) { return s.find(needle) != std::string::npos; }, ok);
  }

 private:
  std::string socket_;
  bool started_ = false;
  static int count_;

  ProgramResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    return run_program(kTmux, args, 10);
  }
};
int Pane::count_ = 0;

// The shell line that runs the view, then records its status and the terminal's modes.
// tmux sends the keys of its own terminal type, "screen": a view that must read Home and
// End is given that type.
std::string ViewCommand(const Simulator& sim, const ScratchDir& dir,
                        const std::string& term = "xterm-256color",
                        const std::string& options = "") {
  return "TERM=" + term + " " + kOssm + " --top " + options + "-p pw " + sim.Address() +
         "; echo EXIT=$?; stty -a > " + dir.path() + "/stty.txt; sleep 30";
}

// Whether a styled capture sets a colour: an SGR sequence with a foreground or background
// parameter (30-38, 40-48, 90-107; 39 and 49 are the terminal's own colours).
bool HasColour(const std::string& styled) {
  for (size_t at = styled.find("\x1b["); at != std::string::npos;
       at = styled.find("\x1b[", at + 1)) {
    size_t end = styled.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || styled[end] != 'm') continue;
    std::istringstream params(styled.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(params, p, ';');) {
      int n = p.empty() ? 0 : atoi(p.c_str());
      if ((n >= 30 && n <= 48 && n != 39) || (n >= 90 && n <= 107)) return true;
    }
  }
  return false;
}

// The screen line holding needle; "" when none.
std::string LineWith(const std::string& screen, const std::string& needle) {
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) return line;
  return "";
}

// The line number of the first screen line containing needle; -1 when none.
int LineOf(const std::string& screen, const std::string& needle) {
  std::istringstream in(screen);
  std::string line;
  for (int n = 0; std::getline(in, line); n++)
    if (line.find(needle) != std::string::npos) return n;
  return -1;
}

// The screen column where needle starts on the first line that has it; -1 when none.
int ColumnOf(const std::string& screen, const std::string& needle) {
  std::istringstream in(screen);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(needle);
    if (at != std::string::npos) return (int)at;
  }
  return -1;
}

bool Has(const std::string& screen, const std::string& needle) {
  return screen.find(needle) != std::string::npos;
}

class TopView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsExecutable(kTmux)) GTEST_SKIP() << "tmux is not installed (scripts/bootstrap)";
  }
};

TEST_F(TopView, ShowsSortsFiltersAndLeavesTheTerminalAsItWas) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 120, 40);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitUntil(
      [](const std::string& x) { return Has(x, "relay.example") && Has(x, "players 3 "); }, ok);
  ASSERT_TRUE(ok) << s;
  // The header: identity and the scenario's counts.
  EXPECT_TRUE(Has(s, "Test cluster main")) << s;
  EXPECT_TRUE(Has(s, "protocol 2")) << s;
  EXPECT_TRUE(Has(s, "peak 9")) << s;
  EXPECT_TRUE(Has(s, "monitors 1 ")) << s;
  EXPECT_TRUE(Has(s, "splitters 1 ")) << s;
  // The cluster, indented by level.
  EXPECT_TRUE(Has(s, "\n  edge-a.example  players 4  monitors 1")) << s;
  EXPECT_TRUE(Has(s, "\n    leaf-1.example  players 2")) << s;
  // Every client, by id.
  for (const char* row : {"10.0.0.5", "10.0.0.6", "10.0.0.2", "relay.example"})
    EXPECT_TRUE(Has(s, row)) << row << "\n" << s;
  EXPECT_LT(LineOf(s, "10.0.0.5"), LineOf(s, "10.0.0.2")) << s;  // id 11 before 13
  EXPECT_TRUE(Has(s, "Splitter Player")) << s;

  pane.Keys({"s", "s"});  // by address
  s = pane.WaitFor("ADDRESS v", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(LineOf(s, "10.0.0.2 "), LineOf(s, "10.0.0.5 ")) << s;
  EXPECT_LT(LineOf(s, "10.0.0.6 "), LineOf(s, "relay.example ")) << s;
  pane.Keys({"r"});
  s = pane.WaitFor("ADDRESS ^", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(LineOf(s, "relay.example "), LineOf(s, "10.0.0.2 ")) << s;

  pane.Keys({"/"});
  pane.Literal("jazz");
  pane.Keys({"Enter"});
  s = pane.WaitFor("2 clients matching \"jazz\"", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "10.0.0.5 ")) << s;
  EXPECT_TRUE(Has(s, "relay.example ")) << s;
  EXPECT_FALSE(Has(s, "10.0.0.6")) << s;
  EXPECT_FALSE(Has(s, "10.0.0.2 ")) << s;
  pane.Keys({"/", "Escape"});
  s = pane.WaitFor("4 clients", ok);
  ASSERT_TRUE(ok) << s;

  pane.Keys({"f"});  // the files table
  s = pane.WaitFor("PLAYERS", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(std::regex_search(s, std::regex("music/jazz\\.sb +2\\n"))) << s;
  EXPECT_TRUE(std::regex_search(s, std::regex("news/today\\.sb +1\\n"))) << s;
  EXPECT_LT(LineOf(s, "news/today.sb"), LineOf(s, "music/jazz.sb")) << s;  // still reversed
  pane.Keys({"r"});                                                        // the most played first
  s = pane.WaitUntil(
      [](const std::string& x) {
        return LineOf(x, "music/jazz.sb") >= 0 &&
               LineOf(x, "music/jazz.sb") < LineOf(x, "news/today.sb");
      },
      ok);
  ASSERT_TRUE(ok) << s;

  pane.Resize(60, 15);  // a small screen: still drawing, header and table cut to fit
  // Redrawn to the new width: the count column moves to the right edge of 60 columns.
  s = pane.WaitUntil(
      [](const std::string& x) {
        return ColumnOf(x, "PLAYERS") == 51 && Has(x, "music/jazz.sb") && Has(x, "players 3");
      },
      ok);
  ASSERT_TRUE(ok) << s;

  pane.Keys({"q"});
  s = pane.WaitFor("EXIT=0", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "Exited with error code: 0")) << s;
  std::string stty;
  for (int i = 0; i < 100 && stty.empty(); i++) {
    stty = ReadFile(dir.path() + "/stty.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"))) << stty;
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)icanon(\\s|$)"))) << stty;
}

TEST_F(TopView, ScrollsALongList) {
  Simulator sim("password pw\nserver 100 main.example\nflood 60\n");  // ids 1000000 on
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir, "screen"), 80, 24);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("60 clients", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "\n1000000 ")) << s;
  EXPECT_FALSE(Has(s, "\n1000059 ")) << s;
  pane.Keys({"NPage"});
  s = pane.WaitUntil([](const std::string& x) { return !Has(x, "\n1000000 "); }, ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"End"});
  s = pane.WaitFor("\n1000059 ", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_EQ(LineOf(s, "60 clients") - 1, LineOf(s, "1000059 ")) << s;  // the last row at the bottom
  pane.Keys({"Home"});
  s = pane.WaitFor("\n1000000 ", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"Down", "Down"});
  s = pane.WaitUntil([](const std::string& x) { return !Has(x, "\n1000001 "); }, ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "\n1000002 ")) << s;
}

TEST_F(TopView, WithoutReconnectionShowsALostConnectionAndEndsWithItsStatus) {
  Simulator sim(std::string(kScenario) + "at 1.5 close\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir, "xterm-256color", "--no-reconnect "), 80, 24);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("Connection to the server lost (error 4)", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_FALSE(Has(s, "EXIT=")) << s;  // it waits for a key
  pane.Keys({"x"});
  s = pane.WaitFor("EXIT=4", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "Exited with error code: 4")) << s;
}

// The connection comes back by itself, with the sort and the filter kept; while the server
// is away the attempts space out (1 s, then 2 s, ...) and q leaves at once.
TEST_F(TopView, ReconnectsKeepingTheChoicesAndLeavesOnQWhileWaiting) {
  auto sim = std::make_unique<Simulator>(std::string(kScenario) + "at 4 close\n");
  ASSERT_NE(0, sim->port());
  ScratchDir dir;
  Pane pane(ViewCommand(*sim, dir), 100, 30);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("relay.example", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"s", "s", "/"});
  pane.Literal("10.0");
  pane.Keys({"Enter"});
  s = pane.WaitFor("3 clients matching \"10.0\"", ok);
  ASSERT_TRUE(ok) << s;
  s = pane.WaitFor("Connection to the server lost (error 4); reconnecting in", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "10.0.0.6")) << s;  // the last data stays meanwhile
  ASSERT_TRUE(sim->WaitForLog("connection 2 logged in")) << sim->LogSoFar();
  s = pane.WaitUntil(
      [](const std::string& x) {
        return Has(x, "3 clients matching \"10.0\"") && Has(x, "ADDRESS v") && Has(x, "10.0.0.6");
      },
      ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_FALSE(Has(s, "EXIT=")) << s;

  int port = sim->port();
  sim.reset();  // the server goes away: attempts fail and space out
  s = pane.WaitFor("(error 2); reconnecting in 2 s", ok);
  ASSERT_TRUE(ok) << s;
  // Something answers the connection but never the greeting: the attempt waits, the keys
  // do not.
  int silent = net_listen_loopback(&port, 8);
  ASSERT_GE(silent, 0);
  s = pane.WaitFor("reconnecting now", ok);
  ASSERT_TRUE(ok) << s;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto asked = std::chrono::steady_clock::now();
  pane.Keys({"q"});
  s = pane.WaitFor("EXIT=0", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  net_close(silent);
}

TEST_F(TopView, HelpListsEveryKeyAndAnyKeyReturns) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 100, 40);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("relay.example", ok);
  ASSERT_TRUE(ok) << s;
  for (const char* key : {"?", "h"}) {
    pane.Keys({key});
    s = pane.WaitFor("Keys of the live view", ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_FALSE(Has(s, "relay.example")) << s;
    for (const char* line : {"s ", "r ", "/ ", "Escape", "f ", "Up Down", "PgUp PgDn", "Home End",
                             "Z ", "? h", "q Ctrl-C"})
      EXPECT_TRUE(std::regex_search(
          s, std::regex("\n  " + std::regex_replace(line, std::regex("[?/]"), "\\$&"))))
          << line << "\n"
          << s;
    EXPECT_TRUE(Has(s, "pause the screen")) << s;
    pane.Keys({"q"});  // returns, and does not quit
    s = pane.WaitFor("relay.example", ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_FALSE(Has(s, "EXIT=")) << s;
  }
}

// A client that changes kind keeps its file in both tables; the clients of the list the
// view found show a lower bound; addresses sort as numbers; every sorted column and the
// files table show their marker.
TEST_F(TopView, ShowsRightDataAndItsSortMarkers) {
  Simulator sim(std::string(kScenario) +
                "client 15 monitor 10.0.0.42 2\n"
                "at 1 connect 21 10.0.0.9\n"
                "at 1.5 change 21 player 6 music/new.sb\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 120, 40);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitUntil(
      [](const std::string& x) { return Has(LineWith(x, "10.0.0.9 "), "music/new.sb"); }, ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(std::regex_search(LineWith(s, "10.0.0.5 "), std::regex(">00:00:0[0-9]$"))) << s;
  EXPECT_TRUE(std::regex_search(LineWith(s, "10.0.0.9 "), std::regex(" 00:00:0[0-9]$"))) << s;

  pane.Keys({"s", "s"});
  s = pane.WaitFor("ADDRESS v", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(LineOf(s, "10.0.0.2 "), LineOf(s, "10.0.0.5 ")) << s;
  EXPECT_LT(LineOf(s, "10.0.0.5 "), LineOf(s, "10.0.0.9 ")) << s;
  EXPECT_LT(LineOf(s, "10.0.0.9 "), LineOf(s, "10.0.0.42 ")) << s;
  pane.Keys({"s", "s"});
  s = pane.WaitFor("CONNECTED v", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"r"});
  s = pane.WaitFor("CONNECTED ^", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"r"});

  pane.Keys({"f"});
  s = pane.WaitFor("PLAYERS v", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(std::regex_search(s, std::regex("music/new\\.sb +1\\n"))) << s;
  EXPECT_TRUE(std::regex_search(s, std::regex("music/jazz\\.sb +2\\n"))) << s;
  pane.Keys({"s"});  // by name
  s = pane.WaitFor("FILE v", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(LineOf(s, "music/jazz.sb"), LineOf(s, "music/new.sb")) << s;
  EXPECT_LT(LineOf(s, "music/new.sb"), LineOf(s, "news/today.sb")) << s;
  pane.Keys({"r"});
  s = pane.WaitFor("FILE ^", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_LT(LineOf(s, "news/today.sb"), LineOf(s, "music/jazz.sb")) << s;
}

// A server error shows for a while, or until a key; then the count, the filter and the
// hints come back. Escape clears the filter also when it is not being edited.
TEST_F(TopView, ErrorsGiveTheStatusLineBackAndEscapeClearsTheFilter) {
  Simulator sim(std::string(kScenario) + "at 1 error 5 disk full\nat 2.5 error 6 again\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 100, 30);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("relay.example", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"/"});
  pane.Literal("jazz");
  pane.Keys({"Enter"});
  s = pane.WaitFor("Error 5: disk full", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"Down"});  // any key
  s = pane.WaitFor("2 clients matching \"jazz\"  s sort", ok);
  ASSERT_TRUE(ok) << s;
  s = pane.WaitFor("Error 6: again", ok);
  ASSERT_TRUE(ok) << s;
  auto shown = std::chrono::steady_clock::now();
  s = pane.WaitFor("2 clients matching \"jazz\"", ok);  // by itself
  ASSERT_TRUE(ok) << s;
  EXPECT_GT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(3));
  pane.Keys({"Escape"});
  s = pane.WaitFor("4 clients  s sort", ok);
  ASSERT_TRUE(ok) << s;
}

// Z freezes the screen, clocks included, while the data goes on underneath; Z again shows
// what came meanwhile.
TEST_F(TopView, PauseFreezesTheScreen) {
  Simulator sim(std::string(kScenario) + "at 3 join 30 player 10.0.0.77 6 music/jazz.sb\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 100, 30);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("relay.example", ok);
  ASSERT_TRUE(ok) << s;
  pane.Keys({"Z"});
  std::string frozen = pane.WaitFor("PAUSED", ok);
  ASSERT_TRUE(ok) << frozen;
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // past the join and a few clocks
  s = pane.Screen();
  EXPECT_EQ(frozen, s);
  pane.Keys({"Z"});
  s = pane.WaitFor("10.0.0.77", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_FALSE(Has(s, "PAUSED")) << s;
}

// NO_COLOR, set to anything, leaves attributes only; a terminal without colours works.
TEST_F(TopView, ColoursAsTheTerminalWants) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  {
    Pane pane(ViewCommand(sim, dir), 100, 30);
    ASSERT_TRUE(pane.started());
    bool ok;
    std::string s = pane.WaitFor("relay.example", ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_TRUE(HasColour(pane.Styled()));  // the check sees colours when there are
  }
  for (const char* command : {"NO_COLOR= ", "NO_COLOR=1 ", ""}) {
    std::string term = *command ? "xterm-256color" : "xterm-mono";
    Pane pane(std::string(command) + ViewCommand(sim, dir, term), 100, 30);
    ASSERT_TRUE(pane.started());
    bool ok;
    std::string s = pane.WaitFor("relay.example", ok);
    ASSERT_TRUE(ok) << command << term << "\n" << s;
    std::string styled = pane.Styled();
    EXPECT_FALSE(HasColour(styled)) << command << term << "\n" << styled;
    EXPECT_NE(std::string::npos, styled.find("\x1b[7m")) << styled;  // title bars in reverse
  }
}

// Server text is shown, never obeyed: backspaces in an address, a carriage return in a
// host name and a line feed in the server id appear as \xHH where they are.
TEST_F(TopView, ShowsServerTextWithoutObeyingIt) {
  Simulator sim(
      "password pw\n"
      "server-id Test\\x0aWIPED\n"
      "server 100 main.example\n"
      "cluster 200 100 edge-a.example\\x0dEVIL 7071 4 1\n"
      "client 11 player 10.0.0.5\\x08\\x08\\x08\\x086.6.6.6 6 music/jazz\\x1b[2J.sb\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  Pane pane(ViewCommand(sim, dir), 120, 30);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("1 clients", ok);
  ASSERT_TRUE(ok) << s;
  s = pane.WaitFor("Test\\x0aWIPED", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "10.0.0.5\\x08\\x08\\x08\\x086.6.6.6")) << s;
  EXPECT_TRUE(Has(s, "  edge-a.example\\x0dEVIL  players 4")) << s;
  EXPECT_TRUE(Has(s, "music/jazz\\x1b[2J.sb")) << s;
  EXPECT_EQ(0, LineOf(s, "Test\\x0aWIPED")) << s;  // the header's first line
  pane.Keys({"f"});
  s = pane.WaitFor("music/jazz\\x1b[2J.sb", ok);
  ASSERT_TRUE(ok) << s;
}

TEST_F(TopView, EndsOnSigtermWithTheTerminalRestored) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  std::string pid_file = dir.path() + "/pid";
  Pane pane("sh -c 'echo $$ > " + pid_file + "; exec env TERM=xterm " + kOssm + " --top -p pw " +
                sim.Address() + "'; echo EXIT=$?; stty -a > " + dir.path() + "/stty.txt; sleep 30",
            80, 24);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("relay.example", ok);
  ASSERT_TRUE(ok) << s;
  int pid = atoi(ReadFile(pid_file).c_str());
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(TerminateProcess(pid));
  s = pane.WaitFor("EXIT=0", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_FALSE(Has(s, "relay.example")) << s;  // back on the normal screen
  std::string stty;
  for (int i = 0; i < 100 && stty.empty(); i++) {
    stty = ReadFile(dir.path() + "/stty.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"))) << stty;
}

// Out of memory amid a flood of clients: the terminal is given back, then one line and the
// documented status, within the bound of every wait here. Under both limits the view used
// to go on crawling past that bound, its screen drawn.
TEST_F(TopView, RunsOutOfMemoryWithTheTerminalRestored) {
  std::string why = WhyNoAddressLimit();
  if (!why.empty()) GTEST_SKIP() << why;
  Simulator sim(kFloodScenario);
  ASSERT_NE(0, sim.port());
  for (int limit_mb : {64, 128}) {
    SCOPED_TRACE("under " + std::to_string(limit_mb) + " MB");
    ScratchDir dir;
    std::string command = "TERM=xterm-256color";
    for (const std::string& word :
         UnderAddressLimit(limit_mb, {kOssm, "--top", "-p", "pw", sim.Address()}))
      command += " " + word;
    Pane pane(command + "; echo EXIT=$?; stty -a > " + dir.path() + "/stty.txt; sleep 30", 100, 30);
    ASSERT_TRUE(pane.started());
    bool ok;
    std::string s = pane.WaitFor("EXIT=", ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_TRUE(Has(s, "EXIT=12")) << s;
    EXPECT_TRUE(
        std::regex_search(s, std::regex("(^|\\n)ossm: out of memory after [0-9]+ clients\\n")))
        << s;
    EXPECT_FALSE(Has(s, "flood/stream.sb")) << s;  // back on the normal screen
    EXPECT_FALSE(Has(s, "Exited with error code")) << s;
    std::string stty;
    for (int i = 0; i < 100 && stty.empty(); i++) {
      stty = ReadFile(dir.path() + "/stty.txt");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"))) << stty;
    EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)icanon(\\s|$)"))) << stty;
  }
}

TEST_F(TopView, RefusesATerminalThatCannotMoveItsCursor) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  Pane pane("TERM=dumb " + kOssm + " --top -p pw " + sim.Address() + "; echo EXIT=$?; sleep 30", 80,
            24);
  ASSERT_TRUE(pane.started());
  bool ok;
  std::string s = pane.WaitFor("EXIT=1", ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(Has(s, "ossm: --top cannot take over the terminal")) << s;
  EXPECT_FALSE(Has(s, "q quit")) << s;  // nothing was drawn
}

// A terminal that goes away without a hang-up signal (it is not the view's controlling
// terminal, so closing its other side only ends its input) ends the view instead of leaving
// it spinning on an input that has ended.
TEST(TopViewInput, EndsWhenTheTerminalIsGoneWithoutASignal) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  ChildProcess view;
  ChildProcess::Options options;
  options.terminal = true;
  options.detached_terminal = true;  // not its controlling terminal: no hang-up will come
  options.env = {"TERM=xterm"};
  ASSERT_TRUE(view.Start({kOssm, "--top", "-p", "pw", sim.Address()}, options));
  EXPECT_TRUE(view.WaitForOutput("relay.example", kWait));
  view.CloseTerminal();
  // Ends within 5 s, and by itself (not by a signal).
  EXPECT_NE(-1, view.WaitExit(5000)) << "the view went on after its terminal was gone";
}

TEST(TopViewRefusal, NeedsATerminalOnStandardOutput) {
  ProgramResult r = run_program(kOssm, {"--top", "-p", "pw", "127.0.0.1:9"}, 10);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find("--top needs a terminal on standard output")) << r.err;
}

}  // namespace

// The console of ossm: command loop, command table, displays and the quick check.
#include "console.h"

#include <iomanip>
#include <iostream>

#include "env.h"
#include "mclient.h"
#include "mgroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mservertree.h"
#include "shown_text.h"
#include "terminal.h"

namespace {

const int kStdin = 0;
const int kCheckWaitMs = kReplyWaitSeconds * 1000;
const int kTypeWidth = 20;
const int kNameWidth = 30;
const int kFileWidth = 35;

}  // namespace

// The help text lists the rows with a help line, in table order.
const Monitor::Command Monitor::kCommands[] = {
    {'c', "c   - List configuration variables", &Monitor::CmdListConfig},
    {'e', "e   - Reset server peak count", &Monitor::CmdResetPeak},
    {'f', nullptr, &Monitor::CmdForkInfo},
    {'g', "g   - Display time peak was last reset", &Monitor::CmdPeakAge},
    {'i', "i   - Print server id", &Monitor::CmdServerId},
    {'k', "k   - toggle DNS lookups", &Monitor::CmdToggleDNS},
    {'l', "l   - List clients", &Monitor::CmdListClients},
    {'n', "n   - Edit a configuration variable", &Monitor::CmdEditConfig},
    {'o', "o   - Print log stats every five minutes", &Monitor::CmdToggleLogging},
    {'s', "s   - Show server stats", &Monitor::CmdServerStats},
    {'u', "u   - Show continuous updates", &Monitor::CmdToggleUpdates},
    {'v', nullptr, &Monitor::CmdVersion},
    {'w', "w   - Print cluster structure", &Monitor::CmdClusterStructure},
    {'x', "x   - Exit", &Monitor::CmdExit},
    {'h', "h/? - This Message", &Monitor::CmdHelp},
    {'?', nullptr, &Monitor::CmdHelp},
};

Monitor::Monitor()
    : manager_(nullptr),
      log_interval_(0),
      last_log_time_(0),
      players_sum_(0),
      players_samples_(0),
      monitors_sum_(0),
      monitors_samples_(0),
      unknowns_sum_(0),
      unknowns_samples_(0),
      input_open_(1),
      input_fd_(kStdin),
      stamp_second_(-1) {
  stamp_[0] = '\0';
}

Monitor::Monitor(MMonitor* m, const ConsoleOptions& options) : Monitor() {
  manager_ = m;
  options_ = options;
  std::cout << std::left;
  if (Server()) Server()->RequestServerID();
}

Monitor::~Monitor() {}

int Monitor::SetMMonitor(MMonitor* m) {
  manager_ = m;
  return 0;
}

Env* Monitor::GetEnv() const { return manager_ ? manager_->GetEnv() : Env::Default(); }

MServer* Monitor::Server() const { return manager_ ? manager_->GetServer() : nullptr; }

int Monitor::SetIntervalLogging(int seconds) {
  log_interval_ = seconds;
  last_log_time_ = 0;
  return 0;
}

int Monitor::DoDNSLookup(int on) {
  if (Server()) Server()->SetDNSLookups(on);
  return 0;
}

// ---- The loop.

// A cycle lasts kPollMs unless a command line arrives earlier. Within it the loop waits on
// standard input and the connection together and takes up every message as soon as it has
// arrived; the cycle ends with the error line, if any, and one interval-log sample.
int Monitor::ProcessCommands() {
  if (options_.interactive) std::cout << "Command: " << std::flush;
  int have_input = 0;
  do {
    long long cycle_end = GetEnv()->NowMs() + kPollMs;
    int rc = 0;
    for (;;) {
      MServer* s = Server();
      long long left = cycle_end - GetEnv()->NowMs();
      if (left < 0 || (s && !s->AwaitsData())) left = 0;  // more is waiting already
      int ready = GetEnv()->WaitReadableEither(input_open_ ? input_fd_ : -1,
                                               s ? s->ConnectionFd() : -1, (int)left);
      if (ready < 0) GetEnv()->SleepMs((int)left);
      if (ready > 0 && (ready & 1)) have_input = 1;
      rc = manager_->GetAndProcessMessage();
      while (Server() && Server()->GetError() != 0) PrintError();
      PrintUnanswered();
      std::cout << std::flush;  // the notices of what was just taken up, in one write
      if (rc != 0 || have_input || GetEnv()->NowMs() >= cycle_end) break;
    }
    DoLogging();
    std::cout << std::flush;
    if (rc != 0) return rc;
    // With no input left to wait for, every cycle returns, so that the caller sees each
    // cycle's output through (a failed write ends a logging run).
    if (!input_open_) return 0;
  } while (!have_input);

  char line[kCommandLineSize];
  if (term_read_line(input_fd_, line, sizeof line) < 0) {
    // End of input: an interactive session ends as 'x' does; a logging run goes on
    // without reading commands.
    input_open_ = 0;
    return options_.interactive ? -1 : 0;
  }
  int rc = RunCommand(line);
  std::cout << std::flush;
  return rc;
}

// A command that shows what an earlier request brings (the peak after a reset, the id asked
// for at start) first lets the replies still awaited arrive: at most the reply bound, a
// wait that runs out being a notice.
void Monitor::SettleAwaitedReply() {
  if (!Server()->IsUpdating()) return;
  Server()->WaitForState(MS_READY, kReplyWaitSeconds);
  Server()->ExpireReplyWait();
  PrintUnanswered();
}

void Monitor::PrintUnanswered() {
  if (!Server()) return;
  while (const char* request = Server()->TakeUnanswered())
    std::cout << "\n"
              << "No answer to the " << request << " request within " << kReplyWaitSeconds
              << " seconds; still connected."
              << "\n";
}

int Monitor::RunCommand(const char* line) {
  for (const Command& c : kCommands)
    if (c.key == line[0] && line[0] != '\0') return (this->*c.action)();
  std::cout << "Invalid command. Press 'h' for help" << std::endl;
  return 0;
}

// ---- Commands.

int Monitor::CmdHelp() {
  for (const Command& c : kCommands)
    if (c.help) std::cout << c.help << "\n";
  return 0;
}

int Monitor::CmdExit() { return -1; }

int Monitor::CmdResetPeak() {
  Server()->ResetPeak();
  return 0;
}

int Monitor::CmdPeakAge() {
  SettleAwaitedReply();  // a peak reset typed just before is answered first
  int secs, mins, hours, days;
  SeparateTime(Server()->GetPeakTime(), secs, mins, hours, days);
  std::cout << "Peak was last reset " << days << ":" << hours << ":" << mins << ":" << secs
            << " ago"
            << "\n";
  return 0;
}

int Monitor::CmdServerId() {
  if (!Server()->GetServerID()) SettleAwaitedReply();  // asked for at start
  std::cout << ShownText(Server()->GetServerID()) << "\n";
  return 0;
}

int Monitor::CmdToggleDNS() {
  if (Server()->IsDoingDNSLookups()) {
    std::cout << "DNS Lookups off."
              << "\n";
    DoDNSLookup(0);
  } else {
    std::cout << "Doing lookups. Please wait." << std::endl;
    DoDNSLookup(1);
    std::cout << "DNS Lookups done."
              << "\n";
  }
  return 0;
}

int Monitor::CmdToggleLogging() {
  if (log_interval_ == 0)
    SetIntervalLogging(kLogToggleSeconds);
  else
    log_interval_ = 0;
  return 0;
}

int Monitor::CmdServerStats() {
  PrintServerStats();
  return 0;
}

int Monitor::CmdVersion() {
  std::cout << "Server version: " << Server()->GetProtocolVersion() << "\n";
  return 0;
}

int Monitor::CmdClusterStructure() {
  PrintServers();
  return 0;
}

int Monitor::CmdListConfig() {
  Server()->RequestConfig();
  Server()->WaitForState(MS_READY, kConfigWaitSeconds);  // a timeout lists what is there
  Server()->ExpireReplyWait();
  PrintUnanswered();
  PrintConfigVars();
  return 0;
}

int Monitor::CmdForkInfo() {
  Server()->RequestForkInfo();
  return 0;
}

int Monitor::CmdListClients() {
  PrintClientList();
  return 0;
}

int Monitor::CmdEditConfig() {
  SetConfigVar();
  return 0;
}

int Monitor::CmdToggleUpdates() {
  MServer* s = Server();
  if (s->IsDoingUpcalls()) {
    s->SetUpcallObject(nullptr);
  } else {
    s->RequestClientList(1);
    s->SetUpcallObject(this);
  }
  return 0;
}

// ---- Displays.

int Monitor::WaitForClientList() {
  MServer* s = Server();
  long long deadline = GetEnv()->NowMs() + kCheckWaitMs;
  while (!s->ClientListReady()) {
    if (manager_->GetAndProcessMessage() != 0) return 1;
    long long left = deadline - GetEnv()->NowMs();
    if (GetEnv()->StopRequested()) return 1;  // the program is ending: nothing to tell
    if (left <= 0) return 0;
    if (!s->ClientListReady()) s->WaitForData(left < 1000 ? (int)left : 1000);
  }
  return 1;
}

void Monitor::PrintClientList() {
  Server()->RequestClientList(0);
  if (!WaitForClientList())
    std::cout << "\n"
              << "No answer to the client list request within " << kReplyWaitSeconds
              << " seconds; the list is incomplete."
              << "\n";
  PrintClients();
}

void Monitor::PrintClients() {
  MClientGroup* clients = Server()->GetClients();
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    MClient* c = clients->GetClientAt(pos);
    std::cout << std::setw(kTypeWidth) << EntityName(c->GetType()) << std::setw(kNameWidth)
              << ShownText(c->GetDomainName());
    MPlayer* p = IsPlayerType(c->GetType()) ? dynamic_cast<MPlayer*>(c) : nullptr;
    if (p) std::cout << std::setw(kFileWidth) << ShownText(p->GetCurrentFile());
    std::cout << "\n";
  }
}

void Monitor::PrintServers() {
  MServerTree* tree = manager_->GetServerTree();
  void* pos;
  for (tree->First(pos); pos; tree->Next(pos)) {
    MServer* s = tree->GetServerAt(pos);
    std::cout << "Id: " << s->GetUniqueID() << " Name: " << ShownText(s->GetDomainName())
              << " Level: " << s->GetTreeLevel() << "\n";
  }
}

void Monitor::PrintServerStats() {
  MServerTree* tree = manager_->GetServerTree();
  void* pos;
  for (tree->First(pos); pos; tree->Next(pos)) {
    MServer* s = tree->GetServerAt(pos);
    std::cout << ShownText(s->GetDomainName()) << ": "
              << " Players: " << s->GetNumOfPlayers() << " Monitors: " << s->GetNumOfMonitors()
              << " Unknowns: " << s->GetNumOfUnknowns() << " Splitters: " << s->GetNumOfSplitters()
              << " Clients: " << s->GetNumOfClients() << " Peak: " << s->GetPeakNumber() << "\n";
  }
}

// ---- Quick check.

int Monitor::CheckServer() {
  MServer* s = Server();
  s->StartCurrentCounts();
  int rc = MR_OK;
  long long deadline = GetEnv()->NowMs() + kCheckWaitMs;
  while (!s->HaveReceivedCounts()) {
    long long left = deadline - GetEnv()->NowMs();
    if (left <= 0) {
      rc = MR_TIMEOUT;
      break;
    }
    if (GetEnv()->StopRequested()) {
      rc = MR_STOPPED;
      break;
    }
    rc = s->GetAndProcessMessage();
    if (rc != 0) break;
    s->WaitForData(left < 1000 ? (int)left : 1000);
  }
  std::cout << std::setw(8) << s->GetNumOfPlayers() << std::setw(8) << s->GetNumOfMonitors()
            << std::setw(8) << s->GetNumOfUnknowns() << std::setw(8) << s->GetNumOfClients() << "\n"
            << std::flush;
  return rc;
}

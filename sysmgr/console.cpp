// The console of ossm: command loop, command table, displays and the quick check.
#include "console.h"

#include <iomanip>
#include <iostream>

#include "mclient.h"
#include "mmonitor.h"
#include "mplatform.h"
#include "mresult.h"
#include "mservertree.h"
#include "ossm_options.h"

namespace {

const int kStdin = 0;
const int kCheckWaitMs = kReplyWaitSeconds * 1000;

const char* Str(const char* s) { return s ? s : "(null)"; }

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
    : manager_(nullptr), log_interval_(0), last_log_time_(0), players_sum_(0),
      players_samples_(0), monitors_sum_(0), monitors_samples_(0), unknowns_sum_(0),
      unknowns_samples_(0), input_open_(1) {}

Monitor::Monitor(MMonitor* m) : Monitor() {
  manager_ = m;
  std::cout << std::left;
  if (Server()) Server()->RequestServerID();
}

Monitor::~Monitor() {}

int Monitor::SetMMonitor(MMonitor* m) {
  manager_ = m;
  return 0;
}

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

int Monitor::ProcessCommands() {
  if (MG.interactive) std::cout << "Command: " << std::flush;
  int have_input = 0;
  do {
    if (input_open_) {
      have_input = MPLAT_WaitReadable(kStdin, kPollMs) != 0;
    } else {
      MPLAT_Sleep(kPollMs);
    }
    int rc = manager_->GetAndProcessMessage();
    if (Server() && Server()->GetError() != 0) PrintError();
    DoLogging();
    std::cout << std::flush;
    if (rc != 0) return rc;
  } while (!have_input);

  char line[kCommandLineSize];
  if (MPLAT_ReadLine(kStdin, line, sizeof line) < 0) {
    // End of input: an interactive session ends as 'x' does; a logging run goes on
    // without reading commands.
    input_open_ = 0;
    return MG.interactive ? -1 : 0;
  }
  int rc = RunCommand(line);
  std::cout << std::flush;
  return rc;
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
  int secs, mins, hours, days;
  SeparateTime(Server()->GetPeakTime(), secs, mins, hours, days);
  std::cout << "Peak was last reset " << days << ":" << hours << ":" << mins << ":" << secs
            << " ago" << "\n";
  return 0;
}

int Monitor::CmdServerId() {
  std::cout << Str(Server()->GetServerID()) << "\n";
  return 0;
}

int Monitor::CmdToggleDNS() {
  if (Server()->IsDoingDNSLookups()) {
    std::cout << "DNS Lookups off." << "\n";
    DoDNSLookup(0);
  } else {
    std::cout << "Doing lookups. Please wait." << std::endl;
    DoDNSLookup(1);
    std::cout << "DNS Lookups done." << "\n";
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

// The client list, the continuous updates, the configuration listing and editor and the
// fork information need the server's client and configuration traffic, which this build
// does not take up yet.
int Monitor::CmdNotAvailable() {
  std::cout << "This command is not available in this build." << "\n";
  return 0;
}

int Monitor::CmdListConfig() { return CmdNotAvailable(); }
int Monitor::CmdForkInfo() { return CmdNotAvailable(); }
int Monitor::CmdListClients() { return CmdNotAvailable(); }
int Monitor::CmdEditConfig() { return CmdNotAvailable(); }
int Monitor::CmdToggleUpdates() { return CmdNotAvailable(); }
void Monitor::PrintClientList() { CmdNotAvailable(); }

// ---- Displays.

void Monitor::PrintServers() {
  MServerTree* tree = manager_->GetServerTree();
  void* pos;
  for (tree->First(pos); pos; tree->Next(pos)) {
    MServer* s = tree->GetServerAt(pos);
    std::cout << "Id: " << s->GetUniqueID() << " Name: " << Str(s->GetDomainName())
              << " Level: " << s->GetTreeLevel() << "\n";
  }
}

void Monitor::PrintServerStats() {
  MServerTree* tree = manager_->GetServerTree();
  void* pos;
  for (tree->First(pos); pos; tree->Next(pos)) {
    MServer* s = tree->GetServerAt(pos);
    std::cout << Str(s->GetDomainName()) << ": "
              << " Players: " << s->GetNumOfPlayers()
              << " Monitors: " << s->GetNumOfMonitors()
              << " Unknowns: " << s->GetNumOfUnknowns()
              << " Splitters: " << s->GetNumOfSplitters()
              << " Clients: " << s->GetNumOfClients()
              << " Peak: " << s->GetPeakNumber() << "\n";
  }
}

// ---- Quick check.

int Monitor::CheckServer() {
  MServer* s = Server();
  s->StartCurrentCounts();
  int rc = MR_OK;
  long long deadline = MPLAT_NowMs() + kCheckWaitMs;
  while (!s->HaveReceivedCounts()) {
    long long left = deadline - MPLAT_NowMs();
    if (left <= 0) {
      rc = MR_TIMEOUT;
      break;
    }
    rc = s->GetAndProcessMessage();
    if (rc != 0) break;
    s->WaitForData(left < 1000 ? (int)left : 1000);
  }
  std::cout << std::setw(8) << s->GetNumOfPlayers() << std::setw(8) << s->GetNumOfMonitors()
            << std::setw(8) << s->GetNumOfUnknowns() << std::setw(8) << s->GetNumOfClients()
            << "\n" << std::flush;
  return rc;
}

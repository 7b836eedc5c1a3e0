// The console of ossm: the command loop, the command table, the displays, the quick check,
// the interval log, the event notices and the server's error line. Everything goes to
// standard output, left-justified in padded fields.
#ifndef SYSMGR_CONSOLE_H
#define SYSMGR_CONSOLE_H

#include <time.h>

#include "mserver.h"

class MMonitor;

// Poll period of the command loop, which is also the sampling period of the interval log.
const int kPollMs = 50;
const int kCommandLineSize = 100;  // at most 99 characters of a command line are read
const int kLogToggleSeconds = 300;

// Splits seconds into days, hours, minutes and seconds (truncating division).
void SeparateTime(long seconds, int& secs, int& mins, int& hours, int& days);

class Monitor : public MUpcall {
 public:
  Monitor();
  // Switches standard output to left justification and asks the server for its id.
  explicit Monitor(MMonitor* m);
  ~Monitor() override;

  int SetMMonitor(MMonitor* m);
  MMonitor* GetMMonitor() const { return manager_; }
  // Starts (seconds > 0) or stops interval logging; the next poll cycle prints at once.
  int SetIntervalLogging(int seconds);
  int GetIntervalLogging() const { return log_interval_; }
  int DoDNSLookup(int on);

  // One command: polls every 50 ms, processing messages, error lines and the log, until a
  // line arrives on standard input, then runs it. Returns 0 after a command, -1 when the
  // user asked to leave (also at the end of input in interactive mode), or the non-zero
  // result of message processing.
  int ProcessCommands();
  // Waits (at most 20 s, or until processing fails) for the current counts and prints
  // players, monitors, unknowns and clients. Returns the last processing result, 9 when
  // no counts came in time.
  int CheckServer();

  void PrintServers();
  void PrintServerStats();
  void PrintClientList();

  // 0 when logging is off or the server is not idle, else 1 (a line printed or not).
  int DoLogging();
  // Prints the server's pending error and clears it. Returns 0.
  int PrintError();

  int NewUnknownAdded(MClient* c) override;
  int NewMonitorAdded(MClient* c) override;
  int NewPlayerAdded(MPlayer* p) override;
  int ClientDisconnected(MClient* c) override;

  // Runs the command whose key is the line's first character. Returns 0, or -1 for 'x'.
  int RunCommand(const char* line);

 private:
  MMonitor* manager_;
  int log_interval_;
  time_t last_log_time_;
  int players_sum_, players_samples_;
  int monitors_sum_, monitors_samples_;
  int unknowns_sum_, unknowns_samples_;
  int input_open_;  // standard input has not reached its end

  MServer* Server() const;
  void PrintNotice(const char* event, MClient* c, const char* file, int with_file);

  // Command actions.
  int CmdListConfig();
  int CmdResetPeak();
  int CmdForkInfo();
  int CmdPeakAge();
  int CmdServerId();
  int CmdToggleDNS();
  int CmdListClients();
  int CmdEditConfig();
  int CmdToggleLogging();
  int CmdServerStats();
  int CmdToggleUpdates();
  int CmdVersion();
  int CmdClusterStructure();
  int CmdExit();
  int CmdHelp();
  int CmdNotAvailable();

  struct Command {
    char key;
    const char* help;  // null: not listed in the help text
    int (Monitor::*action)();
  };
  static const Command kCommands[];
};

#endif

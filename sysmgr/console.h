// The console of ossm: the command loop, the command table, the displays, the quick check,
// the interval log, the event notices and the server's error line. Everything goes to
// standard output, left-justified in padded fields.
#ifndef SYSMGR_CONSOLE_H
#define SYSMGR_CONSOLE_H

#include <time.h>

#include "mserver.h"

class Env;
class Config_var;
class MMonitor;

// Poll period of the command loop, which is also the sampling period of the interval log.
const int kPollMs = 50;
const int kCommandLineSize = 100;  // at most 99 characters of a command line are read
const int kLogToggleSeconds = 300;
const int kDialogueLineSize = 256;  // at most 255 characters of a dialogue answer are read
const int kConfigNameWidth = 30;

// Splits seconds into days, hours, minutes and seconds (truncating division).
void SeparateTime(long seconds, int& secs, int& mins, int& hours, int& days);

// The command-line choices the console's own behaviour depends on.
struct ConsoleOptions {
  // Prompts "Command: " before each command, and the end of input leaves as 'x' does
  // (otherwise the loop goes on logging without reading commands).
  int interactive = 0;
};

class Monitor : public MUpcall {
 public:
  Monitor();
  // Switches standard output to left justification and asks the server for its id.
  explicit Monitor(MMonitor* m, const ConsoleOptions& options = ConsoleOptions());
  ~Monitor() override;

  int SetMMonitor(MMonitor* m);
  MMonitor* GetMMonitor() const { return manager_; }
  // Starts (seconds > 0) or stops interval logging; the next poll cycle prints at once.
  int SetIntervalLogging(int seconds);
  int GetIntervalLogging() const { return log_interval_; }
  int DoDNSLookup(int on);

  // One command: polls every 50 ms, processing messages, error lines and the log, until a
  // line arrives on standard input, then runs it. Returns 0 after a command (and, once
  // standard input has ended in a logging run, after every cycle), -1 when the
  // user asked to leave (also at the end of input in interactive mode), or the non-zero
  // result of message processing.
  int ProcessCommands();
  // Waits (at most 20 s, or until processing fails) for the current counts and prints
  // players, monitors, unknowns and clients. Returns the last processing result,
  // MR_TIMEOUT when no counts came in time.
  int CheckServer();

  void PrintServers();
  void PrintServerStats();
  // Asks for the client list (unless continuous updates keep it current), waits for it
  // and prints it. When the list is not complete after the reply bound, a line saying so
  // comes first, then the clients known so far.
  void PrintClientList();
  // Prints the client list as it is: type, name and, for players, the file.
  void PrintClients();

  // The configuration listing ('c') and the editing dialogue ('n'); see console_config.cpp.
  void PrintConfigVars();
  // One value, without name or newline of its own.
  void PrintConfigVar(Config_var* v);
  void SetConfigVar();
  // Runs the dialogue for one variable. Returns v edited in place, or null when nothing
  // was changed.
  Config_var* EditConfigVar(Config_var* v);
  // The descriptor commands and dialogue answers are read from (standard input by default).
  void SetInputFd(int fd) { input_fd_ = fd; }

  // 0 when logging is off or the server is not idle, else 1 (a line printed or not).
  int DoLogging();
  // Prints the server's pending error and clears it. Returns 0.
  int PrintError();
  // Lets a reply still awaited arrive first (at most the reply bound; then a notice).
  void SettleAwaitedReply();
  // Prints one line for each request the server left unanswered, if any
  // (MServer::TakeUnanswered).
  void PrintUnanswered();

  int NewUnknownAdded(MClient* c) override;
  int NewMonitorAdded(MClient* c) override;
  int NewPlayerAdded(MPlayer* p) override;
  int ClientDisconnected(MClient* c) override;

  // Runs the command whose key is the line's first character. Returns 0, or -1 for 'x'.
  int RunCommand(const char* line);

 private:
  MMonitor* manager_;
  ConsoleOptions options_;
  int log_interval_;
  time_t last_log_time_;
  // Wide enough for any count the server reports, summed over a long interval.
  unsigned long long players_sum_, players_samples_;
  unsigned long long monitors_sum_, monitors_samples_;
  unsigned long long unknowns_sum_, unknowns_samples_;
  int input_open_;  // standard input has not reached its end
  int input_fd_;
  time_t stamp_second_;  // the second that stamp_ shows
  char stamp_[32];       // "%H:%M:%S" of stamp_second_, made once per second

  MServer* Server() const;
  // The manager's clock (the real one without a manager): every wait and timer uses it.
  Env* GetEnv() const;
  void PrintNotice(const char* event, MClient* c, const char* file, int with_file);
  const char* TimeOfDay();
  // One dialogue answer of at most 255 characters (the rest of a longer line is dropped).
  // Flushes standard output first. Returns 1, or 0 with an empty line at the end of input
  // (the dialogue is then abandoned: nothing is sent).
  int ReadAnswer(char* line);
  // Waits at most the reply limit for the client list, ending early when message
  // processing fails. Returns 0 when the limit ran out with the list incomplete, else 1.
  int WaitForClientList();

  void PrintConfigInt(Config_var* v);
  void PrintConfigString(Config_var* v);
  void PrintConfigList(Config_var* v);
  void PrintConfigBoolean(Config_var* v);
  void PrintConfigStruct(Config_var* v);
  Config_var* EditConfigInt(Config_var* v);
  Config_var* EditConfigString(Config_var* v);
  Config_var* EditConfigList(Config_var* v);
  Config_var* EditConfigBoolean(Config_var* v);
  Config_var* EditConfigStruct(Config_var* v);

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

  struct Command {
    char key;
    const char* help;  // null: not listed in the help text
    int (Monitor::*action)();
  };
  static const Command kCommands[];
};

#endif

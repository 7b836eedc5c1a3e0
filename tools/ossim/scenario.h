// Scenarios of the simulator: what the simulated server reports and what happens when.
//
// A scenario is a text file of lines "keyword arguments" (ending in LF or CR LF); '#'
// starts a comment, blank lines are ignored. Settings:
//   password <word>            the monitor password the simulator accepts
//   server-id <text>           the identification text (rest of the line)
//   server <id> <host>         the server's id in its cluster and its host name
//   greeting answer|silent|close
//                              answer the client's greeting (default), never answer it,
//                              or close the connection when it arrives
//   players|monitors|splitters <n>
//                              the current counts
//   peak-clients <n>           the peak client count
//   peak-age <seconds>         seconds since the peak count was last reset
//   counts-every <seconds>     resend the current counts this often once asked (0: once)
//   ignore <opcode>            leave the client's requests with this opcode unanswered
//   delay <opcode> <seconds>   answer the client's requests with this opcode that late
//   forged-client <id> <length> <forged-id> <forged-address>
//                              in the client list, an 'A' record whose address is <length>
//                              bytes long and holds, where a reader that stopped after the
//                              address's length would look for the next record, an 'A'
//                              record of <forged-id> with <forged-address>
//   forged-server <id> <length> <forged-id> <forged-host>
//                              in the structure report, a server (parent: the connected
//                              server) whose host name is <length> bytes long and holds
//                              the description of <forged-id> with <forged-host> likewise
// Texts of server-id, error, client and cluster lines may hold "\xHH" for any byte.
// Timed actions, in seconds after the password was accepted (fractions allowed):
//   at <t> error <code> <text> an error message
//   at <t> players|monitors|splitters|peak-clients <n>
//                              a count changes (reported with the next counts)
//   at <t> noop                a no-op message
//   at <t> opcode <n> <words>  a message with that opcode and a zero body of that size
//   at <t> close               the server closes the connection
// The lines of the older protocols 1 and 1.7 begin with "legacy" (legacy_scenario.h).
// Clients, cluster, configuration variables, fork information and the load generators
// (churn, flood) have their own lines (traffic_scenario.h).
#ifndef OSSIM_SCENARIO_H
#define OSSIM_SCENARIO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "legacy_scenario.h"
#include "traffic_scenario.h"

enum GreetingMode { GREETING_ANSWER, GREETING_SILENT, GREETING_CLOSE };

enum ActionKind { ACT_ERROR, ACT_SET_COUNT, ACT_NOOP, ACT_OPCODE, ACT_CLOSE };

enum CountField { COUNT_PLAYERS, COUNT_MONITORS, COUNT_SPLITTERS, COUNT_PEAK };

// A request answered late.
struct DelayedOpcode {
  int opcode;
  long long delay_ms;
};

// A record whose over-long text hides another record (forged-client, forged-server).
struct ForgedRecord {
  uint32_t id;
  uint32_t length;  // of the text
  uint32_t forged_id;
  std::string forged_text;
};

struct TimedAction {
  long long at_ms;  // after login
  ActionKind kind;
  int code;          // error code, opcode, or the CountField
  uint32_t value;    // new count, or body words of an opcode message
  std::string text;  // error text
};

struct Scenario {
  std::string password = "secret";
  std::string server_id = "OndraServer 5.0 (simulated)";
  uint32_t server_uid = 1;
  std::string host = "localhost";
  GreetingMode greeting = GREETING_ANSWER;
  uint32_t counts[4] = {0, 0, 0, 0};  // indexed by CountField
  uint32_t peak_age = 0;
  int counts_every = 5;
  std::vector<int> ignored;  // request opcodes left unanswered
  std::vector<DelayedOpcode> delayed;
  std::vector<ForgedRecord> forged_clients;
  std::vector<ForgedRecord> forged_servers;
  std::vector<TimedAction> actions;  // by time; equal times in file order
  LegacySettings legacy;             // protocols 1 and 1.7
  TrafficSettings traffic;           // clients, cluster, configuration, load
};

// Text with every "\xHH" (two hex digits) replaced by that byte; other text as it is.
std::string UnescapeText(const std::string& text);

// Parses scenario text into `out` (starting from the defaults already in it). Returns 0,
// or the number of the first bad line with a message in `error`.
int ParseScenario(const std::string& text, Scenario& out, std::string& error);

// Reads and parses a file. Returns 0, or -1 when it cannot be read, or the bad line.
int LoadScenario(const char* path, Scenario& out, std::string& error);

#endif

// Scenario lines of the simulated server's clients, cluster, configuration, fork
// information and load generators.
//
// Settings:
//   client <id> <type> <address> [<version> [<file>]]
//                              a client connected from the start; the type is a number or
//                              a name (unknown, monitor, encoder, player, splitter, ...);
//                              players (9) and splitter players (14) play the file
//   cluster <id> <parent-id> <host> [<port> [<players> [<monitors>]]]
//                              another server of the cluster; the connected server is the
//                              root, so its id is the parent of the first level
//   var <name> <type> [<value>]
//                              a configuration variable (notation in simconfig.h)
//   fork <char> <clients> <subservers> <monitors>
//                              the fork information line (default: 'M' and the live counts)
//   churn <per-second> [<file> ...]
//                              once continuous updates are on, players arrive at this rate
//                              and the oldest leaves when more than eight are there
//   flood <n> [close]          on a continuous client-list request, n player records, one
//                              per message, built once when the simulator starts and sent
//                              as fast as the connection takes them; with close the
//                              connection closes after them
//   trace on|off               log every client message (opcode and body in hex) on
//                              standard error
// Timed actions (seconds after login), reported while continuous updates are on:
//   at <t> join <id> <type> <address> [<version> [<file>]]   a client with its identity
//   at <t> connect <id> <address>                            a connection of unknown kind
//   at <t> change <id> <type> <version> [<file>]             the client's kind changes
//   at <t> leave <id>                                        the client disconnects
#ifndef OSSIM_TRAFFIC_SCENARIO_H
#define OSSIM_TRAFFIC_SCENARIO_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "simconfig.h"

struct SimClient {
  uint32_t id = 0;
  int type = 0;
  std::string address;
  int version = 0;
  std::string file;
};

struct ClusterServer {
  uint32_t id = 0;
  uint32_t parent = 0;
  std::string host;
  int port = 0;
  uint32_t players = 0;
  uint32_t monitors = 0;
};

enum ClientEventKind { EV_JOIN, EV_CONNECT, EV_CHANGE, EV_LEAVE };

struct ClientEvent {
  long long at_ms;
  ClientEventKind kind;
  SimClient client;  // only the id for EV_LEAVE
};

struct TrafficSettings {
  std::vector<SimClient> clients;
  std::vector<ClusterServer> cluster;
  std::vector<SimVar> vars;
  int fork_given = 0;
  char fork_char = 'M';
  uint32_t fork_counts[3] = {0, 0, 0};  // clients, subservers, monitors
  double churn_per_second = 0;
  std::vector<std::string> churn_files;
  uint32_t flood = 0;
  int flood_close = 0;
  // The flood's messages, built once before any connection (PrebuildFlood) and shared by
  // every session, so that sending them costs the simulator no more than the socket writes.
  std::shared_ptr<const std::string> flood_bytes;
  int trace = 0;
  std::vector<ClientEvent> events;  // by time; equal times in file order
};

int IsTrafficKeyword(const std::string& word);
int IsTrafficAction(const std::string& word);
// One setting line (keyword and the rest). Returns "" or an error message.
std::string ParseTrafficLine(const std::string& key, const std::string& rest, TrafficSettings& t);
// The part of "at <t> ..." after the time. Returns "" or an error message.
std::string ParseTrafficAction(long long at_ms, const std::string& what, const std::string& rest,
                               TrafficSettings& t);

// Entity types 9 and 14 play a file.
int IsSimPlayer(int type);

#endif

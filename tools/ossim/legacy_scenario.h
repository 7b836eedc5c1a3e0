// The scenario settings of the older monitor protocols 1 and 1.7: whether the simulator
// serves them, what its greeting reply says, its clients, and the timed client events. A
// version-7 server's configuration variables are the scenario's "var" lines
// (traffic_scenario.h), the same that protocol 2 transfers.
//
// Lines (see scenario.h for the file format):
//   legacy <version>           serve a client that greets in protocol 1, announcing this
//                              version (5 or 6: protocol 1; 7: protocol 1.7 with the
//                              configuration channel; any other number is announced too)
//   legacy-signature <XYZ>     the three signature bytes of the greeting reply (XEB)
//   legacy-refuse              refuse the monitor right after the greeting reply
//   legacy-uptime <tenths>     the uptime reported, in tenths of a second
//   legacy-config-reply transfer|other|silent
//                              what a version-7 server answers to a configuration request:
//                              the transfer (default), a message of another opcode in its
//                              place, or nothing
//   legacy-long-client <id> <length>
//                              a client like legacy-client whose address is <length> 'x's
//   legacy-client <id> <address> [<activity>]
//                              a client reported right after the greeting reply, with an
//                              activity text (Monitor, Player client, New Connection, or
//                              the file it plays: the rest of the line)
// Timed actions, in seconds after the greeting reply:
//   at <t> legacy-connect <id> <address>
//   at <t> legacy-activity <id> <text>
//   at <t> legacy-disconnect <id>
//   at <t> legacy-kind <byte>  a bare kind byte: one character, or a number
//   at <t> legacy-refuse       the refusal
// The generic "at <t> close" closes a protocol-1 connection as well.
#ifndef OSSIM_LEGACY_SCENARIO_H
#define OSSIM_LEGACY_SCENARIO_H

#include <stdint.h>

#include <string>
#include <vector>

struct LegacyClient {
  uint16_t id;
  std::string address;
  std::string activity;  // empty: none reported
};

enum LegacyActionKind {
  LEGACY_CONNECT,
  LEGACY_ACTIVITY,
  LEGACY_DISCONNECT,
  LEGACY_KIND,
  LEGACY_REFUSE,
};

struct LegacyAction {
  long long at_ms;
  LegacyActionKind kind;
  uint16_t id;       // client id, or the kind byte
  std::string text;  // address or activity text
};

enum LegacyConfigReply { LEGACY_REPLY_TRANSFER, LEGACY_REPLY_OTHER, LEGACY_REPLY_SILENT };

struct LegacySettings {
  int enabled = 0;
  uint16_t version = 5;
  std::string signature = "XEB";
  int refuse = 0;
  LegacyConfigReply config_reply = LEGACY_REPLY_TRANSFER;
  uint32_t uptime_tenths = 36000;
  std::vector<LegacyClient> clients;
  std::vector<LegacyAction> actions;  // in file order; the session sorts them by time
};

// 1 when `key` is one of the lines above (or the action word of an "at" line).
int IsLegacyKeyword(const std::string& key);
// One line given as its keyword and the rest. Returns "" or an error message.
std::string ParseLegacyLine(const std::string& key, const std::string& rest, LegacySettings& out);
// The action of "at <t> <what> <args>", with what = a legacy keyword.
std::string ParseLegacyAction(long long at_ms, const std::string& what, const std::string& args,
                              LegacySettings& out);

#endif

// The long options of ossm's modes for scripts and monitoring systems, --json and
// --metrics [ADDR:]PORT, and of the live view, --top. They are taken out of the argument list
// before the classic options are parsed, so that the classic parser sees exactly what it always
// saw.
#ifndef SYSMGR_FLEET_OPTIONS_H
#define SYSMGR_FLEET_OPTIONS_H

#include <string>

struct FleetOptions {
  int json = 0;
  int metrics = 0;
  int top = 0;                                // --top: the full-screen live view
  std::string metrics_address = "127.0.0.1";  // where the exporter listens
  int metrics_port = 0;
};

// Removes --json, --top, --metrics VALUE and --metrics=VALUE from argv (argv[0] stays; nothing
// after a "--" operand is looked at), lowering argc and keeping the order of the rest.
// Returns 0; or -1 with `error` set for a missing or bad --metrics value, or for two
// modes at once. `out` holds copies; argv keeps no reference to what was removed.
int TakeFleetOptions(int& argc, char** argv, FleetOptions& out, std::string& error);

// Splits a listening address: "PORT", "HOST:PORT", "[IPV6]:PORT" or ":PORT" (PORT 0 to
// 65535, decimal; 0 picks a free port). HOST may be an IPv6 address without brackets
// ("::1:9100" splits at the last colon). ":PORT" sets `address` empty, which means every
// interface; "PORT" leaves `address` alone. Returns 0, or -1 when the port is missing or not
// such a number, or the brackets are empty or unclosed; `address` and `port` are then left.
int ParseListenAddress(const std::string& text, std::string& address, int& port);

#endif

// The server settings plughost reports to the page plug-ins, read from "key=value" text.
#ifndef PLUGHOST_SERVER_INFO_H
#define PLUGHOST_SERVER_INFO_H

#include <string>

#include "page_host.h"

// Sets one field from "key=value" (keys: version, platform, address, uptime, clients,
// players, clients_kbps, players_kbps). Returns 0, or -1 with a message in *error for an
// unknown key or a number that does not parse; `info` is then unchanged.
int server_info_set(ServerInfo& info, const std::string& assignment, std::string* error);

// Reads "key=value" lines from `path` into `info`; blank lines and lines starting with '#'
// are skipped. Returns 0, or -1 with a message in *error (naming the file and line) when the
// file cannot be read or a line is refused; lines before the bad one are applied.
int server_info_load(ServerInfo& info, const char* path, std::string* error);

#endif

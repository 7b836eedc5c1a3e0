/*
 * Turns "key=value" text into ServerInfo fields through a table that maps each key to a text
 * member, a counter member, or neither for uptime. server_info_set finds the key's entry, applies
 * the value to a copy and commits the copy only on success. server_info_load passes each
 * non-blank, non-comment line of a file to it and stops at the first refusal.
 */
#include "server_info.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

// ---- server information: key table ----

bool parse_number(const std::string& text, unsigned long max, unsigned long* out) {
  // A leading sign is refused because strtoull accepts "-1" and wraps it to a huge value instead
  // of failing.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  // end must reach the terminator, so "12abc" and "12 " are refused, as are values above max.
  if (errno != 0 || *end != '\0' || n > max) return false;
  *out = (unsigned long)n;
  return true;
}

bool set_text(std::string ServerInfo::*field, ServerInfo& info, const std::string& value) {
  info.*field = value;
  return true;
}

bool set_counter(unsigned long ServerInfo::*field, ServerInfo& info, const std::string& value) {
  return parse_number(value, ULONG_MAX, &(info.*field));
}

// Each entry other than uptime sets exactly one of text and counter; uptime has both null and is
// handled by set_field itself.
struct InfoKey {
  const char* key;
  std::string ServerInfo::*text;
  unsigned long ServerInfo::*counter;
};

const InfoKey kInfoKeys[] = {
    {"version", &ServerInfo::version, nullptr},
    {"platform", &ServerInfo::platform, nullptr},
    {"address", &ServerInfo::address, nullptr},
    {"uptime", nullptr, nullptr},
    {"clients", nullptr, &ServerInfo::clients},
    {"players", nullptr, &ServerInfo::players},
    {"clients_kbps", nullptr, &ServerInfo::clients_kbps},
    {"players_kbps", nullptr, &ServerInfo::players_kbps},
};

bool set_field(const InfoKey& key, ServerInfo& info, const std::string& value) {
  if (key.text) return set_text(key.text, info, value);
  if (key.counter) return set_counter(key.counter, info, value);
  unsigned long seconds = 0;  // uptime
  // Uptime is stored as a long, so its bound is LONG_MAX rather than ULONG_MAX.
  if (!parse_number(value, LONG_MAX, &seconds)) return false;
  info.uptime = (long)seconds;
  return true;
}

}  // namespace

int server_info_set(ServerInfo& info, const std::string& assignment, std::string* error) {
  size_t equals = assignment.find('=');
  std::string key = assignment.substr(0, equals);
  std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
  for (const InfoKey& entry : kInfoKeys) {
    // The key is matched before the '=' check, so a bare unknown word reports an unknown setting
    // while a bare known key reports the missing '='.
    if (key != entry.key) continue;
    if (equals == std::string::npos) {
      *error = "missing '=' in '" + assignment + "'";
      return -1;
    }
    // Working on a copy keeps info untouched when the value fails to parse.
    ServerInfo changed = info;
    if (!set_field(entry, changed, value)) {
      *error = "bad number for " + key;
      *error += ": '" + value + "'";
      return -1;
    }
    info = changed;
    return 0;
  }
  *error = "unknown server setting '" + key + "'";
  return -1;
}

int server_info_load(ServerInfo& info, const char* path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::string(path) + ": cannot be read";
    return -1;
  }
  std::string line;
  // number counts every line, skipped ones included, so messages name the line as an editor shows
  // it; a trailing '\r' is dropped so CRLF files parse the same.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string why;
    if (server_info_set(info, line, &why) != 0) {
      *error = std::string(path) + ":" + std::to_string(number) + ": " + why;
      return -1;
    }
  }
  return 0;
}

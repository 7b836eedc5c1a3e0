// The answers file (see answers.h).
#include "answers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "env.h"
#include "input.h"
#include "questions.h"
#include "safe_file.h"
#include "unix.h"
#include "util.h"

// This order is the order in which ANSWERS_Format writes lines and ANSWERS_Apply fills in
// defaults; the values array in ANSWERS_Format must follow it entry by entry.
const char* const ANSWER_KEYS[] = {
    "platform",         "customer_name",
    "accept_license",   "install_dir",
    "ip_binding_list",  "connect_control_list",
    "monitor_password", "encoder_password",
    "archive_password", "port",
    "mail_address",     "mail_server",
    "smart_networking", "user_id",
    "group_id",
};
const int ANSWER_KEY_COUNT = static_cast<int>(sizeof ANSWER_KEYS / sizeof ANSWER_KEYS[0]);

namespace {

// A file of answers is a few hundred bytes; anything much larger is not one.
const long kMaxFileSize = 65536;
// Records hold passwords, so they are written readable by their owner only, which passes the
// permission check ANSWERS_Load makes.
const mode_t kRecordMode = 0600;

bool IsKey(const std::string& key) {
  for (const char* known : ANSWER_KEYS)
    if (key == known) return true;
  return false;
}

bool IsPasswordKey(const std::string& key) {
  return key == "monitor_password" || key == "encoder_password" || key == "archive_password";
}

// Keys without which an unattended installation cannot go on: the panels have no default
// that can stand for them.
bool IsRequired(const std::string& key) {
  return key == "accept_license" || key == "install_dir" || IsPasswordKey(key);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; any other character, such as a form feed, stays part of the
// text.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One "key = value" line of the file.
struct Line {
  int number = 0;
  std::string text;  // without its line end
};

// Lines are numbered from 1 for messages, and a final '\n' adds no empty line: "a\n\nb\n" gives 1
// "a", 2 "" and 3 "b".
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Line line;
    line.number = ++number;
    line.text = text.substr(start, end - start);
    // With "\r\n" line ends, this keeps a '\r' from ending up inside the value.
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsSkipped(const std::string& text) {
  std::string t = Trim(text);
  // A line is a comment only when '#' is its first non-blank character; a '#' later in a line
  // belongs to the value.
  return t.empty() || t[0] == '#';
}

// The key of a line that has '=' ("" when it has none).
std::string KeyOf(const std::string& text) {
  size_t eq = text.find('=');
  // Only the first '=' separates key from value, so "a = b=c" has the key "a" and the value "b=c".
  return eq == std::string::npos ? "" : Trim(text.substr(0, eq));
}

// Decodes the escapes of a raw value. nullptr, or the reason it cannot be decoded.
const char* Decode(const std::string& raw, std::string* value) {
  value->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      *value += raw[i];
      continue;
    }
    // A lone trailing backslash is refused rather than kept; for example, backslash then n decodes
    // to a line end, and two backslashes decode to one.
    if (i + 1 == raw.size()) return "a '\\' at the end of the value (write \\\\ for a backslash)";
    char next = raw[++i];
    if (next == 'n')
      *value += '\n';
    else if (next == '\\')
      *value += '\\';
    else
      return "unknown escape (only \\n and \\\\ are escapes; write \\\\ for a backslash)";
  }
  return nullptr;
}

// This is the inverse of Decode: a backslash becomes two and a line end becomes backslash n, so
// decoding the result gives the value back.
std::string Escape(const char* value) {
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (*p == '\\')
      out += "\\\\";
    else if (*p == '\n')
      out += "\\n";
    else
      out += *p;
  }
  return out;
}

// Checks value as the panel of key would take it and stores it. nullptr, or the reason.
const char* CheckAndSet(const std::string& key, const std::string& value, CServerConfig* config) {
  const char* v = value.c_str();
  if (value.find('\n') != std::string::npos)
    return "a value cannot hold a line end (no question takes one)";
  // The length is checked after decoding, so an escaped backslash counts as one character.
  if (value.size() > static_cast<size_t>(INPUT_MAX_ANSWER))
    return "longer than the 80 characters a question takes";
  // Free-text panels read a single navigation letter as a move, never as the answer.
  bool letter = UTIL_IsNavigationLetter(v) != 0;
  if (key == "platform") {
    for (const std::string& name : QUESTION_PresentPlatforms())
      if (name == value) {
        CServerConfig::SetField(config->platform, v);
        return nullptr;
      }
    return "not a platform of this package (a directory named in setup.ini)";
  }
  if (key == "customer_name") {
    // The customer name panel takes everything but P, H and X.
    int c = UTIL_FirstLetter(v);
    if (letter && (c == 'P' || c == 'H' || c == 'X')) return "a question letter, not a name";
    CServerConfig::SetField(config->customerName, v);
    return nullptr;
  }
  if (key == "accept_license")
    return value == "yes" ? nullptr : "the licence is accepted only by the value yes";
  if (key == "install_dir") {
    if (letter) return "a question letter, not a directory";
    if (const char* reason = QUESTION_CheckInstallDirectory(v)) return reason;
    CServerConfig::SetField(config->installDirectory, v);
    return nullptr;
  }
  if (key == "ip_binding_list" || key == "connect_control_list") {
    bool binding = key == "ip_binding_list";
    // A navigation letter is refused before the list checks run, whatever they would say about it.
    if (letter || !(binding ? VerifyIPBindingList(v) : VerifyConnectControlList(v)))
      return binding ? "not a list of IP addresses (a.b.c.d,a.b.c.d...)"
                     : "not a list of address,mask pairs (a.b.c.d,m.m.m.m,...)";
    CServerConfig::SetField(binding ? config->ipBindingList : config->connectControlList,
                            CONFIG_LIST_SIZE, v);
    return nullptr;
  }
  if (IsPasswordKey(key)) {
    if (letter) return "a question letter, not a password";
    // archive_password is stored in liveFilePassword, and ANSWERS_Format reads that same field
    // back for this key.
    char* field = key == "monitor_password"   ? config->monitorPassword
                  : key == "encoder_password" ? config->encoderPassword
                                              : config->liveFilePassword;
    CServerConfig::SetField(field, CONFIG_TEXT_SIZE, v);
    return nullptr;
  }
  if (key == "port") {
    if (const char* reason = QUESTION_CheckPort(v)) return reason;
    CServerConfig::SetField(config->listeningPort, v);
    return nullptr;
  }
  if (key == "smart_networking") {
    if (value == "no") {
      // "no" is stored as "No", while "yes" stores whatever QUESTION_SmartNetworkingWanted
      // returns; ANSWERS_Format writes yes only for a stored value that starts with Y or y.
      CServerConfig::SetField(config->smartNetworking, "No");
      return nullptr;
    }
    if (value != "yes") return "yes or no";
    CServerConfig::SetField(config->smartNetworking, QUESTION_SmartNetworkingWanted());
    return nullptr;
  }
  // mail_address, mail_server, user_id, group_id: plain text.
  if (letter) return "a question letter, not an answer";
  // Only these four keys reach this point, because IsKey passed and every other key has already
  // returned above.
  char* field = key == "mail_address"  ? config->errorMailAddress
                : key == "mail_server" ? config->errorMailServer
                : key == "user_id"     ? config->userID
                                       : config->groupID;
  CServerConfig::SetField(field, CONFIG_TEXT_SIZE, v);
  return nullptr;
}

// Messages read "file:3: port: reason", or "file:3: reason" when there is no key to name.
std::string At(const char* name, int line, const std::string& key, const char* reason) {
  std::string where = std::string(name) + ":" + std::to_string(line) + ": ";
  return where + (key.empty() ? "" : key + ": ") + reason;
}

}  // namespace

int ANSWERS_Apply(const std::string& text, const char* name, CServerConfig* config,
                  std::string* error) {
  // Holds the first line of each key, both to refuse repeats and, after the loop, to tell which
  // keys the file left out.
  std::map<std::string, int> seen;  // key -> line
  for (const Line& line : SplitLines(text)) {
    if (IsSkipped(line.text)) continue;
    size_t eq = line.text.find('=');
    // The first bad line ends the call and nothing after it is read, but fields set by earlier
    // lines stay set in config.
    if (eq == std::string::npos) {
      *error = At(name, line.number, "", "not a \"key = value\" line (no '=')");
      return -1;
    }
    std::string key = KeyOf(line.text);
    if (!IsKey(key)) {
      *error = At(name, line.number, key.empty() ? "(no key)" : key, "unknown key");
      return -1;
    }
    auto first = seen.find(key);
    if (first != seen.end()) {
      std::string reason = "repeated (first given on line " + std::to_string(first->second) + ")";
      *error = At(name, line.number, key, reason.c_str());
      return -1;
    }
    seen[key] = line.number;
    // Blanks after '=' are skipped but trailing blanks stay in the value, so "port = 80 " gives
    // "80 " to the port check.
    size_t start = eq + 1;
    while (start < line.text.size() && IsBlank(line.text[start])) ++start;
    std::string value;
    const char* reason = Decode(line.text.substr(start), &value);
    // Decoding comes first, so the checks see the value exactly as it will be stored.
    if (!reason) reason = CheckAndSet(key, value, config);
    if (reason) {
      *error = At(name, line.number, key, reason);
      return -1;
    }
  }
  // A file with only comments and blank lines gets this one message instead of a complaint about
  // the first key found missing.
  if (seen.empty()) {
    *error = std::string(name) + ": no answers in the file (one \"key = value\" per line)";
    return -1;
  }
  // Keys are visited in ANSWER_KEYS order, so the first failing key in that order is reported;
  // optional keys other than platform and smart_networking keep whatever config already held.
  for (const char* key : ANSWER_KEYS) {
    if (seen.count(key)) continue;
    std::string k = key;
    if (IsRequired(k)) {
      *error = std::string(name) + ": " + k + ": missing" +
               (k == "accept_license" ? "; the licence is accepted only by accept_license = yes"
                                      : " (no default can stand for it)");
      return -1;
    }
    if (k == "platform") {
      std::vector<std::string> present = QUESTION_PresentPlatforms();
      // Without a platform key the single platform directory is taken; with none, or with two or
      // more, there is nothing to choose and the call fails.
      if (present.size() != 1) {
        *error = std::string(name) + ": platform: " +
                 (present.empty() ? "the package holds no platform directory"
                                  : "missing, and the package holds several platforms");
        return -1;
      }
      CServerConfig::SetField(config->platform, present[0].c_str());
    } else if (k == "smart_networking") {
      // The panel's default, an empty answer: Smart Networking when port 80 is free.
      CServerConfig::SetField(config->smartNetworking, QUESTION_SmartNetworkingWanted());
    }
  }
  return 0;
}

int ANSWERS_Load(const char* path, CServerConfig* config, std::string* error) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    *error = std::string(path) + ": cannot be read: " + strerror(errno);
    return -1;
  }
  std::string text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) {
    text.append(block, n);
    // Reading stops as soon as the text passes the limit, so at most one block beyond it is read
    // before the size check below refuses the file.
    if (static_cast<long>(text.size()) > kMaxFileSize) break;
  }
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *error = std::string(path) + ": cannot be read";
    return -1;
  }
  if (static_cast<long>(text.size()) > kMaxFileSize) {
    *error = std::string(path) + ": too large for an answers file";
    return -1;
  }
  // Permissions are checked only when a line that is not a comment has a password key; a line
  // without '=' has an empty key and never counts.
  bool has_password = false;
  for (const Line& line : SplitLines(text))
    if (!IsSkipped(line.text) && IsPasswordKey(KeyOf(line.text))) has_password = true;
  if (has_password) {
    EnvFileAccess access;
    int rc = UNIX_GetEnv()->FileAccess(path, &access);
    if (rc != 0) {
      *error = std::string(path) + ": " + strerror(rc);
      return -1;
    }
    // Any group or other bit refuses the file: 0640 and 0604 fail, while 0600 and 0400 pass.
    if ((access.permission_bits & 077) != 0) {
      *error = std::string(path) +
               ": holds passwords and can be read by group or others; make it private with "
               "\"chmod 600 " +
               path + "\" and run again";
      return -1;
    }
  }
  return ANSWERS_Apply(text, path, config, error);
}

std::string ANSWERS_Format(const CServerConfig& config) {
  // The entries follow ANSWER_KEYS one for one, and accept_license is always written as yes; the
  // static_assert below checks only their count, not their order.
  const char* values[] = {
      config.platform,
      config.customerName,
      "yes",
      config.installDirectory,
      config.ipBindingList,
      config.connectControlList,
      config.monitorPassword,
      config.encoderPassword,
      config.liveFilePassword,
      config.listeningPort,
      config.errorMailAddress,
      config.errorMailServer,
      config.smartNetworking[0] == 'Y' || config.smartNetworking[0] == 'y' ? "yes" : "no",
      config.userID,
      config.groupID,
  };
  static_assert(sizeof values / sizeof values[0] == sizeof ANSWER_KEYS / sizeof ANSWER_KEYS[0],
                "one value per key");
  std::string text =
      "# ossetup answers: install again with ossetup --answers FILE.\n"
      "# Holds passwords: keep it readable by its owner only.\n";
  for (int i = 0; i < ANSWER_KEY_COUNT; ++i) {
    std::string value = Escape(values[i]);
    // An empty value is written as "key =" with no trailing blank, and ANSWERS_Apply reads it back
    // as empty.
    text += std::string(ANSWER_KEYS[i]) + (value.empty() ? " =" : " = " + value) + "\n";
  }
  return text;
}

int ANSWERS_Record(const char* path, const CServerConfig& config) {
  // The whole text is formatted before replace_file is called, with the owner-only mode.
  return osrt::replace_file(path, ANSWERS_Format(config), kRecordMode);
}

// Scenarios of the simulator.
#include "scenario.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "scenario_words.h"

namespace {

// Parses scenario text line by line into a Scenario that already holds its defaults. Each line
// loses a trailing CR and everything from '#' on; its first word picks a setting, which overwrites
// a field or appends to a list. "at" lines start with a time in seconds, truncated to whole
// milliseconds (2.5 gives 2500) and refused when negative, not a number or above 1e9. Legacy and
// traffic words then go to their own parsers, and the rest become TimedActions. Parsing stops at
// the first bad line; when every line passes, the actions are sorted by time, keeping file order
// for ties.
int ParseSeconds(const std::string& word, long long& ms) {
  char* end;
  double v = strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !(v >= 0) || v > 1e9) return -1;
  ms = (long long)(v * 1000);
  return 0;
}

// Shared by the count settings and the count actions; any other word gives -1.
int CountFieldOf(const std::string& word) {
  if (word == "players") return COUNT_PLAYERS;
  if (word == "monitors") return COUNT_MONITORS;
  if (word == "splitters") return COUNT_SPLITTERS;
  if (word == "peak-clients") return COUNT_PEAK;
  return -1;
}

// The part after "at <t>". Returns "" or an error message.
std::string ParseAction(const std::string& rest, TimedAction& a) {
  std::string args;
  std::string what = FirstWord(rest, args);
  std::string tail;
  int field = CountFieldOf(what);
  if (what == "error") {
    std::string code = FirstWord(args, tail);
    uint32_t v;
    // The code must fit 0..0x7FFF; the text is the rest of the line after it, unescaped.
    if (ParseWordNumber(code, v) != 0 || v > 0x7FFF) return "error needs a code and a text";
    a.kind = ACT_ERROR;
    a.code = (int)v;
    a.text = UnescapeText(tail);
  } else if (field >= 0) {
    // The whole rest must be one number, so "players 4 5" is refused.
    if (ParseWordNumber(args, a.value) != 0) return what + " needs a number";
    a.kind = ACT_SET_COUNT;
    a.code = field;
  } else if (what == "noop" && args.empty()) {
    a.kind = ACT_NOOP;
  } else if (what == "close" && args.empty()) {
    a.kind = ACT_CLOSE;
  } else if (what == "opcode") {
    uint32_t op, words;
    std::string w = FirstWord(args, tail);
    // tail must be a single number, so a missing or extra word count is refused.
    if (ParseWordNumber(w, op) != 0 || op > 0x7FFF || ParseWordNumber(tail, words) != 0 ||
        words > 0xFFFF)
      return "opcode needs an opcode (up to 0x7fff) and a word count";
    a.kind = ACT_OPCODE;
    a.code = (int)op;
    a.value = words;
  } else {
    return "unknown action '" + what + "'";
  }
  return std::string();
}

// "<id> <length> <forged-id> <text>" of the forged lines; 0 when well formed.
int ParseForged(const std::string& rest, ForgedRecord& f) {
  std::string tail, tail2, text;
  std::string id = FirstWord(rest, tail);
  std::string length = FirstWord(tail, tail2);
  std::string forged = FirstWord(tail2, text);
  // The text is everything after the third word and may hold blanks; the length is not compared
  // with it.
  if (ParseWordNumber(id, f.id) != 0 || ParseWordNumber(length, f.length) != 0 ||
      f.length > 0xFFFF || ParseWordNumber(forged, f.forged_id) != 0 || text.empty())
    return -1;
  f.forged_text = UnescapeText(text);
  return 0;
}

// One line; returns "" or an error message.
std::string ParseLine(const std::string& line, Scenario& s) {
  std::string rest;
  std::string key = FirstWord(line, rest);
  // A blank or comment-only line has no key and is accepted.
  if (key.empty()) return std::string();
  int field = CountFieldOf(key);
  uint32_t v;
  if (key == "password") {
    // FirstWord has already trimmed the outer blanks of rest, so any blank left inside means more
    // than one word.
    if (rest.empty() || rest.find_first_of(" \t") != std::string::npos)
      return "password needs one word";
    s.password = rest;
  } else if (key == "server-id") {
    s.server_id = UnescapeText(rest);
  } else if (key == "server") {
    std::string host;
    std::string id = FirstWord(rest, host);
    // The host is the rest of the line; an id of 0xFFFFFFFF is refused.
    if (ParseWordNumber(id, v) != 0 || v == 0xFFFFFFFFu || host.empty())
      return "server needs an id and a host name";
    s.server_uid = v;
    s.host = host;
  } else if (key == "greeting") {
    // Only these exact words are accepted, with nothing after them.
    if (rest == "answer")
      s.greeting = GREETING_ANSWER;
    else if (rest == "silent")
      s.greeting = GREETING_SILENT;
    else if (rest == "close")
      s.greeting = GREETING_CLOSE;
    else
      return "greeting is answer, silent or close";
  } else if (field >= 0) {
    if (ParseWordNumber(rest, v) != 0) return key + " needs a number";
    s.counts[field] = v;
  } else if (key == "peak-age") {
    if (ParseWordNumber(rest, v) != 0 || v > 0x7FFFFFFF) return "peak-age needs seconds";
    s.peak_age = v;
  } else if (key == "counts-every") {
    // Limited to one day, 86400 seconds.
    if (ParseWordNumber(rest, v) != 0 || v > 86400) return "counts-every needs seconds";
    s.counts_every = (int)v;
  } else if (key == "delay") {
    std::string seconds;
    std::string op = FirstWord(rest, seconds);
    DelayedOpcode d{};
    if (ParseWordNumber(op, v) != 0 || v > 0x7FFF || ParseSeconds(seconds, d.delay_ms) != 0)
      return "delay needs an opcode and seconds";
    d.opcode = (int)v;
    s.delayed.push_back(d);
  } else if (key == "forged-client" || key == "forged-server") {
    ForgedRecord f{};
    if (ParseForged(rest, f) != 0)
      return key + " needs an id, a length (up to 65535), a forged id and a text";
    (key == "forged-client" ? s.forged_clients : s.forged_servers).push_back(f);
  } else if (key == "ignore") {
    if (ParseWordNumber(rest, v) != 0 || v > 0x7FFF) return "ignore needs an opcode";
    // Duplicates are appended as they are.
    s.ignored.push_back((int)v);
  } else if (key == "at") {
    TimedAction a{};
    std::string action;
    std::string when = FirstWord(rest, action);
    if (ParseSeconds(when, a.at_ms) != 0) return "at needs a time in seconds";
    std::string legacy_args;
    std::string what = FirstWord(action, legacy_args);
    // Legacy and traffic actions are stored in their own settings, not in s.actions, so the sort
    // at the end of ParseScenario does not order them.
    if (IsLegacyKeyword(what)) return ParseLegacyAction(a.at_ms, what, legacy_args, s.legacy);
    if (IsTrafficAction(what)) return ParseTrafficAction(a.at_ms, what, legacy_args, s.traffic);
    std::string err = ParseAction(action, a);
    if (!err.empty()) return err;
    s.actions.push_back(a);
  } else if (IsTrafficKeyword(key)) {
    return ParseTrafficLine(key, rest, s.traffic);
  } else if (IsLegacyKeyword(key)) {
    return ParseLegacyLine(key, rest, s.legacy);
  } else {
    return "unknown keyword '" + key + "'";
  }
  return std::string();
}

}  // namespace

std::string UnescapeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // An escape needs both hex digits present: "a\x41b" gives a, the byte 0x41 and b, while an
    // incomplete "\x4" at the end is copied as it is.
    if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
        isxdigit((unsigned char)text[i + 2]) && isxdigit((unsigned char)text[i + 3])) {
      out.push_back((char)strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      // Skips the x and both digits; the loop's own increment then moves past the last one.
      i += 3;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

int ParseScenario(const std::string& text, Scenario& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Lines are numbered from 1, blank and comment lines included.
    number++;
    line = WithoutLineEnd(line);
    size_t hash = line.find('#');
    // '#' is cut before any parsing, even inside texts, so a literal '#' has to be written as
    // "\x23".
    if (hash != std::string::npos) line.erase(hash);
    error = ParseLine(line, out);
    // On an error, out keeps the settings of the earlier lines and its actions are left unsorted.
    if (!error.empty()) return number;
  }
  // stable_sort keeps actions with equal times in file order.
  std::stable_sort(out.actions.begin(), out.actions.end(),
                   [](const TimedAction& a, const TimedAction& b) { return a.at_ms < b.at_ms; });
  return 0;
}

int LoadScenario(const char* path, Scenario& out, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the file";
    return -1;
  }
  std::stringstream text;
  // The whole file is read into memory first, so ParseScenario sees exactly the text a caller
  // could pass to it directly.
  text << file.rdbuf();
  return ParseScenario(text.str(), out, error);
}

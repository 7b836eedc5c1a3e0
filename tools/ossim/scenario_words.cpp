// The words of a scenario line.
#include "scenario_words.h"

#include <stdlib.h>

#include <sstream>

namespace {

// Splits scenario lines into words separated by spaces and tabs, and turns words into numbers; the
// parsers call FirstWord repeatedly to peel one word off the front and keep the rest.
const char kBlanks[] = " \t";

}  // namespace

std::string WithoutLineEnd(const std::string& line) {
  if (!line.empty() && line.back() == '\r') return line.substr(0, line.size() - 1);
  return line;
}

std::string FirstWord(const std::string& line, std::string& rest) {
  size_t b = line.find_first_not_of(kBlanks);
  if (b == std::string::npos) {
    rest.clear();
    return std::string();
  }
  size_t e = line.find_first_of(kBlanks, b);
  std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
  size_t r = e == std::string::npos ? std::string::npos : line.find_first_not_of(kBlanks, e);
  // rest loses trailing blanks and CR; for "  at 2.5 close " the word is "at" and rest is "2.5
  // close".
  rest = r == std::string::npos ? std::string() : line.substr(r);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
    rest.pop_back();
  return word;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

int ParseWordNumber(const std::string& word, uint32_t& value, uint32_t max) {
  // A leading '-' is refused because strtoull would accept it and negate the value; base 0 takes
  // 0x hex and leading-0 octal, so "08" is refused.
  if (word.empty() || word[0] == '-') return -1;
  char* end;
  unsigned long long v = strtoull(word.c_str(), &end, 0);
  if (*end != '\0' || v > max) return -1;
  value = (uint32_t)v;
  return 0;
}

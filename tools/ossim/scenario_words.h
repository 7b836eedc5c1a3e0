// The words of a scenario line, shared by every kind of scenario line (scenario.cpp,
// legacy_scenario.cpp, traffic_scenario.cpp) so that all of them read a line alike.
#ifndef OSSIM_SCENARIO_WORDS_H
#define OSSIM_SCENARIO_WORDS_H

#include <stdint.h>

#include <string>
#include <vector>

// The line without its line-end: one trailing '\r' (a file written with CR LF line ends)
// removed; any other text as it is.
std::string WithoutLineEnd(const std::string& line);

// Splits off the first word of `line` (words are separated by blanks: spaces and tabs).
// Returns the word ("" for a blank line); `rest` receives what follows it, with the blanks
// around it and a trailing '\r' removed ("" when nothing follows).
std::string FirstWord(const std::string& line, std::string& rest);

// All words of `text`, split at any white space (space, tab, CR, LF, VT, FF).
std::vector<std::string> Words(const std::string& text);

// A whole unsigned number (decimal, 0x hexadecimal or 0 octal) of at most `max`. Returns 0
// with the number in `value`, or -1 (a sign, other characters, nothing or too large) with
// `value` unchanged.
int ParseWordNumber(const std::string& word, uint32_t& value, uint32_t max = 0xFFFFFFFFu);

#endif

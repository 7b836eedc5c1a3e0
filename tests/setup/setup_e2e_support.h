// What the installer's end-to-end tests share: running a helper tool and editing texts.
#ifndef TESTS_SETUP_SETUP_E2E_SUPPORT_H
#define TESTS_SETUP_SETUP_E2E_SUPPORT_H

#include <string>
#include <vector>

#include "run_program.h"

// Runs a program (argv[0], looked up in PATH) and waits; true when it exited with status 0.
inline bool RunTool(const std::vector<std::string>& args) {
  return run_program(args[0], std::vector<std::string>(args.begin() + 1, args.end())).status == 0;
}

// text with every `from` replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

#endif

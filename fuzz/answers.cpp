// Answers files are outside input (an operator's file, copied between machines): arbitrary
// bytes through the parser and the panels' checks. What is accepted must come back the same
// through a record: the record of an accepted file is accepted again and records alike.
#include "answers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_env.h"
#include "server_config.h"
#include "unix.h"

namespace {

// No setup.ini: the configuration starts from the built-in defaults.
const char kNoSetupFile[] = "/nonexistent/setup.ini";

// The answers are checked against the package in the working directory: a scratch directory
// whose setup.ini names one platform and holds its folder, so that an answers file can be
// accepted (the fuzzer is given absolute paths for its corpus and artifacts).
char g_package[] = "/tmp/fuzz_answers_XXXXXX";

void RemovePackage() {
  std::string dir = g_package;
  remove((dir + "/setup.ini").c_str());
  rmdir((dir + "/linux").c_str());
  rmdir(dir.c_str());
}

bool EnterPackage() {
  if (!mkdtemp(g_package)) return false;
  atexit(RemovePackage);
  if (chdir(g_package) != 0 || mkdir("linux", 0755) != 0) return false;
  FILE* ini = fopen("setup.ini", "w");
  if (!ini) return false;
  bool written = fputs("[Platforms]\nFlavours=1\nFlavour_1=linux\n", ini) >= 0;
  return fclose(ini) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeEnv env;  // the port probe is scripted: nothing is connected to
  static bool in_package = EnterPackage();
  if (!in_package) abort();
  UNIX_SetEnv(&env);
  std::string text(reinterpret_cast<const char*>(data), size);
  CServerConfig config(kNoSetupFile);
  std::string error;
  if (ANSWERS_Apply(text, "answers", &config, &error) != 0) {
    if (error.empty()) abort();  // a refusal always says why
    return 0;
  }
  std::string record = ANSWERS_Format(config);
  CServerConfig again(kNoSetupFile);
  if (ANSWERS_Apply(record, "record", &again, &error) != 0) abort();
  if (ANSWERS_Format(again) != record) abort();
  return 0;
}

// Profile files are outside input: arbitrary bytes as setup.ini through the readers, the
// settings record and the write function. After a key has been written it must read back.
#include "profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server_config.h"

namespace {

// setup.ini in a scratch directory of this process (the working directory stays as it is,
// since the fuzzer writes its corpus and artifacts relative to it).
std::string g_file;
const char* kFile = nullptr;

std::string g_dir;

void RemoveScratch() {
  for (const char* name : {"/setup.ini", "/setup.in$", "/setup.i$$"})
    remove((g_dir + name).c_str());
  remove(g_dir.c_str());
}

// In memory where available: every run writes and renames files.
bool MakeScratchFile() {
  if (kFile) return true;
  char shm[] = "/dev/shm/fuzz_profile_XXXXXX";
  char tmp[] = "/tmp/fuzz_profile_XXXXXX";
  const char* dir = mkdtemp(shm);
  if (!dir) dir = mkdtemp(tmp);
  if (!dir) return false;
  g_dir = dir;
  g_file = g_dir + "/setup.ini";
  kFile = g_file.c_str();
  atexit(RemoveScratch);
  return true;
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(kFile, "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

void ReadEverything() {
  static const char* const kPairs[][2] = {
      {"Main", "Prompt1"},
      {"Menu_Pannel_1", "Line_1"},
      {"Files", "File_1_SubDir"},
      {"", ""},
  };
  for (const auto& pair : kPairs) {
    char value[256];
    int n = INI_GetPrivateProfileString(pair[0], pair[1], "d", value, 255, kFile);
    if (n < 0 || n > 254 || strlen(value) > static_cast<size_t>(n)) abort();
    char small[3];
    if (INI_GetPrivateProfileString(pair[0], pair[1], "dflt", small, sizeof small, kFile) > 2)
      abort();
    INI_GetPrivateProfileInt(pair[0], pair[1], 7, kFile);
  }
  CServerConfig config(kFile);
  std::string text = config.ServerConfigText();
  if (text.empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!MakeScratchFile() || !WriteInput(data, size)) return 0;
  ReadEverything();
  if (INI_WritePrivateProfileString("Main", "Key", "Value1", kFile) != 1) abort();
  char value[256];
  INI_GetPrivateProfileString("Main", "Key", "", value, 255, kFile);
  if (strcmp(value, "Value1") != 0) abort();
  return 0;
}

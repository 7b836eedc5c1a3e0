// Arbitrary bytes as an image-map file: opened (with its first pass) and every packet read.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <stdlib.h>

#include "format_plugin.h"

namespace {

// The plug-ins read files by path: each input is written to a file in a private working
// directory (which also receives the event plug-in's temporary database), removed at exit.
// Memory-backed /dev/shm when there is one; each input replaces the file (unlink, create)
// rather than truncating it, which some file systems make costly.
char g_dir[] = "/dev/shm/fuzzplugXXXXXX";
char g_fallback_dir[] = "/tmp/fuzzplugXXXXXX";
const char* g_work = nullptr;

void RemoveWorkDir() {
  unlink("input");
  unlink("~tmpSBE1.~tp");
  rmdir(g_work);
}

const char* InputFile(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    g_work = mkdtemp(g_dir);
    if (g_work == nullptr) g_work = mkdtemp(g_fallback_dir);
    if (g_work == nullptr || chdir(g_work) != 0) abort();
    atexit(RemoveWorkDir);
    ready = true;
  }
  unlink("input");
  FILE* f = fopen("input", "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return "input";
}

volatile unsigned g_sink;   // keeps the packet reads from being optimised away

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextFileInfo* h = LXFile_Open(InputFile(data, size));
  if (h == nullptr) return 0;
  uint32_t props_size = 0;
  if (LXFile_ReadMediaProperties(h, 0, &props_size) == nullptr) abort();
  PacketDescription desc;
  uint32_t length = 0;
  unsigned sum = 0;
  while (unsigned char* p = LXFile_ReadPacket(h, &desc, &length)) {
    if (length < 20 || length > 31120) abort();
    for (uint32_t i = 0; i < length; ++i) sum += p[i];
    LXFile_ReadFree(h);
  }
  LXFile_Close(h);
  g_sink = sum;
  return 0;
}

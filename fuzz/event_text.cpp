// Arbitrary bytes as an event file: compiled by the event plug-in, then every packet read.
// Whatever the input, nothing but the input may be left in the working directory.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "format_plugin.h"
#include "plugin_input_file.h"

namespace {

volatile unsigned g_sink;  // keeps the packet reads from being optimised away

// Aborts when the working directory holds anything besides the input file.
void CheckNothingLeft() {
  DIR* d = opendir(".");
  if (d == nullptr) abort();
  int entries = 0;
  while (readdir(d) != nullptr) ++entries;
  closedir(d);
  if (entries != 3) abort();  // ".", ".." and the input
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextFileInfo* h = LXFile_Open(InputFile(data, size));
  CheckNothingLeft();
  if (h == nullptr) return 0;
  uint32_t props_size = 0;
  if (LXFile_NumMediaHeaders(h) != 1 || LXFile_ReadMediaProperties(h, 0, &props_size) == nullptr)
    abort();
  LXFile_ReadContent(h);
  PacketDescription desc;
  uint32_t length = 0;
  unsigned sum = 0;
  while (unsigned char* p = LXFile_ReadPacket(h, &desc, &length)) {
    if (length < 12 || length > 514) abort();
    for (uint32_t i = 0; i < length; ++i) sum += p[i];  // every byte must be readable
    LXFile_ReadFree(h);
  }
  LXFile_Close(h);
  CheckNothingLeft();
  g_sink = sum;
  return 0;
}

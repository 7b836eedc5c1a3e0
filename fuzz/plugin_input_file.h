// Shared by the format plug-in fuzz targets. The plug-ins read files by path: each input is
// written to a file in a private working directory (which also receives the event plug-in's
// temporary database), removed at exit. Memory-backed /dev/shm when there is one; each input
// replaces the file (unlink, create) rather than truncating it, which some file systems make
// costly.
//
// The target changes its working directory on the first input: give libFuzzer the corpus
// directories and artifact prefix as absolute paths.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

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

}  // namespace

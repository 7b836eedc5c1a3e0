/* A format plug-in that exports only part of the family, for the host's missing-symbol
 * report. */
#include <stddef.h>

__attribute__((visibility("default"))) void* LXFile_Open(const char* path) {
  (void)path;
  return NULL;
}

__attribute__((visibility("default"))) void LXFile_Close(void* file) { (void)file; }

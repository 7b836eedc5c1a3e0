// The plug-ins export exactly the declared symbols: nothing more (no C++ names, no helpers)
// and nothing less.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

namespace {

// The defined dynamic symbols of a shared object, as nm lists them.
std::set<std::string> DynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  // The path is wrapped in single quotes for the shell and nm's errors are discarded, so a missing
  // or unreadable file just yields no lines.
  FILE* p = popen(("nm -D --defined-only '" + path + "' 2>/dev/null").c_str(), "r");
  // A failed popen returns the empty set, so the test fails on the set comparison instead of
  // crashing.
  if (p == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    char type, name[400];
    unsigned long long address;
    // Only lines with all three fields, hex address, type letter and name, count; the width 399
    // keeps the name within its 400-byte buffer.
    if (sscanf(line, "%llx %c %399s", &address, &type, name) == 3) names.insert(name);
  }
  pclose(p);
  return names;
}

// The seven LXFile_ functions that both plug-ins must export.
const std::set<std::string> kFamily = {"LXFile_Open",
                                       "LXFile_Close",
                                       "LXFile_ReadContent",
                                       "LXFile_NumMediaHeaders",
                                       "LXFile_ReadMediaProperties",
                                       "LXFile_ReadPacket",
                                       "LXFile_ReadFree"};

TEST(ExportsTest, EachPluginExportsExactlyItsDeclaredSymbols) {
  std::set<std::string> events = kFamily;
  // lxevents.so also exports the event database and its two file helpers.
  events.insert({"EventServiceCreate", "EventServiceDestroy", "EventServiceOpen",
                 "EventServiceClose", "EventServiceInsert", "Header", "EventServiceNext",
                 "EventServiceSkip", "EventServiceCheck", "EventServiceCheckAtTime",
                 "EventServiceSeek", "EventServiceSeekExcluding", "EventServiceRemove",
                 "GetFileLength", "FileMove"});
  // Set equality fails on both an extra and a missing symbol; OS_PLUGIN_DIR must be a string
  // literal so it joins the file name.
  EXPECT_EQ(DynamicSymbols(OS_PLUGIN_DIR "/lxevents.so"), events);
  EXPECT_EQ(DynamicSymbols(OS_PLUGIN_DIR "/lximap.so"), kFamily);
}

}  // namespace

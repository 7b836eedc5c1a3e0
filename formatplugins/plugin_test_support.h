// Test support: the built plug-ins loaded with dlopen, and a private working directory per
// test (the event plug-in compiles into a fixed file name in the working directory).
#ifndef FORMATPLUGINS_PLUGIN_TEST_SUPPORT_H
#define FORMATPLUGINS_PLUGIN_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format_plugin.h"
#include "scratch_dir.h"

using Bytes = std::vector<unsigned char>;

struct DynLib;

// The LXFile family of one plug-in, looked up by name. The library stays loaded for the
// whole test program, so process-wide state (the sequence counter) runs on across tests.
struct FormatPlugin {
  DynLib* handle = nullptr;
  LXFile_Open_fn Open = nullptr;
  LXFile_Close_fn Close = nullptr;
  LXFile_ReadContent_fn ReadContent = nullptr;
  LXFile_NumMediaHeaders_fn NumMediaHeaders = nullptr;
  LXFile_ReadMediaProperties_fn ReadMediaProperties = nullptr;
  LXFile_ReadPacket_fn ReadPacket = nullptr;
  LXFile_ReadFree_fn ReadFree = nullptr;

  // The address of any exported name; fails the test when missing.
  void* Symbol(const char* name) const;
};

// The plug-in build/plugins/<name>.so; fails the test when it cannot be loaded.
const FormatPlugin& LoadFormatPlugin(const char* name);

struct Packet {
  PacketDescription desc;
  Bytes bytes;
};

// Every packet of an open handle, in order.
std::vector<Packet> ReadAllPackets(const FormatPlugin& p, TextFileInfo* h);

// A test that runs in a fresh temporary directory, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()) << "no scratch directory"; }
  // Writes content to name (relative to the directory); returns the name.
  std::string WriteFile(const std::string& name, const std::string& content);
  Bytes ReadFile(const std::string& name);
  bool Exists(const std::string& name);

  ScratchDir dir_{ScratchDir::ENTER};
};

// Big-endian helpers for building expected bytes.
void Append16(Bytes* b, uint16_t v);
void Append32(Bytes* b, uint32_t v);
void AppendText(Bytes* b, const std::string& s);
uint16_t Get16(const Bytes& b, size_t at);
uint32_t Get32(const Bytes& b, size_t at);

#endif

/*
 * Loads each format plug-in once from the build's plug-in directory and resolves its LXFile
 * exports into a FormatPlugin that is kept for the whole program. Tests use it to drain an open
 * handle's packets and to build or read expected big-endian bytes. LoadFormatPlugin has to succeed
 * before its function pointers are called, and ReadAllPackets needs a handle from that same
 * plug-in's Open.
 */
#include "plugin_test_support.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "byte_order.h"
#include "dynlib.h"

// A missing export marks the test failed but still returns null, so the test keeps running.
void* FormatPlugin::Symbol(const char* name) const {
  std::string error;
  void* s = dynlib_symbol(handle, name, &error);
  EXPECT_NE(s, nullptr) << "missing export " << name << ": " << error;
  return s;
}

const FormatPlugin& LoadFormatPlugin(const char* name) {
  // Never destroyed: the libraries stay loaded, and reachable, to the end of the program.
  static auto* loaded = new std::map<std::string, FormatPlugin>;
  auto it = loaded->find(name);
  if (it != loaded->end()) return it->second;
  // The entry is created before loading, so a failed load is cached too, and later calls return
  // the same empty table without trying again.
  FormatPlugin& p = (*loaded)[name];
  std::string path = std::string(OS_PLUGIN_DIR) + "/" + name + ".so";
  std::string error;
  p.handle = dynlib_open(path.c_str(), &error);
  EXPECT_NE(p.handle, nullptr) << error;
  // After a failed load every function pointer stays null.
  if (p.handle == nullptr) return p;
  p.Open = reinterpret_cast<LXFile_Open_fn>(p.Symbol("LXFile_Open"));
  p.Close = reinterpret_cast<LXFile_Close_fn>(p.Symbol("LXFile_Close"));
  p.ReadContent = reinterpret_cast<LXFile_ReadContent_fn>(p.Symbol("LXFile_ReadContent"));
  p.NumMediaHeaders =
      reinterpret_cast<LXFile_NumMediaHeaders_fn>(p.Symbol("LXFile_NumMediaHeaders"));
  p.ReadMediaProperties =
      reinterpret_cast<LXFile_ReadMediaProperties_fn>(p.Symbol("LXFile_ReadMediaProperties"));
  p.ReadPacket = reinterpret_cast<LXFile_ReadPacket_fn>(p.Symbol("LXFile_ReadPacket"));
  p.ReadFree = reinterpret_cast<LXFile_ReadFree_fn>(p.Symbol("LXFile_ReadFree"));
  return p;
}

// Calls ReadPacket until it returns null. Each packet's description and bytes are copied into pk
// before ReadFree is called, once per packet.
std::vector<Packet> ReadAllPackets(const FormatPlugin& p, TextFileInfo* h) {
  std::vector<Packet> out;
  Packet pk;
  uint32_t length = 0;
  while (unsigned char* bytes = p.ReadPacket(h, &pk.desc, &length)) {
    pk.bytes.assign(bytes, bytes + length);
    out.push_back(pk);
    p.ReadFree(h);
  }
  return out;
}

// Relative names land in the scratch directory that the fixture entered.
std::string TempDirTest::WriteFile(const std::string& name, const std::string& content) {
  ::WriteFile(name, content);
  return name;
}

Bytes TempDirTest::ReadFile(const std::string& name) {
  std::string text = ::ReadFile(name);
  return Bytes(text.begin(), text.end());
}

bool TempDirTest::Exists(const std::string& name) { return FileExists(name); }

void Append16(Bytes* b, uint16_t v) {
  unsigned char bytes[2];
  StoreBe16(bytes, v);
  b->insert(b->end(), bytes, bytes + 2);
}

void Append32(Bytes* b, uint32_t v) {
  unsigned char bytes[4];
  StoreBe32(bytes, v);
  b->insert(b->end(), bytes, bytes + 4);
}

void AppendText(Bytes* b, const std::string& s) { b->insert(b->end(), s.begin(), s.end()); }

uint16_t Get16(const Bytes& b, size_t at) {
  (void)b.at(at + 1);  // throws past the end, as a failed test should
  return LoadBe16(b.data() + at);
}

// The same bounds check as Get16, applied to the fourth byte.
uint32_t Get32(const Bytes& b, size_t at) {
  (void)b.at(at + 3);
  return LoadBe32(b.data() + at);
}

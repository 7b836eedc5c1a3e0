// lxevents: streams an event file as packets of type "application/x-zq-ondraevent".
//
// A text file is first compiled into a temporary event database in the working directory;
// a file that already is a database is read directly. Each database record becomes one
// packet:
//   offset 0   size 2  sequence number
//   offset 2   size 10 the record header (start, end, payload length n)
//   offset 12  size n  the payload
// stamped with the start time in milliseconds (start tenths x 100), flags 10.
//
// Process-wide state: the packet buffer, shared by all handles and freed by any close, and
// the 16-bit sequence counter, which runs on across files for as long as the plug-in is
// loaded. One file at a time, one thread.
#include <stdlib.h>
#include <string.h>

#include "event_compiler.h"
#include "event_db.h"
#include "format_plugin.h"
#include "media_props.h"
#include "netbyte.h"
#include "text_file_info.h"

namespace {

constexpr const char* kMimeType = "application/x-zq-ondraevent";
constexpr size_t kPacketHeaderSize = 2 + kEventRecordHeaderSize;
constexpr size_t kPacketBufferSize = 514;
constexpr size_t kMaxPacketPayload = kPacketBufferSize - kPacketHeaderSize;  // 502
static_assert(kMaxPacketPayload == kMaxEventPacketPayload, "the compiler refuses bigger events");
constexpr uint16_t kEventPacketFlags = 10;
constexpr uint32_t kMillisecondsPerTenth = 100;
constexpr int kSbeOk = 0;
constexpr int kSbeNoMemory = 2;
constexpr int kSbeEnd = 23;

unsigned char* g_packet = nullptr;      // the packet buffer, kPacketBufferSize bytes
unsigned char* g_packet_end = nullptr;  // write position in it
uint16_t g_sequence = 0;                // number of the next packet
const char kCompiledEventFile[] = "~tmpSBE1.~tp";

// Walks the headers of a database opened directly and rewinds to its first record: true
// when every payload fits a packet (a record cut short at the end ends the stream as the
// end does), else false after saying which record is too big.
bool EveryRecordFitsAPacket(FILE* f, const char* path) {
  unsigned char header[kEventRecordHeaderSize];
  long at = kEventDbHeaderSize;
  if (fseek(f, at, SEEK_SET) != 0) return false;
  while (fread(header, 1, sizeof header, f) == sizeof header) {
    uint16_t n = GetNet16(header + kEventRecordLengthOffset);
    if (n > kMaxPacketPayload) {
      fprintf(stderr, "Error: %s: the event at offset %ld has %u bytes, too many for a packet.\n",
              path, at, static_cast<unsigned>(n));
      return false;
    }
    at += static_cast<long>(sizeof header) + n;
    if (fseek(f, at, SEEK_SET) != 0) return false;
  }
  return !ferror(f) && fseek(f, kEventDbHeaderSize, SEEK_SET) == 0;
}

// Opens path positioned at its first record: directly when it is a database, else after
// compiling it into a temporary database of this open's own, which has no name (it lies in
// the directory of kCompiledEventFile, the working directory, and vanishes when the stream
// is closed). Null on failure.
FILE* OpenRecords(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return nullptr;
  unsigned char head[kEventDbHeaderSize];
  size_t got = fread(head, 1, sizeof head, f);
  if (got < kEventDbMagicSize) {
    fclose(f);
    return nullptr;
  }
  if (memcmp(head, kEventDbMagic, kEventDbMagicSize) == 0) {
    if (EveryRecordFitsAPacket(f, path)) return f;
    fclose(f);
    return nullptr;
  }
  fclose(f);
  return CompileEventFile(path, kCompiledEventFile);
}

// Appends the next record of the handle's database to the packet: kSbeOk, kSbeNoMemory or
// kSbeEnd (end of the database, a record cut short, or a payload too big for the buffer).
int ProcessSBEFile(TextFileInfo* h) {
  if (g_packet == nullptr) return kSbeNoMemory;
  unsigned char* header = g_packet_end;
  if (fread(header, 1, kEventRecordHeaderSize, h->file) != kEventRecordHeaderSize) return kSbeEnd;
  g_packet_end += kEventRecordHeaderSize;
  uint16_t n = GetNet16(header + kEventRecordLengthOffset);
  if (n > kMaxPacketPayload) return kSbeEnd;
  if (fread(g_packet_end, 1, n, h->file) != n) return kSbeEnd;
  g_packet_end += n;
  return kSbeOk;
}

}  // namespace

TextFileInfo* LXFile_Open(const char* path) {
  if (path == nullptr) return nullptr;
  TextFileInfo* h = static_cast<TextFileInfo*>(calloc(1, sizeof(TextFileInfo)));
  if (h == nullptr) return nullptr;
  h->file = OpenRecords(path);
  if (h->file != nullptr) h->props = NewMediaProperties(kMimeType);
  if (h->props == nullptr) {
    if (h->file != nullptr) fclose(h->file);
    free(h);
    return nullptr;
  }
  return h;
}

void LXFile_Close(TextFileInfo* h) {
  free(g_packet);
  g_packet = g_packet_end = nullptr;
  if (h == nullptr) return;
  if (h->file != nullptr) fclose(h->file);  // a compiled database vanishes with its stream
  FreeMediaProperties(h->props);
  free(h);
}

void* LXFile_ReadContent(TextFileInfo*) { return nullptr; }

int LXFile_NumMediaHeaders(TextFileInfo* h) { return h != nullptr && h->props != nullptr; }

MediaProperties* LXFile_ReadMediaProperties(TextFileInfo* h, int stream, uint32_t* size) {
  if (h == nullptr || h->props == nullptr || stream != 0) return nullptr;
  if (size != nullptr) *size = h->props->size;
  return h->props;
}

unsigned char* LXFile_ReadPacket(TextFileInfo* h, PacketDescription* desc, uint32_t* length) {
  if (h == nullptr || h->file == nullptr) return nullptr;
  if (g_packet == nullptr) g_packet = static_cast<unsigned char*>(malloc(kPacketBufferSize));
  if (g_packet == nullptr) return nullptr;
  PutNet16(g_packet, g_sequence);
  g_packet_end = g_packet + 2;
  if (ProcessSBEFile(h) != kSbeOk) return nullptr;
  uint32_t start = GetNet32(g_packet + 2 + kEventRecordStartOffset);
  if (length != nullptr) *length = static_cast<uint32_t>(g_packet_end - g_packet);
  if (desc != nullptr) {
    desc->timestamp = start * kMillisecondsPerTenth;
    desc->reserved = 0;
    desc->sequence = g_sequence;
    desc->flags = kEventPacketFlags;
  }
  ++g_sequence;
  return g_packet;
}

void LXFile_ReadFree(TextFileInfo*) {}

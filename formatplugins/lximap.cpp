// lximap: streams an image-map text file as packets of type "application/x-zq-imagemap", one
// packet per map block (grammar and packet layout in imap_parser.h), stamped with the
// block's start time in milliseconds, flags 2.
//
// Opening makes a first pass over every packet to work out the stream's bit rate and
// preroll, then opens the file again for streaming.
//
// Process-wide state: the packet buffer, the look-ahead token (the first token of the next
// block) and the 32-bit sequence counter, which runs on across files and passes. One file
// at a time, one thread; opening a file resets the parse state of the previous one.
#include <stdlib.h>
#include <string.h>

#include "byte_order.h"
#include "format_plugin.h"
#include "imap_parser.h"
#include "imap_tokenizer.h"
#include "media_props.h"
#include "text_file_info.h"

namespace {

constexpr const char* kMimeType = "application/x-zq-imagemap";
constexpr const char kDurationError[] = "Error parsing DURATION line.\n";
constexpr size_t kPacketBufferSize = 31120;
constexpr uint16_t kImapPacketFlags = 2;
constexpr size_t kPrerollPackets = 1024;
constexpr uint32_t kMinBitRate = 100;

unsigned char* g_packet = nullptr;  // the packet buffer, kPacketBufferSize bytes
const char* g_lookahead = nullptr;  // the look-ahead token; null at the end
uint32_t g_sequence = 0;            // number of the next packet

void InternalClose(TextFileInfo* h) {
  free(g_packet);
  g_packet = nullptr;
  if (h == nullptr) return;
  if (h->file != nullptr) fclose(h->file);
  FreeMediaProperties(h->props);
  free(h);
}

// Opens the file and reads its DURATION line; the media properties carry the given bit
// rate and preroll. Null (after the DURATION message when the file or the line is bad) on
// failure.
TextFileInfo* InternalOpen(const char* path, uint32_t* duration, uint32_t bit_rate,
                           uint32_t preroll) {
  g_lookahead = nullptr;
  TextFileInfo* h = static_cast<TextFileInfo*>(calloc(1, sizeof(TextFileInfo)));
  if (h == nullptr) return nullptr;
  h->file = path != nullptr ? fopen(path, "rb") : nullptr;
  ImapCursor c{h->file, nullptr};
  if (h->file != nullptr) c.Advance();
  if (h->file == nullptr || !ParseDurationLine(&c, duration)) {
    fputs(kDurationError, stderr);
    InternalClose(h);
    return nullptr;
  }
  g_lookahead = c.token;
  h->props = NewMediaProperties(kMimeType);
  if (h->props == nullptr) {
    InternalClose(h);
    return nullptr;
  }
  h->props->max_bit_rate = h->props->avg_bit_rate = bit_rate;
  h->props->preroll = preroll;
  h->props->duration = *duration;
  return h;
}

// Bits per second that carry total bytes in duration milliseconds; at least kMinBitRate.
uint32_t BitRate(uint64_t total, uint32_t duration) {
  double b = 1000.0 * static_cast<double>(total) * 8 / duration;
  if (b >= 4294967295.0) return 0xFFFFFFFFu;
  uint32_t rate = static_cast<uint32_t>(b);
  return rate < kMinBitRate ? kMinBitRate : rate;
}

// The first pass: reads every packet and works out bit rate and preroll. The preroll is the
// time the largest lead of the data over the stream's rate takes to send.
void MeasureStream(TextFileInfo* h, uint32_t duration, uint32_t* bit_rate, uint32_t* preroll) {
  uint64_t total = 0;
  uint64_t sums[kPrerollPackets];
  uint32_t times[kPrerollPackets];
  size_t recorded = 0;
  PacketDescription d;
  uint32_t length;
  while (LXFile_ReadPacket(h, &d, &length) != nullptr) {
    LXFile_ReadFree(h);
    total += length;
    if (recorded < kPrerollPackets) {
      times[recorded] = d.timestamp;
      sums[recorded++] = total;
    }
  }
  uint32_t b = BitRate(total, duration);
  uint64_t lead = 0;
  for (size_t i = 0; i < recorded; ++i) {
    uint64_t carried = static_cast<uint64_t>(b) * times[i] / 8000;
    if (sums[i] > carried && sums[i] - carried > lead) lead = sums[i] - carried;
  }
  uint64_t ms = lead * 8000 / b;
  *bit_rate = b;
  *preroll = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace

TextFileInfo* LXFile_Open(const char* path) {
  uint32_t duration = 0;
  TextFileInfo* h = InternalOpen(path, &duration, 0, 0);
  if (h == nullptr || duration == 0) return h;
  uint32_t bit_rate, preroll;
  MeasureStream(h, duration, &bit_rate, &preroll);
  InternalClose(h);
  return InternalOpen(path, &duration, bit_rate, preroll);
}

void LXFile_Close(TextFileInfo* h) { InternalClose(h); }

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
  if (g_lookahead == nullptr) return nullptr;
  ImapPacket out{g_packet, 0, kPacketBufferSize, false};
  out.Put16(static_cast<uint16_t>(g_sequence));
  ImapCursor c{h->file, g_lookahead};
  if (!ParseMapBlock(&c, &out)) {
    fputs(kImapParseError, stderr);
    g_lookahead = nullptr;  // the stream ends at a bad block
    return nullptr;
  }
  g_lookahead = c.token;
  if (length != nullptr) *length = static_cast<uint32_t>(out.used);
  if (desc != nullptr) {
    desc->timestamp = LoadBe32(g_packet + kImapMapStartOffset);
    desc->reserved = 0;
    desc->sequence = static_cast<uint16_t>(g_sequence);
    desc->flags = kImapPacketFlags;
  }
  ++g_sequence;
  return g_packet;
}

void LXFile_ReadFree(TextFileInfo*) {}

// Decoding the packets of the two format plug-ins from their bytes (numbers big-endian).
//
// Event packet:  sequence 2, start 4, end 4 (0xFFFFFFFF: none), payload length n 2,
//                payload n: 00 kind text, kind 0x20 URL, 0x00/0x01/0x02 text lines i/a/c;
//                or 00 '0' number(1) time(4) text 00 00000000 for a title line t.
// Image-map packet: sequence 2, area count 2, map start 4, map end 4, rectangle 4 x 2, then
//                per area: start 4, end 4 (0xFFFFFFFF: not given), shape 2, count k 2,
//                k x 2 values, action 2, action time 4, text length 2 + text, ALT length 2 + text.
#ifndef PLUGHOST_PACKET_DECODE_H
#define PLUGHOST_PACKET_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

constexpr uint32_t kNoTime = 0xFFFFFFFFu;

struct EventPacketInfo {
  uint16_t sequence = 0;
  uint32_t start = 0, end = 0;  // tenths of a second
  char kind = '?';              // 'u', 'i', 'a', 'c', 't', or '?' for an unknown payload
  std::string text;
  uint8_t number = 0;  // t only
  uint32_t time = 0;   // t only, tenths
  std::vector<unsigned char> payload;
};

// Decodes an event packet. False with a reason in *error when the bytes do not hold one
// (too short, payload length disagreeing with the packet length, a bad title payload).
bool decode_event_packet(const unsigned char* p, size_t n, EventPacketInfo* out,
                         std::string* error);

struct ImapArea {
  uint32_t start = kNoTime, end = kNoTime;  // milliseconds
  uint16_t shape = 0;                       // 1 rectangle, 2 circle, 3 polygon
  std::vector<uint16_t> coords;
  uint16_t action = 0;  // 1 URL, 2 PLAYER, 3 SEEK
  uint32_t action_time = 0;
  std::string text, alt;
};

struct ImapBlock {
  uint16_t sequence = 0, area_count = 0;
  uint32_t start = 0, end = 0;  // milliseconds
  uint16_t rect[4] = {};
  std::vector<ImapArea> areas;
  size_t trailing = 0;  // bytes of an area that stopped part way
};

// Decodes an image-map packet: the counted areas, then whatever bytes are left over.
bool decode_imap_packet(const unsigned char* p, size_t n, ImapBlock* out, std::string* error);

const char* imap_shape_name(uint16_t shape);    // "rectangle", ... or "shape?"
const char* imap_action_name(uint16_t action);  // "url", "player", "seek" or "action?"

// Times as text: tenths as [d:][hh:]mm:ss.t; milliseconds as d:hh:mm:ss.mmm.
std::string format_tenths(uint32_t tenths);
std::string format_ms(uint32_t ms);

// A text quoted for the terminal: printable ASCII as is, '"' and '\' escaped, others \xHH.
std::string quote_text(const std::string& s);

#endif

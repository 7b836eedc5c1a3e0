// Decoding the packets of the two format plug-ins (layouts in packet_decode.h).
#include "packet_decode.h"

#include <stdio.h>

#include "byte_order.h"

namespace {

// The event header is sequence 2 + start 4 + end 4 + payload length 2 = 12 bytes.
constexpr size_t kEventHeaderSize = 12;
// A title payload is 00, '0', number 1 and time 4 (7 bytes), then text, then 00 and four zero
// bytes (5 bytes); without text that makes 12.
constexpr size_t kTitleFixedSize = 12;
// The image-map header is sequence 2 + count 2 + start 4 + end 4 + rectangle 4 x 2 = 20 bytes.
constexpr size_t kImapHeaderSize = 20;

// Bounds-checked big-endian reader over a byte range.
struct Reader {
  const unsigned char* p;
  size_t n, at = 0;
  bool ok = true;

  // Testing n - at rather than at + k cannot overflow. Once ok is false it stays false, so later
  // reads return 0 or "" and a run of reads needs only one check at its end.
  bool Has(size_t k) {
    if (n - at < k) ok = false;
    return ok;
  }
  uint16_t U16() {
    if (!Has(2)) return 0;
    uint16_t v = LoadBe16(p + at);
    at += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return 0;
    uint32_t v = LoadBe32(p + at);
    at += 4;
    return v;
  }
  std::string Text(size_t k) {
    if (!Has(k)) return "";
    std::string s(reinterpret_cast<const char*>(p + at), k);
    at += k;
    return s;
  }
};

// The payload is decoded in place, and out->payload itself is kept. An unknown payload still
// succeeds, with kind '?'.
bool DecodePayload(const std::vector<unsigned char>& pl, EventPacketInfo* out, std::string* error) {
  if (pl.size() < 2 || pl[0] != 0) {
    out->kind = '?';
    return true;  // unknown payloads are shown raw
  }
  static const struct {
    unsigned char code;
    char kind;
  } kKinds[] = {{0x20, 'u'}, {0x00, 'i'}, {0x01, 'a'}, {0x02, 'c'}};
  // These codes are tried before the title test. Code 0x00 ('i') is a different byte from the
  // ASCII '0' (0x30) that marks a title.
  for (const auto& k : kKinds)
    if (pl[1] == k.code) {
      out->kind = k.kind;
      out->text.assign(pl.begin() + 2, pl.end());
      return true;
    }
  if (pl[1] != '0') {
    out->kind = '?';
    return true;
  }
  if (pl.size() < kTitleFixedSize) {
    *error = "title payload shorter than 12 bytes";
    return false;
  }
  out->kind = 't';
  out->number = pl[2];
  out->time = LoadBe32(&pl[3]);
  // The text lies between the 7 leading bytes and the 5 trailing ones. For a 15-byte payload it is
  // bytes 7 to 9.
  out->text.assign(pl.begin() + 7, pl.end() - 5);
  return true;
}

}  // namespace

bool decode_event_packet(const unsigned char* p, size_t n, EventPacketInfo* out,
                         std::string* error) {
  Reader r{p, n};
  out->sequence = r.U16();
  out->start = r.U32();
  out->end = r.U32();
  uint16_t length = r.U16();
  if (!r.ok) {
    *error = "packet shorter than its 12-byte header";
    return false;
  }
  // Subtracting is safe here because r.ok has just shown that n is at least 12.
  if (n - kEventHeaderSize != length) {
    *error = "payload length " + std::to_string(length) + " but " +
             std::to_string(n - kEventHeaderSize) + " bytes follow the header";
    return false;
  }
  out->payload.assign(p + kEventHeaderSize, p + n);
  return DecodePayload(out->payload, out, error);
}

bool decode_imap_packet(const unsigned char* p, size_t n, ImapBlock* out, std::string* error) {
  Reader r{p, n};
  out->sequence = r.U16();
  out->area_count = r.U16();
  out->start = r.U32();
  out->end = r.U32();
  // The four rectangle values come after start and end, so a short packet fails here before any
  // area is read.
  for (uint16_t& v : out->rect) v = r.U16();
  if (!r.ok) {
    *error = "packet shorter than its " + std::to_string(kImapHeaderSize) + "-byte header";
    return false;
  }
  for (uint16_t i = 0; i < out->area_count; ++i) {
    ImapArea a;
    a.start = r.U32();
    a.end = r.U32();
    a.shape = r.U16();
    uint16_t k = r.U16();
    // The loop stops as soon as the reader runs short, so a huge count k on a truncated packet
    // adds no zero-filled values.
    for (uint16_t j = 0; j < k && r.ok; ++j) a.coords.push_back(r.U16());
    a.action = r.U16();
    a.action_time = r.U32();
    // If the length read fails it yields 0, and Text(0) returns "" because ok is already false.
    a.text = r.Text(r.U16());
    a.alt = r.Text(r.U16());
    if (!r.ok) {
      *error = "area " + std::to_string(i + 1) + " of " + std::to_string(out->area_count) +
               " runs past the end of the packet";
      return false;
    }
    out->areas.push_back(std::move(a));
  }
  // Every counted area was read, so this counts the bytes left after the last one.
  out->trailing = n - r.at;
  return true;
}

const char* imap_shape_name(uint16_t shape) {
  static const char* const kNames[] = {"shape?", "rectangle", "circle", "polygon"};
  // Codes 0 and 4 upward both map to the first name.
  return shape < 4 ? kNames[shape] : kNames[0];
}

const char* imap_action_name(uint16_t action) {
  static const char* const kNames[] = {"action?", "url", "player", "seek"};
  return action < 4 ? kNames[action] : kNames[0];
}

std::string format_tenths(uint32_t tenths) {
  char buf[40];
  // There are 864000 tenths in a day, 36000 in an hour and 600 in a minute. For example, 37234
  // gives 0 days and 1 hour with 1234 left, which becomes "01:", then 02 minutes, 03 seconds and 4
  // tenths: "01:02:03.4".
  uint32_t days = tenths / 864000, rest = tenths % 864000;
  uint32_t hours = rest / 36000;
  rest %= 36000;
  int used = 0;
  if (days != 0)
    used = snprintf(buf, sizeof buf, "%u:%02u:", days, hours);
  else if (hours != 0)
    used = snprintf(buf, sizeof buf, "%02u:", hours);
  // This continues after the day and hour prefix, if any, whose length is in used.
  snprintf(buf + used, sizeof buf - used, "%02u:%02u.%u", rest / 600, rest % 600 / 10, rest % 10);
  return buf;
}

std::string format_ms(uint32_t ms) {
  char buf[40];
  // Days are not bounded. For example, 3723004 ms gives "0:01:02:03.004".
  snprintf(buf, sizeof buf, "%u:%02u:%02u:%02u.%03u", ms / 86400000u, ms / 3600000u % 24,
           ms / 60000u % 60, ms / 1000u % 60, ms % 1000u);
  return buf;
}

std::string quote_text(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    // Quote and backslash are escaped first, so a quoted string never ends early. Bytes below 0x20
    // and from 0x7F upward become \xHH.
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      q += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    }
  }
  return q + "\"";
}

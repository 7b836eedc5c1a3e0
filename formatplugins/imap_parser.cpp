// Grammar of the image-map text file (layout in imap_parser.h).
#include "imap_parser.h"

#include <string.h>

#include "byte_order.h"
#include "imap_tokenizer.h"

namespace {

constexpr int kTimeParts = 5;
// Milliseconds per day, hour, minute and second, then 1 for the milliseconds part; for example
// 0:0:1:30:500 gives 60000 + 30000 + 500 = 90500.
constexpr uint32_t kPartFactor[kTimeParts] = {86400000u, 3600000u, 60000u, 1000u, 1u};

// A number token's value, wrapping modulo 2^32.
bool NumberValue(const char* token, uint32_t* value) {
  // The token must begin with a digit, and reading stops at the first non-digit.
  if (token == nullptr || *token < '0' || *token > '9') return false;
  uint32_t v = 0;
  for (const char* p = token; *p >= '0' && *p <= '9'; ++p)
    v = v * 10u + static_cast<uint32_t>(*p - '0');
  *value = v;
  return true;
}

// The keyword as the current token; on a match the next token becomes current.
bool Accept(ImapCursor* c, const char* keyword) {
  // On a mismatch the cursor stays put, so callers can try another keyword on the same token.
  if (!Match(c->token, keyword)) return false;
  c->Advance();
  return true;
}

// KEYWORD = , leaving the token after '=' current.
bool AcceptAssign(ImapCursor* c, const char* keyword) {
  return Accept(c, keyword) && Accept(c, "=");
}

// A text value: any single token, written counted.
bool MatchText(ImapCursor* c, ImapPacket* out) {
  if (c->token == nullptr) return false;
  ProcessString(out, c->token, strlen(c->token));
  c->Advance();
  return true;
}

// A rectangle takes 4 numbers, a circle 3, and a polygon at least three x,y pairs.
bool CountFits(int shape, size_t n) {
  switch (shape) {
    case kShapeRectangle:
      return n == 4;
    case kShapeCircle:
      return n == 3;
    case kShapePolygon:
      return n >= 6 && n % 2 == 0;
    default:
      return false;
  }
}

// START = time or END = time when present, else the "not given" value.
bool MatchOptionalTime(ImapCursor* c, ImapPacket* out, const char* keyword) {
  if (!Match(c->token, keyword)) {
    // The placeholder keeps the area record the same layout whether or not the time is given.
    out->Put32(kImapNoTime);
    return true;
  }
  return AcceptAssign(c, keyword) && MatchTimeValue(c, out);
}

bool MatchAction(ImapCursor* c, ImapPacket* out) {
  // The URL and PLAYER forms write the kind, a zero word and the counted text, while SEEK writes
  // the kind, the time and a zero half-word.
  if (Match(c->token, "URL") || Match(c->token, "PLAYER")) {
    out->Put16(Match(c->token, "URL") ? kActionUrl : kActionPlayer);
    out->Put32(0);
    c->Advance();
    return Accept(c, "=") && MatchText(c, out);
  }
  if (!AcceptAssign(c, "SEEK")) return false;
  out->Put16(kActionSeek);
  if (!MatchTimeValue(c, out)) return false;
  out->Put16(0);
  return true;
}

}  // namespace

void ImapPacket::PutBytes(const void* p, size_t n) {
  // The overflow flag stays set, so later writes are dropped and a single check after parsing
  // catches any earlier overflow; comparing against capacity - used cannot wrap while used stays
  // within capacity.
  if (overflow || n > capacity - used) {
    overflow = true;
    return;
  }
  memcpy(buf + used, p, n);
  used += n;
}

void ImapPacket::Put16(uint16_t v) {
  unsigned char b[2];
  StoreBe16(b, v);
  PutBytes(b, sizeof b);
}

void ImapPacket::Put32(uint32_t v) {
  unsigned char b[4];
  StoreBe32(b, v);
  PutBytes(b, sizeof b);
}

void ImapCursor::Advance() { token = GetNextToken(file); }

int ProcessShape(const char* word) {
  if (Match(word, "RECTANGLE")) return kShapeRectangle;
  if (Match(word, "CIRCLE")) return kShapeCircle;
  if (Match(word, "POLYGON")) return kShapePolygon;
  return kShapeNone;
}

void ProcessString(ImapPacket* out, const char* text, size_t length) {
  out->Put16(static_cast<uint16_t>(length));
  out->PutBytes(text, length);
}

int ReadTimeValue(ImapCursor* c, uint32_t* ms) {
  uint32_t total = 0;
  for (int i = 0; i < kTimeParts; ++i) {
    uint32_t part;
    // All five parts are required, and a failure leaves the tokens already read consumed.
    if (i > 0 && !Accept(c, ":")) return 0;
    if (!NumberValue(c->token, &part)) return 0;
    total += part * kPartFactor[i];
    c->Advance();
  }
  // A null ms only checks the syntax.
  if (ms != nullptr) *ms = total;
  return 1;
}

int MatchTimeValue(ImapCursor* c, ImapPacket* out) {
  uint32_t ms;
  if (!ReadTimeValue(c, &ms)) return 0;
  out->Put32(ms);
  return 1;
}

int MatchCoords(ImapCursor* c, ImapPacket* out, int shape, bool write_count) {
  uint16_t values[kImapMaxCoords];
  // Values are buffered so the count can be checked, and written ahead of them, before any
  // coordinate reaches the packet.
  size_t n = 0;
  for (;;) {
    uint32_t v;
    if (n == kImapMaxCoords || !NumberValue(c->token, &v)) return 0;
    values[n++] = static_cast<uint16_t>(v);
    c->Advance();
    if (!Accept(c, ",")) break;
  }
  if (!CountFits(shape, n)) return 0;
  // The map line passes false because its rectangle always has four values.
  if (write_count) out->Put16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) out->Put16(values[i]);
  return 1;
}

int MatchMapLine(ImapCursor* c, ImapPacket* out) {
  return AcceptAssign(c, "START") && MatchTimeValue(c, out) && AcceptAssign(c, "END") &&
         MatchTimeValue(c, out) && AcceptAssign(c, "COORDS") &&
         MatchCoords(c, out, kShapeRectangle, false) && Accept(c, ">");
}

int MatchAreaLine(ImapCursor* c, ImapPacket* out) {
  // The closing "</MAP>" also enters here; its "<" is consumed before "AREA" fails, which is why
  // MatchEndMapLine starts at "/".
  if (!Accept(c, "<") || !Accept(c, "AREA")) return 0;
  if (!MatchOptionalTime(c, out, "START") || !MatchOptionalTime(c, out, "END")) return 0;
  if (!AcceptAssign(c, "SHAPE")) return 0;
  int shape = ProcessShape(c->token);
  if (shape == kShapeNone) return 0;
  out->Put16(static_cast<uint16_t>(shape));
  c->Advance();
  return AcceptAssign(c, "COORDS") && MatchCoords(c, out, shape, true) && MatchAction(c, out) &&
         AcceptAssign(c, "ALT") && MatchText(c, out) && Accept(c, ">");
}

int MatchEndMapLine(ImapCursor* c) { return Accept(c, "/") && Accept(c, "MAP") && Accept(c, ">"); }

int ParseMapBlock(ImapCursor* c, ImapPacket* out) {
  out->Put16(0);  // the area count, filled in at the end
  if (!Accept(c, "<") || !Accept(c, "MAP") || !MatchMapLine(c, out)) return 0;
  uint16_t areas = 0;
  while (MatchAreaLine(c, out)) ++areas;
  // Overflow is checked before patching, so a truncated packet never gets an area count.
  if (!MatchEndMapLine(c) || out->overflow) return 0;
  StoreBe16(out->buf + kImapAreaCountOffset, areas);
  return 1;
}

int ParseDurationLine(ImapCursor* c, uint32_t* ms) {
  // The duration goes only to *ms; nothing is written to a packet.
  return AcceptAssign(c, "DURATION") && ReadTimeValue(c, ms);
}

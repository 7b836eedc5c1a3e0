// Grammar of the image-map text file and the packet each map block becomes.
//
//   file     DURATION = time  block*
//   time     n : n : n : n : n        days, hours, minutes, seconds, milliseconds
//   block    < MAP START = time END = time COORDS = x1 , y1 , x2 , y2 >  area*  < / MAP >
//   area     < AREA [START = time] [END = time] SHAPE = shape COORDS = n {, n}
//              ( URL = text | PLAYER = text | SEEK = time ) ALT = text >
//   shape    RECTANGLE (4 values) | CIRCLE (3 values) | POLYGON (even count, 6 to 24)
// Keywords in any case; a text is any single token.
//
// Packet of one block (numbers big-endian):
//   offset 0   size 2   sequence number (low 16 bits)
//   offset 2   size 2   area count
//   offset 4   size 4   map start (ms)
//   offset 8   size 4   map end (ms)
//   offset 12  size 8   map rectangle, four 16-bit values
//   offset 20  ...      one entry per area:
//     start 4 (0xFFFFFFFF: none), end 4 (0xFFFFFFFF: none), shape 2, count k 2, k x 2 values,
//     action 2 (1 URL, 2 PLAYER, 3 SEEK), action time 4 (SEEK only, else 0),
//     action text length 2 + text, ALT length 2 + text
// An area that fails part way leaves the bytes it wrote in the packet, uncounted.
#ifndef FORMATPLUGINS_IMAP_PARSER_H
#define FORMATPLUGINS_IMAP_PARSER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr size_t kImapSequenceOffset = 0;
constexpr size_t kImapAreaCountOffset = 2;
constexpr size_t kImapMapStartOffset = 4;
constexpr size_t kImapMapEndOffset = 8;
constexpr size_t kImapMapRectOffset = 12;
constexpr size_t kImapAreasOffset = 20;
constexpr uint32_t kImapNoTime = 0xFFFFFFFFu;
constexpr size_t kImapMaxCoords = 25;

enum ImapShape { kShapeNone = 0, kShapeRectangle = 1, kShapeCircle = 2, kShapePolygon = 3 };
enum ImapAction { kActionUrl = 1, kActionPlayer = 2, kActionSeek = 3 };

// Bounded packet writer: a write that does not fit sets overflow and writes nothing.
struct ImapPacket {
  unsigned char* buf;
  size_t used;
  size_t capacity;
  bool overflow;

  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void PutBytes(const void* p, size_t n);
};

// The parse position: the file and the current token (null: none). Each Match function
// starts at the current token and, when it returns 1, leaves the token after the construct
// current; on 0 the token where matching stopped is current.
struct ImapCursor {
  FILE* file;
  const char* token;
  void Advance();
};

// ShapeCode of a word: 1, 2, 3, or 0 when it names no shape.
int ProcessShape(const char* word);

// Writes a counted text: 16-bit length, then the bytes.
void ProcessString(ImapPacket* out, const char* text, size_t length);

// A five-part time; its value in *ms (null allowed). Writes nothing.
int ReadTimeValue(ImapCursor* c, uint32_t* ms);
// A five-part time, written as 4 bytes.
int MatchTimeValue(ImapCursor* c, ImapPacket* out);
// A coordinate list fitting the shape; writes the count (when asked) and the values.
int MatchCoords(ImapCursor* c, ImapPacket* out, int shape, bool write_count);
// START = time END = time COORDS = 4 values >, after "< MAP".
int MatchMapLine(ImapCursor* c, ImapPacket* out);
// One area line, from its '<'.
int MatchAreaLine(ImapCursor* c, ImapPacket* out);
// / MAP >, after the '<' that the last area match consumed.
int MatchEndMapLine(ImapCursor* c);

// Parses one whole block from the current token ('<' of the MAP line) into out, writing the
// area count at its place; the caller has written the sequence number. Returns 1 and leaves
// the token after the block current, or 0 on any mismatch or when the packet overflows.
int ParseMapBlock(ImapCursor* c, ImapPacket* out);

// DURATION = time; 1 with the value in *ms.
int ParseDurationLine(ImapCursor* c, uint32_t* ms);

#endif

#include "sb_title_header.h"

#include <cstring>

#include "sb_file.h"

SB_file_header::SB_file_header() : status(0) { title[0] = author[0] = copyright[0] = '\0'; }

SB_title_pos_header::SB_title_pos_header(const SB_file& file)
    : pos(0), header_length(0), title_pos(0), header(nullptr) {
  header = file.read_header(header_length);
  if (!header) status = -1;
}

// A length byte is at most 255, so the text always fits the 1024-byte field.
bool SB_title_pos_header::read_string(char* text) {
  if (pos >= header_length) return false;
  int length = static_cast<unsigned char>(header[pos]);
  // With header_length 30 and pos 25, a length of 5 ends at 31 and is refused.
  if (pos + 1 + length > header_length) return false;
  std::memcpy(text, header + pos + 1, static_cast<size_t>(length));
  text[length] = '\0';
  pos += 1 + length;
  return true;
}

int SB_title_pos_header::parse(int start) {
  if (!header) return status = -1;
  title_pos = start;
  pos = start;
  char* texts[] = {title, author, copyright};
  for (char* text : texts) {
    if (!read_string(text)) return status = -1;
  }
  return status;
}

// The texts of an audio file's header as the inspector shows them.
#ifndef AUDIOINFO_SB_TITLE_HEADER_H
#define AUDIOINFO_SB_TITLE_HEADER_H

class SB_file;

struct SB_file_header {
  static const int kTextSize = 1024;

  char title[kTextSize];
  char author[kTextSize];
  char copyright[kTextSize];
  int status;  // 0 good, -1 failed

  SB_file_header();
};

// Reads the three length-prefixed strings (title, author, copyright) out of a header copy.
struct SB_title_pos_header : SB_file_header {
  int pos;             // read position inside the header copy
  int header_length;   // bytes in the header copy
  int title_pos;       // where the title string starts
  const char* header;  // the header copy, owned by the SB_file

  // Takes the header copy of file; status -1 when the file has none.
  explicit SB_title_pos_header(const SB_file& file);

  // Reads title, author and copyright one after another from start. A string whose length
  // byte or text would reach beyond the header sets status -1 and stops the parse (texts
  // read before it stay). Returns status.
  int parse(int start);

 private:
  bool read_string(char* text);
};

#endif

// Reading the operator's answers (see input.h).
#include "input.h"

#include <cctype>
#include <cstring>

namespace {

// Where answers come from, and whether the rest of the last answer's line is still unread.
struct ReaderState {
  FILE* source = nullptr;  // null: standard input
  bool line_cut = false;
};
ReaderState reader;

FILE* Source() { return reader.source ? reader.source : stdin; }

// Reads an answer as GetInput does, without the note on a cut line.
int ReadAnswer(char* buffer) {
  // Prompts are printed without a line end; show them before waiting.
  fflush(stdout);
  FILE* in = Source();
  int n = 0;
  int c = EOF;
  while (n < INPUT_MAX_ANSWER) {
    c = getc(in);
    if (c == EOF || c == '\n') break;
    buffer[n++] = static_cast<char>(c);
  }
  reader.line_cut = false;
  if (n == INPUT_MAX_ANSWER) {
    // A line of exactly the maximum length ends here; a longer one is left for the next read.
    int next = getc(in);
    if (next != '\n' && next != EOF) {
      ungetc(next, in);
      reader.line_cut = true;
    }
  }
  buffer[n] = '\0';
  if (n == 0 && c == EOF) {
    clearerr(in);
    return -1;
  }
  return n;
}

}  // namespace

void INPUT_SetSource(FILE* source) { reader.source = source; }

int GetInput(char* buffer) {
  int n = ReadAnswer(buffer);
  if (reader.line_cut)
    printf("\nYour answer was cut after %d characters; the rest is read as the next answer.\n",
           INPUT_MAX_ANSWER);
  return n;
}

int GetLargeInput(char* buffer) { return GetInput(buffer); }

int GetSecretInput(char* buffer) { return ReadAnswer(buffer); }

bool INPUT_DropRestOfCutLine() {
  if (!reader.line_cut) return false;
  reader.line_cut = false;
  FILE* in = Source();
  int c;
  do {
    c = getc(in);
  } while (c != '\n' && c != EOF);
  if (c == EOF) clearerr(in);
  return true;
}

int GetInputCode(char* buffer) {
  int n = GetInput(buffer);
  if (n < 0) return INPUT_END_OF_INPUT;
  if (n == 0) return 0;
  if (n >= 2) return 'N';
  int c = toupper(static_cast<unsigned char>(buffer[0]));
  return strchr("NPFHX", c) ? c : 0;
}

int GetTextInputCode(char* buffer, int code) {
  int n = GetInput(buffer);
  if (n < 0) return INPUT_END_OF_INPUT;
  if (n >= 2) return code;
  if (n == 0) return 0;
  int c = toupper(static_cast<unsigned char>(buffer[0]));
  return strchr("PXH", c) ? c : 0;
}

void SetInput(const char* value) {
  if (value && value[0])
    printf(" (Default: %s) ", value);
  else
    printf(" (Default: <none>) ");
}

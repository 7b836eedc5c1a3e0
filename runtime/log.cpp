#include "log.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace osrt {

const char* progname = nullptr;
FILE* error_file = stderr;
int debug_level = 0;

namespace {

// One log line, prefix and alert mark included, is built in a buffer of this size.
const size_t kLineSize = 4096;
const char kAlertMark[] = "***";
const char kTimeFormat[] = "%d-%b-%y %H:%M:%S";
const char kPrefixFormat[] = "%s.%03ld %s(%d): ";

// Appends the formatted text at line[*used], never past kLineSize - 1 bytes of text.
// Returns false when the text had to be cut.
bool append(char* line, size_t* used, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

bool append(char* line, size_t* used, const char* format, va_list args) {
  size_t room = kLineSize - *used;
  int n = vsnprintf(line + *used, room, format, args);
  if (n < 0) return true;  // a format error adds nothing
  if ((size_t)n >= room) {
    *used = kLineSize - 1;
    return false;
  }
  *used += (size_t)n;
  return true;
}

bool append_list(char* line, size_t* used, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

bool append_list(char* line, size_t* used, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool whole = append(line, used, format, args);
  va_end(args);
  return whole;
}

void append_prefix(char* line, size_t* used) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  struct tm local;
  char when[64] = "";
  if (localtime_r(&seconds, &local) != nullptr) strftime(when, sizeof when, kTimeFormat, &local);
  append_list(line, used, kPrefixFormat, when, (long)(now.tv_usec / 1000),
              progname != nullptr ? progname : "(null)", (int)getpid());
}

}  // namespace

void vdprintf(int stamp, int alert, const char* format, va_list args) {
  int saved_errno = errno;
  char line[kLineSize];
  size_t used = 0;
  line[0] = '\0';
  if (alert) append_list(line, &used, "%s", kAlertMark);
  if (stamp) append_prefix(line, &used);
  bool whole = append(line, &used, format, args);
  // A line cut to fit keeps its line break, so that the next line starts on its own.
  size_t flen = strlen(format);
  if (!whole && flen > 0 && format[flen - 1] == '\n') line[used - 1] = '\n';

  FILE* out = error_file != nullptr ? error_file : stderr;
  fwrite(line, 1, used, out);
  fflush(out);
  errno = saved_errno;
}

void dprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdprintf(1, 0, format, args);
  va_end(args);
}

void dprintfx(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdprintf(0, 0, format, args);
  va_end(args);
}

int errmsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdprintf(1, 1, format, args);
  va_end(args);
  return 1;
}

}  // namespace osrt

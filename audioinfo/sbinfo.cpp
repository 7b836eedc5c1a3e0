#include "sbinfo.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dir_list.h"
#include "env.h"
#include "log.h"
#include "proc.h"
#include "sb_file.h"
#include "sb_title_header.h"
#include "sbinfo_options.h"
#include "sio.h"
#include "std_output.h"

namespace {

const unsigned long kCreateMode = 0666;
const int kHeaderFailed = 255;  // the status -1 as the shell sees it
const int kWriteFailed = 254;   // standard output could not be written
// sbinfo reads headers only. The largest header with its strings is well under 1 KB, so one
// device read of this size takes in the whole header of any file whose stream chunk comes
// first, without copying kilobytes of audio data nobody looks at.
const int kHeaderBlockSize = 1024;
const char kSeparator[] = "----------\n";

// Where messages go and when standard output is written. When both streams reach one
// destination in the order of the writes (OUT_StderrSharesStdout), messages and the
// reader's log lines go through standard output's buffer: they keep their place between
// the lines without a write of their own, and the buffer is written when it fills, before a
// failure and at the end. Otherwise messages go to unbuffered standard error and each
// file's lines are flushed after it, so that a message written next comes after them
// wherever the two streams lead.
struct Output {
  FILE* messages = stderr;
  bool shared = false;
  bool lines_pending = false;  // shared only: shown lines not yet known to be written
};
Output g_output;

void share_output() {
  g_output.messages = stdout;
  g_output.shared = true;
  osrt::error_file = stdout;
}

// After a file's lines: 0, or kWriteFailed with a message when standard output cannot be
// written (found at once when not shared, at the latest when the buffer is written).
int lines_shown() {
  if (!g_output.shared || std::ferror(stdout) != 0)
    return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
  g_output.lines_pending = true;
  return 0;
}

// Before a failure message: lines shown earlier must have been written, as they would
// have been had they been flushed at once. 0, or kWriteFailed when they could not be.
int settle_lines() {
  if (!g_output.lines_pending) return 0;
  g_output.lines_pending = false;
  return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
}

// Writes a failure message in its place and returns status; kWriteFailed instead (and no
// message) when the lines shown before it could not be written.
int fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

int fail(int status, const char* format, ...) {
  if (settle_lines() != 0) return kWriteFailed;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_output.messages, format, args);
  va_end(args);
  return status;
}

// The message for a file that could not be opened or parsed; returns the exit status.
int report_file_error(int error) {
  if (error > 0 && error < SB_file::kInvalidFile)
    return fail(error, "Error: %s.\n", std::strerror(error));
  if (error == SB_file::kInvalidFile) return fail(error, "Invalid SB file.\n");
  return fail(error, "Error reading file. Error number '%d'\n.", error);
}

// Where the strings of a header copy start, by format version; -1 when there are none to
// read, -2 when the version is not shown.
int strings_position(int version) {
  switch (version) {
    case 3:
      return 22;
    case 4:
      return 69;
    case 1:
      return -1;
    default:
      return -2;
  }
}

// The play length in tenths of a second, in 64 bits so that long files cannot overflow.
uint64_t tenths(const SB_file& file) {
  if (file.bytes_per_minute() <= 0) return 0;
  return static_cast<uint64_t>(file.bytes_total()) * 600 /
         static_cast<uint64_t>(file.bytes_per_minute());
}

// Prints the six lines (see lines_shown). Returns 0, or kWriteFailed with a message when
// standard output cannot be written.
int print_lines(const SB_file& file, const SB_file_header& texts) {
  uint64_t t = tenths(file);
  std::printf("Title: %s\n", texts.title);
  std::printf("Author: %s\n", texts.author);
  std::printf("Copyright: %s\n", texts.copyright);
  std::printf("SB Format Version: %d\n", file.version());
  std::printf("Bytes Total: %" PRIu32 "\n", file.bytes_total());
  std::printf("Length: %lu minutes, %lu seconds\n", static_cast<unsigned long>(t / 600),
              static_cast<unsigned long>(t % 600 / 10));
  return lines_shown();
}

// The next entry other than "." and "..", or null.
const char* next_file(Dir_list* list) {
  const char* name;
  while ((name = list->get_next()) != nullptr) {
    if (valid_file_name(name)) return name;
  }
  return nullptr;
}

}  // namespace

int sbinfo_file(const char* path) {
  SB_file file(path, kOpenReadOnly, kCreateMode);
  if (file.error() != 0) return report_file_error(file.error());
  SB_title_pos_header texts(file);
  if (texts.status == 0) {
    int at = strings_position(file.version());
    if (at == -2)
      return fail(kHeaderFailed, "Version %d files are not supported.\n", file.version());
    if (at >= 0) texts.parse(at);
  }
  if (texts.status != 0) return fail(kHeaderFailed, "Error reading header.\n");
  return print_lines(file, texts);
}

int sbinfo_directory(const char* path, int recurse) {
  Dir_list* list = Dir_list::create(path);
  const char* name = next_file(list);
  if (!name) {
    delete list;
    return fail(1, "Directory is empty.\n");
  }
  std::string file;
  int status = 0;
  for (bool first = true; name && status == 0; name = recurse ? next_file(list) : nullptr) {
    if (!first) std::fputs(kSeparator, g_output.messages);
    first = false;
    file.assign(path).append("/").append(name);
    status = sbinfo_file(file.c_str());
  }
  delete list;
  return status;
}

int sbinfo_path(const char* path, int recurse) {
  if (Env::Default()->IsDirectory(path)) return sbinfo_directory(path, recurse);
  return sbinfo_file(path);
}

int sbinfo_paths(char* const* paths, int count, int recurse) {
  int first_failure = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::fputs(kSeparator, g_output.messages);
    int status = sbinfo_path(paths[i], recurse);
    if (first_failure == 0) first_failure = status;
    if (status == kWriteFailed) break;  // nothing more can be shown
  }
  // Shared output: the last lines are written now; failing, they are the first failure
  // unless one came before them.
  if (settle_lines() != 0 && first_failure == 0) first_failure = kWriteFailed;
  return first_failure;
}

int sbinfo_main(int argc, char** argv) {
  osrt::progname = osrt::getprogname(argc > 0 ? argv[0] : "sbinfo");
  OUT_IgnoreBrokenPipe();
  FSIO::set_default_blksize(kHeaderBlockSize);
  SbinfoOptions options;
  int operand = argc;
  switch (sbinfo_parse_options(argc, argv, &options, &operand)) {
    case kOptionsExit:  // the banner of --version went to standard output
      return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
    case kOptionsHelp:
      sbinfo_print_usage(osrt::progname, stdout);
      return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
    case kOptionsUsage:
      sbinfo_print_usage(osrt::progname);
      return 1;
    case kOptionsRun:
      break;
  }
  if (operand >= argc) {
    sbinfo_print_usage(osrt::progname);
    return 1;
  }
  if (OUT_StderrSharesStdout()) share_output();
  return sbinfo_paths(argv + operand, argc - operand, options.recurse);
}

#include "sbinfo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "dir_list.h"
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

// The message for a file that could not be opened or parsed; returns the exit status.
int report_file_error(int error) {
  if (error > 0 && error < SB_file::kInvalidFile)
    std::fprintf(stderr, "Error: %s.\n", std::strerror(error));
  else if (error == SB_file::kInvalidFile)
    std::fprintf(stderr, "Invalid SB file.\n");
  else
    std::fprintf(stderr, "Error reading file. Error number '%d'\n.", error);
  return error;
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

// Prints the six lines and flushes them, so that whatever goes to standard error next
// (a separator, the next file's messages) comes after them in a shared output. Returns 0, or
// kWriteFailed with a message when standard output cannot be written.
int print_lines(const SB_file& file, const SB_file_header& texts) {
  uint64_t t = tenths(file);
  std::printf("Title: %s\n", texts.title);
  std::printf("Author: %s\n", texts.author);
  std::printf("Copyright: %s\n", texts.copyright);
  std::printf("SB Format Version: %d\n", file.version());
  std::printf("Bytes Total: %" PRIu32 "\n", file.bytes_total());
  std::printf("Length: %lu minutes, %lu seconds\n", static_cast<unsigned long>(t / 600),
              static_cast<unsigned long>(t % 600 / 10));
  return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
}

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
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
  SB_file file(path, O_RDONLY, kCreateMode);
  if (file.error() != 0) return report_file_error(file.error());
  SB_title_pos_header texts(file);
  if (texts.status == 0) {
    int at = strings_position(file.version());
    if (at == -2) {
      std::fprintf(stderr, "Version %d files are not supported.\n", file.version());
      return kHeaderFailed;
    }
    if (at >= 0) texts.parse(at);
  }
  if (texts.status != 0) {
    std::fprintf(stderr, "Error reading header.\n");
    return kHeaderFailed;
  }
  return print_lines(file, texts);
}

int sbinfo_directory(const char* path, int recurse) {
  Dir_list* list = Dir_list::create(path);
  const char* name = next_file(list);
  if (!name) {
    delete list;
    std::fprintf(stderr, "Directory is empty.\n");
    return 1;
  }
  std::string file;
  int status = 0;
  for (bool first = true; name && status == 0; name = recurse ? next_file(list) : nullptr) {
    if (!first) std::fprintf(stderr, "----------\n");
    first = false;
    file.assign(path).append("/").append(name);
    status = sbinfo_file(file.c_str());
  }
  delete list;
  return status;
}

int sbinfo_path(const char* path, int recurse) {
  if (is_directory(path)) return sbinfo_directory(path, recurse);
  return sbinfo_file(path);
}

int sbinfo_paths(char* const* paths, int count, int recurse) {
  int first_failure = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::fprintf(stderr, "----------\n");
    int status = sbinfo_path(paths[i], recurse);
    if (first_failure == 0) first_failure = status;
    if (status == kWriteFailed) break;  // nothing more can be shown
  }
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
  return sbinfo_paths(argv + operand, argc - operand, options.recurse);
}

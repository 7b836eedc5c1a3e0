#include "sbinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dir_list.h"
#include "env.h"
#include "log.h"
#include "proc.h"
#include "sb_file.h"
#include "sb_title_header.h"
#include "sbinfo_options.h"
#include "sbinfo_report.h"
#include "sio.h"
#include "std_output.h"
#include "terminal.h"

namespace {

const unsigned long kCreateMode = 0666;
const int kHeaderFailed = 255;  // the status -1 as the shell sees it
const int kWriteFailed = 254;   // standard output could not be written
const int kEmptyDirectory = 1;
// sbinfo reads headers only. The largest header with its strings is well under 1 KB, so one
// device read of this size takes in the whole header of any file whose stream chunk comes
// first, without copying kilobytes of audio data nobody looks at.
const int kHeaderBlockSize = 1024;
const int kStdout = 1;
const size_t kOutputBufferSize = size_t{64} * 1024;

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

// The failure of a file the reader could not open or parse.
SbinfoFailure file_error(int error) {
  if (error > 0 && error < SB_file::kInvalidFile)
    return {SbinfoFailure::kSystemError, error, error, -1};
  if (error == SB_file::kInvalidFile) return {SbinfoFailure::kInvalidFile, error, error, -1};
  return {SbinfoFailure::kReadError, error, error, -1};
}

// Hands the failure to the report; returns its status, or kWriteFailed.
int failed(SbinfoReport* report, const char* path, const SbinfoFailure& failure) {
  return report->Failed(path, failure) != 0 ? kWriteFailed : failure.status;
}

// The entries of list other than "." and "..": the first in the system's order only, or
// with every_one all of them sorted by their bytes.
std::vector<std::string> directory_files(Dir_list* list, bool every_one) {
  std::vector<std::string> names;
  while (const char* name = list->get_next()) {
    if (!valid_file_name(name)) continue;
    names.emplace_back(name);
    if (!every_one) break;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int sbinfo_examine(SbinfoReport* report, const char* path, SB_file& file) {
  if (file.error() != 0) return failed(report, path, file_error(file.error()));
  SB_title_pos_header texts(file);
  if (texts.status == 0) {
    int at = strings_position(file.version());
    if (at == -2) {
      return failed(report, path,
                    {SbinfoFailure::kUnsupported, file.version(), kHeaderFailed, file.version()});
    }
    if (at >= 0) texts.parse(at);
  }
  if (texts.status != 0)
    return failed(report, path, {SbinfoFailure::kBadHeader, 0, kHeaderFailed, file.version()});
  SbinfoFacts facts{path, &texts, file.version(), file.bytes_total(), tenths(file)};
  return report->Shown(facts) != 0 ? kWriteFailed : 0;
}

int sbinfo_file(SbinfoReport* report, const char* path, SbinfoWalk walk) {
  SB_file file(path, kOpenReadOnly, kCreateMode);
  // A directory opens but cannot be read, which the reader takes for an invalid file;
  // named files say what it is.
  if (walk.named && file.error() == SB_file::kInvalidFile && Env::Default()->IsDirectory(path))
    return failed(report, path, {SbinfoFailure::kSystemError, EISDIR, EISDIR, -1});
  return sbinfo_examine(report, path, file);
}

int sbinfo_directory(SbinfoReport* report, const char* path, SbinfoWalk walk) {
  Dir_list* list = Dir_list::create(path);
  std::vector<std::string> names = directory_files(list, walk.recurse);
  int error = list->error();
  delete list;
  if (names.empty()) {
    if (walk.named && error != 0)
      return failed(report, path, {SbinfoFailure::kSystemError, error, error, -1});
    return failed(report, path, {SbinfoFailure::kEmptyDirectory, 0, kEmptyDirectory, -1});
  }
  std::string file;
  int first_failure = 0;
  for (const std::string& name : names) {
    file.assign(path).append("/").append(name);
    int status = sbinfo_file(report, file.c_str(), walk);
    if (first_failure == 0) first_failure = status;
    // Without names, the first failing file ends the directory; a failed write ends all.
    if (status == kWriteFailed || (status != 0 && !walk.named)) break;
  }
  return first_failure;
}

int sbinfo_path(SbinfoReport* report, const char* path, SbinfoWalk walk) {
  if (Env::Default()->IsDirectory(path)) return sbinfo_directory(report, path, walk);
  return sbinfo_file(report, path, walk);
}

int sbinfo_paths(SbinfoReport* report, char* const* paths, int count, SbinfoWalk walk) {
  int first_failure = 0;
  for (int i = 0; i < count; ++i) {
    int status = sbinfo_path(report, paths[i], walk);
    if (first_failure == 0) first_failure = status;
    if (status == kWriteFailed) return first_failure;  // nothing more can be shown
  }
  // The last lines or the document are written now; failing, they are the first failure
  // unless one came before them.
  if (report->Finish() != 0 && first_failure == 0) first_failure = kWriteFailed;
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
  int count = argc - operand;
  SbinfoWalk walk;
  walk.recurse = options.recurse != 0;
  walk.named = options.json || count > 1 || walk.recurse;
  SbinfoForm form = options.json ? kJsonForm : walk.named ? kNamedForm : kPlainForm;
  // The document must stay whole: with JSON, log lines keep to standard error.
  bool shared = form != kJsonForm && OUT_StderrSharesStdout();
  // A file or a pipe takes the lines of many files in one write.
  static char output_buffer[kOutputBufferSize];
  if (!term_is_terminal(kStdout)) std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  SbinfoReport* report = sbinfo_new_report(form, shared);
  int status = sbinfo_paths(report, argv + operand, count, walk);
  delete report;
  return status;
}

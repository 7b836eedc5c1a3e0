#include "sbinfo_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "json_writer.h"
#include "log.h"
#include "sb_title_header.h"
#include "std_output.h"

namespace {

const int kWriteFailed = 254;  // standard output could not be written

// "M minutes, S seconds", as the lines show the play length.
void format_length(uint64_t tenths, char* text, size_t size) {
  std::snprintf(text, size, "%lu minutes, %lu seconds", static_cast<unsigned long>(tenths / 600),
                static_cast<unsigned long>(tenths % 600 / 10));
}

// The lines and messages of the plain and named forms, and where they go. The lines stay in
// standard output's buffer, which is written when it fills, before a failure message and at
// the end: a directory of ten thousand files then costs no write per file. When both
// streams reach one destination in the order of the writes (shared), messages and the
// reader's log lines go through the same buffer and keep their place between the lines
// without a write of their own. Otherwise messages go to unbuffered standard error, after
// the lines before them have been written, so that they come after those lines in time
// too.
class TextReport : public SbinfoReport {
 public:
  TextReport(bool named, bool shared) : named_(named) {
    if (shared) {
      messages_ = stdout;
      osrt::error_file = stdout;
    }
  }

  int Shown(const SbinfoFacts& f) override {
    // Put together in one piece and written with one call: formatting six lines with
    // printf took as long as reading the file's header.
    lines_.clear();
    if (named_) {
      if (blocks_++ > 0) lines_ += '\n';
      lines_.append("==> ").append(f.path).append(" <==\n");
    }
    lines_.append("Title: ").append(f.texts->title);
    lines_.append("\nAuthor: ").append(f.texts->author);
    lines_.append("\nCopyright: ").append(f.texts->copyright);
    lines_.append("\nSB Format Version: ");
    AppendNumber(static_cast<uint64_t>(f.version));  // 16 bits in the file: never negative
    lines_.append("\nBytes Total: ");
    AppendNumber(f.bytes_total);
    lines_.append("\nLength: ");
    AppendNumber(f.tenths / 600);
    lines_.append(" minutes, ");
    AppendNumber(f.tenths % 600 / 10);
    lines_.append(" seconds\n");
    std::fwrite(lines_.data(), 1, lines_.size(), stdout);
    return LinesShown();
  }

  int Failed(const char* path, const SbinfoFailure& failure) override {
    if (SettleLines() != 0) return kWriteFailed;
    if (named_) {
      std::fprintf(messages_, "%s: %s: %s\n", osrt::progname, path,
                   sbinfo_failure_reason(failure).c_str());
      return 0;
    }
    switch (failure.kind) {
      case SbinfoFailure::kSystemError:
        std::fprintf(messages_, "Error: %s.\n", std::strerror(failure.value));
        break;
      case SbinfoFailure::kInvalidFile:
        std::fputs("Invalid SB file.\n", messages_);
        break;
      case SbinfoFailure::kReadError:
        std::fprintf(messages_, "Error reading file. Error number '%d'\n.", failure.value);
        break;
      case SbinfoFailure::kBadHeader:
        std::fputs("Error reading header.\n", messages_);
        break;
      case SbinfoFailure::kUnsupported:
        std::fprintf(messages_, "Version %d files are not supported.\n", failure.value);
        break;
      case SbinfoFailure::kEmptyDirectory:
        std::fputs("Directory is empty.\n", messages_);
        break;
    }
    return 0;
  }

  // Shared output: the last lines are written now.
  int Finish() override { return SettleLines(); }

 private:
  // After a file's lines: 0, or kWriteFailed with a message when standard output cannot be
  // written (found when a write of the buffer fails, at the latest before the next failure
  // message or at the end).
  int LinesShown() {
    if (std::ferror(stdout) != 0) return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
    lines_pending_ = true;
    return 0;
  }

  // Before a failure message: lines shown earlier must have been written, as they would
  // have been had they been flushed at once. 0, or kWriteFailed when they could not be.
  int SettleLines() {
    if (!lines_pending_) return 0;
    lines_pending_ = false;
    return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
  }

  // The decimal digits of value.
  void AppendNumber(uint64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
      *--at = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    lines_.append(at, static_cast<size_t>(end - at));
  }

  const bool named_;
  std::string lines_;  // one file's lines, reused
  FILE* messages_ = stderr;
  bool lines_pending_ = false;  // shown lines not yet known to be written
  int blocks_ = 0;
};

// One array, an object per path in the order walked; written at the end, with a newline.
class JsonReport : public SbinfoReport {
 public:
  JsonReport() { w_.StartArray(); }

  int Shown(const SbinfoFacts& f) override {
    sbinfo_json_shown(w_, f);
    return 0;
  }

  int Failed(const char* path, const SbinfoFailure& failure) override {
    sbinfo_json_failed(w_, path, failure);
    return 0;
  }

  int Finish() override {
    w_.EndArray();
    // A failed write leaves standard output's error state, which the flush reports.
    std::fwrite(w_.data(), 1, w_.size(), stdout);
    std::fputc('\n', stdout);
    return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
  }

 private:
  JsonWriter w_;
};

}  // namespace

void sbinfo_json_shown(JsonWriter& w, const SbinfoFacts& f) {
  char length[64];
  format_length(f.tenths, length, sizeof length);
  w.StartObject();
  w.Key("path");
  w.Text(f.path);
  w.Key("version");
  w.Int(f.version);
  w.Key("title");
  w.Text(f.texts->title);
  w.Key("author");
  w.Text(f.texts->author);
  w.Key("copyright");
  w.Text(f.texts->copyright);
  w.Key("bytes_total");
  w.Uint(f.bytes_total);
  w.Key("length");
  w.String(length, std::strlen(length));
  w.Key("duration_seconds");
  w.Double(static_cast<double>(f.tenths) / 10);
  w.EndObject();
}

void sbinfo_json_failed(JsonWriter& w, const char* path, const SbinfoFailure& failure) {
  w.StartObject();
  w.Key("path");
  w.Text(path);
  if (failure.version >= 0) {
    w.Key("version");
    w.Int(failure.version);
  }
  w.Key("error");
  w.StartObject();
  w.Key("code");
  w.Int(failure.status);
  w.Key("message");
  w.Text(sbinfo_failure_reason(failure).c_str());
  w.EndObject();
  w.EndObject();
}

std::string sbinfo_failure_reason(const SbinfoFailure& failure) {
  char text[128];
  switch (failure.kind) {
    case SbinfoFailure::kSystemError:
      return std::strerror(failure.value);
    case SbinfoFailure::kInvalidFile:
      return "Invalid SB file";
    case SbinfoFailure::kReadError:
      std::snprintf(text, sizeof text, "Error reading file, error number %d", failure.value);
      return text;
    case SbinfoFailure::kBadHeader:
      return "Error reading header";
    case SbinfoFailure::kUnsupported:
      std::snprintf(text, sizeof text, "Version %d files are not supported", failure.value);
      return text;
    case SbinfoFailure::kEmptyDirectory:
      return "Directory is empty";
  }
  return "";
}

SbinfoReport* sbinfo_new_report(SbinfoForm form, bool shared) {
  if (form == kJsonForm) return new JsonReport();
  return new TextReport(form == kNamedForm, shared);
}

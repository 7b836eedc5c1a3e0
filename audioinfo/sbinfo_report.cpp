#include "sbinfo_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "json_writer.h"
#include "log.h"
#include "sb_title_header.h"
#include "std_output.h"
#include "utf8_text.h"

namespace {

const int kWriteFailed = 254;  // standard output could not be written

// "M minutes, S seconds", as the lines show the play length.
void format_length(uint64_t tenths, char* text, size_t size) {
  std::snprintf(text, size, "%lu minutes, %lu seconds", static_cast<unsigned long>(tenths / 600),
                static_cast<unsigned long>(tenths % 600 / 10));
}

// The lines and messages of the plain and named forms, and where they go. When both
// streams reach one destination in the order of the writes (shared), messages and the
// reader's log lines go through standard output's buffer: they keep their place between
// the lines without a write of their own, and the buffer is written when it fills, before a
// failure and at the end. Otherwise messages go to unbuffered standard error and each
// file's lines are flushed after it, so that a message written next comes after them
// wherever the two streams lead.
class TextReport : public SbinfoReport {
 public:
  TextReport(bool named, bool shared) : named_(named), shared_(shared) {
    if (shared) {
      messages_ = stdout;
      osrt::error_file = stdout;
    }
  }

  int Shown(const SbinfoFacts& f) override {
    if (named_) {
      if (blocks_++ > 0) std::fputc('\n', stdout);
      std::fprintf(stdout, "==> %s <==\n", f.path);
    }
    char length[64];
    format_length(f.tenths, length, sizeof length);
    std::fprintf(stdout,
                 "Title: %s\nAuthor: %s\nCopyright: %s\nSB Format Version: %d\n"
                 "Bytes Total: %" PRIu32 "\nLength: %s\n",
                 f.texts->title, f.texts->author, f.texts->copyright, f.version, f.bytes_total,
                 length);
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
  // written (found at once when not shared, at the latest when the buffer is written).
  int LinesShown() {
    if (!shared_ || std::ferror(stdout) != 0)
      return OUT_FlushStdout(osrt::progname) == 0 ? 0 : kWriteFailed;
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

  const bool named_;
  const bool shared_;
  FILE* messages_ = stderr;
  bool lines_pending_ = false;  // shared only: shown lines not yet known to be written
  int blocks_ = 0;
};

// One array, an object per path in the order walked; written at the end, with a newline.
class JsonReport : public SbinfoReport {
 public:
  JsonReport() { w_.StartArray(); }

  int Shown(const SbinfoFacts& f) override {
    char length[64];
    format_length(f.tenths, length, sizeof length);
    w_.StartObject();
    Path(f.path);
    w_.Key("version");
    w_.Int(f.version);
    Text("title", f.texts->title);
    Text("author", f.texts->author);
    Text("copyright", f.texts->copyright);
    w_.Key("bytes_total");
    w_.Uint(f.bytes_total);
    w_.Key("length");
    w_.String(length, std::strlen(length));
    w_.Key("duration_seconds");
    w_.Double(static_cast<double>(f.tenths) / 10);
    w_.EndObject();
    return 0;
  }

  int Failed(const char* path, const SbinfoFailure& failure) override {
    w_.StartObject();
    Path(path);
    if (failure.version >= 0) {
      w_.Key("version");
      w_.Int(failure.version);
    }
    w_.Key("error");
    w_.StartObject();
    w_.Key("code");
    w_.Int(failure.status);
    w_.Key("message");
    w_.String(sbinfo_failure_reason(failure));
    w_.EndObject();
    w_.EndObject();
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
  void Path(const char* path) { Text("path", path); }

  template <size_t N>
  void Text(const char (&key)[N], const char* text) {
    w_.Key(key);
    w_.String(ValidUtf8(text));
  }

  JsonWriter w_;
};

}  // namespace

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

// The three forms of sbinfo's output: the plain lines of one file, named blocks of several
// files ("==> PATH <==", as head names them), and one JSON document.
#ifndef AUDIOINFO_SBINFO_REPORT_H
#define AUDIOINFO_SBINFO_REPORT_H

#include <cstdint>
#include <string>

class JsonWriter;
struct SB_file_header;

// What sbinfo shows of a readable file.
struct SbinfoFacts {
  const char* path;
  const SB_file_header* texts;  // title, author, copyright
  int version;
  uint32_t bytes_total;
  uint64_t tenths;  // the play length in tenths of a second
};

// Why a path could not be shown, and the exit status that stands for it.
struct SbinfoFailure {
  enum Kind {
    kSystemError,     // value: the errno of opening or reading the path
    kInvalidFile,     // not a readable audio file
    kReadError,       // value: any other error number of the reader
    kBadHeader,       // no header copy, or a string that runs past the header
    kUnsupported,     // value: the version, which the reader accepts and sbinfo does not
    kEmptyDirectory,  // no file in the directory (or, in the plain form, none readable)
  };
  Kind kind;
  int value;
  int status;
  int version;  // the header version when the header was read, otherwise -1
};

// The reason of failure in a few words without a full stop ("No such file or directory",
// "Version 2 files are not supported"), as the named and JSON forms give it.
std::string sbinfo_failure_reason(const SbinfoFailure& failure);

// Receives the files in the order they are walked. Every call returns 0, or the status 254
// when standard output could not be written (with a message); nothing more is shown then.
class SbinfoReport {
 public:
  virtual ~SbinfoReport() = default;
  virtual int Shown(const SbinfoFacts& facts) = 0;
  virtual int Failed(const char* path, const SbinfoFailure& failure) = 0;
  // After the last file: everything still held is written.
  virtual int Finish() = 0;
};

// The element of the JSON document for a shown file, and for a path that failed: an
// object with the path, the version when known, and the fields or the error's code and
// message. Texts and path may hold any bytes (repaired into UTF-8).
void sbinfo_json_shown(JsonWriter& w, const SbinfoFacts& facts);
void sbinfo_json_failed(JsonWriter& w, const char* path, const SbinfoFailure& failure);

enum SbinfoForm { kPlainForm, kNamedForm, kJsonForm };

// A new report of the form (the caller deletes it). shared: standard error reaches the
// destination of standard output in the order of the writes (OUT_StderrSharesStdout), so
// that messages must keep their place among the lines (plain and named forms).
SbinfoReport* sbinfo_new_report(SbinfoForm form, bool shared);

#endif

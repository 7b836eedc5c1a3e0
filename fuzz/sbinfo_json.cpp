// Arbitrary bytes as an audio file and its path, through sbinfo's examination into its JSON
// document: the document must parse, hold one element, and give back the path and the
// header's texts as the repair to UTF-8 makes them; a failure must carry a code and a
// message. The first input byte is the length of the path, which the next bytes hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "json_writer.h"
#include "log.h"
#include "memory_io.h"
#include "sb_file.h"
#include "sb_title_header.h"
#include "sbinfo.h"
#include "sio.h"
#include "utf8_text.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Keeps the elements in a writer, and what was shown to compare the document with.
class Collect : public SbinfoReport {
 public:
  explicit Collect(JsonWriter* w) : w_(w) {}
  int Shown(const SbinfoFacts& facts) override {
    sbinfo_json_shown(*w_, facts);
    shown = true;
    title = ValidUtf8(facts.texts->title);
    copyright = ValidUtf8(facts.texts->copyright);
    return 0;
  }
  int Failed(const char* path, const SbinfoFailure& failure) override {
    sbinfo_json_failed(*w_, path, failure);
    status = failure.status;
    return 0;
  }
  int Finish() override { return 0; }

  bool shown = false;
  int status = 0;
  std::string title, copyright;

 private:
  JsonWriter* w_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet) osrt::error_file = quiet;
  if (size == 0) return 0;
  size_t path_length = data[0] < size - 1 ? data[0] : size - 1;
  std::string path(reinterpret_cast<const char*>(data + 1), path_length);
  path = path.substr(0, path.find('\0'));
  const uint8_t* file_bytes = data + 1 + path_length;
  size_t file_size = size - 1 - path_length;

  SB_file file(new FSIO(new MemoryIO(file_bytes, file_size), 1024));
  JsonWriter w;
  w.StartArray();
  Collect report(&w);
  int status = sbinfo_examine(&report, path.c_str(), file);
  w.EndArray();
  check(status == report.status, "the status is the failure's");

  nlohmann::json doc = nlohmann::json::parse(w.data(), w.data() + w.size(), nullptr, false);
  check(!doc.is_discarded(), "the document parses");
  check(doc.is_array() && doc.size() == 1, "one element");
  const nlohmann::json& e = doc[0];
  check(e["path"] == ValidUtf8(path.c_str()), "the path comes back");
  if (report.shown) {
    check(e["title"] == report.title && e["copyright"] == report.copyright, "texts come back");
    check(e["bytes_total"].is_number_unsigned() && e["duration_seconds"].is_number(),
          "numbers are numbers");
  } else {
    check(e["error"]["code"] == status && e["error"]["message"].is_string(), "the error");
  }
  return 0;
}

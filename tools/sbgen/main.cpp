// sbgen [--option=value ...] output.sb
// Writes one audio file made from the options; see the table below and sbgen(1).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sb_writer.h"
#include "std_output.h"

namespace {

// An option's setter: false when the value is unacceptable.
typedef bool (*Setter)(SbParams& params, const char* value);

// One row of kOptions: the name without the leading "--", whether it must carry "=value", the
// setter that checks and stores it, and the help text printed by usage.
struct Option {
  const char* name;
  bool takes_value;
  Setter set;
  const char* help;
};

bool parse_number(const char* text, long long min, long long max, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets strtoll take hexadecimal and octal too: "0x10" gives 16 and "010" gives 8.
  long long v = std::strtoll(text, &end, 0);
  // The whole text must be consumed and the value must lie in [min, max]; an empty or null text
  // was already refused above.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// The range check happens on the long long, so the cast to the field's type keeps the value
// whenever the bounds fit T.
template <typename T>
bool set_number(T* field, const char* text, long long min, long long max) {
  long long v;
  if (!parse_number(text, min, max, &v)) return false;
  *field = static_cast<T>(v);
  return true;
}

// Names must match exactly and case-sensitively; an unknown name leaves the toc unchanged and
// fails.
bool set_toc(SbParams& s, const char* v) {
  static const struct {
    const char* name;
    SbToc toc;
  } kTocs[] = {
      {"good", SbToc::kGood},
      {"none", SbToc::kNone},
      {"bad-size", SbToc::kBadSize},
      {"bad-id", SbToc::kBadId},
      {"bad-offset", SbToc::kBadOffset},
  };
  for (const auto& t : kTocs) {
    if (std::strcmp(v, t.name) == 0) {
      s.toc = t.toc;
      return true;
    }
  }
  return false;
}

bool set_chunks(SbParams& s, const char* v) {
  // Four-character identifiers separated by commas.
  size_t n = std::strlen(v);
  // Identifiers start at every fifth position and each needs four characters followed by a comma
  // or the end: "INFO,.sb4" (length 9) passes, while an empty list, "INFO," and "INF,.sb4" fail.
  for (size_t start = 0; start <= n; start += 5) {
    if (start + 4 > n || (start + 4 < n && v[start + 4] != ',')) return false;
  }
  s.chunks = v;
  return true;
}

// The largest values of 16-bit and 32-bit unsigned fields, used as option bounds.
const long long k16 = 0xffff, k32 = 0xffffffffLL;

// Captureless lambdas convert to the Setter function pointer type; numeric options go through
// set_number, so a number outside its field's range is rejected rather than wrapped.
const Option kOptions[] = {
    {"version", true, [](SbParams& s, const char* v) { return set_number(&s.version, v, 0, k16); },
     "header version, 0 to 4 (others write a 20-byte header with that number)"},
    {"title", true,
     [](SbParams& s, const char* v) {
       s.title = v;
       return true;
     },
     "title text"},
    {"author", true,
     [](SbParams& s, const char* v) {
       s.author = v;
       return true;
     },
     "author text"},
    {"copyright", true,
     [](SbParams& s, const char* v) {
       s.copyright = v;
       return true;
     },
     "copyright text"},
    {"bytes-per-minute", true,
     [](SbParams& s, const char* v) { return set_number(&s.bytes_per_minute, v, 0, k32); },
     "data rate in bytes per minute"},
    {"bpm-fallback", true,
     [](SbParams& s, const char* v) { return set_number(&s.bytes_per_minute_fallback, v, 0, k32); },
     "version 4: the second bytes-per-minute field (default: the same)"},
    {"bytes-total", true,
     [](SbParams& s, const char* v) { return set_number(&s.bytes_total, v, 0, k32); },
     "header's bytes-total field (default: the data size)"},
    {"granularity", true,
     [](SbParams& s, const char* v) { return set_number(&s.granularity, v, 0, k32); },
     "granule size in bytes"},
    {"interleave", true,
     [](SbParams& s, const char* v) { return set_number(&s.interleave, v, 0, k16); },
     "version 4: interleave factor (frames per block)"},
    {"frame-size", true,
     [](SbParams& s, const char* v) { return set_number(&s.frame_size, v, 0, k16); },
     "version 4: frame size in bytes"},
    {"channels", true,
     [](SbParams& s, const char* v) { return set_number(&s.channels, v, 0, k16); },
     "version 4: channel count"},
    {"codec", true,
     [](SbParams& s, const char* v) {
       // The codec is stored before its length is checked; a refused value makes main exit with a
       // usage error, so the stored text is not written.
       s.codec = v;
       return std::strlen(v) <= 4;
     },
     "version 4: codec identifier, up to 4 characters"},
    {"codec-length", true,
     [](SbParams& s, const char* v) { return set_number(&s.codec_length, v, 0, 255); },
     "version 4: codec length byte (default: the codec's length)"},
    {"header-word", true,
     [](SbParams& s, const char* v) { return set_number(&s.header_word, v, 0, k16); },
     "the stored header word"},
    {"header-length", true,
     [](SbParams& s, const char* v) { return set_number(&s.header_length, v, 0, k16); },
     "versions 3 and 4: header-length field (default: the true length)"},
    {"data-size", true,
     [](SbParams& s, const char* v) { return set_number(&s.data_size, v, 0, 1LL << 30); },
     "audio data size in bytes; byte i is i & 0xff"},
    {"interleaved", false,
     [](SbParams& s, const char*) {
       s.interleaved = true;
       return true;
     },
     "version 4: mark the data as stored interleaved"},
    {"live", false,
     [](SbParams& s, const char*) {
       s.live = true;
       return true;
     },
     "mark the stream live"},
    {"chunks", true, set_chunks,
     "version 4: chunk order, e.g. INFO,.sb4 (.sb4 is the stream chunk)"},
    {"filler-size", true,
     [](SbParams& s, const char* v) { return set_number(&s.filler_size, v, 0, 1LL << 20); },
     "version 4: data size of each filler chunk"},
    {"toc", true, set_toc, "version 4: good, none, bad-size, bad-id or bad-offset"},
};

const char kVersion[] = "sbgen (OndraServer tools) 5.0";

void usage(FILE* out, const char* name) {
  std::fprintf(out, "Usage: %s [--option=value ...] output.sb\nOptions:\n", name);
  // Options print in table order, with "=VALUE" shown only for those that take a value.
  for (const Option& o : kOptions)
    std::fprintf(out, "  --%s%s\n      %s\n", o.name, o.takes_value ? "=VALUE" : "", o.help);
  std::fprintf(out, "  --help\n      print this help and exit\n");
  std::fprintf(out, "  --version\n      print the version and exit\n");
}

// An argument that is an option rather than the output path: "-" and at least one more
// character. "-h" or "-v" must not become files named like that.
bool is_option(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// The name must match in full at the given length, so "--ver=1" is not taken as "--version=1".
const Option* find_option(const char* name, size_t length) {
  for (const Option& o : kOptions)
    if (std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0) return &o;
  return nullptr;
}

// Applies one "--name[=value]" argument; false (with a message) when it is not acceptable.
bool apply(SbParams& params, const char* arg) {
  // Single-dash arguments such as "-h" are refused; only the long form is known.
  if (arg[1] != '-') {
    std::fprintf(stderr, "sbgen: unknown option %s\n", arg);
    return false;
  }
  const char* name = arg + 2;
  // The name ends at the first '='; everything after it, further '=' signs included, is the value.
  const char* eq = std::strchr(name, '=');
  size_t length = eq ? static_cast<size_t>(eq - name) : std::strlen(name);
  const Option* o = find_option(name, length);
  if (!o) {
    std::fprintf(stderr, "sbgen: unknown option %s\n", arg);
    return false;
  }
  // A flag given "=value", or a value option given without one, is refused before its setter runs;
  // flags receive a null value.
  if (o->takes_value != (eq != nullptr) || !o->set(params, eq ? eq + 1 : nullptr)) {
    std::fprintf(stderr, "sbgen: bad option %s\n", arg);
    return false;
  }
  return true;
}

// Exit statuses.
const int kExitWriteFailed = 1;
const int kExitUsage = 1;

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  OUT_IgnoreBrokenPipe();
  SbParams params;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    // The exact "--help" and "--version" are handled before any other parsing, so "--version"
    // alone prints the version while "--version=3" reaches apply and sets the header version.
    if (std::strcmp(argv[i], "--help") == 0) {
      usage(stdout, argv[0]);
      // Help exits with the write-failure status when OUT_FlushStdout reports a failure.
      return OUT_FlushStdout("sbgen") == 0 ? 0 : kExitWriteFailed;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", kVersion);
      return OUT_FlushStdout("sbgen") == 0 ? 0 : kExitWriteFailed;
    }
    // Options and the output path may come in any order; options after the path still apply.
    if (is_option(argv[i])) {
      if (!apply(params, argv[i])) {
        usage(stderr, argv[0]);
        return kExitUsage;
      }
    } else if (!output) {
      output = argv[i];
    } else {
      std::fprintf(stderr, "sbgen: more than one output file: %s\n", argv[i]);
      usage(stderr, argv[0]);
      return kExitUsage;
    }
  }
  if (!output) {
    std::fprintf(stderr, "sbgen: no output file given\n");
    usage(stderr, argv[0]);
    return kExitUsage;
  }
  // errno is read as sb_write_file leaves it, since that function reports its failures through
  // errno.
  if (sb_write_file(params, output) != 0) {
    std::fprintf(stderr, "sbgen: %s: %s\n", output, std::strerror(errno));
    return kExitWriteFailed;
  }
  return 0;
}

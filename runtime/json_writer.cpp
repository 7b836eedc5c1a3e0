// The JSON writer over RapidJSON's Writer, and its string escaping, into the buffer in one
// pass.
//
// RapidJSON 1.1's stacks (the writer's levels and the string buffer) start as null pointers
// and add the size of the first push to that null pointer before they allocate
// (internal/stack.h, Stack::Reserve): undefined behaviour that the sanitizer builds report,
// though no compiler we use makes anything of it. This file, the only one that builds the
// library's templates, is compiled without that one check (see runtime/CMakeLists.txt).
#include "json_writer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "utf8_text.h"

namespace {

// What each byte becomes inside a string: 0 itself, 'u' \u00xx, any other letter a
// backslash and that letter.
const char kEscape[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',  // 00
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',  // 10
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 20
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 40
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\'};               // 50
const char kHex[] = "0123456789abcdef";
const size_t kLongestEscape = 6;  // \u00xx

// RapidJSON's writer with the string escaping of this file.
class Out : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  explicit Out(rapidjson::StringBuffer& buffer) : Writer(buffer) {}
  // Text of length bytes as a string; with kRepair the text ends with a NUL (at length)
  // and bytes outside well-formed UTF-8 are replaced.
  template <bool kRepair>
  void Escaped(const char* text, size_t length);
  // Text that needs no escaping, in quotes.
  void Plain(const char* text, size_t length) {
    Prefix(rapidjson::kStringType);
    char* out = os_->Push(length + 2);
    out[0] = '"';
    std::memcpy(out + 1, text, length);
    out[length + 1] = '"';
    EndValue(true);
  }
};

}  // namespace

struct JsonWriter::Impl {
  rapidjson::StringBuffer buffer;
  Out out{buffer};
};

template <bool kRepair>
void Out::Escaped(const char* text, size_t length) {
  Prefix(rapidjson::kStringType);
  // Room for the worst case at once (every byte escaped, or repaired into two); what is
  // not used is given back at the end.
  size_t room = 2 + length * kLongestEscape;
  char* start = os_->Push(room);
  char* out = start;
  *out++ = '"';
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = in + length;
  while (in < end) {
    // Texts are short: copying byte by byte beats finding the run's end and copying it.
    while (in < end && kEscape[*in] == 0 && (!kRepair || *in < 0x80))
      *out++ = static_cast<char>(*in++);
    if (in == end) break;
    if (kRepair && *in >= 0x80) {
      size_t n = Utf8SequenceLength(in);
      if (n == 0) {  // the character of the byte's value, as Latin-1 reads it
        *out++ = static_cast<char>(0xC0 | (*in >> 6));
        *out++ = static_cast<char>(0x80 | (*in & 0x3F));
        n = 1;
      } else {
        std::memcpy(out, in, n);
        out += n;
      }
      in += n;
      continue;
    }
    char e = kEscape[*in];
    *out++ = '\\';
    *out++ = e;
    if (e == 'u') {
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[*in >> 4];
      *out++ = kHex[*in & 15];
    }
    in++;
  }
  *out++ = '"';
  os_->Pop(room - static_cast<size_t>(out - start));
  EndValue(true);
}

JsonWriter::JsonWriter() : impl_(new Impl) {}
JsonWriter::~JsonWriter() { delete impl_; }

void JsonWriter::StartObject() { impl_->out.StartObject(); }
void JsonWriter::EndObject() { impl_->out.EndObject(); }
void JsonWriter::StartArray() { impl_->out.StartArray(); }
void JsonWriter::EndArray() { impl_->out.EndArray(); }
void JsonWriter::Key(const char* text, size_t length) { impl_->out.Escaped<false>(text, length); }
void JsonWriter::PlainKey(const char* text, size_t length) { impl_->out.Plain(text, length); }
void JsonWriter::String(const char* text, size_t length) {
  impl_->out.Escaped<false>(text, length);
}
void JsonWriter::Text(const char* bytes) { impl_->out.Escaped<true>(bytes, std::strlen(bytes)); }
void JsonWriter::Int(long long value) { impl_->out.Int64(value); }
void JsonWriter::Uint(unsigned long long value) { impl_->out.Uint64(value); }
void JsonWriter::Double(double value) { impl_->out.Double(value); }
void JsonWriter::Null() { impl_->out.Null(); }
void JsonWriter::Bool(bool value) { impl_->out.Bool(value); }
const char* JsonWriter::data() const { return impl_->buffer.GetString(); }
size_t JsonWriter::size() const { return impl_->buffer.GetSize(); }
void JsonWriter::DropText() { impl_->buffer.Clear(); }
void JsonWriter::Reserve(size_t bytes) { impl_->buffer.Reserve(bytes); }

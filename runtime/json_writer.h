// A JSON document written straight into one growing buffer, value by value, for the
// machine-readable outputs (`ossm --json`, `sbinfo --json`). The structure, the commas and
// the numbers come from RapidJSON's streaming writer; strings are escaped here: the two
// characters '"' and '\', the control characters as \b \t \n \f \r or \u00xx (lower-case
// hexadecimal), every other byte as it is. The output is compact: no spaces, no line ends.
//
// Calls must make one well-formed document (a key before each value of an object, every
// start matched by its end); the writer does not check this in release builds.
#ifndef RUNTIME_JSON_WRITER_H
#define RUNTIME_JSON_WRITER_H

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstring>
#include <string>

class JsonWriter {
 public:
  JsonWriter() = default;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void StartObject() { out_.StartObject(); }
  void EndObject() { out_.EndObject(); }
  void StartArray() { out_.StartArray(); }
  void EndArray() { out_.EndArray(); }

  // A key or a string value. The text must be valid UTF-8 (ValidUtf8 repairs any bytes);
  // it may hold NUL characters, which are escaped.
  void Key(const char* text, size_t length) { out_.EscapedString(text, length); }
  // A key the program spells out, written as it is: it must hold nothing to escape.
  template <size_t N>
  void Key(const char (&literal)[N]) {
    out_.PlainString(literal, N - 1);
  }
  void String(const char* text, size_t length) { out_.EscapedString(text, length); }
  void String(const std::string& text) { out_.EscapedString(text.data(), text.size()); }
  // A string value of any bytes up to the terminating NUL, written as ValidUtf8 would
  // repair it (each byte that is not part of well-formed UTF-8 becomes U+0080..U+00FF), in
  // the same pass as the escaping.
  void Text(const char* bytes) { out_.RepairedString(bytes); }

  void Int(long long value) { out_.Int64(value); }
  void Uint(unsigned long long value) { out_.Uint64(value); }
  // The shortest text that reads back as the same double ("1.7", "60.0").
  void Double(double value) { out_.Double(value); }
  void Null() { out_.Null(); }
  void Bool(bool value) { out_.Bool(value); }

  // The text written so far (not terminated) and its length.
  const char* data() const { return buffer_.GetString(); }
  size_t size() const { return buffer_.GetSize(); }
  // Forgets the text written so far (after the caller has written it out), keeping the
  // place in the document, so that a long document can be written in pieces.
  void DropText() { buffer_.Clear(); }
  // Makes room for `bytes` more bytes at once, sparing the growth steps of a large document.
  void Reserve(size_t bytes) { buffer_.Reserve(bytes); }

 private:
  // RapidJSON's writer with the string escaping above.
  class Out : public rapidjson::Writer<rapidjson::StringBuffer> {
   public:
    explicit Out(rapidjson::StringBuffer& buffer) : Writer(buffer) {}
    void EscapedString(const char* text, size_t length);
    void RepairedString(const char* bytes);
    // Text that needs no escaping, in quotes.
    void PlainString(const char* text, size_t length) {
      Prefix(rapidjson::kStringType);
      char* out = os_->Push(length + 2);
      out[0] = '"';
      std::memcpy(out + 1, text, length);
      out[length + 1] = '"';
      EndValue(true);
    }

   private:
    template <bool kRepair>
    void Escaped(const char* text, size_t length);
  };

  rapidjson::StringBuffer buffer_;
  Out out_{buffer_};
};

#endif

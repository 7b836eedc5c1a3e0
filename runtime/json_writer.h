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

#include <cstddef>
#include <string>

class JsonWriter {
 public:
  JsonWriter();
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();

  // A key or a string value. The text must be valid UTF-8 (ValidUtf8 repairs any bytes);
  // it may hold NUL characters, which are escaped.
  void Key(const char* text, size_t length);
  // A key the program spells out, written as it is: it must hold nothing to escape.
  template <size_t N>
  void Key(const char (&literal)[N]) {
    PlainKey(literal, N - 1);
  }
  void String(const char* text, size_t length);
  void String(const std::string& text) { String(text.data(), text.size()); }
  // A string value of any bytes up to the terminating NUL, written as ValidUtf8 would
  // repair it (each byte that is not part of well-formed UTF-8 becomes U+0080..U+00FF), in
  // the same pass as the escaping.
  void Text(const char* bytes);

  void Int(long long value);
  void Uint(unsigned long long value);
  // The shortest text that reads back as the same double ("1.7", "60.0").
  void Double(double value);
  void Null();
  void Bool(bool value);

  // The text written so far (not terminated) and its length.
  const char* data() const;
  size_t size() const;
  // Forgets the text written so far (after the caller has written it out), keeping the
  // place in the document, so that a long document can be written in pieces.
  void DropText();
  // Makes room for `bytes` more bytes at once, sparing the growth steps of a large document.
  void Reserve(size_t bytes);

 private:
  void PlainKey(const char* text, size_t length);

  // RapidJSON's writer and its buffer (json_writer.cpp), kept out of this header: the
  // library's templates are built in one file, which alone needs the build setting that
  // file explains.
  struct Impl;
  Impl* impl_;
};

#endif

/*
 * Builds a whole audio file in memory as a string and then writes it out. sb_build generates the
 * audio data once, from given bytes or a ramp, and hands it to the builder for the requested
 * version: version 3, version 4, or the 20-byte layout for every other number. Version 4 files are
 * assembled as a sequence of chunks whose start offsets are collected and then written into a
 * closing table of contents. Fields are emitted exactly as the parameters say, with -1 defaults
 * resolved to computed values.
 */
#include "sb_writer.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "byte_order.h"

namespace {

const char kMagic[] = {0x2E, 0x73, 0x62, static_cast<char>(0xFD)};
const char kStreamChunk[] = ".sb4";
const char kTocChunk[] = "SbTC";
constexpr size_t kV3StringsAt = 22;
constexpr size_t kV4FixedHeader = 53;

void put16(std::string& s, uint32_t v) {
  unsigned char b[2];
  StoreBe16(b, static_cast<uint16_t>(v));
  s.append(reinterpret_cast<const char*>(b), sizeof b);
}

void put32(std::string& s, uint32_t v) {
  unsigned char b[4];
  StoreBe32(b, v);
  s.append(reinterpret_cast<const char*>(b), sizeof b);
}

// The length prefix is one byte, so text longer than 255 bytes is cut to its first 255.
void put_text(std::string& s, const std::string& text) {
  size_t n = text.size() > 255 ? 255 : text.size();
  s.push_back(static_cast<char>(n));
  s.append(text, 0, n);
}

// Identifiers are cut or space-padded to exactly four bytes: "ab" becomes "ab  ".
void put_id(std::string& s, const std::string& id) {
  std::string four = id.substr(0, 4);
  four.resize(4, ' ');
  s += four;
}

std::string audio_data(const SbParams& params) {
  // Otherwise a ramp: 300 bytes give 0 to 255 and then 0 to 43.
  if (!params.data.empty()) return params.data;
  std::string d(params.data_size, '\0');
  for (uint32_t i = 0; i < params.data_size; ++i) d[i] = static_cast<char>(i & 0xff);
  return d;
}

uint32_t bytes_total(const SbParams& params, const std::string& data) {
  return params.bytes_total < 0 ? static_cast<uint32_t>(data.size())
                                : static_cast<uint32_t>(params.bytes_total);
}

std::string file_start(const SbParams& params) {
  std::string s(kMagic, 4);
  put16(s, static_cast<uint16_t>(params.version));
  return s;
}

std::string build_old(const SbParams& params, const std::string& data) {
  std::string s = file_start(params);
  put16(s, params.header_word);
  put32(s, params.granularity);
  put32(s, params.bytes_per_minute);
  put32(s, bytes_total(params, data));
  return s + data;
}

std::string build_v3(const SbParams& params, const std::string& data) {
  std::string strings;
  put_text(strings, params.title);
  put_text(strings, params.author);
  put_text(strings, params.copyright);
  if (params.live) put_text(strings, "LIVE");
  size_t true_length = kV3StringsAt + strings.size() - 8;
  std::string s = file_start(params);
  put16(s, params.header_length < 0 ? true_length : static_cast<uint32_t>(params.header_length));
  put16(s, params.header_word);
  put32(s, params.granularity);
  put32(s, params.bytes_per_minute);
  put32(s, bytes_total(params, data));
  return s + strings + data;
}

std::string v4_header(const SbParams& params, const std::string& data) {
  std::string strings;
  put_text(strings, params.title);
  put_text(strings, params.author);
  put_text(strings, params.copyright);
  // Here the length counts the whole chunk-relative header, 53 fixed bytes plus the strings, so 56
  // with three empty strings.
  size_t true_length = kV4FixedHeader + strings.size();
  std::string h(4, '\0');
  put16(h, params.header_length < 0 ? true_length : static_cast<uint32_t>(params.header_length));
  put16(h, params.header_word);
  put32(h, params.granularity);
  put32(h, bytes_total(params, data));
  put32(h, params.bytes_per_minute_fallback < 0
               ? params.bytes_per_minute
               : static_cast<uint32_t>(params.bytes_per_minute_fallback));
  put32(h, params.bytes_per_minute);
  put16(h, params.interleave);
  put16(h, params.frame_size);
  h.append(10, '\0');
  put16(h, params.channels);
  h.append(5, '\0');
  size_t codec_length = params.codec_length < 0 ? params.codec.size() : params.codec_length;
  h.push_back(static_cast<char>(codec_length));
  // The codec is NUL-padded to four bytes, unlike chunk identifiers, which are space-padded.
  std::string codec = params.codec.substr(0, 4);
  codec.resize(4, '\0');
  h += codec;
  h.push_back(params.interleaved ? 1 : 0);
  h.push_back(0);
  h.push_back(params.live ? 2 : 1);
  return h + strings;
}

std::vector<std::string> split_ids(const std::string& list) {
  std::vector<std::string> ids;
  size_t start = 0;
  // The loop runs while start <= size so the identifier after the final comma is taken; empty
  // pieces from doubled commas are skipped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) ids.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

void append_chunk(std::string& s, const std::string& id, const std::string& body) {
  put_id(s, id);
  put32(s, static_cast<uint32_t>(body.size()));
  s += body;
}

void append_toc(std::string& s, const SbParams& params,
                const std::vector<std::pair<std::string, uint32_t>>& entries) {
  if (params.toc == SbToc::kNone) return;
  // toc_at is where the table's own chunk header begins, so the final (identifier, offset) pair
  // points at itself; kBadOffset moves it 0x100000 bytes further.
  uint32_t toc_at = static_cast<uint32_t>(s.size());
  std::string body;
  for (const auto& e : entries) {
    put_id(body, e.first);
    put32(body, e.second);
  }
  put_id(body, kTocChunk);
  put32(body, params.toc == SbToc::kBadOffset ? toc_at + 0x100000 : toc_at);
  put_id(s, params.toc == SbToc::kBadId ? "XbTC" : kTocChunk);
  // kBadSize states 8 bytes more than the body holds.
  put32(s, static_cast<uint32_t>(body.size()) + (params.toc == SbToc::kBadSize ? 8 : 0));
  s += body;
}

std::string build_v4(const SbParams& params, const std::string& data) {
  std::string s = file_start(params);
  // Bytes 6-7 are zero, so the first chunk starts at offset 8.
  put16(s, 0);
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (const std::string& id : split_ids(params.chunks)) {
    // Each offset is taken before its chunk is appended, so it points at the chunk's identifier; a
    // list without ".sb4" gives a file with no stream header or audio data.
    entries.emplace_back(id, static_cast<uint32_t>(s.size()));
    if (id == kStreamChunk)
      append_chunk(s, id, v4_header(params, data) + data);
    else
      append_chunk(s, id, std::string(params.filler_size, 'f'));
  }
  append_toc(s, params, entries);
  return s;
}

}  // namespace

std::string sb_build(const SbParams& params) {
  std::string data = audio_data(params);
  if (params.version == 3) return build_v3(params, data);
  if (params.version == 4) return build_v4(params, data);
  return build_old(params, data);
}

int sb_write_file(const SbParams& params, const std::string& path) {
  std::string bytes = sb_build(params);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // errno is saved before fclose can change it: a short write reports the error from fwrite,
  // otherwise the error from fclose is kept.
  int saved = errno;
  if (std::fclose(f) != 0 || written != bytes.size()) {
    errno = written != bytes.size() ? saved : errno;
    return -1;
  }
  return 0;
}

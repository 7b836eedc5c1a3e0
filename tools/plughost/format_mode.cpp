// plughost format: streams a file through a format plug-in and prints the media properties
// and every packet, decoded by the stream's MIME type, optionally with a hex dump.
#include <getopt.h>
#include <stdio.h>

#include <string>

#include "event_line_check.h"
#include "format_modes.h"
#include "packet_decode.h"
#include "std_output.h"

namespace {

// Bytes per hex-dump row; row offsets advance by this, e.g. 0000, 0010, 0020.
constexpr int kHexPerLine = 16;

// Prefixes each captured line with the file name. A trailing newline yields no empty line, since
// from then equals the size: "a\nb\n" gives two lines.
void ReportDiagnostics(const char* file, const std::string& text) {
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    fprintf(stderr, "plughost: %s: plug-in: %s\n", file, text.substr(from, nl - from).c_str());
    from = nl + 1;
  }
}

void PrintProperties(const StreamResult& r) {
  const MediaProperties& m = r.properties;
  printf("media headers: %d\n", r.media_headers);
  if (!r.has_properties) {
    printf("media properties: none\n");
    return;
  }
  printf("media properties of stream 0:\n");
  // The note tells whether the object id matches LX_MDPR_OBJECT_ID.
  printf("  object id        0x%08X%s\n", m.object_id,
         m.object_id == LX_MDPR_OBJECT_ID ? " (MDPR)" : " (not MDPR)");
  // Shows both the size in the record and the size the call reported, so a mismatch is visible.
  printf("  size             %u (reported %u)\n", m.size, r.properties_size);
  printf("  object version   %u\n  stream number    %u\n", m.object_version, m.stream_number);
  printf("  max bit rate     %u\n  avg bit rate     %u\n", m.max_bit_rate, m.avg_bit_rate);
  printf("  max packet size  %u\n  avg packet size  %u\n", m.max_packet_size, m.avg_packet_size);
  printf("  start time       %u ms\n  preroll          %u ms\n", m.start_time, m.preroll);
  printf("  duration         %u ms (%s)\n", m.duration, format_ms(m.duration).c_str());
  printf("  stream name      %s\n",
         r.stream_name.empty() ? "(none)" : quote_text(r.stream_name).c_str());
  printf("  mime type        %s\n", r.mime_type.c_str());
  printf("  type-specific    %u bytes\n", m.type_specific_length);
  printf("content: %s\n", r.has_content ? "present" : "none");
}

// Each row holds the offset, up to 16 hex bytes, three spaces for each missing byte so the text
// column lines up, then the printable bytes or '.'. For example, 20 bytes give rows at 0000 and
// 0010, the second with 4 bytes and 12 pads.
void HexDump(const std::vector<unsigned char>& b) {
  for (size_t at = 0; at < b.size(); at += kHexPerLine) {
    printf("    %04zx ", at);
    std::string ascii;
    for (size_t i = at; i < at + kHexPerLine; ++i) {
      if (i < b.size()) {
        printf(" %02x", b[i]);
        ascii += b[i] >= 0x20 && b[i] < 0x7F ? static_cast<char>(b[i]) : '.';
      } else {
        printf("   ");
      }
    }
    printf("  %s\n", ascii.c_str());
  }
}

// Prints one event packet by its kind: 't', '?' for an unknown payload, or another letter with its
// text. Returns false with *error when the bytes do not decode.
bool PrintEvent(const StreamPacket& p, std::string* error) {
  EventPacketInfo e;
  if (!decode_event_packet(p.bytes.data(), p.bytes.size(), &e, error)) return false;
  // An end of kNoTime marks an event that has no end.
  std::string end = e.end == kNoTime ? "no end" : format_tenths(e.end);
  if (e.kind == 't')
    printf("  t at %s, number %u, text %s (stored from %s, %s)\n", format_tenths(e.time).c_str(),
           e.number, quote_text(e.text).c_str(), format_tenths(e.start).c_str(), end.c_str());
  else if (e.kind == '?')
    printf("  unknown payload of %zu bytes, %s to %s\n", e.payload.size(),
           format_tenths(e.start).c_str(), end.c_str());
  else
    printf("  %c %s to %s: %s\n", e.kind, format_tenths(e.start).c_str(), end.c_str(),
           quote_text(e.text).c_str());
  // Prints the sequence again only when the one inside the payload differs from the packet
  // description's.
  if (p.desc.sequence != e.sequence) printf("  (sequence in the packet: %u)\n", e.sequence);
  return true;
}

// kNoTime on either side stands for the map's own start or end.
std::string TimeSpan(uint32_t start, uint32_t end) {
  return (start == kNoTime ? std::string("map start") : format_ms(start)) + " to " +
         (end == kNoTime ? std::string("map end") : format_ms(end));
}

// Prints the map's span and rectangle, then one line per decoded area.
bool PrintImageMap(const StreamPacket& p, std::string* error) {
  ImapBlock b;
  if (!decode_imap_packet(p.bytes.data(), p.bytes.size(), &b, error)) return false;
  printf("  map %s to %s, rectangle %u,%u %u,%u, %u area%s\n", format_ms(b.start).c_str(),
         format_ms(b.end).c_str(), b.rect[0], b.rect[1], b.rect[2], b.rect[3], b.area_count,
         b.area_count == 1 ? "" : "s");
  for (size_t i = 0; i < b.areas.size(); ++i) {
    const ImapArea& a = b.areas[i];
    std::string coords;
    for (uint16_t v : a.coords) coords += (coords.empty() ? "" : ",") + std::to_string(v);
    // An action with the value 3 is printed as a seek to action_time; every other action by its
    // name and quoted text.
    std::string action = a.action == 3
                             ? "seek " + format_ms(a.action_time)
                             : std::string(imap_action_name(a.action)) + " " + quote_text(a.text);
    printf("  area %zu: %s %s, %s, alt %s, %s\n", i + 1, imap_shape_name(a.shape), coords.c_str(),
           action.c_str(), quote_text(a.alt).c_str(), TimeSpan(a.start, a.end).c_str());
  }
  // Leftover bytes after the last whole area are reported but do not fail the decode.
  if (b.trailing > 0) printf("  %zu bytes of an incomplete area follow\n", b.trailing);
  return true;
}

void Usage() { fprintf(stderr, "usage: plughost format [-x] PLUGIN FILE\n"); }

// After the event plug-in refused a file: names the first line its parser refuses.
void ReportBadEventLine(const char* plugin_arg, const char* file) {
  // Only the event plug-in has a line parser that can be replayed here.
  if (!is_event_plugin(plugin_arg)) return;
  std::string text;
  int line = find_bad_event_line(file, &text);
  // A return of 0 means no line was refused or the file could not be read, so nothing more is
  // printed.
  if (line > 0)
    fprintf(stderr, "plughost: %s:%d: not an event line: %s\n", file, line, text.c_str());
}

}  // namespace

// Runs in this order: load, bind, stream, unload, then report. Diagnostics are printed first, then
// the reason the run failed.
int load_and_stream(const char* plugin_arg, const char* file, StreamResult* out) {
  std::string path = plugin_resolve(plugin_arg);
  std::string error;
  PluginLibrary* lib = plugin_load(path.c_str(), &error);
  if (lib == nullptr) {
    fprintf(stderr, "plughost: cannot load plug-in %s: %s\n", path.c_str(), error.c_str());
    return kExitPluginFailed;
  }
  FormatPluginApi api;
  if (!format_api_bind(lib, &api, &error)) {
    // A comma in error means more than one missing name, so the plural "symbols" is used.
    fprintf(stderr, "plughost: plug-in %s lacks the symbol%s %s\n", path.c_str(),
            error.find(',') != std::string::npos ? "s" : "", error.c_str());
    plugin_unload(lib);
    return kExitPluginFailed;
  }
  bool ok = format_stream(api, file, out);
  // Unloading before the report is possible because out holds only copies of what the plug-in
  // returned.
  plugin_unload(lib);
  ReportDiagnostics(file, out->diagnostics);
  if (!out->opened) {
    fprintf(stderr, "plughost: %s: the plug-in cannot open or parse the file\n", file);
    ReportBadEventLine(plugin_arg, file);
    return kExitFileFailed;
  }
  // With the file opened and one media header with properties, ok is false only because the
  // plug-in wrote diagnostics. That case is reported as a parse error that ended the packets.
  if (out->media_headers != 1 || !out->has_properties)
    fprintf(stderr, "plughost: %s: expected 1 media header with its properties, got %d\n", file,
            out->media_headers);
  else if (!ok)
    fprintf(stderr, "plughost: %s: parse error: the stream stops after %zu packet%s\n", file,
            out->packets.size(), out->packets.size() == 1 ? "" : "s");
  return ok ? kExitOk : kExitFileFailed;
}

int format_mode(int argc, char** argv) {
  bool hex = false;
  int c;
  // getopt keeps its position in the global optind. Setting it to 1 starts at argv[1], the first
  // word after the mode name.
  optind = 1;
  while ((c = getopt(argc, argv, "x")) != -1) {
    if (c != 'x') {
      Usage();
      return kExitUsage;
    }
    hex = true;
  }
  // Exactly two operands must remain after the options: PLUGIN and FILE.
  if (argc - optind != 2) {
    Usage();
    return kExitUsage;
  }
  const char* plugin = argv[optind];
  const char* file = argv[optind + 1];
  StreamResult r;
  int status = load_and_stream(plugin, file, &r);
  // A plug-in failure or an unopened file prints nothing on standard output. Other failures still
  // list what was read.
  if (status == kExitPluginFailed || !r.opened) return status;
  printf("file: %s\n", file);
  PrintProperties(r);
  size_t total = 0;
  for (const StreamPacket& p : r.packets) {
    printf("packet: time %u ms, sequence %u, flags %u, length %zu\n", p.desc.timestamp,
           p.desc.sequence, p.desc.flags, p.bytes.size());
    std::string error;
    bool decoded = true;
    // Only the two known MIME types are decoded; other streams get just the packet line and the
    // optional hex dump.
    if (r.mime_type == kEventMimeType)
      decoded = PrintEvent(p, &error);
    else if (r.mime_type == kImageMapMimeType)
      decoded = PrintImageMap(p, &error);
    // A malformed packet is noted on both outputs and makes the exit status a failure, but the
    // listing goes on.
    if (!decoded) {
      printf("  malformed packet: %s\n", error.c_str());
      fprintf(stderr, "plughost: %s: malformed packet %u: %s\n", file, p.desc.sequence,
              error.c_str());
      status = kExitFileFailed;
    }
    if (hex) HexDump(p.bytes);
    total += p.bytes.size();
  }
  printf("end of stream: %zu packet%s, %zu bytes\n", r.packets.size(),
         r.packets.size() == 1 ? "" : "s", total);
  // A failed flush, e.g. a full disk or a reader that has gone away, returns kExitWriteFailed
  // whatever the status was.
  if (OUT_FlushStdout("plughost") != 0) return kExitWriteFailed;
  return status;
}

// SVG picture of an image map, and plughost's svg mode.
#include "svg_map.h"

#include <getopt.h>
#include <stdio.h>

#include <algorithm>

#include "format_modes.h"

namespace {

constexpr double kPanelWidth = 760;
constexpr double kMargin = 20;
constexpr double kMaxMapWidth = kPanelWidth - 2 * kMargin;
constexpr double kMaxMapHeight = 480;
constexpr double kLineHeight = 18;
constexpr const char* kActionColours[] = {"#888888", "#1f6fd1", "#2e9e44", "#e07b10"};

// Two decimals, then trailing zeros and a bare point are removed: 12.5 gives "12.5" and 3 gives
// "3"; %.2f always prints a point, so zeros before it stay (100.00 becomes "100").
std::string Num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Actions 0 to 3 get their own colour; any larger value is drawn grey like action 0.
const char* Colour(uint16_t action) { return kActionColours[action < 4 ? action : 0]; }

std::string Span(uint32_t start, uint32_t end) {
  return (start == kNoTime ? std::string("map start") : format_ms(start)) + " to " +
         (end == kNoTime ? std::string("map end") : format_ms(end));
}

std::string ActionText(const ImapArea& a) {
  // Action 3 is a seek to action_time, 2 names a player target, and every other action is shown as
  // a URL.
  if (a.action == 3) return "SEEK " + format_ms(a.action_time);
  return std::string(a.action == 2 ? "PLAYER " : "URL ") + "\"" + a.text + "\"";
}

// The shape element of an area in map coordinates, or "" when its values do not fit it.
std::string ShapeElement(const ImapArea& a) {
  // The returned tag is left open so the caller can append attributes, a title and the matching
  // end tag.
  const std::vector<uint16_t>& c = a.coords;
  if (a.shape == 1 && c.size() == 4) {
    // Corners may come in either order; min and max normalise them, so 30,40,10,20 gives x 10, y
    // 20, width 20, height 20.
    double x = std::min(c[0], c[2]), y = std::min(c[1], c[3]);
    return "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" +
           Num(std::max(c[0], c[2]) - x) + "\" height=\"" + Num(std::max(c[1], c[3]) - y) + "\"";
  }
  if (a.shape == 2 && c.size() == 3)
    return "<circle cx=\"" + Num(c[0]) + "\" cy=\"" + Num(c[1]) + "\" r=\"" + Num(c[2]) + "\"";
  // A polygon needs at least three whole points and an even number of values.
  if (a.shape == 3 && c.size() >= 6 && c.size() % 2 == 0) {
    std::string pts;
    for (size_t i = 0; i + 1 < c.size(); i += 2)
      pts += (pts.empty() ? "" : " ") + Num(c[i]) + "," + Num(c[i + 1]);
    return "<polygon points=\"" + pts + "\"";
  }
  return "";
}

// Where an area's number is written: the centre of a rectangle or circle, the mean of a
// polygon's corners.
void LabelPoint(const ImapArea& a, double* x, double* y) {
  const std::vector<uint16_t>& c = a.coords;
  *x = *y = 0;
  if (a.shape == 1 && c.size() == 4) {
    *x = (c[0] + c[2]) / 2.0;
    *y = (c[1] + c[3]) / 2.0;
  } else if (a.shape == 2 && c.size() == 3) {
    *x = c[0];
    *y = c[1];
  } else if (c.size() >= 2) {
    // Polygons and any other shape with at least two values use the mean of their points:
    // 0,0,10,0,10,10 gives about (6.67, 3.33).
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
      *x += c[i];
      *y += c[i + 1];
    }
    const size_t points = c.size() / 2;  // whole (x, y) pairs; an odd last value is ignored
    *x /= static_cast<double>(points);
    *y /= static_cast<double>(points);
  }
}

// One block's panel at vertical offset top; returns its height.
double Panel(std::string* svg, const ImapBlock& b, size_t index, double top) {
  // The map rectangle is normalised like a rect area; width and height are at least 1, so the
  // scale divisions below never divide by zero.
  double x1 = std::min(b.rect[0], b.rect[2]), y1 = std::min(b.rect[1], b.rect[3]);
  double w = std::max<double>(1, std::max(b.rect[0], b.rect[2]) - x1);
  double h = std::max<double>(1, std::max(b.rect[1], b.rect[3]) - y1);
  // Maps are shrunk to fit the panel but never enlarged: a 1440 by 400 map gets min(1, 720/1440,
  // 480/400) = 0.5.
  double scale = std::min({1.0, kMaxMapWidth / w, kMaxMapHeight / h});
  double y = top + kMargin;
  *svg += "<g class=\"block\" id=\"block" + std::to_string(index + 1) + "\">\n";
  *svg += "<text x=\"" + Num(kMargin) + "\" y=\"" + Num(y) + "\" class=\"head\">Map " +
          std::to_string(index + 1) + ": " + svg_escape(Span(b.start, b.end)) + ", rectangle " +
          std::to_string(b.rect[0]) + "," + std::to_string(b.rect[1]) + " " +
          std::to_string(b.rect[2]) + "," + std::to_string(b.rect[3]) + ", " +
          std::to_string(b.areas.size()) + " area" + (b.areas.size() == 1 ? "" : "s") + "</text>\n";
  // The map group starts half a line below the heading; its transform moves to the panel, scales,
  // then shifts map point x1,y1 to the origin, so shapes keep raw map coordinates.
  y += kLineHeight / 2;
  *svg += "<g transform=\"translate(" + Num(kMargin) + " " + Num(y) + ") scale(" + Num(scale) +
          ") translate(" + Num(-x1) + " " + Num(-y1) + ")\">\n";
  *svg += "<rect class=\"map\" x=\"" + Num(x1) + "\" y=\"" + Num(y1) + "\" width=\"" + Num(w) +
          "\" height=\"" + Num(h) + "\"/>\n";
  for (size_t i = 0; i < b.areas.size(); ++i) {
    const ImapArea& a = b.areas[i];
    // The element name for the end tag is cut from the opening text between '<' and the first
    // space, so "<rect x=..." closes with "rect".
    std::string shape = ShapeElement(a);
    // Areas whose coordinates do not fit their shape are not drawn, but they keep their number and
    // still get a legend line.
    if (shape.empty()) continue;
    *svg += shape + " class=\"area\" fill=\"" + Colour(a.action) + "\" stroke=\"" +
            Colour(a.action) + "\"><title>" +
            svg_escape(std::to_string(i + 1) + ". " + ActionText(a) + ", ALT \"" + a.alt + "\", " +
                       Span(a.start, a.end)) +
            "</title></" + shape.substr(1, shape.find(' ') - 1) + ">\n";
    // The label's font size is 14 divided by scale, so after the group's scaling it appears at 14
    // units.
    double lx, ly;
    LabelPoint(a, &lx, &ly);
    *svg += "<text class=\"label\" x=\"" + Num(lx) + "\" y=\"" + Num(ly) + "\" font-size=\"" +
            Num(14 / scale) + "\">" + std::to_string(i + 1) + "</text>\n";
  }
  *svg += "</g>\n";
  // Legend lines start one and a half lines below the scaled map and take one line each.
  y += h * scale + kLineHeight * 1.5;
  for (size_t i = 0; i < b.areas.size(); ++i) {
    const ImapArea& a = b.areas[i];
    *svg += "<text class=\"legend\" x=\"" + Num(kMargin) + "\" y=\"" + Num(y) + "\" fill=\"" +
            Colour(a.action) + "\">" +
            svg_escape(std::to_string(i + 1) + ". " + imap_shape_name(a.shape) + ": " +
                       ActionText(a) + ", ALT \"" + a.alt + "\", " + Span(a.start, a.end)) +
            "</text>\n";
    y += kLineHeight;
  }
  *svg += "</g>\n";
  // The height returned lets svg_render place the next panel directly below this one.
  return y - top;
}

void Usage() { fprintf(stderr, "usage: plughost svg [-p PLUGIN] [-o OUT.svg] FILE\n"); }

}  // namespace

std::string svg_escape(const std::string& s) {
  std::string out;
  // Each byte is handled alone, so a multibyte UTF-8 character becomes one '?' per byte.
  for (unsigned char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0; bytes above 0x7F are shown as '?'
        // since the texts carry no declared encoding.
        out += c < 0x20 || c >= 0x7F ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

std::string svg_render(const std::string& title, const std::vector<ImapBlock>& blocks) {
  std::string body;
  double y = kLineHeight * 2;
  for (size_t i = 0; i < blocks.size(); ++i) y += Panel(&body, blocks[i], i, y);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Num(kPanelWidth) + "\" height=\"" + Num(y + kMargin) + "\" viewBox=\"0 0 " +
      Num(kPanelWidth) + " " + Num(y + kMargin) + "\">\n";
  // non-scaling-stroke keeps outline widths constant however far a panel is scaled down.
  svg +=
      "<style>text{font-family:sans-serif;font-size:13px}.head{font-weight:bold}"
      ".map{fill:#f4f4f4;stroke:#333;stroke-width:1;vector-effect:non-scaling-stroke}"
      ".area{fill-opacity:0.3;stroke-width:2;vector-effect:non-scaling-stroke}"
      ".label{font-weight:bold;text-anchor:middle;dominant-baseline:middle}</style>\n";
  svg += "<text x=\"" + Num(kMargin) + "\" y=\"" + Num(kLineHeight * 1.2) + "\" class=\"head\">" +
         svg_escape(title) + ": " + std::to_string(blocks.size()) + " map block" +
         (blocks.size() == 1 ? "" : "s") + "</text>\n";
  return svg + body + "</svg>\n";
}

int svg_mode(int argc, char** argv) {
  const char* plugin = "lximap";
  const char* out_path = nullptr;
  int c;
  // optind is reset to 1 so getopt parses this argv from its start even when it already ran on
  // other arguments.
  optind = 1;
  while ((c = getopt(argc, argv, "p:o:")) != -1) {
    if (c == 'p')
      plugin = optarg;
    else if (c == 'o')
      out_path = optarg;
    else {
      Usage();
      return kExitUsage;
    }
  }
  if (argc - optind != 1) {
    Usage();
    return kExitUsage;
  }
  const char* file = argv[optind];
  StreamResult r;
  int status = load_and_stream(plugin, file, &r);
  if (status != kExitOk) return status;
  // Only image-map streams are drawn; any other MIME type the plug-in reports ends the mode.
  if (r.mime_type != kImageMapMimeType) {
    fprintf(stderr, "plughost: %s: not an image-map stream (%s)\n", file, r.mime_type.c_str());
    return kExitFileFailed;
  }
  std::vector<ImapBlock> blocks;
  for (const StreamPacket& p : r.packets) {
    ImapBlock b;
    std::string error;
    // One malformed packet fails the whole run, so no partial picture is written.
    if (!decode_imap_packet(p.bytes.data(), p.bytes.size(), &b, &error)) {
      fprintf(stderr, "plughost: %s: malformed packet %u: %s\n", file, p.desc.sequence,
              error.c_str());
      return kExitFileFailed;
    }
    blocks.push_back(std::move(b));
  }
  std::string svg = svg_render(file, blocks);
  FILE* out = out_path != nullptr ? fopen(out_path, "w") : stdout;
  if (out == nullptr) {
    perror(out_path);
    return kExitFileFailed;
  }
  // A short write, a failed close or a failed flush all count as a write failure; the close or
  // flush still happens after a short write.
  bool written = fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  if (out != stdout)
    written = fclose(out) == 0 && written;
  else
    written = fflush(stdout) == 0 && written;
  if (!written) {
    fprintf(stderr, "plughost: cannot write %s\n", out_path != nullptr ? out_path : "output");
    return kExitFileFailed;
  }
  return kExitOk;
}

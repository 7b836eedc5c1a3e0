// Feeds arbitrary bytes, as text a monitored server might send, through the repair to
// UTF-8 and both writers of ossm's fleet modes: the JSON document must parse back to the
// repaired text, and every sample line of the metrics exposition must read as
// name{label="value",...} number with its label values properly escaped.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "json_snapshot.h"
#include "metrics_text.h"
#include "utf8_text.h"

static void fail(const char* what) {
  fprintf(stderr, "fleet_text: %s\n", what);
  abort();
}

// One label value from just after its opening quote; returns the position after the
// closing quote, or npos when the value is not properly escaped or not closed.
static size_t SkipLabelValue(const std::string& line, size_t at) {
  while (at < line.size()) {
    char c = line[at];
    if (c == '"') return at + 1;
    if (c == '\\') {
      if (at + 1 >= line.size()) return std::string::npos;
      char e = line[at + 1];
      if (e != '\\' && e != '"' && e != 'n') return std::string::npos;
      at += 2;
      continue;
    }
    at++;
  }
  return std::string::npos;
}

static void CheckSampleLine(const std::string& line) {
  size_t brace = line.find('{');
  size_t space = line.find(' ');
  if (brace != std::string::npos && brace < space) {
    size_t at = brace + 1;
    for (;;) {
      size_t eq = line.find("=\"", at);
      if (eq == std::string::npos) fail("label without a value");
      at = SkipLabelValue(line, eq + 2);
      if (at == std::string::npos) fail("badly escaped label value");
      if (at < line.size() && line[at] == ',') {
        at++;
        continue;
      }
      if (at >= line.size() || line[at] != '}') fail("label set not closed");
      space = at + 1;
      break;
    }
  }
  if (space >= line.size() || line[space] != ' ') fail("no value after the series");
  const char* value = line.c_str() + space + 1;
  char* end;
  strtod(value, &end);
  if (end == value || *end != '\0') fail("value is not a number");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw((const char*)data, size);
  raw = raw.substr(0, raw.find('\0'));  // the server's texts end at a NUL
  std::string text = ValidUtf8(raw.c_str());

  FleetSnapshot snap;
  snap.protocol = "2";
  snap.server_id = text;
  SnapshotServer server;
  server.name = text;
  server.has_name = true;
  snap.servers = {server};
  snap.files = {{text, 1}, {ValidUtf8((raw + "x").c_str()), 2}};
  snap.clients_list = {{1, "Player", text, text}};

  nlohmann::json doc = nlohmann::json::parse(SnapshotToJson(snap), nullptr, false);
  if (doc.is_discarded()) fail("the document does not parse");
  if (doc["server_id"] != text || doc["clients"][0]["file"] != text)
    fail("the document does not give the text back");

  std::string exposition = MetricsExposition(&snap, ClientEventTotals());
  size_t start = 0;
  while (start < exposition.size()) {
    size_t nl = exposition.find('\n', start);
    if (nl == std::string::npos) fail("exposition does not end with a newline");
    std::string line = exposition.substr(start, nl - start);
    if (line.compare(0, 2, "# ") != 0) CheckSampleLine(line);
    start = nl + 1;
  }
  return 0;
}

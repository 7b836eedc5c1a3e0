// Writing the exposition text.
#include "metrics_text.h"

#include <map>
#include <utility>
#include <vector>

#include "utf8_text.h"

// The content type of the text exposition format, version 0.0.4, in UTF-8.
const char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// The samples of one family in first-seen order; equal label sets add up.
class Family {
 public:
  Family(const char* name, const char* type, const char* help)
      : name_(name), type_(type), help_(help) {}

  // Samples with equal label strings are summed. For example, two servers with the same name and
  // no id give the same labels, so player counts of 3 and 4 are written as one sample of 7.
  void Add(const std::string& labels, double value) {
    auto found = index_.find(labels);
    if (found != index_.end()) {
      samples_[found->second].second += value;
      return;
    }
    // index_ maps a label string to its position in samples_, so lookups are by label while output
    // keeps first-seen order.
    index_[labels] = samples_.size();
    samples_.emplace_back(labels, value);
  }

  void WriteTo(std::string& out) const {
    out += "# HELP " + std::string(name_) + " " + help_ + "\n";
    out += "# TYPE " + std::string(name_) + " " + type_ + "\n";
    for (const auto& s : samples_) {
      out += name_;
      // A sample without labels is written without braces, for example "oss_up 1".
      if (!s.first.empty()) out += "{" + s.first + "}";
      out += " " + Number(s.second) + "\n";
    }
  }

 private:
  const char* name_;
  const char* type_;
  const char* help_;
  std::vector<std::pair<std::string, double>> samples_;
  std::map<std::string, size_t> index_;

  // Counts and seconds are whole numbers; print them without a fraction or exponent.
  static std::string Number(double v) {
    char text[40];
    // %.0f rounds to a whole number and never uses an exponent: 4000000000 is printed in full.
    snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
};

std::string Label(const char* name, const std::string& value) {
  return std::string(name) + "=\"" + EscapeLabelValue(value) + "\"";
}

std::string ServerLabels(const SnapshotServer& s) {
  // A server without an id gets an empty id label, id="".
  std::string id = s.id ? std::to_string(*s.id) : std::string();
  return Label("server", s.name) + "," + Label("id", id);
}

void AddServers(const FleetSnapshot& snap, Family& clients, Family& peak, Family& uptime) {
  bool first = true;
  for (const SnapshotServer& s : snap.servers) {
    std::string labels = ServerLabels(s);
    clients.Add(labels + "," + Label("kind", "player"), (double)s.players);
    clients.Add(labels + "," + Label("kind", "monitor"), (double)s.monitors);
    clients.Add(labels + "," + Label("kind", "splitter"), (double)s.splitters);
    clients.Add(labels + "," + Label("kind", "unknown"), (double)s.unknowns);
    peak.Add(labels, (double)s.peak_clients);
    // Only the connected server, the root of the walk, reports its uptime.
    if (first && snap.uptime_seconds) uptime.Add(labels, (double)*snap.uptime_seconds);
    first = false;
  }
}

}  // namespace

std::string EscapeLabelValue(const std::string& bytes) {
  // The bytes are made valid UTF-8 first. Backslash, quote and newline are then each escaped once,
  // character by character, so no escape is escaped twice.
  std::string text = ValidUtf8(bytes.c_str());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string MetricsExposition(const FleetSnapshot* snap, const ClientEventTotals& totals) {
  Family up("oss_up", "gauge", "1 while the monitor session is logged in, else 0.");
  Family clients("oss_clients", "gauge", "Clients connected to each server, by kind.");
  Family peak("oss_peak_clients", "gauge", "Peak client count each server reported.");
  Family uptime("oss_uptime_seconds", "gauge", "Seconds since the server started.");
  Family files("oss_file_players", "gauge", "Players playing each file now.");
  Family connects("oss_client_connects_total", "counter",
                  "Client connections reported since the exporter started.");
  Family disconnects("oss_client_disconnects_total", "counter",
                     "Client disconnections reported since the exporter started.");
  // A null snapshot gives oss_up 0 and no server or file samples. Those families still write their
  // HELP and TYPE lines.
  up.Add("", snap ? 1 : 0);
  if (snap) {
    AddServers(*snap, clients, peak, uptime);
    for (const SnapshotFile& f : snap->files) files.Add(Label("file", f.name), f.players);
  }
  // The event counters are written whether or not a session is up.
  connects.Add("", (double)totals.connects);
  disconnects.Add("", (double)totals.disconnects);
  std::string out;
  // The families are always written in this fixed order.
  for (const Family* f : {&up, &clients, &peak, &uptime, &files, &connects, &disconnects})
    f->WriteTo(out);
  return out;
}

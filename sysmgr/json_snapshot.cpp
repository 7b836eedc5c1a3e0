// The JSON document of `ossm --json`, written with nlohmann::json. Keys keep the order in
// which they are added (ordered_json), so the document reads like its description.
#include "json_snapshot.h"

#include <stdio.h>

#include <nlohmann/json.hpp>

#include "fleet_collect.h"
#include "mresult.h"

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// 2 and 1 print as integers, 1.7 as a number with a fraction.
Json ProtocolNumber(const std::string& protocol) {
  if (protocol == "1.7") return Json(1.7);
  return Json(std::stoi(protocol));
}

Json ForkJson(const std::optional<SnapshotFork>& f) {
  if (!f) return Json(nullptr);
  Json j;
  j["kind"] = f->kind;
  j["id"] = f->id;
  j["clients"] = f->clients;
  j["subservers"] = f->subservers;
  j["monitors"] = f->monitors;
  return j;
}

Json ServerJson(const SnapshotServer& s) {
  Json j;
  j["id"] = OrNull(s.id);
  j["name"] = s.has_name ? Json(s.name) : Json(nullptr);
  j["parent"] = OrNull(s.parent);
  j["level"] = s.level;
  j["players"] = s.players;
  j["monitors"] = s.monitors;
  j["splitters"] = s.splitters;
  return j;
}

Json ClientJson(const SnapshotClient& c) {
  Json j;
  j["id"] = c.id;
  j["type"] = c.type;
  j["address"] = OrNull(c.address);
  j["file"] = OrNull(c.file);
  return j;
}

}  // namespace

std::string SnapshotToJson(const FleetSnapshot& snap) {
  Json doc;
  doc["host"] = snap.host;
  doc["port"] = snap.port;
  doc["protocol"] = ProtocolNumber(snap.protocol);
  doc["server_id"] = OrNull(snap.server_id);
  doc["version"] = OrNull(snap.version);
  doc["uptime_seconds"] = OrNull(snap.uptime_seconds);
  doc["peak_clients"] = OrNull(snap.peak_clients);
  doc["peak_age_seconds"] = OrNull(snap.peak_age_seconds);
  doc["counts"] = {{"players", snap.players},
                   {"monitors", snap.monitors},
                   {"splitters", snap.splitters},
                   {"unknowns", snap.unknowns},
                   {"clients", snap.clients}};
  doc["fork"] = ForkJson(snap.fork);
  doc["servers"] = Json::array();
  for (const SnapshotServer& s : snap.servers) doc["servers"].push_back(ServerJson(s));
  doc["clients"] = Json::array();
  for (const SnapshotClient& c : snap.clients_list) doc["clients"].push_back(ClientJson(c));
  doc["files"] = Json::array();
  for (const SnapshotFile& f : snap.files)
    doc["files"].push_back({{"name", f.name}, {"players", f.players}});
  // Every string is valid UTF-8 already, so nothing is ever replaced; the handler only
  // keeps dump() from throwing should that ever fail.
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int RunJsonSnapshot(MMonitor* manager, const std::string& host, int port) {
  SnapshotExtras extras;
  int rc = CollectAnswers(manager, extras);
  std::string text = SnapshotToJson(TakeSnapshot(manager, host, port, extras)) + "\n";
  if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
    return MR_WRITE_FAILED;
  return rc;
}

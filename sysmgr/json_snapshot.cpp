// The JSON document of `ossm --json`, streamed value by value into one buffer in the order
// the document is described.
#include "json_snapshot.h"

#include <stdio.h>

#include "fleet_collect.h"
#include "json_writer.h"
#include "mclient.h"
#include "mgroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mserver.h"

namespace {

template <typename T>
void UintOrNull(JsonWriter& w, const std::optional<T>& v) {
  if (v)
    w.Uint(*v);
  else
    w.Null();
}

void IntOrNull(JsonWriter& w, const std::optional<long>& v) {
  if (v)
    w.Int(*v);
  else
    w.Null();
}

void StringOrNull(JsonWriter& w, const std::optional<std::string>& v) {
  if (v)
    w.String(*v);
  else
    w.Null();
}

// 2 and 1 print as integers, 1.7 as a number with a fraction.
void ProtocolNumber(JsonWriter& w, const std::string& protocol) {
  if (protocol == "1.7")
    w.Double(1.7);
  else
    w.Int(std::stoi(protocol));
}

void ForkJson(JsonWriter& w, const std::optional<SnapshotFork>& f) {
  if (!f) return w.Null();
  w.StartObject();
  w.Key("kind");
  w.String(f->kind);
  w.Key("id");
  w.Uint(f->id);
  w.Key("clients");
  w.Uint(f->clients);
  w.Key("subservers");
  w.Uint(f->subservers);
  w.Key("monitors");
  w.Uint(f->monitors);
  w.EndObject();
}

void CountsJson(JsonWriter& w, const FleetSnapshot& snap) {
  w.StartObject();
  w.Key("players");
  w.Uint(snap.players);
  w.Key("monitors");
  w.Uint(snap.monitors);
  w.Key("splitters");
  w.Uint(snap.splitters);
  w.Key("unknowns");
  w.Uint(snap.unknowns);
  w.Key("clients");
  w.Uint(snap.clients);
  w.EndObject();
}

void ServerJson(JsonWriter& w, const SnapshotServer& s) {
  w.StartObject();
  w.Key("id");
  UintOrNull(w, s.id);
  w.Key("name");
  if (s.has_name)
    w.String(s.name);
  else
    w.Null();
  w.Key("parent");
  UintOrNull(w, s.parent);
  w.Key("level");
  w.Int(s.level);
  w.Key("players");
  w.Uint(s.players);
  w.Key("monitors");
  w.Uint(s.monitors);
  w.Key("splitters");
  w.Uint(s.splitters);
  w.EndObject();
}

// A client; address and file are null when absent and may hold any bytes (repaired here).
void ClientJson(JsonWriter& w, unsigned long id, const char* type, const char* address,
                const char* file) {
  w.StartObject();
  w.Key("id");
  w.Uint(id);
  w.Key("type");
  w.Text(type);
  w.Key("address");
  if (address)
    w.Text(address);
  else
    w.Null();
  w.Key("file");
  if (file)
    w.Text(file);
  else
    w.Null();
  w.EndObject();
}

const char* OrNullText(const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; }

// The clients of a snapshot.
void SnapshotClients(JsonWriter& w, const FleetSnapshot& snap) {
  for (const SnapshotClient& c : snap.clients_list)
    ClientJson(w, c.id, c.type.c_str(), OrNullText(c.address), OrNullText(c.file));
}

// The clients straight from the model, as TakeSnapshot would copy them: a snapshot of a
// hundred thousand clients costs more than writing them.
void ModelClients(JsonWriter& w, MServer* server) {
  MClientGroup* clients = server->GetClients();
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    MClient* c = clients->GetClientAt(pos);
    MPlayer* p = PlayingPlayer(c);
    const char* file = nullptr;
    if (p) file = p->GetCurrentFile() ? p->GetCurrentFile() : "";
    ClientJson(w, c->GetUniqueID(), EntityName(c->GetType()), c->GetDomainName(), file);
  }
}

void FileJson(JsonWriter& w, const SnapshotFile& f) {
  w.StartObject();
  w.Key("name");
  w.String(f.name);
  w.Key("players");
  w.Int(f.players);
  w.EndObject();
}

// The bytes a client takes in the document with texts of common lengths: a guess of the
// document's size, so that the buffer is seldom grown (and copied).
const size_t kClientBytes = 128;

// The document of snap, its clients written by write_clients(w).
template <typename WriteClients>
void WriteSnapshot(JsonWriter& w, const FleetSnapshot& snap, size_t clients,
                   WriteClients write_clients) {
  w.Reserve(4096 + clients * kClientBytes);
  w.StartObject();
  w.Key("host");
  w.String(snap.host);
  w.Key("port");
  w.Int(snap.port);
  w.Key("protocol");
  ProtocolNumber(w, snap.protocol);
  w.Key("server_id");
  StringOrNull(w, snap.server_id);
  w.Key("version");
  StringOrNull(w, snap.version);
  w.Key("uptime_seconds");
  IntOrNull(w, snap.uptime_seconds);
  w.Key("peak_clients");
  UintOrNull(w, snap.peak_clients);
  w.Key("peak_age_seconds");
  IntOrNull(w, snap.peak_age_seconds);
  w.Key("counts");
  CountsJson(w, snap);
  w.Key("fork");
  ForkJson(w, snap.fork);
  w.Key("servers");
  w.StartArray();
  for (const SnapshotServer& s : snap.servers) ServerJson(w, s);
  w.EndArray();
  w.Key("clients");
  w.StartArray();
  write_clients(w);
  w.EndArray();
  w.Key("files");
  w.StartArray();
  for (const SnapshotFile& f : snap.files) FileJson(w, f);
  w.EndArray();
  w.EndObject();
}

}  // namespace

std::string SnapshotToJson(const FleetSnapshot& snap) {
  JsonWriter w;
  WriteSnapshot(w, snap, snap.clients_list.size(),
                [&snap](JsonWriter& out) { SnapshotClients(out, snap); });
  return std::string(w.data(), w.size());
}

int RunJsonSnapshot(MMonitor* manager, const std::string& host, int port) {
  SnapshotExtras extras;
  int rc = CollectAnswers(manager, extras);
  MServer* server = manager->GetServer();
  JsonWriter w;
  WriteSnapshot(w, TakeSnapshot(manager, host, port, extras, SnapshotParts::kNoClients),
                static_cast<size_t>(server->GetClients()->Number()),
                [server](JsonWriter& out) { ModelClients(out, server); });
  if (fwrite(w.data(), 1, w.size(), stdout) != w.size() || fputc('\n', stdout) == EOF ||
      fflush(stdout) != 0)
    return MR_WRITE_FAILED;
  return rc;
}

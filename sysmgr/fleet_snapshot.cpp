// Copying the model of a monitored cluster into a FleetSnapshot.
#include "fleet_snapshot.h"

#include "mclient.h"
#include "mfilegroup.h"
#include "mgroup.h"
#include "mmonitor.h"
#include "mserver.h"
#include "mservertree.h"
#include "utf8_text.h"

namespace {

// Keeps a missing text apart from an empty one, so that the JSON writer can put null for it.
std::optional<std::string> TextOrNone(const char* s) {
  if (!s) return std::nullopt;
  return ValidUtf8(s);
}

// The id and the parent id are copied only when they differ from kNoId. has_name records whether a
// host name was reported, since name itself is always a string.
SnapshotServer CopyServer(MServer* s) {
  SnapshotServer out;
  if (s->GetUniqueID() != kNoId) out.id = s->GetUniqueID();
  out.has_name = s->GetDomainName() != nullptr;
  out.name = ValidUtf8(s->GetDomainName());
  MServer* parent = s->GetParent();
  if (parent && parent->GetUniqueID() != kNoId) out.parent = parent->GetUniqueID();
  out.level = s->GetTreeLevel();
  out.players = s->GetNumOfPlayers();
  out.monitors = s->GetNumOfMonitors();
  out.splitters = s->GetNumOfSplitters();
  out.unknowns = s->GetNumOfUnknowns();
  out.peak_clients = s->GetPeakNumber();
  return out;
}

// The kind is one byte of any value: a byte that is not UTF-8 on its own becomes the
// character of the same value, and a NUL stays a character of the string.
std::optional<SnapshotFork> CopyFork(MServer* s) {
  const MForkInfo* f = s->GetForkInfo();
  if (!f) return std::nullopt;
  // The byte is given a terminator so that ValidUtf8 sees it as text. A NUL byte would make that
  // text empty, so it is built directly as a one-byte string. For example, 'M' stays "M" and 0xE9
  // becomes "\xc3\xa9".
  const char kind[2] = {f->kind, '\0'};
  SnapshotFork out;
  out.kind = f->kind ? ValidUtf8(kind) : std::string(1, '\0');
  out.id = f->id;
  out.clients = f->clients;
  out.subservers = f->subservers;
  out.monitors = f->monitors;
  return out;
}

// Walks the tree only when First returns 0. With no tree or no entries, the connected server alone
// is copied, so servers is never empty.
void CopyTree(MMonitor* manager, FleetSnapshot& snap) {
  MServerTree* tree = manager->GetServerTree();
  void* pos = nullptr;
  if (tree && tree->First(pos) == 0) {
    for (; pos; tree->Next(pos)) snap.servers.push_back(CopyServer(tree->GetServerAt(pos)));
  }
  if (snap.servers.empty()) snap.servers.push_back(CopyServer(manager->GetServer()));
}

// Gets a file only for a client that PlayingPlayer maps to a player.
void CopyClients(MServer* server, FleetSnapshot& snap) {
  MClientGroup* clients = server->GetClients();
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    MClient* c = clients->GetClientAt(pos);
    SnapshotClient out;
    out.id = c->GetUniqueID();
    out.type = EntityName(c->GetType());
    out.address = TextOrNone(c->GetDomainName());
    MPlayer* p = PlayingPlayer(c);
    if (p) out.file = ValidUtf8(p->GetCurrentFile());
    snap.clients_list.push_back(out);
  }
}

void CopyFiles(MServer* server, FleetSnapshot& snap) {
  MFileGroup* files = server->GetFileStats();
  void* pos;
  for (files->First(pos); pos; files->Next(pos)) {
    MFileStat* f = files->GetFileAt(pos);
    // Entries without a name are left out.
    if (!f->FileName()) continue;
    snap.files.push_back({ValidUtf8(f->FileName()), f->CurrentAccesses()});
  }
}

}  // namespace

FleetSnapshot TakeSnapshot(MMonitor* manager, const std::string& host, int port,
                           const SnapshotExtras& extras, SnapshotParts parts) {
  MServer* s = manager->GetServer();
  FleetSnapshot snap;
  snap.host = ValidUtf8(host.c_str());
  snap.port = port;
  snap.protocol = MProtocolName(s->GetClassType());
  snap.server_id = TextOrNone(s->GetServerID());
  if (!s->GetVersionText().empty()) snap.version = s->GetVersionText();
  // An uptime is given only when a start time was recorded.
  if (s->GetStartTime() != 0) snap.uptime_seconds = s->GetUpTime();
  bool legacy = s->GetClassType() != MCT_KTMP2;
  // Over protocol 2 the peak is given only when extras says a counts report arrived. The older
  // protocols always give it.
  if (legacy || extras.counts_received) snap.peak_clients = s->GetPeakNumber();
  snap.peak_age_seconds = extras.peak_age_seconds;
  snap.players = s->GetNumOfPlayers();
  snap.monitors = s->GetNumOfMonitors();
  snap.splitters = s->GetNumOfSplitters();
  snap.unknowns = s->GetNumOfUnknowns();
  snap.clients = s->GetNumOfClients();
  snap.fork = CopyFork(s);
  CopyTree(manager, snap);
  // The client list is copied only for kAll. Files are copied in both cases.
  if (parts == SnapshotParts::kAll) CopyClients(s, snap);
  CopyFiles(s, snap);
  return snap;
}

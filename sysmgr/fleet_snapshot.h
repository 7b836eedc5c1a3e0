// A copy of what the connection manager knows about a cluster at one moment: the connected
// server's identity and figures, the server tree with its counts, the clients and the files
// they play. The JSON document and the metrics exposition are both written from it, so
// that neither walks the live model while it is being changed.
#ifndef SYSMGR_FLEET_SNAPSHOT_H
#define SYSMGR_FLEET_SNAPSHOT_H

#include <optional>
#include <string>
#include <vector>

class MMonitor;

struct SnapshotServer {
  std::optional<unsigned long> id;      // none for a server that never got an id
  std::string name;                     // host name, valid UTF-8; empty when unknown
  bool has_name = false;                // the server reported a host name at all
  std::optional<unsigned long> parent;  // the parent's id; none for a root
  int level = 0;
  unsigned long players = 0, monitors = 0, splitters = 0, unknowns = 0;
  unsigned long peak_clients = 0;  // 0 until the server reported one
};

struct SnapshotClient {
  unsigned long id = 0;
  std::string type;                    // the display name of the entity type
  std::optional<std::string> address;  // valid UTF-8
  std::optional<std::string> file;     // for players with a current file
};

struct SnapshotFile {
  std::string name;  // valid UTF-8
  int players = 0;   // players playing it now
};

// The server's last fork-information reply.
struct SnapshotFork {
  std::string kind;  // the reply's one character, valid UTF-8
  unsigned long id = 0, clients = 0, subservers = 0, monitors = 0;
};

struct FleetSnapshot {
  std::string host;
  int port = 0;
  // 2, 1 or 1.7, as text so that it prints exactly ("1.7").
  std::string protocol;
  std::optional<std::string> server_id;
  std::optional<std::string> version;  // "%.1f" of the recorded version; none when 0
  std::optional<long> uptime_seconds;
  std::optional<unsigned long> peak_clients;
  std::optional<long> peak_age_seconds;
  unsigned long players = 0, monitors = 0, splitters = 0, unknowns = 0, clients = 0;
  std::optional<SnapshotFork> fork;     // none over the older protocols or without a reply
  std::vector<SnapshotServer> servers;  // the cluster tree in walk order
  std::vector<SnapshotClient> clients_list;
  std::vector<SnapshotFile> files;
};

// What the caller learnt while waiting for the answers, which the model cannot tell.
struct SnapshotExtras {
  bool counts_received = false;  // a counts report arrived (protocol 2)
  std::optional<long> peak_age_seconds;
};

// What a snapshot copies: everything, or all but the client list (clients_list stays empty),
// which is the bulk of a large cluster and which the metrics do not show.
enum class SnapshotParts { kAll, kNoClients };

// Copies the model of `manager` (which must have a connected server). Text from the
// server is made valid UTF-8 on the way. Reads the model only: sends nothing, waits for
// nothing. Without copy_clients, clients_list stays empty (for a writer that walks the
// clients of the model itself).
FleetSnapshot TakeSnapshot(MMonitor* manager, const std::string& host, int port,
                           const SnapshotExtras& extras, SnapshotParts parts = SnapshotParts::kAll);

#endif

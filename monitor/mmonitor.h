// The connection manager: makes the one connection (protocol 2 first, the older protocols
// as fallback), owns every known server of the cluster, keeps the cluster tree and pumps
// incoming messages.
#ifndef MONITOR_MMONITOR_H
#define MONITOR_MMONITOR_H

#include <string>
#include <vector>

#include "mresult.h"
#include "mserver.h"

class Env;
class MClientGroup;
class MServerTree;

// Steps of a receive machine made at most by one GetAndProcessMessage of the manager
// beyond the wait for an idle server: enough to take up a burst, few enough that the
// console's loop keeps its rhythm.
const int kDrainSteps = 4096;

class MMonitor {
 public:
  MMonitor();
  // Destroys every server in the server list.
  ~MMonitor();

  // MR_DUPLICATE_SERVER when a server with s's id is already listed (nothing changes, the
  // caller keeps s); otherwise appends s, which the manager then owns, and returns MR_OK.
  MResult AddServer(MServer* s);
  // MR_NO_SUCH_ID when no server has that id; otherwise removes and destroys it, rebuilds
  // the tree and returns MR_OK.
  MResult RemoveServer(unsigned long id);
  // Links every server to the server its parent id names and sets the tree levels, in
  // time linear in the servers; a parent link that would close a ring is not made (that
  // server becomes a root), nor is one to a parent that is not listed (the server becomes
  // a root too, and MR_NO_PARENT is returned); otherwise MR_OK. The tree is the connected
  // server's when it is listed, else the last listed server's.
  MResult UpdateServerTree();

  // Connects with protocol 2; falls back to the older protocols only when the server did
  // not answer the protocol-2 greeting. Returns MR_OK or the connection's result; the
  // session stays in the server list also on failure, and is always the connected server
  // afterwards (GetServer is never null).
  // A refused password has been said on standard error by then ("the server at HOST:PORT
  // refused the login", or why the older protocol cannot carry the password).
  MResult ConnectToServer(const char* host, int port, const char* password);
  // Why ConnectToServer failed with rc, in a few words for the line that says the
  // connection could not be made: the reason the TCP connection failed ("connection
  // refused", "no such host", "timed out", ..., MServer::ConnectFailure), "the server closed
  // the connection", "timed out: no answer to the greeting", ... Empty for MR_OK and for
  // MR_PASSWORD_REFUSED, which has been said already.
  std::string ConnectFailure(MResult rc) const;
  MResult RequestServerStructure();
  MResult StartCurrentCounts();
  // For every connected server, processes whatever has completely arrived (at most
  // kDrainSteps steps, MServer::ProcessArrived) without waiting; a server that has waited
  // kReplyWaitSeconds for a reply gives it up (MServer::ExpireReplyWait). Returns the last
  // result, MR_OK when no server is connected.
  MResult GetAndProcessMessage();

  MServer* GetServer() const { return server_; }
  // Makes s, a session connected by other means (tests, the fuzz target), the connected
  // server: as after ConnectToServer, it joins the server list and the tree. Returns MR_OK,
  // or MR_DUPLICATE_SERVER when its id is listed already (s is then not kept and the caller deletes
  // it).
  MResult AdoptServer(MServer* s);
  MServerTree* GetServerTree() const { return tree_; }
  MClientGroup* GetServers() const { return servers_; }
  MServer* FindServer(unsigned long id);
  // The clock of every wait: the real one until set. Servers take it when they join the
  // manager; setting it also gives it to the servers listed. Not owned; it must outlive
  // the manager.
  void SetEnv(Env* env);
  Env* GetEnv() const { return env_; }

  // Whether a protocol-2 result calls for a protocol-1 attempt: only when the wait ended
  // without an answer (9) or with the server closing (4) before the greeting was answered.
  static int NeedsLegacyFallback(int rc, MServerState state);

 private:
  MServer* server_;
  Env* env_;
  MServerTree* tree_;
  MClientGroup* servers_;

  MResult ConnectLegacy(const char* host, int port, const char* password, int protocol2_rc);
  // Takes s out of the server list (when it is there), destroys it and rebuilds the tree
  // over the servers left.
  void DestroyServer(MServer* s);
  // The servers of the list in walking order; 1 when s itself is in the list.
  std::vector<MServer*> Listed();
  int Lists(MServer* s);
  // Makes s, a new session, the connected server and lists it. Structure reports read
  // while it connected may have listed it already (nothing to add then) or described
  // another server under its id: the connected server takes that server's place.
  void ListConnected(MServer* s);
  std::vector<int> WantedParents(const std::vector<MServer*>& all, MResult& rc);
  static void BreakRings(std::vector<int>& wanted);
  static void SetLevels(const std::vector<MServer*>& all, const std::vector<int>& parents);
  MResult PumpServer(MServer* s);
  MMonitor(const MMonitor&) = delete;
  MMonitor& operator=(const MMonitor&) = delete;
};

#endif

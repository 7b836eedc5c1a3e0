// The connection manager.
#include "mmonitor.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_map>

#include "env.h"
#include "log.h"
#include "mktmp17server.h"
#include "mktmp1server.h"
#include "mktmp2server.h"
#include "mresult.h"
#include "mservertree.h"

namespace {

// At most this many servers are waited on in one pump.
const int kMaxConnected = 16;

const char* ProgramName() { return osrt::progname ? osrt::progname : "ossm"; }

}  // namespace

MMonitor::MMonitor()
    : server_(nullptr), env_(Env::Default()), tree_(new MServerTree), servers_(new MClientGroup) {}

MMonitor::~MMonitor() {
  servers_->DeleteAll();
  delete servers_;
  delete tree_;
}

void MMonitor::SetEnv(Env* env) {
  env_ = env;
  for (MServer* s : Listed()) s->SetEnv(env);
}

MServer* MMonitor::FindServer(unsigned long id) {
  return static_cast<MServer*>(servers_->FindWithID(id));
}

MResult MMonitor::AddServer(MServer* s) {
  if (FindServer(s->GetUniqueID())) return MR_DUPLICATE_SERVER;
  return servers_->Append(s);
}

MResult MMonitor::RemoveServer(unsigned long id) {
  MServer* s = FindServer(id);
  if (!s) return MR_NO_SUCH_ID;
  DestroyServer(s);
  return MR_OK;
}

void MMonitor::DestroyServer(MServer* s) {
  servers_->Remove(s);
  if (s == server_) server_ = nullptr;
  delete s;
  // The tree's root may have been the server just destroyed: point the tree at a live
  // server before anything can walk it, whatever UpdateServerTree finds.
  void* pos;
  servers_->First(pos);
  tree_->Init(server_ ? server_ : static_cast<MServer*>(servers_->GetClientAt(pos)));
  UpdateServerTree();
}

std::vector<MServer*> MMonitor::Listed() {
  std::vector<MServer*> all;
  void* pos;
  for (servers_->First(pos); pos; servers_->Next(pos))
    all.push_back(static_cast<MServer*>(servers_->GetClientAt(pos)));
  return all;
}

int MMonitor::Lists(MServer* s) {
  std::vector<MServer*> all = Listed();
  return std::find(all.begin(), all.end(), s) != all.end();
}

void MMonitor::ListConnected(MServer* s) {
  server_ = s;
  if (!Lists(s)) {
    while (MServer* other = FindServer(s->GetUniqueID())) DestroyServer(other);
    servers_->Append(s);
  }
  UpdateServerTree();
}

// The position in `all` of the parent each server's parent id names: -1 for a root (its
// own id) and for a server whose parent is not listed (rc becomes MR_NO_PARENT).
std::vector<int> MMonitor::WantedParents(const std::vector<MServer*>& all, MResult& rc) {
  std::unordered_map<MServer*, int> position;
  position.reserve(all.size());
  for (size_t i = 0; i < all.size(); i++) position[all[i]] = (int)i;
  std::vector<int> wanted(all.size(), -1);
  for (size_t i = 0; i < all.size(); i++) {
    MServer* s = all[i];
    if (s->GetUniqueID() == s->GetParentID()) continue;
    MServer* parent = FindServer(s->GetParentID());
    if (parent)
      wanted[i] = position[parent];
    else
      rc = MR_NO_PARENT;
  }
  return wanted;
}

// One pass over the wanted links: each server is visited once, climbing until a server
// already placed; a climb that meets itself is a ring, broken at the server whose link
// would close it (it becomes a root).
void MMonitor::BreakRings(std::vector<int>& wanted) {
  enum { kNew = 0, kOpen = 1, kPlaced = 2 };
  std::vector<char> mark(wanted.size(), kNew);
  std::vector<int> climb;
  for (size_t i = 0; i < wanted.size(); i++) {
    climb.clear();
    for (int at = (int)i; at >= 0 && mark[at] == kNew;) {
      mark[at] = kOpen;
      climb.push_back(at);
      int up = wanted[at];
      if (up >= 0 && mark[up] == kOpen) {
        wanted[at] = -1;  // the link that would close the ring
        break;
      }
      at = up;
    }
    for (int c : climb) mark[c] = kPlaced;
  }
}

// Each level once: a server's level is its parent's plus one. `parents` are the positions
// of the links as made (-1 for a root), which hold no ring.
void MMonitor::SetLevels(const std::vector<MServer*>& all, const std::vector<int>& parents) {
  std::vector<int> level(all.size(), -1);
  std::vector<int> climb;
  for (size_t i = 0; i < all.size(); i++) {
    climb.clear();
    int at = (int)i;
    while (at >= 0 && level[(size_t)at] < 0) {
      climb.push_back(at);
      at = parents[(size_t)at];
    }
    int base = at >= 0 ? level[(size_t)at] : -1;
    for (auto it = climb.rbegin(); it != climb.rend(); ++it) {
      level[(size_t)*it] = ++base;
      all[(size_t)*it]->SetTreeLevel(base);
    }
  }
}

MResult MMonitor::UpdateServerTree() {
  std::vector<MServer*> all = Listed();
  MResult rc = MR_OK;
  std::vector<int> links = WantedParents(all, rc);
  BreakRings(links);
  for (size_t i = 0; i < all.size(); i++) {
    MServer* parent = links[i] >= 0 ? all[(size_t)links[i]] : nullptr;
    if (all[i]->GetParent() != parent) all[i]->SetParent(parent);
    if (all[i]->GetParent() != parent) links[i] = -1;  // the parent could not take it
  }
  SetLevels(all, links);
  if (all.empty()) return rc;
  int connected = server_ && std::find(all.begin(), all.end(), server_) != all.end();
  tree_->Init(connected ? server_ : all.back());
  return rc;
}

int MMonitor::NeedsLegacyFallback(int rc, MServerState state) {
  return (rc == MR_TIMEOUT || rc == MR_CONNECTION_CLOSED) && state != MS_PASSWORD_SENT;
}

MResult MMonitor::ConnectToServer(const char* host, int port, const char* password) {
  std::vector<MServer*> listed_before = Listed();
  MKTMP2Server* session = new MKTMP2Server(host, port, password);
  session->SetMonitor(this);
  MResult rc = session->Connect();
  if (!NeedsLegacyFallback(rc, session->GetState())) {
    if (rc == MR_PASSWORD_REFUSED && session->GetState() == MS_NOT_CONNECTED)
      fprintf(stderr, "%s: the server at %s:%d refused the login\n", ProgramName(), host, port);
    session->SetParent(nullptr);
    ListConnected(session);
    return rc;
  }
  // The wait for the greeting explains the silence before the older attempt.
  if (rc == MR_TIMEOUT)
    fprintf(stderr, "%s: no answer to the protocol-2 greeting from %s:%d; trying protocol 1\n",
            ProgramName(), host, port);
  // Structure reports read before the greeting went unanswered may have listed servers,
  // the session itself included: they describe nothing the older protocol knows of.
  std::vector<MServer*> listed_since;
  for (MServer* s : Listed()) {
    int old = std::find(listed_before.begin(), listed_before.end(), s) != listed_before.end();
    if (s != session && !old) listed_since.push_back(s);
  }
  for (MServer* s : listed_since) DestroyServer(s);
  DestroyServer(session);
  return ConnectLegacy(host, port, password, rc);
}

// Protocol 1 over a new connection; a server announcing version 7 is then spoken to in
// protocol 1.7 over that same connection. The session stays in the server list whatever
// the result, as the protocol-2 one does.
MResult MMonitor::ConnectLegacy(const char* host, int port, const char* password, int) {
  MKTMP1Server* legacy = new MKTMP1Server(host, port, password);
  legacy->SetMonitor(this);
  MResult rc = legacy->Connect();
  MServer* session = legacy;
  if (rc == MR_PASSWORD_REFUSED && legacy->GetState() == MS_REJECTED)
    fprintf(stderr, "%s: the server at %s:%d refused the login\n", ProgramName(), host, port);
  if (rc == MR_VERSION_7) {
    session = new MKTMP17Server(legacy);  // takes over the open connection
    delete legacy;
    session->SetMonitor(this);
    rc = MR_OK;
  }
  ListConnected(session);
  return rc;
}

std::string MMonitor::ConnectFailure(MResult rc) const {
  switch (rc) {
    case MR_OK:
    case MR_PASSWORD_REFUSED:
      return "";
    case MR_CONNECT_FAILED: {
      std::string reason = server_ ? server_->ConnectFailure() : "";
      return reason.empty() ? "the connection could not be opened" : reason;
    }
    case MR_TIMEOUT:
      return "timed out: no answer to the greeting";
    case MR_CONNECTION_CLOSED:
      return "the server closed the connection";
    case MR_WRITE_FAILED:
      return "the greeting could not be sent";
    case MR_BAD_VERSION:
      return "the server speaks a monitor protocol version this program does not know";
    case MR_BAD_SIGNATURE:
      return "the server's answer to the greeting is not a monitor greeting";
    case MR_BAD_KIND:
      return "the server sent a message of an unknown kind";
    default:
      return "error code " + std::to_string((int)rc);
  }
}

MResult MMonitor::AdoptServer(MServer* s) {
  s->SetMonitor(this);
  s->SetParent(nullptr);
  MResult rc = AddServer(s);
  if (rc != MR_OK) return rc;
  server_ = s;
  UpdateServerTree();
  return MR_OK;
}

MResult MMonitor::RequestServerStructure() {
  return server_ ? server_->RequestServerStructure() : MR_NOT_SUPPORTED;
}

MResult MMonitor::StartCurrentCounts() {
  return server_ ? server_->StartCurrentCounts() : MR_NOT_SUPPORTED;
}

MResult MMonitor::GetAndProcessMessage() {
  if (tree_->GetRoot() == nullptr) {
    return (server_ && server_->IsConnected()) ? PumpServer(server_) : MR_OK;
  }
  // Collect first: processing may change the tree while it is being walked.
  MServer* connected[kMaxConnected];
  int count = 0;
  void* pos;
  for (tree_->First(pos); pos; tree_->Next(pos)) {
    MServer* s = tree_->GetServerAt(pos);
    if (s->IsConnected() && count < kMaxConnected) connected[count++] = s;
  }
  MResult rc = MR_OK;
  for (int i = 0; i < count; i++) rc = PumpServer(connected[i]);
  return rc;
}

// Never waits: a reply that does not come within its bound is given up on (the session
// keeps it for TakeUnanswered) and the session goes on.
MResult MMonitor::PumpServer(MServer* s) {
  MResult rc = s->ProcessArrived(kDrainSteps);
  if (rc == MR_OK) s->ExpireReplyWait();
  return rc;
}

// The connection manager.
#include "mmonitor.h"

#include <algorithm>

#include "clock.h"
#include "mktmp17server.h"
#include "mktmp1server.h"
#include "mktmp2server.h"
#include "mresult.h"
#include "mservertree.h"

namespace {

// At most this many servers are waited on in one pump.
const int kMaxConnected = 16;

}  // namespace

MMonitor::MMonitor()
    : server_(nullptr), clock_(Clock::Real()), tree_(new MServerTree), servers_(new MClientGroup) {}

MMonitor::~MMonitor() {
  servers_->DeleteAll();
  delete servers_;
  delete tree_;
}

void MMonitor::SetClock(Clock* clock) {
  clock_ = clock;
  for (MServer* s : Listed()) s->SetClock(clock);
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

int MMonitor::WouldCloseRing(MServer* s, MServer* parent) {
  int steps = servers_->Number() + 1;
  for (MServer* up = parent; up && steps > 0; up = up->GetParent(), steps--)
    if (up == s) return 1;
  return 0;
}

MResult MMonitor::UpdateServerTree() {
  void* pos;
  for (servers_->First(pos); pos; servers_->Next(pos)) {
    MServer* s = static_cast<MServer*>(servers_->GetClientAt(pos));
    unsigned long parent_id = s->GetParentID();
    if (s->GetUniqueID() == parent_id) {
      s->SetParent(nullptr);
      continue;
    }
    MServer* parent = FindServer(parent_id);
    if (!parent) return MR_NO_PARENT;
    s->SetParent(WouldCloseRing(s, parent) ? nullptr : parent);
  }
  MServer* last = nullptr;
  for (servers_->First(pos); pos; servers_->Next(pos)) {
    last = static_cast<MServer*>(servers_->GetClientAt(pos));
    int level = 0;
    for (MServer* up = last->GetParent(); up; up = up->GetParent()) level++;
    last->SetTreeLevel(level);
  }
  if (last) tree_->Init(last);
  return MR_OK;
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
    session->SetParent(nullptr);
    ListConnected(session);
    return rc;
  }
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
  if (rc == MR_VERSION_7) {
    session = new MKTMP17Server(legacy);  // takes over the open connection
    delete legacy;
    session->SetMonitor(this);
    rc = MR_OK;
  }
  ListConnected(session);
  return rc;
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

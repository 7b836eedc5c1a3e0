// A monitored server: the protocol-independent part and the defaults of the interface.
#include "mserver.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "env.h"
#include "mfilegroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "out_of_memory.h"
#include "socket_io.h"

namespace {

// A copy that cannot be had ends the program (out of memory).
char* CopyOrNull(const char* s) {
  // A null text gives null, so an unset id or password stays unset instead of becoming a copy.
  if (!s) return nullptr;
  char* copy = strdup(s);
  if (!copy) oom_fail();
  return copy;
}

// The clock is re-read at least this often while waiting.
const int kMaxWaitSliceMs = 1000;

}  // namespace

const char kAwaitPeakTime[] = "peak time";
const char kAwaitPeakReset[] = "peak reset";
const char kAwaitStructure[] = "cluster structure";
const char kAwaitConfiguration[] = "configuration";

// Only the two protocol-1 classes have their own names; any other value, MCT_KTMP2 included, is
// reported as "2".
const char* MProtocolName(MClassType type) {
  switch (type) {
    case MCT_KTMP1:
      return "1";
    case MCT_KTMP17:
      return "1.7";
    default:
      return "2";
  }
}

std::string MServer::GetVersionText() const {
  // Exactly zero is the value InitMe leaves when no version was recorded; otherwise one decimal is
  // printed, so a version of 5 gives "5.0".
  if (version_ == 0.0f) return "";
  char text[32];
  snprintf(text, sizeof text, "%.1f", (double)version_);
  return text;
}

// Puts every field in its empty state and starts with the real clock; both constructors run it
// first and then fill in or take over what they own.
void MServer::InitMe(MClassType type) {
  monitor_ = nullptr;
  env_ = Env::Default();
  clients_ = nullptr;
  file_stats_ = nullptr;
  server_id_ = nullptr;
  password_ = nullptr;
  start_time_ = 0;
  peak_clients_ = 0;
  upcall_ = nullptr;
  dns_lookups_ = 0;
  version_ = 0;
  class_type_ = type;
  port_ = 0;
  state_ = MS_NOT_CONNECTED;
  connect_error_ = 0;
  connect_unresolved_ = 0;
}

// A new server owns a fresh, empty client group and file-statistics group.
MServer::MServer(MClassType type) : MClient(ET_SERVER) {
  InitMe(type);
  clients_ = new MClientGroup;
  file_stats_ = new MFileGroup;
}

MServer::MServer(MClassType type, MServer* other) : MClient(ET_SERVER, other) {
  InitMe(type);
  monitor_ = other->monitor_;
  env_ = other->env_;
  clients_ = other->clients_;
  file_stats_ = other->file_stats_;
  // Nulling other's pointers keeps other's destructor from destroying the groups this server now
  // uses.
  other->clients_ = nullptr;
  other->file_stats_ = nullptr;
  server_id_ = CopyOrNull(other->server_id_);
  password_ = CopyOrNull(other->password_);
  peak_clients_ = other->peak_clients_;
  upcall_ = other->upcall_;
  // Assigned through SetDNSLookups so that, with the flag on, every taken-over client not looked
  // up yet is looked up now.
  SetDNSLookups(other->dns_lookups_);
  port_ = other->port_;
  version_ = other->version_;
  state_ = other->state_;
}

MServer::~MServer() {
  // clients_ is null after another server took the group over; DeleteAll destroys the clients
  // themselves before the group goes.
  if (clients_) {
    clients_->DeleteAll();
    delete clients_;
  }
  delete file_stats_;
  free(server_id_);
  free(password_);
}

// Defaults for protocols without these requests; sessions override the ones they speak.
MResult MServer::RequestClientList(int) { return MR_NOT_SUPPORTED; }
MResult MServer::RequestConfig() { return MR_NOT_SUPPORTED; }
MResult MServer::RequestForkInfo() { return MR_NOT_SUPPORTED; }
MResult MServer::RequestServerStructure() { return MR_NOT_SUPPORTED; }
MResult MServer::SendConfigVar(Config_var*) { return MR_NOT_SUPPORTED; }
MResult MServer::StartCurrentCounts() { return MR_NOT_SUPPORTED; }
MResult MServer::UpdateConfig() { return MR_NOT_SUPPORTED; }
MResult MServer::RequestServerID() { return MR_NOT_SUPPORTED; }
MResult MServer::RequestPeakTime() { return MR_NOT_SUPPORTED; }
MResult MServer::ResetPeak() { return MR_NOT_SUPPORTED; }
MResult MServer::SetParent(MServer*) { return MR_NOT_SUPPORTED; }
MResult MServer::SetTreeLevel(int) { return MR_NOT_SUPPORTED; }
MResult MServer::set_player_count(unsigned long) { return MR_NOT_SUPPORTED; }
MResult MServer::set_monitor_count(unsigned long) { return MR_NOT_SUPPORTED; }
MResult MServer::set_splitter_count(unsigned long) { return MR_NOT_SUPPORTED; }
MResult MServer::AddChild(MServer*) { return MR_NOT_SUPPORTED; }
MResult MServer::RemoveChild(MServer*) { return MR_NOT_SUPPORTED; }

// Unlike the other counters, the peak is stored here for every protocol.
MResult MServer::set_peak_client_count(unsigned long n) {
  peak_clients_ = n;
  return MR_OK;
}

// With no connection to wait on, this sleeps the whole time on the env's clock.
void MServer::WaitForData(int timeout_ms) { env_->SleepMs(timeout_ms); }

MResult MServer::ProcessArrived(int) { return MR_OK; }

MResult MServer::SetServerID(const char* id) {
  free(server_id_);
  server_id_ = CopyOrNull(id);
  return MR_OK;
}

MResult MServer::SetPassword(const char* password) {
  free(password_);
  password_ = CopyOrNull(password);
  return MR_OK;
}

MResult MServer::SetStartTime(long uptime) {
  // uptime is in tenths, and integer division drops the rest: 3605 tenths gives 360 seconds, so
  // the start is now minus 360.
  start_time_ = env_->WallSeconds() - uptime / 10;
  return MR_OK;
}

long MServer::GetUpTime() { return env_->WallSeconds() - start_time_; }

MResult MServer::SetUpcallObject(MUpcall* upcall) {
  upcall_ = upcall;
  return MR_OK;
}

MResult MServer::SetDNSLookups(int on) {
  dns_lookups_ = on;
  // Switching off stores the flag and undoes no lookup already made.
  if (!on || !clients_) return MR_OK;
  void* pos;
  for (clients_->First(pos); pos; clients_->Next(pos)) {
    MClient* c = clients_->GetClientAt(pos);
    if (!c->IsDNSDone()) c->ResolveDomainName();
  }
  return MR_OK;
}

MResult MServer::SetVersion(float v) {
  version_ = v;
  return MR_OK;
}

MResult MServer::SetPort(short port) {
  port_ = port;
  return MR_OK;
}

MResult MServer::SetMonitor(MMonitor* m) {
  monitor_ = m;
  // A null monitor leaves the current clock in place.
  if (m) env_ = m->GetEnv();
  return MR_OK;
}

MResult MServer::SetState(MServerState s) {
  // Leaving MS_UPDATING forgets every awaited request.
  if (s != MS_UPDATING) replies_.Clear();
  // Entering MS_UPDATING with nothing awaited records a nameless wait stamped now, so
  // ExpireReplyWait can still give it up after kReplyWaitSeconds; waits already recorded are kept.
  if (s == MS_UPDATING && replies_.Count() == 0) replies_.Await(nullptr, env_->NowMs());
  state_ = s;
  return MR_OK;
}

void MServer::AwaitReply(const char* request) {
  replies_.Await(request, env_->NowMs());
  state_ = MS_UPDATING;
}

void MServer::ReplyArrived(const char* request, const char* or_request) {
  replies_.Arrived(request, or_request);
  // Only the last awaited reply brings the state back to MS_READY.
  if (replies_.Count() == 0) state_ = MS_READY;
}

int MServer::ExpireReplyWait() {
  if (state_ != MS_UPDATING) return 0;
  // 20 seconds become a 20000 ms limit; several requests given up at once still return 1.
  int given_up = replies_.Expire(env_->NowMs(), (long long)kReplyWaitSeconds * 1000);
  if (replies_.Count() == 0) state_ = MS_READY;
  return given_up > 0 ? 1 : 0;
}

const char* MServer::TakeUnanswered() { return replies_.TakeUnanswered(); }

IO* MServer::OpenConnection() {
  TCP_IO* socket = new TCP_IO;
  connect_error_ = 0;
  connect_unresolved_ = 0;
  // A missing name is passed as empty text. The cast brings a port stored as a negative short back
  // into range: 40000 is kept as -25536 and becomes 40000 again.
  if (socket->connect(GetDomainName() ? GetDomainName() : "", (unsigned short)GetPort(), 1) < 0) {
    // EIO stands in when the socket reports no error number, so after a failure ConnectFailure
    // never returns empty.
    connect_error_ = socket->error() != 0 ? socket->error() : EIO;
    connect_unresolved_ = socket->host_unresolved();
    delete socket;
    return nullptr;
  }
  return socket;
}

std::string MServer::ConnectFailure() const {
  // An unresolved name takes precedence over the error number.
  if (connect_unresolved_) return "no such host";
  switch (connect_error_) {
    case 0:
      return "";
    case ECONNREFUSED:
      return "connection refused";
    case ETIMEDOUT:
      return "timed out";
    case EHOSTUNREACH:
      return "no route to host";
    case ENETUNREACH:
      return "network unreachable";
    default:
      return strerror(connect_error_);
  }
}

MResult MServer::WaitForState(MServerState wanted, short limit) {
  // limit 20 gives a deadline 20000 ms from now; a zero or negative limit gives a deadline that
  // has already passed.
  long long deadline = env_->NowMs() + (long long)limit * 1000;
  // This step comes before any check, so even with the state already reached, or no time allowed,
  // exactly one step is made.
  MResult rc = GetAndProcessMessage();
  for (long long now = env_->NowMs(); now < deadline; now = env_->NowMs()) {
    if (state_ == wanted) break;
    if (rc != 0) return rc;
    if (env_->StopRequested()) return MR_STOPPED;
    long long left = deadline - now;
    // Waits at most one second, or less when the deadline is nearer, so that a stop signal and the
    // clock are checked again soon.
    WaitForData(left < kMaxWaitSliceMs ? (int)left : kMaxWaitSliceMs);
    rc = GetAndProcessMessage();
    if (rc != 0) return rc;
  }
  // A failing step after the deadline is reported as itself rather than as MR_TIMEOUT.
  if (rc != 0) return rc;
  return state_ != wanted ? MR_TIMEOUT : MR_OK;
}

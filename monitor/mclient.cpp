// One client connection of a monitored server, and the player.
#include "mclient.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "host_lookup.h"
#include "mclient_pool.h"
#include "mname_pool.h"
#include "mresult.h"
#include "out_of_memory.h"

// Indexed by the MEntityType values; 4, 10 and 13 have no type and read "Unknown".
const char* const entity_name_table[kEntityNameCount] = {
    "Unknown",  "Server",          "Monitor",  "Encoder",     "Unknown",
    "Firewall", "Event Generator", "Resolver", "Live Source", "Player",
    "Unknown",  "Resolver Client", "Mixer",    "Unknown",     "Splitter Player",
};

// Keeps the index inside the table, so 15 or -1 read "Unknown".
const char* EntityName(int type) {
  if (type < 0 || type >= kEntityNameCount) return "Unknown";
  return entity_name_table[type];
}

int IsPlayerType(int type) { return type == ET_PLAYER || type == ET_SPLITTER_PLAYER; }

namespace {

const int kHostNameSize = 1025;  // the longest host name a resolver returns, and its NUL

}  // namespace

// Must run before StoreName: StoreName frees the current domain_name_ when it does not point at
// inline_name_.
void MClient::InitMe() {
  domain_name_ = nullptr;
  type_ = ET_UNKNOWN;
  listed_ = 0;
  unique_id_ = kNoId;
  connect_time_ = 0;
  dns_done_ = 0;
  version_ = 0;
}

MClient::MClient(int type) {
  InitMe();
  type_ = type;
}

MClient::MClient(int type, MClient* from) {
  InitMe();
  type_ = type;
  // StoreName makes a copy of its own, so the two clients never share a heap name and each
  // destructor frees only its own.
  StoreName(from->domain_name_);
  unique_id_ = from->unique_id_;
  connect_time_ = from->connect_time_;
  dns_done_ = from->dns_done_;
  version_ = from->version_;
}

MClient::MClient(unsigned long id, const char* domain, int type) {
  InitMe();
  type_ = type;
  unique_id_ = id;
  StoreName(domain);
}

MClient::MClient(unsigned long id, const char* domain, int type, short version)
    : MClient(id, domain, type) {
  version_ = version;
}

namespace {

// Over every model of the program (one per thread in the exporter), for the message only.
std::atomic<long> g_live_clients{0};

void AddLive(long n) { g_live_clients.fetch_add(n, std::memory_order_relaxed); }

}  // namespace

void* MClient::operator new(size_t size) {
  void* p = MClientPool_Alloc(size);
  // Ends the program, so the count below only ever rises for a real allocation.
  if (!p) oom_fail();
  AddLive(1);
  return p;
}

void MClient::operator delete(void* p, size_t size) {
  // A null delete leaves the count alone; the size lets the pool find the size class the object
  // came from.
  if (p) AddLive(-1);
  MClientPool_Free(p, size);
}

long MClient::LiveCount() { return g_live_clients.load(std::memory_order_relaxed); }

MClient::~MClient() {
  // A null name also passes this test, and free does nothing with null.
  if (domain_name_ != inline_name_) free(domain_name_);
}

// The new copy is made before the old one goes, so a name may be set from itself.
void MClient::StoreName(const char* name) {
  // The heap copy to free afterwards, or null when the name was inline or absent.
  char* old = domain_name_ != inline_name_ ? domain_name_ : nullptr;
  size_t length = name ? strlen(name) : 0;
  if (!name) {
    domain_name_ = nullptr;
  } else if (length < sizeof inline_name_) {
    memmove(inline_name_, name, length + 1);
    domain_name_ = inline_name_;
  } else {
    domain_name_ = strdup(name);
    if (!domain_name_) oom_fail();
  }
  free(old);
}

MResult MClient::SetVersion(short version) {
  version_ = version;
  return MR_OK;
}

MResult MClient::SetType(int type) {
  type_ = type;
  return MR_OK;
}

MResult MClient::SetDomainName(const char* name) {
  StoreName(name);
  return MR_OK;
}

unsigned long MClient::id_epoch_ = 1;

MResult MClient::SetUniqueID(unsigned long id) {
  // Setting the same id again, or any id before the client is listed, leaves the epoch alone.
  if (id != unique_id_ && listed_) id_epoch_++;
  unique_id_ = id;
  return MR_OK;
}

MResult MClient::SetConnectTime(long t) {
  connect_time_ = t;
  return MR_OK;
}

// With connect time 0 (unknown), the result is `now` itself.
long MClient::GetElapsedTime(time_t now) const { return now - connect_time_; }

MResult MClient::ResolveDomainName() {
  // Set before any return, so a failed or skipped lookup still counts as done.
  dns_done_ = 1;
  if (!domain_name_) return MR_OK;
  char name[kHostNameSize];
  int rc = host_reverse_lookup(domain_name_, name, sizeof name);
  // 1 and 2 from host_reverse_lookup; the name is left as it was in both cases.
  if (rc == 1) return MR_NOT_DOTTED;
  if (rc == 2) return MR_LOOKUP_FAILED;
  // An empty result also leaves the name unchanged.
  if (name[0]) SetDomainName(name);
  return MR_OK;
}

MPlayer::MPlayer() : MClient(ET_PLAYER), current_file_(nullptr) {}

MPlayer::MPlayer(unsigned long id, const char* domain)
    : MClient(id, domain, ET_PLAYER), current_file_(nullptr) {}

MPlayer::MPlayer(unsigned long id, const char* domain, short version, const char* file)
    : MClient(id, domain, ET_PLAYER, version), current_file_(MNamePool_Acquire(file)) {}

MPlayer::MPlayer(MClient* from) : MClient(ET_PLAYER, from), current_file_(nullptr) {}

MPlayer::~MPlayer() { MNamePool_Release(current_file_); }

MResult MPlayer::SetFile(const char* file) {
  const char* old = current_file_;
  // The new name is acquired before the old one is released, so setting the same file again does
  // not release it first.
  current_file_ = MNamePool_Acquire(file);
  MNamePool_Release(old);
  return MR_OK;
}

MPlayer* PlayingPlayer(MClient* c) {
  // Both tests are needed: a plain MClient of type 9 has no file, and an MPlayer re-typed to
  // another type is refused too.
  if (!c || !IsPlayerType(c->GetType())) return nullptr;
  MPlayer* p = c->AsPlayer();
  return (p && p->GetCurrentFile()) ? p : nullptr;
}

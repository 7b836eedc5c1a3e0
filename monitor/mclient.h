// One client connection of a monitored server, and the player: a client that plays a file.
#ifndef MONITOR_MCLIENT_H
#define MONITOR_MCLIENT_H

#include <stddef.h>
#include <time.h>

#include "mresult.h"

// Entity types as the server reports them.
enum MEntityType {
  ET_UNKNOWN = 0,
  ET_SERVER = 1,
  ET_MONITOR = 2,
  ET_ENCODER = 3,
  ET_FIREWALL = 5,
  ET_EVENT_GENERATOR = 6,
  ET_RESOLVER = 7,
  ET_LIVE_SOURCE = 8,
  ET_PLAYER = 9,
  ET_RESOLVER_CLIENT = 11,
  ET_MIXER = 12,
  ET_SPLITTER_PLAYER = 14,
};

const int kEntityNameCount = 15;
// Display names indexed by entity type; holes read "Unknown".
extern const char* const entity_name_table[kEntityNameCount];
// The display name of any type number: "Unknown" outside the table.
const char* EntityName(int type);
// Types 9 and 14: the kinds that can play a file.
int IsPlayerType(int type);

const unsigned long kNoId = 0xFFFFFFFFUL;

class MClient {
 public:
  explicit MClient(int type);
  // Copies name (own copy), id, connect time, lookup flag and version from `from`.
  MClient(int type, MClient* from);
  // Connect time 0 (unknown): the session that learns of the client sets it from its Env.
  MClient(unsigned long id, const char* domain, int type);
  MClient(unsigned long id, const char* domain, int type, short version);
  virtual ~MClient();

  // Clients, players included, live in block storage (MClientPool): a server's clients
  // come and go by the hundred thousand. When no room can be had the program ends as out
  // of memory (oom_fail): new never returns null and never throws.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  // The client objects in existence, in every model of the program: the number the
  // out-of-memory message gives. Safe from any thread.
  static long LiveCount();

  // This client as a player, or null when it is not an MPlayer (whatever its type).
  virtual class MPlayer* AsPlayer() { return nullptr; }

  MResult SetVersion(short version);
  MResult SetType(int type);
  MResult SetDomainName(const char* name);  // own copy; null leaves the name null
  // Changing the id of a client that has been listed in a group moves the id epoch on, so
  // that the groups' id indexes know to rebuild themselves. A client never listed (one being
  // made) leaves the epoch alone: a report that describes thousands of new servers, each
  // given its id before it is listed, must not make every index rebuild once per server.
  MResult SetUniqueID(unsigned long id);
  MResult SetConnectTime(long t);

  short GetVersion() const { return version_; }
  unsigned long GetUniqueID() const { return unique_id_; }
  int GetType() const { return type_; }
  long GetStartTime() const { return connect_time_; }
  const char* GetDomainName() const { return domain_name_; }
  int IsDNSDone() const { return dns_done_; }
  long GetElapsedTime(time_t now) const;  // seconds from the connect time to now

  // Moves on whenever SetUniqueID changes the id of a client that has been listed in a
  // group (constructors do not move it).
  static unsigned long IdEpoch() { return id_epoch_; }
  // Called by MClientGroup when it lists the client. The mark stays when the client leaves
  // (a group may forget a client already destroyed, so leaving cannot touch it); a client
  // renamed after it left only costs the indexes a rebuild.
  void MarkListed() { listed_ = 1; }

  // Reverse lookup of a dotted IPv4 name; marks the lookup done in every case.
  // Returns MR_OK (name replaced when the host has one, or no name at all), MR_NOT_DOTTED
  // when the name is not a dotted address, MR_LOOKUP_FAILED when the lookup failed (name
  // unchanged).
  MResult ResolveDomainName();

 protected:
  void InitMe();

 private:
  // Names this short (every dotted IPv4 address) live in the object itself; longer ones on
  // the heap. domain_name_ points to one or the other, or is null.
  static const int kInlineNameSize = 16;
  char* domain_name_;
  char inline_name_[kInlineNameSize];
  int type_;
  int listed_;  // 1 once a group has listed the client (MarkListed)
  unsigned long unique_id_;
  long connect_time_;
  int dns_done_;
  short version_;
  static unsigned long id_epoch_;

  void StoreName(const char* name);
  MClient(const MClient&) = delete;
  MClient& operator=(const MClient&) = delete;
};

// A client with a current file. Always created with type 9; the sessions may re-type it.
class MPlayer : public MClient {
 public:
  MPlayer();
  MPlayer(unsigned long id, const char* domain);
  MPlayer(unsigned long id, const char* domain, short version, const char* file);
  explicit MPlayer(MClient* from);  // copies the client part; no current file
  ~MPlayer() override;

  MPlayer* AsPlayer() override { return this; }

  // Shares one copy of each file name among all players (MNamePool); null clears it.
  MResult SetFile(const char* file);
  const char* GetCurrentFile() const { return current_file_; }

 private:
  const char* current_file_;
};

// The player behind `c` when it is an MPlayer of a player type with a file, else null.
MPlayer* PlayingPlayer(MClient* c);

#endif

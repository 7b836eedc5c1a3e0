// The protocol-2 session's client list with its continuous updates, the fork information
// line and the configuration transfer.
//
// Client update body (0x2812): records, each starting on a 4-byte boundary of the body
// with a short whose low 8 bits are the kind; big-endian fields:
//   'A'  long id, short type, string address                 a new connection, kind unknown
//   'I'  long id, short type, string address,
//        short version (type != 0), string file (type 9, 14)  a client with its identity
//   'S'  long id                                              the client disconnected
//   'U'  long id, short type, short version,
//        string file (type 9, 14; read, not applied)          type or version changed
// Records of other kinds are skipped. Strings hold at most kMaxStringField characters.
//
// Fork information (0x2815): byte character, long id, long clients, long subservers,
// long monitors. Configuration transfer (0x2001): variables one after another, unaligned.
#include <iostream>

#include "config_io.h"
#include "config_var.h"
#include "env.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"
#include "mconfiggroup.h"
#include "mfilegroup.h"
#include "mktmp2server.h"
#include "mresult.h"
#include "shown_text.h"

namespace {

const int kExpectHeader = 0;  // receive state: the next bytes are a header

const int kClientNew = 'A';
const int kClientIdentified = 'I';
const int kClientGone = 'S';
const int kClientChanged = 'U';

unsigned long ReadId(KTMP2Parser& p) { return (unsigned long)(unsigned int)p.get_long(); }

// A string field into `buffer` (kMaxStringField + 1 bytes); null when it cannot be read.
const char* ReadString(KTMP2Parser& p, char* buffer) {
  return p.get_string(buffer, kMaxStringField) >= 0 ? buffer : nullptr;
}

typedef MResult (MKTMP2Server::*RecordHandler)(KTMP2Parser&);

struct ClientRecord {
  int kind;
  RecordHandler handler;
};

const ClientRecord kClientRecords[] = {
    {kClientNew, &MKTMP2Server::NewClient},
    {kClientIdentified, &MKTMP2Server::AddClient},
    {kClientGone, &MKTMP2Server::RemoveClient},
    {kClientChanged, &MKTMP2Server::UpdateClient},
};

}  // namespace

// ---- Requests.

MResult MKTMP2Server::RequestClientList(int continuous) {
  if (continuous_updates_) return MR_CONTINUOUS_ON;
  DeleteAllClients();
  GetFileStats()->DeleteAllFileStats();
  if (continuous) continuous_updates_ = 1;
  KTMP2Message m;
  m.set_opcode(OP_OUT_REQUEST_CLIENTS);
  m.set_long_length(1);
  m.add_fill(2);
  m.add_short((short)continuous);
  SendMessage(m);
  client_list_pending_ = 1;
  return MR_OK;
}

MResult MKTMP2Server::RequestForkInfo() {
  SendEmpty(OP_OUT_REQUEST_FORK_INFO);
  return MR_OK;
}

MResult MKTMP2Server::RequestConfig() {
  SendEmpty(OP_OUT_REQUEST_CONFIG);
  config_vars_->DeleteAll();
  AwaitReply(kAwaitConfiguration);
  return MR_OK;
}

// Nothing is sent unless the whole variable fits in one message.
MResult MKTMP2Server::SendConfigVar(Config_var* v) {
  KTMP2Message m(0);
  MResult rc = BuildConfigVarMessage(m, OP_OUT_SEND_CONFIG_VAR, v);
  if (rc != MR_OK) return rc;
  return WriteBytes(m.message(), (int)m.length());
}

MResult MKTMP2Server::UpdateConfig() {
  SendEmpty(OP_OUT_UPDATE_CONFIG);
  return MR_OK;
}

MResult MKTMP2Server::DeleteAllClients() {
  MClientGroup* clients = GetClients();
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    MPlayer* p = PlayingPlayer(clients->GetClientAt(pos));
    if (p) GetFileStats()->FileDone(p->GetCurrentFile());
  }
  clients->DeleteAll();
  return MR_OK;
}

// ---- Client records.

MResult MKTMP2Server::StateClientUpdate(unsigned char* data, int n) {
  KTMP2Parser p(data, n);
  while (!p.end_of_message()) {
    int kind = p.get_short() & 0xFF;
    for (const ClientRecord& r : kClientRecords) {
      if (r.kind == kind) {
        (this->*r.handler)(p);
        break;
      }
    }
    if (p.error()) break;  // a record ran past the body: nothing can follow it
    p.move_to_boundary();
  }
  receive_state_ = kExpectHeader;
  return MR_OK;
}

MResult MKTMP2Server::NewClient(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  int type = p.get_short();
  char buffer[kMaxStringField + 1];
  const char* address = ReadString(p, buffer);
  if (GetClients()->FindWithID(id)) return MR_DUPLICATE_CLIENT;
  MClient* c = new MClient(id, address, type, 0);
  c->SetConnectTime(GetEnv()->WallSeconds());
  GetClients()->Append(c);
  if (GetUpcallObject()) GetUpcallObject()->NewUnknownAdded(c);
  if (IsDoingDNSLookups()) c->ResolveDomainName();
  return MR_OK;
}

// The notice is given before the client joins the group.
MResult MKTMP2Server::AddClient(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  int type = p.get_short();
  char address_buffer[kMaxStringField + 1];
  const char* address = ReadString(p, address_buffer);
  short version = type != ET_UNKNOWN ? p.get_short() : 0;
  char file_buffer[kMaxStringField + 1];
  const char* file = IsPlayerType(type) ? ReadString(p, file_buffer) : nullptr;
  if (GetClients()->FindWithID(id)) return MR_DUPLICATE_CLIENT;
  MClient* c;
  if (!IsPlayerType(type)) {
    c = new MClient(id, address, type, version);
    c->SetConnectTime(GetEnv()->WallSeconds());
    if (GetUpcallObject()) GetUpcallObject()->NewMonitorAdded(c);
  } else {
    MPlayer* player = new MPlayer(id, address, version, file);
    player->SetType(type);
    player->SetConnectTime(GetEnv()->WallSeconds());
    c = player;
    if (GetUpcallObject()) GetUpcallObject()->NewPlayerAdded(player);
    GetFileStats()->UpdateFileStat(player->GetCurrentFile());  // the shared copy of file
  }
  if (IsDoingDNSLookups()) c->ResolveDomainName();
  GetClients()->Append(c);
  return MR_OK;
}

MResult MKTMP2Server::RemoveClient(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  MClient* c = GetClients()->FindWithID(id);
  if (!c) return MR_NO_SUCH_ID;
  GetClients()->Remove(c);
  if (GetUpcallObject()) GetUpcallObject()->ClientDisconnected(c);
  MPlayer* player = PlayingPlayer(c);
  if (player) GetFileStats()->FileDone(player->GetCurrentFile());
  delete c;
  return MR_OK;
}

// A client of a new kind keeps what it had: a player stays a player of its file unless the
// record names another; a client that becomes a player is replaced by a player object of
// the same identity (at the end of the group) playing the record's file. The file
// statistics follow: the old file is done, the new one played.
MResult MKTMP2Server::UpdateClient(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  int type = p.get_short();
  short version = p.get_short();
  char file_buffer[kMaxStringField + 1];
  const char* file = IsPlayerType(type) ? ReadString(p, file_buffer) : nullptr;
  MClient* c = GetClients()->FindWithID(id);
  if (!c) return MR_NO_SUCH_ID;
  MPlayer* playing = PlayingPlayer(c);
  if (playing) GetFileStats()->FileDone(playing->GetCurrentFile());
  MPlayer* player = dynamic_cast<MPlayer*>(c);
  if (file && *file && !player) {
    player = new MPlayer(c);
    GetClients()->Remove(c);
    delete c;
    c = player;
    GetClients()->Append(c);
  }
  c->SetType(type);
  c->SetVersion(version);
  if (player && file && *file) player->SetFile(file);
  playing = PlayingPlayer(c);
  if (playing) GetFileStats()->UpdateFileStat(playing->GetCurrentFile());
  if (GetUpcallObject()) GetUpcallObject()->NewMonitorAdded(c);
  return MR_OK;
}

MResult MKTMP2Server::StateClientUpdateDone(unsigned char*, int) {
  client_list_pending_ = 0;
  receive_state_ = kExpectHeader;
  return MR_OK;
}

// ---- Fork information.

MResult MKTMP2Server::StateForkInfo(unsigned char* data, int n) {
  KTMP2Parser p(data, n);
  MForkInfo f;
  f.kind = (char)p.get_byte();
  f.id = ReadId(p);
  f.clients = ReadId(p);
  f.subservers = ReadId(p);
  f.monitors = ReadId(p);
  if (!p.error()) {  // a reply cut short is no answer: the last complete one stays
    fork_info_ = f;
    fork_seen_ = 1;
  }
  if (print_fork_info_) {
    std::cout << ShownText(&f.kind, 1) << ": Id: " << f.id << " Clients: " << f.clients
              << " Subservers: " << f.subservers << " Monitors: " << f.monitors << "\n";
  }
  receive_state_ = kExpectHeader;
  return MR_OK;
}

// ---- Configuration transfer.

// Variables up to the first that cannot be read (a bad type, a full type registry, a
// truncated body); those before it stay in the group.
MResult MKTMP2Server::StateTransferConfig(unsigned char* data, int n) {
  ReplyArrived(kAwaitConfiguration);
  KTMP2Parser p(data, n);
  while (Config_var* v = p.get_config_var()) config_vars_->Add(v);
  receive_state_ = kExpectHeader;
  return MR_OK;
}

// The protocol-1 session: greeting, receive machine, and the client events it reports.
#include "mktmp1server.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "byte_order.h"
#include "env.h"
#include "log.h"
#include "mfilegroup.h"
#include "mresult.h"

namespace {

// One entry per receive state, indexed by the state number.
const MKTMP1Server::ReceiveEntry kReceiveTable[] = {
    {kLegacyReplySize, &MKTMP1Server::StateHelloReply, "hello reply"},
    {1, &MKTMP1Server::StateHandleHeader, "handle header"},
    {2, &MKTMP1Server::StateServerIDLen, "server id len"},
    {kLegacyFromHeader, &MKTMP1Server::StateServerID, "server id"},
    {0, &MKTMP1Server::StateMonitorRejected, "monitor rejected"},
    {4, &MKTMP1Server::StateServerUptime, "server uptime"},
    {2, &MKTMP1Server::StateServerPeak, "server peak"},
    {4, &MKTMP1Server::StateClientConnectedLen, "client connected len"},
    {kLegacyFromHeader, &MKTMP1Server::StateClientConnected, "client connected"},
    {4, &MKTMP1Server::StateClientActivityLen, "client activity len"},
    {kLegacyFromHeader, &MKTMP1Server::StateClientActivity, "client activity"},
    {2, &MKTMP1Server::StateClientDisconnected, "client disconnected"},
    {0, &MKTMP1Server::StateError, "error"},
};
// The table's entry count; EntryFor sends any state outside 0 to kReceiveStates − 1 to the
// RS1_ERROR entry, so the entries must stay in the order of their state numbers.
const int kReceiveStates = sizeof kReceiveTable / sizeof kReceiveTable[0];

// The kind byte of a message and the state that reads its fields.
struct KindRoute {
  unsigned char kind;
  int state;
};

// StateHandleHeader scans these pairs in order; a kind byte missing here ends the step with
// MR_BAD_KIND, and 'r' leads to a state that reads 0 bytes and refuses the session.
const KindRoute kKindRoutes[] = {
    {'I', RS1_SERVER_ID_LEN}, {'r', RS1_REJECTED},     {'u', RS1_UPTIME},       {'p', RS1_PEAK},
    {'c', RS1_CONNECTED_LEN}, {'a', RS1_ACTIVITY_LEN}, {'C', RS1_DISCONNECTED},
};

const char kSignature[] = "XEB";
// Three, not sizeof kSignature: the array's terminating NUL is neither sent nor compared.
const int kSignatureSize = 3;
// Greeting offsets (see the layout in the header).
const int kHelloZeroAt = 3;
// The fields lie end to end: signature at 0–2, a zero byte at 3, the version at 4, a 16-bit
// reserved word at 5–6, the 32-bit clock at 7–10, the kind at 11 and the 16-bit password length at
// 12–13.
const int kHelloVersionAt = 4;
const int kHelloReservedAt = 5;
const int kHelloClockAt = 7;
const int kHelloKindAt = 11;
const int kHelloLengthAt = 12;
// Greeting reply: the version follows the signature.
const int kReplyVersionAt = kSignatureSize;
const unsigned char kHelloVersion = 7;
const unsigned char kHelloKind = 'm';

// Activity texts that name a kind of client rather than a file (compared ignoring case).
const char kActivityMonitor[] = "Monitor";
const char kActivityRelay[] = "Relay_client";
const char kActivityPlayerClient[] = "Player client";
const char kActivityNewConnection[] = "New Connection";

// Big-endian: bytes 0x01 0x02 read as 258.
unsigned int U16(const unsigned char* p) { return LoadBe16(p); }

unsigned long U32(const unsigned char* p) { return LoadBe32(p); }

// The value is cut to its low 16 bits, so only lengths up to kLegacyMaxPassword reach it.
void PutU16(unsigned char* p, unsigned int v) { StoreBe16(p, (uint16_t)v); }

void PutU32(unsigned char* p, unsigned long v) { StoreBe32(p, (uint32_t)v); }

// A client whose counted file access must end when it goes or changes file: any player
// object with a current file.
MPlayer* PlayerWithFile(MClient* c) {
  // Null for a client that is not an MPlayer, and also for a player that has no current file.
  MPlayer* p = dynamic_cast<MPlayer*>(c);
  return (p && p->GetCurrentFile()) ? p : nullptr;
}

}  // namespace

// Shared by every constructor; the take-over constructor runs it first and then overwrites each
// field with the other session's value.
void MKTMP1Server::InitMe() {
  current_client_id_ = 0;
  receive_state_ = RS1_HELLO_REPLY;
  error_result_ = MR_OK;
  connected_ = 0;
  caught_up_ = 0;
}

MKTMP1Server::MKTMP1Server() : MServer(MCT_KTMP1) { InitMe(); }

MKTMP1Server::MKTMP1Server(const char* host, int port, const char* password) : MServer(MCT_KTMP1) {
  InitMe();
  SetDomainName(host);
  SetPort((short)port);
  SetPassword(password);
  SetState(MS_CONNECTING);
}

// The receive state is copied as it stands, so a caller that takes over a session straight after
// the greeting reply must set the state it wants, as MKTMP17Server does with RS1_HEADER.
MKTMP1Server::MKTMP1Server(MClassType type, MKTMP1Server* other) : MServer(type, other) {
  InitMe();
  stream_.TakeOver(other->stream_);
  current_client_id_ = other->current_client_id_;
  receive_state_ = other->receive_state_;
  error_result_ = other->error_result_;
  connected_ = other->connected_;
  caught_up_ = other->caught_up_;
}

MKTMP1Server::~MKTMP1Server() { CloseStream(); }

void MKTMP1Server::CloseStream() { stream_.Close(); }

// ---- Connection.

MResult MKTMP1Server::Connect() {
  if (IsConnected()) return MR_ALREADY_CONNECTED;
  // Checked before any socket is opened; SendHello repeats the check for callers that use Attach
  // directly.
  if (GetPassword() && strlen(GetPassword()) > (size_t)kLegacyMaxPassword) {
    osrt::dprintfx(
        "The monitor password is longer than %d bytes: the server's older monitor "
        "protocol cannot carry it.\n",
        kLegacyMaxPassword);
    return MR_PASSWORD_REFUSED;
  }
  IO* socket = OpenConnection();
  if (!socket) return MR_CONNECT_FAILED;
  MResult rc = Attach(socket);
  if (rc != MR_OK) return rc;
  // Blocks until the server state is MS_READY, which StateHelloReply sets only for versions 5 and
  // 6, or until kConnectWaitSeconds pass.
  return WaitForState(MS_READY, kConnectWaitSeconds);
}

MResult MKTMP1Server::Attach(IO* device) {
  stream_.Attach(device);
  // A new device always starts with the greeting reply; caught_up_ is cleared so counts are not
  // taken as complete before the server has spoken.
  receive_state_ = RS1_HELLO_REPLY;
  caught_up_ = 0;
  MResult rc = SendHello();
  // A greeting that cannot be written leaves no half-open stream behind.
  if (rc != MR_OK) CloseStream();
  return rc;
}

MResult MKTMP1Server::WriteBytes(const unsigned char* bytes, int n) {
  return stream_.Write(bytes, n);
}

MResult MKTMP1Server::SendHello() {
  // A null password is sent as an empty one, with length 0.
  const char* password = GetPassword() ? GetPassword() : "";
  size_t n = strlen(password);
  if (n > (size_t)kLegacyMaxPassword) return MR_PASSWORD_REFUSED;
  unsigned char hello[kLegacyHelloBufferSize];
  memcpy(hello, kSignature, kSignatureSize);
  hello[kHelloZeroAt] = 0;
  hello[kHelloVersionAt] = kHelloVersion;
  PutU16(hello + kHelloReservedAt, 0);
  PutU32(hello + kHelloClockAt, (unsigned long)GetEnv()->WallSeconds());
  hello[kHelloKindAt] = kHelloKind;
  PutU16(hello + kHelloLengthAt, (unsigned int)n);
  memcpy(hello + kLegacyHelloHeaderSize, password, n);
  hello[kLegacyHelloHeaderSize + n] = '\0';  // not sent
  // The write covers the header and the password bytes only, not the terminator.
  return WriteBytes(hello, kLegacyHelloHeaderSize + (int)n);
}

// ---- Receive machine.

const MKTMP1Server::ReceiveEntry& MKTMP1Server::EntryFor(int state) const {
  if (state < 0 || state >= kReceiveStates) return kReceiveTable[RS1_ERROR];
  return kReceiveTable[state];
}

MResult MKTMP1Server::GetAndProcessMessage() {
  if (!stream_.IsOpen()) return MR_CONNECTION_CLOSED;
  const ReceiveEntry& entry = EntryFor(receive_state_);
  unsigned char* data;
  int n;
  // Asks for entry.bytes, the fixed size of the state's record; the length-prefixed states read
  // the count set before them by SetWanted.
  MStepOutcome step = stream_.Next(entry.bytes, data, n);
  if (step == MSO_CLOSED) {
    // A closed stream counts as caught up, so HaveReceivedCounts stops waiting on a connection
    // that will bring nothing more.
    caught_up_ = 1;
    return MR_CONNECTION_CLOSED;
  }
  if (step == MSO_STARVED) {
    // Running out of buffered data means the counts are current only once the greeting has been
    // answered.
    if (connected_) caught_up_ = 1;
    return MR_OK;
  }
  // Calling through a member pointer still dispatches virtually, so a table entry for
  // StateHandleHeader reaches a subclass override.
  MResult rc = (this->*entry.handler)(data, n);
  // The buffer is given back right after the handler, so handlers copy what they keep, as CopyText
  // does.
  stream_.Release(data);
  return rc;
}

void MKTMP1Server::WaitForData(int timeout_ms) {
  // After a refusal the machine reads nothing more: every step is at once "progress", so
  // waiting must not return early or the caller would spin.
  if (!stream_.CanWait() || receive_state_ == RejectedState()) {
    MServer::WaitForData(timeout_ms);
    return;
  }
  if (stream_.MayHaveMore()) return;  // the last step made progress: more may be buffered
  stream_.WaitReadable(GetEnv(), timeout_ms);
}

MResult MKTMP1Server::ProcessArrived(int max_steps) {
  // Stops at max_steps, at the refused state, at any result other than MR_OK, or when a step finds
  // no data; with max_steps 3 and two buffered records, the third step starves and ends the loop.
  for (int i = 0; i < max_steps && receive_state_ != RejectedState(); i++) {
    MResult rc = GetAndProcessMessage();
    if (rc != MR_OK || stream_.Starved()) return rc;
  }
  return MR_OK;
}

int MKTMP1Server::AwaitsData() {
  // True when no step could make progress now: closed, starved, or refused.
  return !stream_.IsOpen() || stream_.Starved() || receive_state_ == RejectedState();
}

int MKTMP1Server::ConnectionFd() { return stream_.Fd(); }

int MKTMP1Server::HaveReceivedCounts() {
  return !stream_.IsOpen() || caught_up_ || GetState() == MS_REJECTED;
}

char* MKTMP1Server::CopyText(const unsigned char* data, int n) {
  // A caller-owned copy freed with delete[]; n of 0 gives an empty string.
  char* text = new char[(size_t)n + 1];
  if (n > 0) memcpy(text, data, (size_t)n);
  text[n] = '\0';
  return text;
}

MResult MKTMP1Server::StateHelloReply(unsigned char* data, int) {
  if (memcmp(data, kSignature, kSignatureSize) != 0) return MR_BAD_SIGNATURE;
  unsigned int version = U16(data + kReplyVersionAt);
  // Versions 5 and 6 make the session ready at once and move to reading kind bytes.
  if (version == 5 || version == 6) {
    SetVersion(version == 5 ? 5.0f : 6.0f);
    SetState(MS_READY);
    receive_state_ = RS1_HEADER;
    connected_ = 1;
    return MR_OK;
  }
  // Version 7 leaves both the receive state and the server state as they were; the caller is
  // expected to move the connection into a protocol-1.7 session.
  if (version == 7) {
    connected_ = 1;
    return MR_VERSION_7;
  }
  return MR_BAD_VERSION;
}

MResult MKTMP1Server::StateHandleHeader(unsigned char* data, int) {
  for (const KindRoute& r : kKindRoutes) {
    if (r.kind == data[0]) {
      receive_state_ = r.state;
      return MR_OK;
    }
  }
  return MR_BAD_KIND;
}

MResult MKTMP1Server::StateServerIDLen(unsigned char* data, int) {
  // The length prefix sets how many bytes the next state, RS1_SERVER_ID, reads.
  stream_.SetWanted((int)U16(data));
  receive_state_ = RS1_SERVER_ID;
  return MR_OK;
}

// Texts longer than kMaxStringField are refused as protocol 2 refuses its strings: the
// identification is kept, an address is left unknown, an activity is not applied.
MResult MKTMP1Server::StateServerID(unsigned char* data, int n) {
  // An overlong identification is still consumed, so the stream stays aligned on the next kind
  // byte.
  if (n <= kMaxStringField) {
    char* text = CopyText(data, n);
    SetServerID(text);
    delete[] text;
  }
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

MResult MKTMP1Server::StateMonitorRejected(unsigned char*, int) {
  SetState(MS_REJECTED);
  // Virtual, so a subclass parks in its own refused state and reads nothing further.
  receive_state_ = RejectedState();
  return MR_PASSWORD_REFUSED;
}

MResult MKTMP1Server::StateServerUptime(unsigned char* data, int) {
  SetStartTime((long)U32(data));
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

// The peak is a count: read as an unsigned 16-bit number.
MResult MKTMP1Server::StateServerPeak(unsigned char* data, int) {
  set_peak_client_count(U16(data));
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

MResult MKTMP1Server::StateClientConnectedLen(unsigned char* data, int) {
  // Four bytes: a 16-bit client id, then a 16-bit address length; 00 05 00 03 means client 5 with
  // a 3-byte address.
  current_client_id_ = U16(data);
  stream_.SetWanted((int)U16(data + 2));
  receive_state_ = RS1_CONNECTED;
  return MR_OK;
}

MResult MKTMP1Server::StateClientConnected(unsigned char* data, int n) {
  // An overlong address gives a null text, and the client is still added with its address unknown.
  char* text = n <= kMaxStringField ? CopyText(data, n) : nullptr;
  NewClientConnected(current_client_id_, text);
  delete[] text;
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

MResult MKTMP1Server::StateClientActivityLen(unsigned char* data, int) {
  current_client_id_ = U16(data);
  stream_.SetWanted((int)U16(data + 2));
  receive_state_ = RS1_ACTIVITY;
  return MR_OK;
}

MResult MKTMP1Server::StateClientActivity(unsigned char* data, int n) {
  if (n <= kMaxStringField) {
    char* text = CopyText(data, n);
    UpdateClientActivity(current_client_id_, text);
    delete[] text;
  }
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

MResult MKTMP1Server::StateClientDisconnected(unsigned char* data, int) {
  current_client_id_ = U16(data);
  ClientDisconnected(current_client_id_);
  receive_state_ = RS1_HEADER;
  return MR_OK;
}

MResult MKTMP1Server::StateError(unsigned char*, int) { return error_result_; }

// ---- Client events.

MResult MKTMP1Server::NewClientConnected(unsigned long id, const char* address) {
  // Every new client starts as ET_UNKNOWN until an activity message says what it is.
  MClient* c = new MClient(id, address, ET_UNKNOWN);
  c->SetConnectTime(GetEnv()->WallSeconds());
  GetClients()->Append(c);
  if (GetUpcallObject()) GetUpcallObject()->NewUnknownAdded(c);
  if (IsDoingDNSLookups()) c->ResolveDomainName();
  return MR_OK;
}

// The activity text tells what the client turned out to be: a monitor, a relay or player
// client, a new player connection, or else the name of the file it plays.
MResult MKTMP1Server::UpdateClientActivity(unsigned long id, const char* text) {
  MClient* c = GetClients()->FindWithID(id);
  if (!c) return MR_NO_SUCH_ID;
  MUpcall* upcall = GetUpcallObject();
  if (strcasecmp(text, kActivityMonitor) == 0) {
    c->SetType(ET_MONITOR);
    if (upcall) upcall->NewMonitorAdded(c);
    return MR_OK;
  }
  // Relay and player-client connections change type only; no upcall reports them.
  if (strcasecmp(text, kActivityRelay) == 0 || strcasecmp(text, kActivityPlayerClient) == 0) {
    c->SetType(ET_SPLITTER_PLAYER);
    return MR_OK;
  }
  MPlayer* player = dynamic_cast<MPlayer*>(c);
  // A new-connection text or a client not yet a player object is replaced by a fresh MPlayer, so a
  // player changing files keeps its object.
  if (strcasecmp(text, kActivityNewConnection) == 0 || c->GetType() != ET_PLAYER || !player)
    player = ReplaceByPlayer(c);
  if (strcasecmp(text, kActivityNewConnection) != 0) {
    // A player plays one file at a time: the access to its previous file ends here.
    if (player->GetCurrentFile()) GetFileStats()->FileDone(player->GetCurrentFile());
    player->SetFile(text);
    GetFileStats()->UpdateFileStat(text);
  }
  // Reported both for a new connection and for each file change.
  if (upcall) upcall->NewPlayerAdded(player);
  return MR_OK;
}

MPlayer* MKTMP1Server::ReplaceByPlayer(MClient* c) {
  // The replacement keeps the id, domain name and connect time, and goes to the end of the list.
  MPlayer* player = new MPlayer(c->GetUniqueID(), c->GetDomainName());
  player->SetConnectTime(c->GetStartTime());
  MPlayer* old = PlayerWithFile(c);
  if (old) GetFileStats()->FileDone(old->GetCurrentFile());
  GetClients()->Remove(c);
  delete c;
  GetClients()->Append(player);
  return player;
}

MResult MKTMP1Server::ClientDisconnected(unsigned long id) {
  MClient* c = GetClients()->FindWithID(id);
  if (!c) return MR_NO_SUCH_ID;
  MPlayer* player = PlayerWithFile(c);
  if (player) GetFileStats()->FileDone(player->GetCurrentFile());
  GetClients()->Remove(c);
  // The upcall runs after the client has left the list but before it is deleted, so a receiver
  // must not keep the pointer.
  if (GetUpcallObject()) GetUpcallObject()->ClientDisconnected(c);
  delete c;
  return MR_OK;
}

// ---- Counts.

unsigned long MKTMP1Server::CountType(int type) {
  unsigned long n = 0;
  void* pos;
  // A linear walk over the whole list for each count.
  for (GetClients()->First(pos); pos; GetClients()->Next(pos))
    if (GetClients()->GetClientAt(pos)->GetType() == type) n++;
  return n;
}

unsigned long MKTMP1Server::GetNumOfClients() { return (unsigned long)GetClients()->Number(); }
unsigned long MKTMP1Server::GetNumOfMonitors() { return CountType(ET_MONITOR); }
unsigned long MKTMP1Server::GetNumOfPlayers() { return CountType(ET_PLAYER); }
unsigned long MKTMP1Server::GetNumOfUnknowns() { return CountType(ET_UNKNOWN); }

// The protocol-2 session: connection, receive machine, small requests and their replies.
#include "mktmp2server.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "env.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"
#include "mconfiggroup.h"
#include "mmonitor.h"
#include "mresult.h"

namespace {

const int kHeaderBytes = 4;
const int kFromHeader = kBytesFromPrevious;  // the byte count is left by the header handler

typedef MResult (MKTMP2Server::*StateHandler)(unsigned char*, int);

struct ReceiveEntry {
  int bytes;
  StateHandler handler;
  const char* name;
};

// One entry per receive state, indexed by the state number.
const ReceiveEntry kReceiveTable[] = {
    {kHeaderBytes, &MKTMP2Server::StateHandleHeader, "process header"},
    {kFromHeader, &MKTMP2Server::StateHello, "hello"},
    {kFromHeader, &MKTMP2Server::StatePasswordReply, "password reply"},
    {kFromHeader, &MKTMP2Server::StateTransferConfig, "transfer config"},
    {kFromHeader, &MKTMP2Server::StateServerStructure, "server structure"},
    {kFromHeader, &MKTMP2Server::StateCurrentCounts, "current counts"},
    {kFromHeader, &MKTMP2Server::StateClientUpdate, "client update"},
    {kFromHeader, &MKTMP2Server::StateClientUpdateDone, "client update done"},
    {kFromHeader, &MKTMP2Server::StateForkInfo, "fork info"},
    {kFromHeader, &MKTMP2Server::StateErrorMessage, "error message"},
    {kFromHeader, &MKTMP2Server::StateServerID, "server id"},
    {kFromHeader, &MKTMP2Server::StateCurrentPeakTime, "current peak time"},
    {kFromHeader, &MKTMP2Server::StateBadOpcode, "bad opcode"},
};

struct OpcodeRoute {
  int opcode;
  int state;
  int header_given_back;  // the handler reads the header with the body
};

const OpcodeRoute kRoutes[] = {
    {OP_IN_NOOP, RS_HEADER, 0},
    {OP_IN_HELLO, RS_HELLO, 1},
    {OP_IN_TRANSFER_CONFIG, RS_TRANSFER_CONFIG, 0},
    {OP_IN_ERROR, RS_ERROR_MESSAGE, 0},
    {OP_IN_PASSWORD_REPLY, RS_PASSWORD_REPLY, 0},
    {OP_IN_SERVER_ID, RS_SERVER_ID, 1},
    {OP_IN_PEAK_TIME, RS_PEAK_TIME, 1},
    {OP_IN_SERVER_STRUCTURE, RS_SERVER_STRUCTURE, 0},
    {OP_IN_CLIENT_UPDATE, RS_CLIENT_UPDATE, 0},
    {OP_IN_FORK_INFO, RS_FORK_INFO, 0},
    {OP_IN_CLIENT_UPDATE_DONE, RS_CLIENT_UPDATE_DONE, 0},
    {OP_IN_CURRENT_COUNTS, RS_CURRENT_COUNTS, 0},
};

const OpcodeRoute kUnknownRoute = {0, RS_BAD_OPCODE, 0};

// The route of the client update, the opcode of nearly every message of a busy server, is
// tried before the table.
const OpcodeRoute kClientUpdateRoute = {OP_IN_CLIENT_UPDATE, RS_CLIENT_UPDATE, 0};

const OpcodeRoute& RouteFor(int opcode) {
  if (opcode == kClientUpdateRoute.opcode) return kClientUpdateRoute;
  for (const OpcodeRoute& r : kRoutes)
    if (r.opcode == opcode) return r;
  return kUnknownRoute;
}

// The greeting this client sends: opcode 2, one body word: kind 0x08, version 0.1, 0, 0.
const unsigned char kHello[] = {0x00, 0x02, 0x00, 0x01, 0x08, 0x01, 0x00, 0x00};
// The server-id request: opcode 0x200D, empty body.
const unsigned char kServerIdRequest[] = {0x20, 0x0D, 0x00, 0x00};
const int kPeakRequestSize = 8;  // header, reset flag byte, 3 zero bytes

// Structure record kinds (low 8 bits of the record's first short).
const int kRecordAdd = 'A';
const int kRecordLocal = 'L';
const int kRecordSubtract = 'S';

unsigned long ReadId(KTMP2Parser& p) { return (unsigned long)(unsigned int)p.get_long(); }

}  // namespace

void MKTMP2Server::InitMe() {
  receive_state_ = RS_HEADER;
  parent_ = nullptr;
  children_ = new MClientGroup;
  config_vars_ = new MConfigGroup;
  parent_id_ = 0;
  tree_level_ = 0;
  players_ = monitors_ = unknowns_ = splitters_ = 0;
  error_text_[0] = '\0';
  error_code_ = 0;
  continuous_updates_ = 0;
  connected_ = 0;
  counts_received_ = 0;
  client_list_pending_ = 0;
  peak_seconds_ = 0;
  peak_receipt_time_ = 0;
  SetVersion(2.0f);
}

MKTMP2Server::MKTMP2Server() : MServer(MCT_KTMP2) { InitMe(); }

MKTMP2Server::MKTMP2Server(const char* host, int port, const char* password) : MServer(MCT_KTMP2) {
  InitMe();
  SetDomainName(host);
  SetPort((short)port);
  SetPassword(password);
  SetState(MS_CONNECTING);
}

MKTMP2Server::~MKTMP2Server() {
  CloseStream();
  // This class's own unlinking: no subclass part is left to dispatch to.
  MKTMP2Server::SetParent(nullptr);
  void* pos;
  children_->First(pos);
  while (pos) {
    MServer* child = static_cast<MServer*>(children_->GetClientAt(pos));
    children_->Next(pos);  // step first: the child leaves this group
    child->SetParent(nullptr);
  }
  delete children_;
  config_vars_->DeleteAll();
  delete config_vars_;
}

void MKTMP2Server::CloseStream() { stream_.Close(); }

// ---- Connection.

MResult MKTMP2Server::Connect() {
  if (IsConnected()) return MR_ALREADY_CONNECTED;
  IO* socket = OpenConnection();
  if (!socket) return MR_CONNECT_FAILED;
  MResult rc = Attach(socket);
  if (rc != MR_OK) return rc;
  return WaitForState(MS_READY, kConnectWaitSeconds);
}

MResult MKTMP2Server::Attach(IO* device) {
  stream_.Attach(device);
  receive_state_ = RS_HEADER;
  MResult rc = SendHello();
  if (rc != MR_OK) CloseStream();
  return rc;
}

MResult MKTMP2Server::WriteBytes(const unsigned char* bytes, int n) {
  return stream_.Write(bytes, n);
}

MResult MKTMP2Server::SendMessage(KTMP2Message& m) {
  m.write_length_to_header();
  unsigned char* bytes = m.message();
  if (!bytes) return MR_WRITE_FAILED;
  return WriteBytes(bytes, (int)m.length());
}

MResult MKTMP2Server::SendEmpty(int opcode) {
  KTMP2Message m;
  m.set_opcode(opcode);
  m.set_long_length(1);
  m.add_fill(2);
  return SendMessage(m);
}

MResult MKTMP2Server::SendHello() { return WriteBytes(kHello, sizeof kHello); }

MResult MKTMP2Server::SendPassword() {
  if (!GetPassword()) return MR_PASSWORD_REFUSED;
  KTMP2Message m;
  m.set_opcode(OP_OUT_PASSWORD);
  m.set_long_length(1);
  m.add_fill(2);
  m.add_string(GetPassword());  // a password too long for the message is left out
  SendMessage(m);
  return MR_OK;
}

// ---- Receive machine.

MResult MKTMP2Server::GetAndProcessMessage() {
  const ReceiveEntry& entry = kReceiveTable[receive_state_];
  unsigned char* data;
  int n;
  MStepOutcome step = stream_.Next(entry.bytes, data, n);
  if (step == MSO_CLOSED) return MR_CONNECTION_CLOSED;
  if (step == MSO_STARVED) return MR_OK;
  MResult rc = (this->*entry.handler)(data, n);
  stream_.Release(data);
  return rc;
}

MResult MKTMP2Server::ProcessArrived(int max_steps) {
  for (int i = 0; i < max_steps; i++) {
    if (error_code_ != 0) return MR_OK;  // the caller shows one server error before the next
    MResult rc = GetAndProcessMessage();
    if (rc != MR_OK || stream_.Starved()) return rc;
  }
  return MR_OK;
}

int MKTMP2Server::ConnectionFd() { return stream_.Fd(); }

void MKTMP2Server::WaitForData(int timeout_ms) {
  if (stream_.MayHaveMore()) return;  // the last step made progress: more may be buffered
  if (!stream_.CanWait()) {
    MServer::WaitForData(timeout_ms);
    return;
  }
  stream_.WaitReadable(GetEnv(), timeout_ms);
}

MResult MKTMP2Server::StateHandleHeader(unsigned char* header, int) {
  KTMP2Parser p(header);
  int wanted = (int)p.get_length();
  const OpcodeRoute& route = RouteFor(p.get_opcode());
  receive_state_ = route.state;
  if (route.header_given_back) {
    stream_.Unread(header, kHeaderBytes);
    wanted += kHeaderBytes;
  }
  stream_.SetWanted(wanted);
  return MR_OK;
}

// The greeting's content (kind, version, extras) is not used: any greeting is answered
// with the password.
MResult MKTMP2Server::StateHello(unsigned char*, int) {
  SendPassword();
  SetState(MS_PASSWORD_SENT);
  receive_state_ = RS_HEADER;
  return MR_OK;
}

MResult MKTMP2Server::StatePasswordReply(unsigned char* data, int n) {
  KTMP2Parser p(data, n);
  short verdict = p.get_short();
  receive_state_ = RS_HEADER;
  if (verdict != 0) {
    connected_ = 1;
    SetState(MS_READY);
    return MR_OK;
  }
  SetState(MS_NOT_CONNECTED);
  return MR_PASSWORD_REFUSED;
}

// An error arriving while another waits to be shown joins the queue behind it; an
// unreadable text keeps the text of the error before it.
MResult MKTMP2Server::StateErrorMessage(unsigned char* data, int n) {
  KTMP2Parser p(data, n);
  short code = p.get_short();
  char text[kErrorTextSize];
  int readable = p.get_string(text, kErrorTextSize - 1) >= 0;
  receive_state_ = RS_HEADER;
  if (error_code_ == 0 && queued_errors_.empty()) {
    error_code_ = code;
    if (readable) memcpy(error_text_, text, sizeof text);
    return MR_OK;
  }
  if (code == 0 || queued_errors_.size() >= kMaxQueuedErrors) return MR_OK;
  std::string previous = queued_errors_.empty() ? error_text_ : queued_errors_.back().second;
  queued_errors_.emplace_back(code, readable ? std::string(text) : previous);
  return MR_OK;
}

// Header included: the identification text follows it, ended by a NUL.
MResult MKTMP2Server::StateServerID(unsigned char* data, int n) {
  receive_state_ = RS_HEADER;
  if (n <= kHeaderBytes) {
    SetServerID("");
    return MR_OK;
  }
  const char* text = reinterpret_cast<const char*>(data + kHeaderBytes);
  size_t len = strnlen(text, (size_t)(n - kHeaderBytes));
  char* copy = new char[len + 1];
  memcpy(copy, text, len);
  copy[len] = '\0';
  SetServerID(copy);
  delete[] copy;
  return MR_OK;
}

// Header included: the long at bytes 4-7 is the seconds since the peak was reset.
MResult MKTMP2Server::StateCurrentPeakTime(unsigned char* data, int n) {
  KTMP2Parser p(data, n);
  p.skip_bytes(kHeaderBytes);
  peak_seconds_ = p.get_long();
  peak_receipt_time_ = GetEnv()->WallSeconds();
  ReplyArrived(kAwaitPeakTime, kAwaitPeakReset);
  receive_state_ = RS_HEADER;
  return MR_OK;
}

// Records of five longs: server id, players, monitors, peak clients, splitters.
MResult MKTMP2Server::StateCurrentCounts(unsigned char* data, int n) {
  counts_received_ = 1;
  KTMP2Parser p(data, n);
  while (!p.end_of_message()) {
    unsigned long id = ReadId(p);
    unsigned long players = (unsigned int)p.get_long();
    unsigned long monitors = (unsigned int)p.get_long();
    unsigned long peak = (unsigned int)p.get_long();
    unsigned long splitters = (unsigned int)p.get_long();
    if (p.error()) break;  // a truncated record ends the report
    MServer* s = GetMonitor() ? GetMonitor()->FindServer(id) : nullptr;
    if (!s) continue;
    s->set_player_count(players);
    s->set_monitor_count(monitors);
    s->set_splitter_count(splitters);
    s->set_peak_client_count(peak);
  }
  receive_state_ = RS_HEADER;
  return MR_OK;
}

MResult MKTMP2Server::StateBadOpcode(unsigned char*, int) {
  receive_state_ = RS_HEADER;
  return MR_OK;
}

// ---- Requests.

// The next queued error, if any, becomes the one to show.
void MKTMP2Server::ClearError() {
  error_code_ = 0;
  error_text_[0] = '\0';
  if (queued_errors_.empty()) return;
  error_code_ = queued_errors_.front().first;
  snprintf(error_text_, sizeof error_text_, "%s", queued_errors_.front().second.c_str());
  queued_errors_.pop_front();
}

MResult MKTMP2Server::StartCurrentCounts() {
  SendEmpty(OP_OUT_START_COUNTS);
  return MR_OK;
}

MResult MKTMP2Server::RequestServerID() {
  return WriteBytes(kServerIdRequest, sizeof kServerIdRequest);
}

MResult MKTMP2Server::SendPeakRequest(int reset) {
  unsigned char bytes[kPeakRequestSize] = {0x20, 0x11, 0x00, 0x01, (unsigned char)(reset ? 1 : 0),
                                           0,    0,    0};
  WriteBytes(bytes, sizeof bytes);
  AwaitReply(reset ? kAwaitPeakReset : kAwaitPeakTime);
  return MR_OK;
}

MResult MKTMP2Server::RequestPeakTime() { return SendPeakRequest(0); }

MResult MKTMP2Server::ResetPeak() { return SendPeakRequest(1); }

// Without any report after the wait, 0 is returned rather than a time counted from the
// epoch.
long MKTMP2Server::GetPeakTime() {
  if (peak_receipt_time_ == 0) {
    RequestPeakTime();
    WaitForState(MS_READY, kReplyWaitSeconds);
  }
  if (peak_receipt_time_ == 0) return 0;
  return GetEnv()->WallSeconds() - peak_receipt_time_ + peak_seconds_;
}

MResult MKTMP2Server::set_player_count(unsigned long n) {
  players_ = n;
  return MR_OK;
}

MResult MKTMP2Server::set_monitor_count(unsigned long n) {
  monitors_ = n;
  return MR_OK;
}

MResult MKTMP2Server::set_splitter_count(unsigned long n) {
  splitters_ = n;
  return MR_OK;
}

MResult MKTMP2Server::set_peak_client_count(unsigned long n) {
  return MServer::set_peak_client_count(n);
}

// ---- Cluster structure.

MResult MKTMP2Server::RequestServerStructure() {
  SendEmpty(OP_OUT_REQUEST_STRUCTURE);
  AwaitReply(kAwaitStructure);
  return MR_OK;
}

MResult MKTMP2Server::SetParent(MServer* parent) {
  if (parent_) parent_->RemoveChild(this);
  parent_ = nullptr;
  // A parent that already lists another child under this id cannot take this one: the
  // link is made only when the parent holds it, so that no server is left pointing at a
  // parent that will not orphan it when destroyed. Such a server stays a root.
  if (parent && parent->AddChild(this) == MR_OK) {
    parent_ = parent;
    parent_id_ = parent->GetUniqueID();
  } else {
    parent_id_ = GetUniqueID();
  }
  return MR_OK;
}

MResult MKTMP2Server::SetParentID(unsigned long id) {
  parent_id_ = id;
  return MR_OK;
}

MResult MKTMP2Server::AddChild(MServer* s) {
  if (children_->FindWithID(s->GetUniqueID())) return MR_DUPLICATE_CHILD;
  return children_->Append(s);
}

MResult MKTMP2Server::RemoveChild(MServer* s) { return children_->Remove(s); }

MResult MKTMP2Server::SetTreeLevel(int level) {
  tree_level_ = level;
  return MR_OK;
}

// Records: 'A' id, parent id, host, port; 'L' id of this server; 'S' id that left.
// Every record starts on a 4-byte boundary of the body.
MResult MKTMP2Server::StateServerStructure(unsigned char* data, int n) {
  ReplyArrived(kAwaitStructure);
  KTMP2Parser p(data, n);
  while (!p.end_of_message()) {
    int kind = p.get_short() & 0xFF;
    if (kind == kRecordAdd) {
      AddServerStructure(p);
    } else if (kind == kRecordLocal) {
      SetHostClientID(p);
      AwaitReply(kAwaitStructure);  // the described servers follow in a later message
    } else if (kind == kRecordSubtract) {
      RemoveServerStructure(p);
    }
    if (p.error()) break;  // a truncated record ends the report
    p.move_to_boundary();
  }
  if (GetMonitor()) GetMonitor()->UpdateServerTree();
  receive_state_ = RS_HEADER;
  return MR_OK;
}

MResult MKTMP2Server::AddServerStructure(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  unsigned long parent_id = ReadId(p);
  char host[kMaxStringField + 1];
  if (p.get_string(host, kMaxStringField) < 0) host[0] = '\0';
  short port = p.get_short();
  MKTMP2Server* s = this;
  if (id == GetUniqueID()) {
    SetDomainName(host);
    parent_id_ = parent_id;
  } else if (!GetMonitor() || GetMonitor()->FindServer(id)) {
    return MR_OK;  // a server already listed keeps its entry: nothing to make
  } else {
    s = new MKTMP2Server;
    s->SetUniqueID(id);
    s->SetDomainName(host);
    s->SetParentID(parent_id);
    s->SetPort(port);
    s->SetMonitor(GetMonitor());
  }
  MResult rc = GetMonitor() ? GetMonitor()->AddServer(s) : MR_DUPLICATE_SERVER;
  if (rc != MR_OK && s != this) delete s;
  return MR_OK;
}

// The session that reads the report is never destroyed by it: a record naming this
// server is ignored.
MResult MKTMP2Server::RemoveServerStructure(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  if (p.error() || id == GetUniqueID() || !GetMonitor()) return MR_OK;
  if (GetMonitor()->GetServer() && GetMonitor()->GetServer()->GetUniqueID() == id) return MR_OK;
  GetMonitor()->RemoveServer(id);
  return MR_OK;
}

MResult MKTMP2Server::SetHostClientID(KTMP2Parser& p) {
  unsigned long id = ReadId(p);
  if (!p.error()) SetUniqueID(id);
  return MR_OK;
}

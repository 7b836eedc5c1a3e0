// The server that speaks monitor protocol 2: the connection with its greeting and password
// exchange, the receive machine that turns the byte stream into message handlers, the small
// request/reply pairs (errors, server id, peak time, current counts) and the cluster
// structure; the client list with its continuous updates, the fork information and the
// configuration transfer are in mktmp2traffic.cpp. Also the described-only servers of a
// cluster, which never connect.
//
// Frame (big-endian): u16 opcode (bit 15 = padded flag), u16 body length in 32-bit words,
// then the body. The receive machine reads a 4-byte header, then the body the header
// announces, one step per GetAndProcessMessage call. Some opcodes need the header with
// their body: for those the header is given back to the stream and read again with it.
#ifndef MONITOR_MKTMP2SERVER_H
#define MONITOR_MKTMP2SERVER_H

#include <deque>
#include <string>
#include <utility>

#include "mserver.h"
#include "msessionstream.h"

class IO;
class KTMP2Message;
class KTMP2Parser;

// Opcodes, server to client.
enum MKTMP2InOpcode {
  OP_IN_NOOP = 0x0001,
  OP_IN_HELLO = 0x0002,
  OP_IN_TRANSFER_CONFIG = 0x2001,
  OP_IN_ERROR = 0x2009,
  OP_IN_PASSWORD_REPLY = 0x200B,
  OP_IN_SERVER_ID = 0x200E,
  OP_IN_PEAK_TIME = 0x2012,
  OP_IN_SERVER_STRUCTURE = 0x280F,
  OP_IN_CLIENT_UPDATE = 0x2812,
  OP_IN_FORK_INFO = 0x2815,
  OP_IN_CLIENT_UPDATE_DONE = 0x2816,
  OP_IN_CURRENT_COUNTS = 0x2817,
};

// Opcodes, client to server.
enum MKTMP2OutOpcode {
  OP_OUT_HELLO = 0x0002,
  OP_OUT_REQUEST_CONFIG = 0x2000,
  OP_OUT_SEND_CONFIG_VAR = 0x2002,
  OP_OUT_START_COUNTS = 0x2003,
  OP_OUT_REQUEST_STRUCTURE = 0x2004,
  OP_OUT_REQUEST_CLIENTS = 0x2007,
  OP_OUT_UPDATE_CONFIG = 0x2008,
  OP_OUT_PASSWORD = 0x200A,
  OP_OUT_REQUEST_FORK_INFO = 0x200C,
  OP_OUT_REQUEST_SERVER_ID = 0x200D,
  OP_OUT_PEAK = 0x2011,
};

// Receive states: what the next step of the receive machine reads.
enum MKTMP2ReceiveState {
  RS_HEADER = 0,  // a message header
  RS_HELLO = 1,
  RS_PASSWORD_REPLY = 2,
  RS_TRANSFER_CONFIG = 3,
  RS_SERVER_STRUCTURE = 4,
  RS_CURRENT_COUNTS = 5,
  RS_CLIENT_UPDATE = 6,
  RS_CLIENT_UPDATE_DONE = 7,
  RS_FORK_INFO = 8,
  RS_ERROR_MESSAGE = 9,
  RS_SERVER_ID = 10,
  RS_PEAK_TIME = 11,
  RS_BAD_OPCODE = 12,  // the body of a message of an opcode not handled: skipped
};

// The receive buffer: one read takes up a whole burst of small messages (a busy server
// sends its client records one per message), rather than a few at a time.
const int kStreamBlockSize = 64 * 1024;
const int kErrorTextSize = 1024;  // at most 1023 characters are kept
const size_t kMaxQueuedErrors = 1000;

class MKTMP2Server : public MServer {
 public:
  // A described-only server: no connection, state MS_NOT_CONNECTED.
  MKTMP2Server();
  // A server to connect to: name = host, port, a copy of the password; state MS_CONNECTING.
  MKTMP2Server(const char* host, int port, const char* password);
  // Destroys the stream (and the socket), leaves the parent, orphans the children and
  // destroys the children group (not the children).
  ~MKTMP2Server() override;

  // Opens the TCP connection (blocking), makes it non-blocking, sends the greeting and
  // waits up to 20 s for the greeting, password and verdict. Returns MR_OK,
  // MR_ALREADY_CONNECTED, MR_CONNECT_FAILED when the connection fails, MR_WRITE_FAILED when
  // the greeting cannot be written, MR_TIMEOUT, MR_CONNECTION_CLOSED when the server
  // closes, MR_PASSWORD_REFUSED when the password is refused or there is none.
  MResult Connect() override;
  // Takes an already connected device (it becomes owned by the session's stream) and
  // sends the greeting; the answer is processed by later GetAndProcessMessage calls.
  // Returns MR_OK, or MR_WRITE_FAILED when the greeting cannot be written (the device is
  // then destroyed).
  MResult Attach(IO* device);

  // One step of the receive machine: a header or one body. Returns the handler's result
  // (MR_PASSWORD_REFUSED for a refused password), MR_OK when the bytes have not all
  // arrived, MR_CONNECTION_CLOSED when the
  // connection is closed or failed or there is none.
  MResult GetAndProcessMessage() override;
  void WaitForData(int timeout_ms) override;
  // Steps until the bytes run out (or max_steps, or a non-zero result).
  MResult ProcessArrived(int max_steps) override;
  int AwaitsData() override { return stream_.Starved(); }
  int ConnectionFd() override;

  void ClearError() override;
  MResult StartCurrentCounts() override;
  MResult RequestServerID() override;
  MResult RequestPeakTime() override;
  MResult ResetPeak() override;
  MResult RequestServerStructure() override;
  // Client list, fork information and configuration (see mktmp2traffic.cpp).
  // MR_OK, or MR_CONTINUOUS_ON when continuous updates are on already (nothing is done then).
  // Empties the client and file statistics groups, asks for the list (continuous: and the updates
  // after it) and marks the list pending until the end-of-list message.
  MResult RequestClientList(int continuous) override;
  MResult RequestForkInfo() override;
  const MForkInfo* GetForkInfo() override { return fork_seen_ ? &fork_info_ : nullptr; }
  void SetForkInfoPrinting(int on) override { print_fork_info_ = on; }
  // Empties the configuration group and asks for the variables; MS_UPDATING until they come.
  MResult RequestConfig() override;
  MResult SendConfigVar(Config_var* v) override;
  // Asks the server to apply the variables it has received.
  MResult UpdateConfig() override;
  // Ends the file accesses of the playing players and destroys every client. Returns MR_OK.
  MResult DeleteAllClients();
  long GetPeakTime() override;
  short GetError() override { return error_code_; }
  const char* GetErrorMessage() override { return error_text_; }
  int IsConnected() override { return connected_; }
  int HaveReceivedCounts() override { return counts_received_; }
  int ClientListReady() override { return client_list_pending_ == 0; }
  unsigned long GetNumOfPlayers() override { return players_; }
  unsigned long GetNumOfMonitors() override { return monitors_; }
  unsigned long GetNumOfSplitters() override { return splitters_; }
  unsigned long GetNumOfUnknowns() override { return unknowns_; }
  // Players + monitors + unknowns; splitters are not counted.
  unsigned long GetNumOfClients() override { return players_ + monitors_ + unknowns_; }
  MResult set_player_count(unsigned long n) override;
  MResult set_monitor_count(unsigned long n) override;
  MResult set_splitter_count(unsigned long n) override;
  MResult set_peak_client_count(unsigned long n) override;

  // Cluster links.
  MResult SetParent(MServer* parent) override;
  MResult AddChild(
      MServer* s) override;  // MR_OK, or MR_DUPLICATE_CHILD when a child with that id is there
  MResult RemoveChild(MServer* s) override;  // MR_OK, or MR_NOT_IN_GROUP
  MResult SetTreeLevel(int level) override;
  int GetTreeLevel() override { return tree_level_; }
  MServer* GetParent() override { return parent_; }
  unsigned long GetParentID() override { return parent_id_; }
  MResult SetParentID(unsigned long id);
  MClientGroup* GetChildren() override { return children_; }
  MConfigGroup* GetConfigVars() override { return config_vars_; }

  MResult SendHello();
  MResult SendPassword();
  MResult SendPeakRequest(int reset);

  // Receive handlers: (bytes read, their number) -> result. Each but the header handler
  // sets the receive state back to RS_HEADER.
  MResult StateHandleHeader(unsigned char* data, int n);
  MResult StateHello(unsigned char* data, int n);
  MResult StatePasswordReply(unsigned char* data, int n);
  MResult StateTransferConfig(unsigned char* data, int n);
  MResult StateServerStructure(unsigned char* data, int n);
  MResult StateCurrentCounts(unsigned char* data, int n);
  MResult StateClientUpdate(unsigned char* data, int n);
  MResult StateClientUpdateDone(unsigned char* data, int n);
  MResult StateForkInfo(unsigned char* data, int n);
  MResult StateErrorMessage(unsigned char* data, int n);
  MResult StateServerID(unsigned char* data, int n);
  MResult StateCurrentPeakTime(unsigned char* data, int n);
  MResult StateBadOpcode(unsigned char* data, int n);

  // Client records: 'A' NewClient, 'I' AddClient, 'S' RemoveClient, 'U' UpdateClient.
  // MR_OK; MR_DUPLICATE_CLIENT when the id is known already ('A', 'I'); MR_NO_SUCH_ID
  // when it is not ('S', 'U').
  MResult NewClient(KTMP2Parser& p);
  MResult AddClient(KTMP2Parser& p);
  MResult RemoveClient(KTMP2Parser& p);
  MResult UpdateClient(KTMP2Parser& p);

  // Structure records.
  MResult AddServerStructure(KTMP2Parser& p);
  MResult RemoveServerStructure(KTMP2Parser& p);
  MResult SetHostClientID(KTMP2Parser& p);

  int GetReceiveState() const { return receive_state_; }

 private:
  MSessionStream stream_{kStreamBlockSize};
  int receive_state_;
  MServer* parent_;
  MClientGroup* children_;
  MConfigGroup* config_vars_;
  unsigned long parent_id_;
  int tree_level_;
  unsigned long players_, monitors_, unknowns_, splitters_;
  char error_text_[kErrorTextSize];  // the error to be shown now
  short error_code_;
  // Errors that arrived while one was waiting to be shown (during a wait for a reply), in
  // order; at most kMaxQueuedErrors, later ones are dropped.
  std::deque<std::pair<short, std::string>> queued_errors_;
  int continuous_updates_;
  int connected_;
  int counts_received_;
  int client_list_pending_;
  long peak_seconds_;
  long peak_receipt_time_;
  MForkInfo fork_info_;      // the last complete fork-information reply
  int fork_seen_ = 0;        // fork_info_ holds a reply
  int print_fork_info_ = 1;  // print each reply as it arrives

  void InitMe();
  void CloseStream();
  // Writes a whole message; returns MR_OK, or MR_WRITE_FAILED.
  MResult WriteBytes(const unsigned char* bytes, int n);
  MResult SendMessage(KTMP2Message& m);
  MResult SendEmpty(int opcode);

  MKTMP2Server(const MKTMP2Server&) = delete;
  MKTMP2Server& operator=(const MKTMP2Server&) = delete;
};

#endif

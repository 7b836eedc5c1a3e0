// The server that speaks the older monitor protocol 1: a byte stream of one-byte kinds,
// each followed by fixed or length-prefixed fields, reporting the server's id, uptime and
// peak count and the comings, activities and goings of its clients. There is no cluster
// structure, counts report, fork information or error message: those requests keep the
// MServer defaults.
//
// Greeting, client to server (14 + n bytes, numbers big-endian):
//   offset 0   3  "XEB"
//   offset 3   1  0
//   offset 4   1  7
//   offset 5   2  0
//   offset 7   4  the client's clock, seconds since the epoch
//   offset 11  1  'm'
//   offset 12  2  n, the password length
//   offset 14  n  the password, without a NUL
// Greeting reply, server to client (9 bytes): "XEB", u16 protocol version (5, 6, or 7 for
// the protocol with a configuration channel), 4 bytes not read.
//
// Messages, server to client: a kind byte, then
//   'I'  u16 n, n bytes       the server's identification text
//   'r'  -                    the monitor connection is refused
//   'u'  u32                  uptime in tenths of a second
//   'p'  u16                  peak client count
//   'c'  u16 id, u16 n, n bytes   a client connected; the text is its address
//   'a'  u16 id, u16 n, n bytes   a client's activity: what kind of client it turned out
//                             to be, or the name of the file it plays
//   'C'  u16 id               a client disconnected
// The receive machine reads one field group per GetAndProcessMessage call, as the
// protocol-2 session does.
#ifndef MONITOR_MKTMP1SERVER_H
#define MONITOR_MKTMP1SERVER_H

#include "mserver.h"
#include "msessionstream.h"

class IO;

const int kLegacyHelloHeaderSize = 14;
const int kLegacyHelloBufferSize = 1024;  // greeting and a terminating NUL
// The longest password a protocol-1 greeting carries.
const int kLegacyMaxPassword = kLegacyHelloBufferSize - kLegacyHelloHeaderSize - 1;
const int kLegacyReplySize = 9;
const int kLegacyBlockSize = 256;  // block size of the stream over the connection
// A receive-table byte count that is left by the previous state.
const int kLegacyFromHeader = kBytesFromPrevious;

// Receive states of the protocol-1 machine; the 1.7 machine continues the numbering.
enum MKTMP1ReceiveState {
  RS1_HELLO_REPLY = 0,
  RS1_HEADER = 1,
  RS1_SERVER_ID_LEN = 2,
  RS1_SERVER_ID = 3,
  RS1_REJECTED = 4,
  RS1_UPTIME = 5,
  RS1_PEAK = 6,
  RS1_CONNECTED_LEN = 7,
  RS1_CONNECTED = 8,
  RS1_ACTIVITY_LEN = 9,
  RS1_ACTIVITY = 10,
  RS1_DISCONNECTED = 11,
  RS1_ERROR = 12,
};

class MKTMP1Server : public MServer {
 public:
  typedef MResult (MKTMP1Server::*StateHandler)(unsigned char*, int);
  // One entry of a receive table: bytes to read (kLegacyFromHeader: the count the previous
  // state left), the handler, and a name for identification.
  struct ReceiveEntry {
    int bytes;
    StateHandler handler;
    const char* name;
  };

  // Class type 0, all fields 0.
  MKTMP1Server();
  // A server to connect to: name = host, port, a copy of the password; state MS_CONNECTING.
  MKTMP1Server(const char* host, int port, const char* password);
  // Takes over the model of `other` (as MServer's converting constructor does), its
  // connection and stream (other is left without them, so destroying it does not close
  // the connection), and copies its receive position and flags.
  MKTMP1Server(MClassType type, MKTMP1Server* other);
  // Destroys the stream (and the socket), then the MServer part.
  ~MKTMP1Server() override;

  // Opens the TCP connection (blocking), makes it non-blocking, sends the greeting and
  // waits up to 20 s for the greeting reply. Returns MR_OK (version 5 or 6), MR_VERSION_7
  // (the caller switches to the 1.7 session), MR_BAD_VERSION (another version),
  // MR_BAD_SIGNATURE, MR_ALREADY_CONNECTED, MR_CONNECT_FAILED when the connection fails,
  // MR_WRITE_FAILED when the greeting cannot be written, MR_CONNECTION_CLOSED when the
  // server closes, MR_TIMEOUT, or MR_PASSWORD_REFUSED (nothing sent, a message on standard
  // error) when the password is longer than the greeting can carry.
  MResult Connect() override;
  // Takes an already connected device (owned by the session's stream from here) and
  // sends the greeting. Returns MR_OK, or the SendHello result (the device is then destroyed).
  MResult Attach(IO* device);
  // One step of the receive machine: the greeting reply, a kind byte or one field group.
  // Returns the handler's result, MR_OK when the bytes have not all arrived,
  // MR_CONNECTION_CLOSED when the connection is closed, failed or absent.
  MResult GetAndProcessMessage() override;
  void WaitForData(int timeout_ms) override;
  // Steps until the bytes run out, a step fails or max_steps; after a refusal none.
  MResult ProcessArrived(int max_steps) override;
  int AwaitsData() override;
  int ConnectionFd() override;
  int IsConnected() override { return connected_; }
  // 1 once the session has caught up with what the server sent since the greeting reply
  // (a step found no complete message waiting), after a refusal, or without a connection:
  // the counts below then reflect every client the server has reported so far.
  int HaveReceivedCounts() override;

  // Counts taken from the client group: clients = all of them, monitors = type 2,
  // players = type 9, unknowns = type 0; splitters are always 0.
  unsigned long GetNumOfClients() override;
  unsigned long GetNumOfMonitors() override;
  unsigned long GetNumOfPlayers() override;
  unsigned long GetNumOfSplitters() override { return 0; }
  unsigned long GetNumOfUnknowns() override;

  // Writes the greeting in one write. Returns MR_OK, MR_WRITE_FAILED, or
  // MR_PASSWORD_REFUSED (nothing written) when the password is longer than
  // kLegacyMaxPassword bytes.
  MResult SendHello();

  // Client events; each returns MR_OK, or MR_NO_SUCH_ID when no client has the id.
  MResult NewClientConnected(unsigned long id, const char* address);
  MResult UpdateClientActivity(unsigned long id, const char* text);
  MResult ClientDisconnected(unsigned long id);

  // Receive handlers: (bytes read, their number) -> result.
  virtual MResult StateHandleHeader(unsigned char* data, int n);
  MResult StateHelloReply(unsigned char* data, int n);
  MResult StateServerIDLen(unsigned char* data, int n);
  MResult StateServerID(unsigned char* data, int n);
  MResult StateMonitorRejected(unsigned char* data, int n);
  MResult StateServerUptime(unsigned char* data, int n);
  MResult StateServerPeak(unsigned char* data, int n);
  MResult StateClientConnectedLen(unsigned char* data, int n);
  MResult StateClientConnected(unsigned char* data, int n);
  MResult StateClientActivityLen(unsigned char* data, int n);
  MResult StateClientActivity(unsigned char* data, int n);
  MResult StateClientDisconnected(unsigned char* data, int n);
  MResult StateError(unsigned char* data, int n);

  int GetReceiveState() const { return receive_state_; }

 protected:
  // The entry of the class's receive table for a state.
  virtual const ReceiveEntry& EntryFor(int state) const;
  // The state a refusal leaves the machine in for good: it reads nothing more.
  virtual int RejectedState() const { return RS1_ERROR; }
  void SetReceiveState(int state) { receive_state_ = state; }
  void SetWanted(int n) { stream_.SetWanted(n); }
  // Writes bytes to the connection: MR_OK, or MR_WRITE_FAILED when the write fails or
  // there is none.
  MResult WriteBytes(const unsigned char* bytes, int n);

 private:
  MSessionStream stream_{kLegacyBlockSize};
  unsigned long current_client_id_;
  int receive_state_;
  MResult error_result_;
  int connected_;
  int caught_up_;  // a step found nothing complete waiting since the greeting reply

  void InitMe();
  void CloseStream();
  unsigned long CountType(int type);
  // Puts a new player with c's id and name in c's place in the client group and destroys
  // c (ending its file access). Returns the player.
  MPlayer* ReplaceByPlayer(MClient* c);
  // The text of a length-prefixed field: the n bytes with a NUL appended, a new[] copy.
  static char* CopyText(const unsigned char* data, int n);

  MKTMP1Server(const MKTMP1Server&) = delete;
  MKTMP1Server& operator=(const MKTMP1Server&) = delete;
};

#endif

// A monitored server: identity, counters and client lists, the state of the conversation
// with it, and the one interface of requests and getters that every protocol session
// implements. Also the notification interface through which a server reports client events.
#ifndef MONITOR_MSERVER_H
#define MONITOR_MSERVER_H

#include <string>

#include "mclient.h"
#include "mgroup.h"
#include "mreply_waits.h"
#include "mresult.h"

class Env;
class Config_var;
class IO;
class MConfigGroup;
class MFileGroup;
class MMonitor;

// State of the conversation with a server.
enum MServerState {
  MS_NOT_CONNECTED = 0,  // described-only server, or the password was refused
  MS_PASSWORD_SENT = 1,  // the greeting was answered and the password sent
  MS_CONNECTING = 2,     // created to connect; greeting not answered yet
  MS_READY = 3,          // connected and idle
  MS_UPDATING = 4,       // a request is outstanding
  MS_REJECTED = 5,       // a protocol-1 server refused the monitor
};

// Protocol class of a server object, fixed at construction.
enum MClassType { MCT_KTMP1 = 0, MCT_KTMP17 = 1, MCT_KTMP2 = 2 };

// The protocol a class speaks, as people write it: "1", "1.7" or "2".
const char* MProtocolName(MClassType type);

// Receiver of client events. Called only while registered with a server.
class MUpcall {
 public:
  virtual ~MUpcall() = default;
  virtual int NewUnknownAdded(MClient* c) = 0;
  virtual int NewMonitorAdded(MClient* c) = 0;
  virtual int NewPlayerAdded(MPlayer* p) = 0;
  // After the client has left the group, before it is destroyed.
  virtual int ClientDisconnected(MClient* c) = 0;
};

// A server's answer about its forked processes: a kind character, then the id of the
// process that answered and the clients, subservers and monitors it counts.
struct MForkInfo {
  char kind = 0;
  unsigned long id = 0, clients = 0, subservers = 0, monitors = 0;
};

// The names of the requests whose replies are awaited, as the console shows them.
extern const char kAwaitPeakTime[];
extern const char kAwaitPeakReset[];
extern const char kAwaitStructure[];
extern const char kAwaitConfiguration[];

// Time limits of the waits, in seconds.
const short kConnectWaitSeconds = 20;
const short kReplyWaitSeconds = 20;
const short kConfigWaitSeconds = 20;
// The longest text field kept from any session (protocol-2 strings, protocol-1 texts).
const int kMaxStringField = 1024;

class MServer : public MClient {
 public:
  explicit MServer(MClassType type);
  // Takes over the monitor, the client group and the file statistics of `other` (other
  // keeps none of them), copies id text, password, peak, upcall, DNS flag, port, version
  // and state. Used when a session changes protocol class.
  MServer(MClassType type, MServer* other);
  // Destroys the clients and their group, the file statistics and the owned strings.
  ~MServer() override;

  virtual MResult Connect() = 0;
  virtual void ClearError() {}
  // One step of the receive machine with what has arrived; never blocks.
  virtual MResult GetAndProcessMessage() = 0;
  // Requests; a protocol without the request keeps the default, MR_NOT_SUPPORTED.
  virtual MResult RequestClientList(int continuous);
  virtual MResult RequestConfig();
  virtual MResult RequestForkInfo();
  virtual MResult RequestServerStructure();
  // The last complete fork-information reply, owned by the server and overwritten by the
  // next one; null until one has come, and always over the protocols that have none.
  virtual const MForkInfo* GetForkInfo() { return nullptr; }
  // Whether a fork-information reply is also printed on standard output as it arrives, as
  // the line "C: Id: N Clients: N Subservers: N Monitors: N". On until switched off; the
  // protocols without the reply ignore it.
  virtual void SetForkInfoPrinting(int /*on*/) {}
  virtual MResult SendConfigVar(Config_var* v);
  virtual MResult StartCurrentCounts();
  virtual MResult UpdateConfig();
  virtual MResult RequestServerID();
  virtual MResult RequestPeakTime();
  virtual MResult ResetPeak();
  virtual MClientGroup* GetChildren() { return nullptr; }
  virtual MConfigGroup* GetConfigVars() { return nullptr; }
  virtual short GetError() { return 0; }
  virtual const char* GetErrorMessage() { return nullptr; }
  virtual unsigned long GetNumOfClients() { return 0; }
  virtual unsigned long GetNumOfMonitors() { return 0; }
  virtual unsigned long GetNumOfPlayers() { return 0; }
  virtual unsigned long GetNumOfSplitters() { return 0; }
  virtual unsigned long GetNumOfUnknowns() { return 0; }
  virtual MServer* GetParent() { return nullptr; }
  virtual unsigned long GetParentID() { return kNoId; }
  virtual long GetPeakTime() { return 0; }
  virtual int GetTreeLevel() { return 0; }
  virtual int IsConnected() = 0;
  virtual int HaveReceivedCounts() { return 1; }
  virtual int ClientListReady() { return 1; }
  virtual MResult SetParent(MServer* parent);
  virtual MResult SetTreeLevel(int level);
  virtual MResult set_player_count(unsigned long n);
  virtual MResult set_monitor_count(unsigned long n);
  virtual MResult set_splitter_count(unsigned long n);
  virtual MResult set_peak_client_count(unsigned long n);
  virtual MResult AddChild(MServer* s);
  virtual MResult RemoveChild(MServer* s);

  // Waits until the connection may have something new to process: returns at once when
  // the last step of the receive machine made progress, otherwise waits on the connection
  // for at most timeout_ms. Never spins. The default (no connection) sleeps the full time.
  virtual void WaitForData(int timeout_ms);
  // Processes what has arrived completely, at most max_steps steps of the receive machine,
  // without waiting, stopping early while a server error waits to be shown (so that two
  // errors arriving together are both seen). Returns the first result other than MR_OK,
  // else MR_OK. Sessions that can tell when their bytes run out override it; the default makes no
  // step at all.
  virtual MResult ProcessArrived(int max_steps);
  // 1 when the last step found its bytes incomplete, so that nothing can be processed
  // before more arrives; 0 when more may be waiting already. The default is 1.
  virtual int AwaitsData() { return 1; }
  // The descriptor of the connection, to wait on together with other input; -1 when none.
  virtual int ConnectionFd() { return -1; }

  MResult SetServerID(const char* id);
  MResult SetPassword(const char* password);
  // uptime in tenths of a second; start time = now - uptime / 10.
  MResult SetStartTime(long uptime);
  long GetUpTime();
  long GetStartTime() const { return start_time_; }
  MResult SetUpcallObject(MUpcall* upcall);
  MUpcall* GetUpcallObject() const { return upcall_; }
  int IsDoingUpcalls() const { return upcall_ != nullptr; }
  // Stores the flag; switching on looks up every client not looked up yet.
  MResult SetDNSLookups(int on);
  int IsDoingDNSLookups() const { return dns_lookups_; }
  MResult SetVersion(float v);
  float GetProtocolVersion() const { return version_; }
  // The recorded version as people write it, one decimal ("2.0", "5.0"); empty when none
  // was recorded (0).
  std::string GetVersionText() const;
  MResult SetPort(short port);
  short GetPort() const { return port_; }
  // Also makes the manager's clock this server's env.
  MResult SetMonitor(MMonitor* m);
  MMonitor* GetMonitor() const { return monitor_; }
  // The clock of the waits: the real one until set. Not owned; it must outlive the server.
  void SetEnv(Env* env) { env_ = env; }
  Env* GetEnv() const { return env_; }
  MServerState GetState() const { return state_; }
  // MS_UPDATING is the state while at least one request awaits its reply (AwaitReply,
  // ReplyArrived); setting any other state forgets the awaited requests.
  MResult SetState(MServerState s);
  // Sends nothing: marks the session as waiting (MS_UPDATING) for the reply to the
  // request named `request` (a static text, one of the kAwait names).
  void AwaitReply(const char* request);
  // A reply came that answers a request named `request` or `or_request`: the oldest such
  // request is no longer awaited, and with none left the state is MS_READY. So an answer
  // never ends the wait for another request.
  void ReplyArrived(const char* request, const char* or_request = nullptr);
  // Gives up every request awaited kReplyWaitSeconds or more: it is kept for TakeUnanswered
  // (a late reply is still taken up), and with none left the state goes back to MS_READY
  // (the session stays connected). Returns 1 when it gave one up.
  int ExpireReplyWait();
  // The name of the next request given up on, once each, oldest first; else null.
  const char* TakeUnanswered();
  int IsUpdating() const { return state_ == MS_UPDATING; }
  MClassType GetClassType() const { return class_type_; }
  unsigned long GetPeakNumber() const { return peak_clients_; }
  const char* GetServerID() const { return server_id_; }
  const char* GetPassword() const { return password_; }
  MFileGroup* GetFileStats() const { return file_stats_; }
  MClientGroup* GetClients() const { return clients_; }

  // Processes messages until the state is `wanted`, for at most `limit` seconds (taken as a
  // signed 16-bit value). Returns the first processing result other than MR_OK, MR_TIMEOUT
  // when the state did not come in time, MR_STOPPED as soon as the Env reports a caught stop
  // signal, else MR_OK. With the state already there, exactly one step is made.
  MResult WaitForState(MServerState wanted, short limit);

  // Opens a blocking TCP connection to this server's domain name and port, as the sessions
  // do before switching it to non-blocking. Returns the new device (the caller owns it),
  // or null when the connection could not be made (ConnectFailure then says why).
  IO* OpenConnection();
  // Why the last OpenConnection failed, in a few words: "no such host", "connection
  // refused", "timed out", "no route to host", "network unreachable", or the system's text
  // of any other error; empty when none has failed.
  std::string ConnectFailure() const;

 private:
  MMonitor* monitor_;
  Env* env_;
  MClientGroup* clients_;
  MFileGroup* file_stats_;
  char* server_id_;
  char* password_;
  long start_time_;
  unsigned long peak_clients_;
  MUpcall* upcall_;
  int dns_lookups_;
  float version_;
  MClassType class_type_;
  short port_;
  MServerState state_;
  MReplyWaits replies_;     // the requests whose replies are awaited
  int connect_error_;       // error number of the last failed OpenConnection; 0 when none
  int connect_unresolved_;  // that failure was a name that did not resolve

  void InitMe(MClassType type);
};

#endif

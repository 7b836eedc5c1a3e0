// One monitor connection as the simulated server sees it. Pure: bytes from the client go
// in through Feed, the passing of time through Tick, and the bytes to send come out of
// TakeOutput; the program around it does the socket work.
//
// The conversation: the client greets (opcode 2); the simulator answers with its own
// greeting (unless the scenario keeps silent or closes); the client sends its password
// (0x200A); the verdict goes back (0x200B, 1 accepted, 0 refused, after which the
// connection closes). Once logged in, requests are answered: server id (0x200D ->
// 0x200E), peak time and reset (0x2011 -> 0x2012), current counts (0x2003 -> 0x2817,
// repeated), cluster structure (0x2004 -> 0x280F with the 'L' record, then 0x280F with the
// 'A' record). The scenario's timed actions run from the moment of login.
#ifndef OSSIM_SIMSESSION_H
#define OSSIM_SIMSESSION_H

#include <memory>
#include <string>
#include <vector>

#include "scenario.h"
#include "server_session.h"
#include "wire.h"

enum SimOpcode {
  SIM_NOOP = 0x0001,
  SIM_HELLO = 0x0002,
  SIM_REQUEST_CONFIG = 0x2000,
  SIM_CONFIG = 0x2001,
  SIM_SET_CONFIG_VAR = 0x2002,
  SIM_START_COUNTS = 0x2003,
  SIM_REQUEST_STRUCTURE = 0x2004,
  SIM_REQUEST_CLIENTS = 0x2007,
  SIM_APPLY_CONFIG = 0x2008,
  SIM_ERROR = 0x2009,
  SIM_PASSWORD = 0x200A,
  SIM_PASSWORD_REPLY = 0x200B,
  SIM_REQUEST_FORK_INFO = 0x200C,
  SIM_REQUEST_SERVER_ID = 0x200D,
  SIM_SERVER_ID = 0x200E,
  SIM_PEAK_REQUEST = 0x2011,
  SIM_PEAK_TIME = 0x2012,
  SIM_STRUCTURE = 0x280F,
  SIM_CLIENT_UPDATE = 0x2812,
  SIM_FORK_INFO = 0x2815,
  SIM_CLIENT_LIST_DONE = 0x2816,
  SIM_COUNTS = 0x2817,
};

// Builds the flood's messages of scenario.traffic into traffic.flood_bytes (nothing
// without a flood). A session whose scenario has them sends them as they are.
void PrebuildFlood(Scenario& scenario);

class SimSession : public ServerSession {
 public:
  // `now_ms` is the session's clock at its start (any monotonic milliseconds).
  SimSession(const Scenario& scenario, long long now_ms);

  void Feed(const char* bytes, size_t n, long long now_ms) override;
  // Runs timed actions, repeated counts, held requests, client events and churn.
  void Tick(long long now_ms) override;
  long long NextDueIn(long long now_ms) const override;
  std::string TakeOutput() override;
  // The flood goes out as the shared piece it was built as.
  void TakeOutputPieces(OutputPieces& into) override;
  int Closing() const override { return closing_; }
  // The password was accepted.
  int LoggedIn() const override { return logged_in_; }
  int LastOpcode() const override { return last_opcode_; }
  // The clients and configuration variables as they are now.
  const std::vector<SimClient>& Clients() const { return clients_; }
  const std::vector<SimVar>& Vars() const { return vars_; }

 private:
  Scenario s_;
  std::string input_;
  OutputPieces sealed_;  // sent before output_
  std::string output_;
  int logged_in_ = 0;
  int closing_ = 0;
  int last_opcode_ = 0;
  long long login_ms_ = 0;
  size_t next_action_ = 0;
  int counts_started_ = 0;
  long long next_counts_ms_ = 0;
  long long peak_reset_ms_ = 0;  // the clock at which peak_age was counted from
  std::vector<SimClient> clients_;
  std::vector<SimVar> vars_;
  std::vector<SimVar> pending_vars_;  // received, not applied yet
  int continuous_ = 0;                // client events are reported
  size_t next_event_ = 0;
  long long next_churn_ms_ = 0;
  uint32_t churn_sequence_ = 0;
  std::vector<uint32_t> churned_;  // the churn's players still connected, oldest first

  struct HeldRequest {
    long long due_ms;
    WireFrame frame;
  };
  std::vector<HeldRequest> held_;  // requests of delayed opcodes, in arrival order

  void Handle(const WireFrame& f, long long now_ms);
  // Answers a request of a logged-in client.
  void Answer(const WireFrame& f, long long now_ms);
  void SendForgedClients();
  void Send(WireMessage& m);
  void SendCounts();
  void SendPeak(long long now_ms);
  void SendStructure();
  void RunAction(const TimedAction& a);
  void SendClientList(int continuous, long long now_ms);
  void SendFlood();
  void SendForkInfo();
  void SendConfig();
  void TakeConfigVar(const std::string& body);
  void ApplyConfig();
  void RunEvent(const ClientEvent& e);
  void Churn();
  void Report(const std::string& record);  // one client-update message, when reported
  void Trace(int opcode, const std::string& body) const;
  SimClient* FindClient(uint32_t id);
};

#endif

// One connection in the older monitor protocol 1 (or 1.7) as the simulated server sees it.
// Pure, like SimSession: client bytes go in through Feed, time through Tick, and the bytes
// to send come out of TakeOutput.
//
// The conversation: the client greets ("XEB", 0, 7, 0 0, u32 clock, 'm', u16 n, the
// n-byte password); the simulator replies with its signature, the scenario's version and
// its clock (9 bytes). A wrong password, or a scenario that refuses, is answered with 'r'
// right behind the reply. Otherwise the server's id ('I'), uptime ('u'), peak count ('p')
// and the scenario's clients ('c', then 'a' when they have an activity) follow in the same
// output, and the timed actions run from then on. A version-7 server also serves the
// configuration channel: 't' is answered with 't' and a protocol-2 message 0x2001 holding
// every variable of the scenario; 'v' with a 0x2002 message sets the variable it carries (added
// when new).
#ifndef OSSIM_LEGACY_SESSION_H
#define OSSIM_LEGACY_SESSION_H

#include <string>
#include <vector>

#include "legacy_scenario.h"
#include "scenario.h"
#include "server_session.h"
#include "simconfig.h"

const size_t kLegacyGreetingSize = 14;

class LegacySession : public ServerSession {
 public:
  LegacySession(const Scenario& scenario, long long now_ms);

  void Feed(const char* bytes, size_t n, long long now_ms) override;
  void Tick(long long now_ms) override;
  long long NextDueIn(long long now_ms) const override;
  std::string TakeOutput() override;
  int Closing() const override { return closing_; }
  // The greeting was answered without a refusal.
  int LoggedIn() const override { return logged_in_; }
  // The last kind byte the client sent (the greeting counts as 'X').
  int LastOpcode() const override { return last_kind_; }
  // The configuration as it stands, changes included.
  const std::vector<SimVar>& Config() const { return config_; }

 private:
  Scenario s_;
  std::vector<SimVar> config_;
  std::vector<LegacyAction> actions_;  // by time
  std::string input_;
  std::string output_;
  int greeted_ = 0;
  int logged_in_ = 0;
  int refused_ = 0;
  int closing_ = 0;
  int last_kind_ = 0;
  long long login_ms_ = 0;
  size_t next_action_ = 0;
  size_t next_generic_ = 0;  // the scenario's own actions: only "close" applies here

  int TakeGreeting(long long now_ms);
  // One client message from the front of input_: 1 when taken, 0 when incomplete.
  int TakeMessage();
  void SendText(char kind, const std::string& text);
  void SendClient(char kind, uint16_t id, const std::string& text);
  void SendConfig();
  void Refuse();
  void RunAction(const LegacyAction& a);
  int ServesConfig() const { return s_.legacy.version == 7; }
};

#endif

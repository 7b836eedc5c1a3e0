// The session of one connection, whichever protocol its client speaks: the first byte
// tells. A protocol-2 client starts with a frame header (its first byte is 0x00); a
// protocol-1 client with the signature "XEB". A protocol-1 client is served only when
// the scenario asks for it; otherwise the connection is closed.
#ifndef OSSIM_PROTOCOL_SWITCH_H
#define OSSIM_PROTOCOL_SWITCH_H

#include <memory>
#include <string>

#include "legacy_session.h"
#include "scenario.h"
#include "server_session.h"
#include "simsession.h"

class ConnectionSession : public ServerSession {
 public:
  ConnectionSession(const Scenario& scenario, long long now_ms);

  // The first bytes choose the protocol; until then nothing is due and nothing is sent.
  void Feed(const char* bytes, size_t n, long long now_ms) override;
  void Tick(long long now_ms) override;
  long long NextDueIn(long long now_ms) const override;
  std::string TakeOutput() override;
  void TakeOutputPieces(OutputPieces& into) override;
  // Also 1 when a protocol-1 client greets a server that does not speak protocol 1.
  int Closing() const override;
  int LoggedIn() const override;
  int LastOpcode() const override;
  // 1 once the client greeted in protocol 1.
  int IsLegacy() const { return legacy_; }

 private:
  Scenario s_;
  long long start_ms_;
  std::unique_ptr<ServerSession> chosen_;  // null until the first byte
  int legacy_ = 0;
  int closing_ = 0;
};

#endif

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
#include "simsession.h"

class ConnectionSession {
 public:
  ConnectionSession(const Scenario& scenario, long long now_ms);

  void Feed(const char* bytes, size_t n, long long now_ms);
  void Tick(long long now_ms);
  long long NextDueIn(long long now_ms) const;
  std::string TakeOutput();
  void TakeOutputPieces(OutputPieces& into);
  int Closing() const;
  int LoggedIn() const;
  int LastOpcode() const;
  // 1 once the client greeted in protocol 1.
  int IsLegacy() const { return legacy_ != nullptr; }

 private:
  Scenario s_;
  long long start_ms_;
  std::unique_ptr<SimSession> sim_;
  std::unique_ptr<LegacySession> legacy_;
  int closing_ = 0;
};

#endif

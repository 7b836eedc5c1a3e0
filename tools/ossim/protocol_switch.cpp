// The session of one connection, whichever protocol its client speaks.
#include "protocol_switch.h"

namespace {

// Picks the protocol of one connection from the first byte it receives, then forwards every call
// to the session it built. That is a SimSession unless the byte is 'X', and a LegacySession for
// 'X' when the scenario enables legacy. Otherwise no session is built and the connection marks
// itself closing. Before that choice it reports nothing due, no output, no login and opcode 0.
const char kLegacyFirstByte = 'X';

}  // namespace

ConnectionSession::ConnectionSession(const Scenario& scenario, long long now_ms)
    : s_(scenario), start_ms_(now_ms) {}

void ConnectionSession::Feed(const char* bytes, size_t n, long long now_ms) {
  if (n == 0 || closing_) return;
  if (!chosen_) {
    if (bytes[0] != kLegacyFirstByte) {
      // The chosen session gets the connection's start time, and the first chunk is fed to it
      // whole, first byte included.
      chosen_ = std::make_unique<SimSession>(s_, start_ms_);
    } else if (s_.legacy.enabled) {
      chosen_ = std::make_unique<LegacySession>(s_, start_ms_);
      legacy_ = 1;
    } else {
      closing_ = 1;  // this server does not speak protocol 1
      return;
    }
  }
  chosen_->Feed(bytes, n, now_ms);
}

void ConnectionSession::Tick(long long now_ms) {
  if (chosen_) chosen_->Tick(now_ms);
}

long long ConnectionSession::NextDueIn(long long now_ms) const {
  return chosen_ ? chosen_->NextDueIn(now_ms) : -1;
}

std::string ConnectionSession::TakeOutput() {
  return chosen_ ? chosen_->TakeOutput() : std::string();
}

int ConnectionSession::Closing() const { return chosen_ ? chosen_->Closing() : closing_; }

void ConnectionSession::TakeOutputPieces(OutputPieces& into) {
  if (chosen_) chosen_->TakeOutputPieces(into);
}

int ConnectionSession::LoggedIn() const { return chosen_ ? chosen_->LoggedIn() : 0; }

int ConnectionSession::LastOpcode() const { return chosen_ ? chosen_->LastOpcode() : 0; }

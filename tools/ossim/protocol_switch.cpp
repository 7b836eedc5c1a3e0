// The session of one connection, whichever protocol its client speaks.
#include "protocol_switch.h"

namespace {

const char kLegacyFirstByte = 'X';

}  // namespace

ConnectionSession::ConnectionSession(const Scenario& scenario, long long now_ms)
    : s_(scenario), start_ms_(now_ms) {}

void ConnectionSession::Feed(const char* bytes, size_t n, long long now_ms) {
  if (n == 0 || closing_) return;
  if (!sim_ && !legacy_) {
    if (bytes[0] != kLegacyFirstByte) {
      sim_.reset(new SimSession(s_, start_ms_));
    } else if (s_.legacy.enabled) {
      legacy_.reset(new LegacySession(s_, start_ms_));
    } else {
      closing_ = 1;  // this server does not speak protocol 1
      return;
    }
  }
  if (sim_) sim_->Feed(bytes, n, now_ms);
  if (legacy_) legacy_->Feed(bytes, n, now_ms);
}

void ConnectionSession::Tick(long long now_ms) {
  if (sim_) sim_->Tick(now_ms);
  if (legacy_) legacy_->Tick(now_ms);
}

long long ConnectionSession::NextDueIn(long long now_ms) const {
  if (sim_) return sim_->NextDueIn(now_ms);
  if (legacy_) return legacy_->NextDueIn(now_ms);
  return -1;
}

std::string ConnectionSession::TakeOutput() {
  if (sim_) return sim_->TakeOutput();
  if (legacy_) return legacy_->TakeOutput();
  return std::string();
}

void ConnectionSession::TakeOutputPieces(OutputPieces& into) {
  if (sim_) {
    sim_->TakeOutputPieces(into);
    return;
  }
  std::string out = TakeOutput();
  if (!out.empty()) into.push_back(std::make_shared<const std::string>(std::move(out)));
}

int ConnectionSession::Closing() const {
  if (sim_) return sim_->Closing();
  if (legacy_) return legacy_->Closing();
  return closing_;
}

int ConnectionSession::LoggedIn() const {
  if (sim_) return sim_->LoggedIn();
  if (legacy_) return legacy_->LoggedIn();
  return 0;
}

int ConnectionSession::LastOpcode() const {
  if (sim_) return sim_->LastOpcode();
  if (legacy_) return legacy_->LastOpcode();
  return 0;
}

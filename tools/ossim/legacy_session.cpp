// One connection in the older monitor protocol 1 (or 1.7).
#include "legacy_session.h"

#include <strings.h>
#include <time.h>

#include <algorithm>

#include "byte_order.h"
#include "wire.h"

namespace {

const char kSignature[] = "XEB";
const size_t kPasswordLengthOffset = 12;
const int kTransferConfigOpcode = 0x2001;
const int kSetConfigVarOpcode = 0x2002;
const int kOtherOpcode = 0x0001;  // a no-op, sent in place of the transfer when asked to

}  // namespace

LegacySession::LegacySession(const Scenario& scenario, long long)
    : s_(scenario), config_(scenario.traffic.vars), actions_(scenario.legacy.actions) {
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const LegacyAction& a, const LegacyAction& b) { return a.at_ms < b.at_ms; });
}

std::string LegacySession::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void LegacySession::Feed(const char* bytes, size_t n, long long now_ms) {
  input_.append(bytes, n);
  if (!greeted_ && !closing_ && !TakeGreeting(now_ms)) return;
  while (!closing_ && TakeMessage()) {
  }
}

// The greeting: 14 bytes, then the password whose length they announce.
int LegacySession::TakeGreeting(long long now_ms) {
  if (input_.size() < kLegacyGreetingSize) return 0;
  if (input_.compare(0, 3, kSignature) != 0) {
    closing_ = 1;  // not the protocol-1 greeting
    return 0;
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(input_.data());
  size_t n = LoadBe16(b + kPasswordLengthOffset);
  if (input_.size() < kLegacyGreetingSize + n) return 0;
  std::string password = input_.substr(kLegacyGreetingSize, n);
  input_.erase(0, kLegacyGreetingSize + n);
  greeted_ = 1;
  last_kind_ = 'X';
  output_ += s_.legacy.signature + WireShort((uint16_t)s_.legacy.version) +
             WireLong((uint32_t)time(nullptr));
  if (s_.legacy.refuse || password != s_.password) {
    Refuse();
    return 1;
  }
  logged_in_ = 1;
  login_ms_ = now_ms;
  SendText('I', s_.server_id);
  output_ += "u" + WireLong(s_.legacy.uptime_tenths);
  output_ += "p" + WireShort((uint16_t)s_.counts[COUNT_PEAK]);
  for (const LegacyClient& c : s_.legacy.clients) {
    SendClient('c', c.id, c.address);
    if (!c.activity.empty()) SendClient('a', c.id, c.activity);
  }
  return 1;
}

int LegacySession::TakeMessage() {
  if (input_.empty()) return 0;
  unsigned char kind = (unsigned char)input_[0];
  if (kind == 'v' && ServesConfig()) {
    std::string frame_bytes = input_.substr(1);
    WireFrame f;
    if (!TakeFrame(frame_bytes, f)) return 0;
    input_ = frame_bytes;
    last_kind_ = kind;
    SimVar v;
    size_t pos = 0;
    // A refused client changes nothing; its message is still taken off the stream.
    if (!logged_in_ || f.opcode != kSetConfigVarOpcode || DecodeSimVar(f.body, pos, v) != 0)
      return 1;
    for (SimVar& old : config_) {
      if (strcasecmp(old.name.c_str(), v.name.c_str()) == 0) {
        old.type = v.type;
        old.value = v.value;
        return 1;
      }
    }
    config_.push_back(v);
    return 1;
  }
  input_.erase(0, 1);
  last_kind_ = kind;
  if (kind == 't' && ServesConfig() && logged_in_) SendConfig();
  return 1;  // anything else is not part of the protocol and is passed over
}

void LegacySession::SendText(char kind, const std::string& text) {
  std::string t = text.substr(0, 0xFFFF);
  output_ += kind + WireShort((uint16_t)t.size()) + t;
}

void LegacySession::SendClient(char kind, uint16_t id, const std::string& text) {
  std::string t = text.substr(0, 0xFFFF);
  output_ += kind + WireShort((uint16_t)id) + WireShort((uint16_t)t.size()) + t;
}

void LegacySession::SendConfig() {
  if (s_.legacy.config_reply == LEGACY_REPLY_SILENT) return;
  if (s_.legacy.config_reply == LEGACY_REPLY_OTHER) {
    WireMessage other(kOtherOpcode);
    output_ += "t" + other.Finish();
    return;
  }
  WireMessage m(kTransferConfigOpcode);
  for (const SimVar& v : config_) m.AddBytes(EncodeSimVar(v));
  output_ += "t" + m.Finish();
}

void LegacySession::Refuse() {
  output_ += "r";
  refused_ = 1;
  logged_in_ = 0;
}

void LegacySession::RunAction(const LegacyAction& a) {
  switch (a.kind) {
    case LEGACY_CONNECT:
      SendClient('c', a.id, a.text);
      break;
    case LEGACY_ACTIVITY:
      SendClient('a', a.id, a.text);
      break;
    case LEGACY_DISCONNECT:
      output_ += "C" + WireShort((uint16_t)a.id);
      break;
    case LEGACY_KIND:
      output_ += (char)a.id;
      break;
    case LEGACY_REFUSE:
      Refuse();
      break;
  }
}

void LegacySession::Tick(long long now_ms) {
  if (!logged_in_ || closing_) return;
  long long since = now_ms - login_ms_;
  for (;;) {
    // The two lists run in step: whichever action is due first goes first.
    const LegacyAction* own = next_action_ < actions_.size() ? &actions_[next_action_] : nullptr;
    const TimedAction* generic =
        next_generic_ < s_.actions.size() ? &s_.actions[next_generic_] : nullptr;
    if (own && own->at_ms <= since && (!generic || own->at_ms <= generic->at_ms)) {
      next_action_++;
      RunAction(*own);
      if (!logged_in_) return;  // refused: nothing more happens
    } else if (generic && generic->at_ms <= since) {
      next_generic_++;
      if (generic->kind == ACT_CLOSE) {
        closing_ = 1;
        return;
      }
    } else {
      return;
    }
  }
}

long long LegacySession::NextDueIn(long long now_ms) const {
  if (!logged_in_ || closing_) return -1;
  long long due = -1;
  if (next_action_ < actions_.size()) due = login_ms_ + actions_[next_action_].at_ms;
  if (next_generic_ < s_.actions.size()) {
    long long g = login_ms_ + s_.actions[next_generic_].at_ms;
    if (due < 0 || g < due) due = g;
  }
  if (due < 0) return -1;
  return due > now_ms ? due - now_ms : 0;
}

// The scenario settings of the older monitor protocols.
#include "legacy_scenario.h"

#include "scenario_words.h"

namespace {

// "<id> <text>" with a 16-bit id; the text may be empty only when allowed.
std::string IdAndText(const std::string& rest, int text_needed, uint16_t& id, std::string& text) {
  uint32_t v;
  if (ParseWordNumber(FirstWord(rest, text), v, 0xFFFF) != 0)
    return "needs a client id (0 to 65535)";
  if (text_needed && text.empty()) return "needs a client id and a text";
  id = (uint16_t)v;
  return std::string();
}

}  // namespace

int IsLegacyKeyword(const std::string& key) { return key.compare(0, 6, "legacy") == 0; }

std::string ParseLegacyLine(const std::string& key, const std::string& rest, LegacySettings& out) {
  uint32_t v;
  if (key == "legacy") {
    if (ParseWordNumber(rest, v, 0xFFFF) != 0) return "legacy needs a protocol version";
    out.enabled = 1;
    out.version = (uint16_t)v;
  } else if (key == "legacy-signature") {
    if (rest.size() != 3) return "legacy-signature needs three characters";
    out.signature = rest;
  } else if (key == "legacy-refuse" && rest.empty()) {
    out.refuse = 1;
  } else if (key == "legacy-uptime") {
    if (ParseWordNumber(rest, v, 0xFFFFFFFFu) != 0) return "legacy-uptime needs tenths of a second";
    out.uptime_tenths = v;
  } else if (key == "legacy-config-reply") {
    if (rest == "transfer")
      out.config_reply = LEGACY_REPLY_TRANSFER;
    else if (rest == "other")
      out.config_reply = LEGACY_REPLY_OTHER;
    else if (rest == "silent")
      out.config_reply = LEGACY_REPLY_SILENT;
    else
      return "legacy-config-reply is transfer, other or silent";
  } else if (key == "legacy-long-client") {
    LegacyClient c;
    std::string after;
    std::string err = IdAndText(rest, 1, c.id, after);
    if (!err.empty() || ParseWordNumber(after, v, 0xFFFF) != 0)
      return "legacy-long-client needs an id and a length";
    c.address.assign(v, 'x');
    out.clients.push_back(c);
  } else if (key == "legacy-client") {
    LegacyClient c;
    std::string after;
    std::string err = IdAndText(rest, 1, c.id, after);
    if (!err.empty()) return "legacy-client " + err;
    c.address = FirstWord(after, c.activity);
    out.clients.push_back(c);
  } else {
    return "unknown keyword '" + key + "'";
  }
  return std::string();
}

std::string ParseLegacyAction(long long at_ms, const std::string& what, const std::string& args,
                              LegacySettings& out) {
  LegacyAction a;
  a.at_ms = at_ms;
  a.id = 0;
  std::string err;
  if (what == "legacy-connect") {
    a.kind = LEGACY_CONNECT;
    err = IdAndText(args, 1, a.id, a.text);
  } else if (what == "legacy-activity") {
    a.kind = LEGACY_ACTIVITY;
    err = IdAndText(args, 1, a.id, a.text);
  } else if (what == "legacy-disconnect") {
    a.kind = LEGACY_DISCONNECT;
    std::string none;
    err = IdAndText(args, 0, a.id, none);
    if (err.empty() && !none.empty()) err = "needs only a client id";
  } else if (what == "legacy-kind") {
    a.kind = LEGACY_KIND;
    uint32_t v;
    if (args.size() == 1) {
      a.id = (unsigned char)args[0];
    } else if (ParseWordNumber(args, v, 0xFF) == 0) {
      a.id = (uint16_t)v;
    } else {
      err = "needs one character or a byte value";
    }
  } else if (what == "legacy-refuse" && args.empty()) {
    a.kind = LEGACY_REFUSE;
  } else {
    return "unknown action '" + what + "'";
  }
  if (!err.empty()) return what + " " + err;
  out.actions.push_back(a);
  return std::string();
}

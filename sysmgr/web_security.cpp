// TLS contexts and basic authentication.
#include "web_security.h"

#include <crypt.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>

namespace {

// A bcrypt hash of no password anyone knows, checked for unknown users so that they cost
// what known ones cost.
const char kDecoyHash[] = "$2y$10$abcdefghijklmnopqrstuuJ1VnVHFrZLZBkgt0bB9yM1V9bM0Qc3W";

// Takes the oldest queued OpenSSL error and clears the rest, so no stale reason reaches a later
// message; an empty queue leaves "unknown error".
std::string OpenSslReason() {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Unknown names, "TLS12" and an empty value all give TLS 1.2.
int MinVersion(const std::string& name) {
  if (name == "TLS10") return TLS1_VERSION;
  if (name == "TLS11") return TLS1_1_VERSION;
  if (name == "TLS13") return TLS1_3_VERSION;
  return TLS1_2_VERSION;
}

// Accepts any certificate the client shows (RequireAnyClientCert asks for one, not for one
// that verifies).
int AcceptAny(int, X509_STORE_CTX*) { return 1; }

}  // namespace

// The file checks run in order, and the first failure sets `error` and skips the rest; the context
// is then freed. A key that loads but does not pair with the certificate gives no OpenSSL reason.
SSL_CTX* MakeTlsContext(const WebConfig& config, std::string& error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    error = "cannot make a TLS context: " + OpenSslReason();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, MinVersion(config.min_version));
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  bool ok = true;
  if (SSL_CTX_use_certificate_chain_file(ctx, config.cert_file.c_str()) != 1) {
    error = "cert_file " + config.cert_file + ": " + OpenSslReason();
    ok = false;
  } else if (SSL_CTX_use_PrivateKey_file(ctx, config.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = "key_file " + config.key_file + ": " + OpenSslReason();
    ok = false;
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    error = "key_file " + config.key_file + " does not belong to cert_file " + config.cert_file;
    ok = false;
  } else if (!config.client_ca_file.empty() &&
             SSL_CTX_load_verify_locations(ctx, config.client_ca_file.c_str(), nullptr) != 1) {
    error = "client_ca_file " + config.client_ca_file + ": " + OpenSslReason();
    ok = false;
  }
  if (!ok) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  // The Request and RequireAny types accept any certificate through AcceptAny, and the Verify
  // types check it against client_ca_file; only the Require types refuse a client without one. Any
  // other value, an empty one included, asks for none.
  const std::string& type = config.client_auth_type;
  if (type == "RequestClientCert") {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptAny);
  } else if (type == "RequireAnyClientCert") {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, AcceptAny);
  } else if (type == "VerifyClientCertIfGiven") {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  } else if (type == "RequireAndVerifyClientCert") {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
  return ctx;
}

bool TlsUsable(const WebConfig& config, std::string& error) {
  SSL_CTX* ctx = MakeTlsContext(config, error);
  if (ctx) SSL_CTX_free(ctx);
  return ctx != nullptr;
}

// Any differing byte sets a bit in diff, and the loop always runs the full length; only unequal
// lengths return early.
bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) diff |= (unsigned char)(a[i] ^ b[i]);
  return diff == 0;
}

// Each character adds 6 bits, and a byte is emitted once 8 are held: four characters give three
// bytes, and "xx==" gives one byte and drops 4 spare bits. '=' counts only in the last two places,
// and nothing may follow it.
bool DecodeBase64(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  bytes.clear();
  unsigned value = 0;
  int bits = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=' && i + 2 >= text.size())
      v = -1;
    else
      return false;
    if (v < 0) {
      padding++;
      continue;
    }
    if (padding) return false;  // data after padding
    value = (value << 6) | (unsigned)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += (char)((value >> bits) & 0xff);
    }
  }
  return true;
}

// crypt_r reads the salt and cost from the hash itself, so its result equals the whole hash only
// for the right password; the zeroed crypt_data is what crypt_r expects of a fresh one.
bool BcryptMatches(const std::string& password, const std::string& hash) {
  std::unique_ptr<crypt_data> data(new crypt_data());
  const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
  // A failed crypt gives null or a string starting with '*', which matches no hash.
  return result && ConstantTimeEquals(result, hash);
}

// Long headers, other schemes and bad base64 fail before any hashing. The first colon splits the
// pair, so a password may hold colons; a NUL is refused since c_str would cut the password there.
bool BasicAuth::Check(const std::string& header) {
  const std::string kScheme = "Basic ";
  if (header.size() > 1024 || header.compare(0, kScheme.size(), kScheme) != 0) return false;
  std::string pair;
  if (!DecodeBase64(header.substr(kScheme.size()), pair)) return false;
  size_t colon = pair.find(':');
  if (colon == std::string::npos || pair.find('\0') != std::string::npos) return false;
  std::string user = pair.substr(0, colon), password = pair.substr(colon + 1);
  auto found = users_.find(user);
  if (found == users_.end()) {
    BcryptMatches(password, kDecoyHash);
    return false;
  }
  {
    // Only the map look-ups are locked, so several checks can run bcrypt at once. A different
    // password falls through to bcrypt and, when it matches, replaces the remembered one; a wrong
    // one leaves it.
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = verified_.find(user);
    if (known != verified_.end() && ConstantTimeEquals(known->second, password)) return true;
  }
  if (!BcryptMatches(password, found->second)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  verified_[user] = password;
  return true;
}

// What the web configuration file asks for, made usable: the TLS context of the listening
// sockets and the check of basic-authentication headers.
#ifndef SYSMGR_WEB_SECURITY_H
#define SYSMGR_WEB_SECURITY_H

#include <map>
#include <mutex>
#include <string>

#include "exporter_config.h"

typedef struct ssl_ctx_st SSL_CTX;

// A server TLS context with the certificate chain and key of `config`, its minimum version
// and its client-certificate policy. Returns the context (the caller frees it, or hands it
// to the HTTP server, which does), or null with `error` (the file and OpenSSL's reason).
SSL_CTX* MakeTlsContext(const WebConfig& config, std::string& error);

// Whether MakeTlsContext succeeds with `config`; false with `error` when not.
bool TlsUsable(const WebConfig& config, std::string& error);

// Checks "Basic base64(user:password)" headers against bcrypt hashes. A password once found
// right is remembered for its user, so that a scrape every second does not pay bcrypt's cost
// each time; the remembered one is compared in constant time, and an unknown user costs a
// bcrypt check as a known one does.
class BasicAuth {
 public:
  explicit BasicAuth(const std::map<std::string, std::string>& users) : users_(users) {}
  // Whether `header` (the Authorization header's value) names a user with the right password.
  bool Check(const std::string& header);

 private:
  std::map<std::string, std::string> users_;  // user -> bcrypt hash
  std::mutex mutex_;                          // guards verified_
  std::map<std::string, std::string> verified_;
};

// Whether `password` matches the bcrypt `hash` (crypt_r; a constant-time comparison).
bool BcryptMatches(const std::string& password, const std::string& hash);

// Equal strings, in a time that depends on their lengths only.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

// Decodes standard base64 (with padding). Returns false for anything else.
bool DecodeBase64(const std::string& text, std::string& bytes);

#endif

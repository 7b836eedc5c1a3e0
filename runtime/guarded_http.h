// The HTTP server of the tree's programs that serve over HTTP (plughost serve, ossm-exporter):
// the C++ HTTP library's server with every connection held to limits of size, time and count.
//
// - One request per connection. The whole request must arrive within a deadline, however
//   slowly its lines come (the library bounds each single read only, so a client trickling
//   its header a line at a time could otherwise hold a worker as long as it likes).
// - A request may send at most a few KiB in all (request line, header lines and body) and no
//   body beyond a configured size: a larger body is answered 413, more bytes than the limit
//   close the connection. Memory stays flat whatever a client sends.
// - Workers are started as connections need them, up to a limit, so that slow or idle
//   clients leave the others served; the listen queue is wide.
// - The port is never shared: SO_REUSEADDR only, never SO_REUSEPORT, so a second server on a
//   busy port fails with EADDRINUSE instead of taking a share of the requests.
// - Stopping is bounded: connections waiting for a worker are closed unanswered and the reads
//   of those being served are cut short.
// - Optionally TLS (OpenSSL), with the handshake under the same deadline.
#ifndef RUNTIME_GUARDED_HTTP_H
#define RUNTIME_GUARDED_HTTP_H

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

struct HttpLimits {
  int request_ms = 4000;             // the whole request must arrive within this time
  int write_wait_ms = 5000;          // the longest wait for room to send a part of a response
  size_t max_request_bytes = 16384;  // bytes a connection may send in all
  size_t max_body_bytes = 0;         // a larger declared body is answered 413
  size_t max_workers = 1024;         // connections served at once; later ones wait
  int backlog = 1024;                // connections waiting to be accepted
};

class GuardedHttpServer : public httplib::Server {
 public:
  explicit GuardedHttpServer(const HttpLimits& limits = HttpLimits());
  ~GuardedHttpServer() override;
  GuardedHttpServer(const GuardedHttpServer&) = delete;
  GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

  // Every connection speaks TLS with this context from now on; the server takes the
  // context over and frees it. Call before Run.
  void UseTls(SSL_CTX* context);
  // Binds host:port (port 0: any free port; host "::1", "127.0.0.1", "0.0.0.0", a name).
  // Returns the port bound, or -1 with errno set (EADDRINUSE when another socket holds the
  // port; 0 when the library gave no reason).
  int Bind(const std::string& host, int port);
  // Serves until Stop; returns when every connection has ended.
  void Run();
  // Asks Run to end, closes the connections waiting for a worker and cuts the reads of those
  // being served short, so that Run returns within about one write wait. Safe from any
  // thread, before Run, and more than once.
  void Stop();
  // Whether Run is serving.
  bool Serving() const { return is_running(); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Serve(int sock);
  bool ServeTls(int sock);

  HttpLimits limits_;
  SSL_CTX* tls_ = nullptr;
  int listen_socket_ = -1;
  std::atomic<bool> stopping_{false};
  enum { kNotRun, kInRun, kReturned };
  std::atomic<int> run_state_{kNotRun};
  std::mutex active_mutex_;  // guards active_
  std::set<int> active_;     // the sockets being served now
};

#endif

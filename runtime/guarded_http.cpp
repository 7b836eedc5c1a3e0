// The guarded HTTP server: streams under a deadline and a byte budget, a pool that grows as
// connections need workers, binding without port sharing, TLS per connection.
#include "guarded_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "fd_wait.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The address and port of a socket name, as text; false when it is not IPv4 or IPv6.
bool AddressText(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  ip = text;
  return true;
}

void SocketName(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                : getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0 || !AddressText(addr, ip, port)) {
    ip.clear();
    port = 0;
  }
}

// One connection: reads end at the deadline or once the connection has sent its byte budget;
// each write may wait write_wait_ms for room. With `ssl` the bytes go through TLS (the socket
// is then non-blocking). The stream owns neither the socket nor the TLS object.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int sock, SSL* ssl, SteadyClock::time_point deadline, const HttpLimits& limits)
      : sock_(sock), ssl_(ssl), deadline_(deadline), limits_(limits) {}

  bool is_readable() const override {
    return (ssl_ && SSL_pending(ssl_) > 0) || wait_readable(sock_, RemainingMs()) == 1;
  }
  bool is_writable() const override { return wait_writable(sock_, limits_.write_wait_ms) == 1; }

  // Up to size bytes; 0 at end of data; -1 on failure, after the deadline, or once the byte
  // budget is spent.
  ssize_t read(char* ptr, size_t size) override {
    if (read_ >= limits_.max_request_bytes) return -1;
    if (size > limits_.max_request_bytes - read_) size = limits_.max_request_bytes - read_;
    ssize_t n = ssl_ ? ReadTls(ptr, size) : ReadPlain(ptr, size);
    if (n > 0) read_ += static_cast<size_t>(n);
    return n;
  }

  // All of size bytes, or -1.
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ssl_ ? WriteTls(ptr + done, size - done) : WritePlain(ptr + done, size - done);
      if (n < 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    SocketName(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    SocketName(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  SSL* ssl_;
  SteadyClock::time_point deadline_;
  const HttpLimits& limits_;
  size_t read_ = 0;

  int RemainingMs() const {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

  ssize_t ReadPlain(char* ptr, size_t size) {
    for (;;) {
      int left = RemainingMs();
      if (left == 0 || wait_readable(sock_, left) != 1) return -1;
      ssize_t n = recv(sock_, ptr, size, 0);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
    }
  }

  ssize_t WritePlain(const char* ptr, size_t size) {
    for (;;) {
      if (wait_writable(sock_, limits_.write_wait_ms) != 1) return -1;
      ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno != EINTR && errno != EAGAIN) return -1;
    }
  }

  ssize_t ReadTls(char* ptr, size_t size) {
    int want = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
      int n = SSL_read(ssl_, ptr, want);
      if (n > 0) return n;
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      int left = RemainingMs();
      if (left == 0) return -1;
      if (error == SSL_ERROR_WANT_READ) {
        if (wait_readable(sock_, left) != 1) return -1;
      } else if (error == SSL_ERROR_WANT_WRITE) {
        if (wait_writable(sock_, left) != 1) return -1;
      } else {
        return -1;
      }
    }
  }

  ssize_t WriteTls(const char* ptr, size_t size) {
    int want = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
      int n = SSL_write(ssl_, ptr, want);
      if (n > 0) return n;
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_WRITE) {
        if (wait_writable(sock_, limits_.write_wait_ms) != 1) return -1;
      } else if (error == SSL_ERROR_WANT_READ) {
        if (wait_readable(sock_, limits_.write_wait_ms) != 1) return -1;
      } else {
        return -1;
      }
    }
  }
};

// Workers started as jobs need them, up to `most`; a job waits when all are busy. Shutting
// down runs the jobs still queued (the server closes their connections at once when
// stopping) and joins every worker.
class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(size_t most) : most_(most) {}
  ~WorkerPool() override { Close(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && workers_.size() < most_) StartWorker();
    wake_.notify_one();
  }

  void shutdown() override { Close(); }

 private:
  size_t most_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool shut_ = false;

  // Shuts the pool: the queued jobs run, every worker is joined. Safe more than once.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (shut_) return;
      shut_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  // Called with mutex_ held. A thread that cannot be started leaves the job to the workers
  // there are (there is at least one unless the first start failed, and then the job runs
  // here).
  void StartWorker() {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (...) {
      if (!workers_.empty()) return;
      std::function<void()> job = std::move(jobs_.back());
      jobs_.pop_back();
      job();
    }
  }

  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_++;
        wake_.wait(lock, [this] { return !jobs_.empty() || shut_; });
        idle_--;
        if (jobs_.empty()) return;  // shut down and nothing left
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(const HttpLimits& limits) : limits_(limits) {
  size_t workers = limits_.max_workers ? limits_.max_workers : 1;
  new_task_queue = [workers] { return new WorkerPool(workers); };
  set_payload_max_length(limits_.max_body_bytes);
  // Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, which lets a second server
  // bind the same port and take a share of its requests.
  set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
}

GuardedHttpServer::~GuardedHttpServer() {
  Stop();
  if (tls_) SSL_CTX_free(tls_);
}

void GuardedHttpServer::UseTls(SSL_CTX* context) {
  if (tls_) SSL_CTX_free(tls_);
  tls_ = context;
}

int GuardedHttpServer::Bind(const std::string& host, int port) {
  errno = 0;
  int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // The library listens with a short queue; listening again on the bound socket widens it.
  if (bound >= 0) ::listen(listen_socket_, limits_.backlog);
  return bound;
}

void GuardedHttpServer::Run() {
  run_state_ = kInRun;
  if (!stopping_) listen_after_bind();
  run_state_ = kReturned;
}

void GuardedHttpServer::Stop() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(active_mutex_);
    for (int sock : active_) shutdown(sock, SHUT_RD);
  }
  // The library's stop acts on a running accepting loop only: when Run has begun but its
  // loop is not running yet, wait until it runs or Run has seen stopping_ and returned.
  while (run_state_ == kInRun && !is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop();
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  bool ok = false;
  if (!stopping_) {
    {
      std::lock_guard<std::mutex> lock(active_mutex_);
      active_.insert(sock);
    }
    ok = tls_ ? ServeTls(sock) : Serve(sock);
    std::lock_guard<std::mutex> lock(active_mutex_);
    active_.erase(sock);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

bool GuardedHttpServer::Serve(int sock) {
  GuardedStream stream(sock, nullptr,
                       SteadyClock::now() + std::chrono::milliseconds(limits_.request_ms), limits_);
  bool closed = false;
  return process_request(stream, true, closed, nullptr);
}

bool GuardedHttpServer::ServeTls(int sock) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(limits_.request_ms);
  int flags = fcntl(sock, F_GETFL);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  SSL* ssl = SSL_new(tls_);
  if (!ssl) return false;
  bool ok = false;
  if (SSL_set_fd(ssl, sock) == 1) {
    bool shook = false;
    for (;;) {
      int rc = SSL_accept(ssl);
      if (rc == 1) {
        shook = true;
        break;
      }
      int error = SSL_get_error(ssl, rc);
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      int left_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      if (left_ms == 0) break;
      if (error == SSL_ERROR_WANT_READ) {
        if (wait_readable(sock, left_ms) != 1) break;
      } else if (error == SSL_ERROR_WANT_WRITE) {
        if (wait_writable(sock, left_ms) != 1) break;
      } else {
        break;
      }
    }
    if (shook) {
      GuardedStream stream(sock, ssl, deadline, limits_);
      bool closed = false;
      ok = process_request(stream, true, closed, nullptr);
      SSL_shutdown(ssl);  // one close notification; the peer's answer is not awaited
    }
  }
  ERR_clear_error();
  SSL_free(ssl);
  return ok;
}

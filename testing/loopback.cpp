/*
 * Small IPv4 TCP helpers for tests, each bounded in time. Address parses dotted text, and every
 * wait goes through WaitFor, which polls against an absolute monotonic deadline so retries share
 * one time budget. LoopbackListener binds port 0 so the kernel picks a free port, which
 * getsockname reports back. ConnectTcp makes a non-blocking connect bounded by its timeout, then
 * puts the socket back in blocking mode. HttpGet strings these together: connect, send a GET, read
 * until close, then split the status, headers and body.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

long long NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// False when address is not dotted IPv4 text; port is cut to 16 bits and stored in network order.
bool Address(const std::string& address, int port, sockaddr_in* a) {
  *a = {};
  a->sin_family = AF_INET;
  a->sin_port = htons((uint16_t)port);
  return inet_pton(AF_INET, address.c_str(), &a->sin_addr) == 1;
}

// Waits until fd is ready for events; false on time-out or error.
bool WaitFor(int fd, short events, long long deadline) {
  for (;;) {
    long long left = deadline - NowMs();
    // A deadline already passed still polls once with a zero timeout, so a descriptor that is
    // already ready is reported.
    if (left < 0) left = 0;
    struct pollfd p = {fd, events, 0};
    int ready = poll(&p, 1, (int)left);
    // After a signal the time left is computed again, so interruptions do not stretch the wait.
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

LoopbackListener::LoopbackListener(const std::string& address, int backlog) {
  sockaddr_in a;
  // On a bad address fd_ stays -1 and port_ stays 0.
  if (!Address(address, 0, &a)) return;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t len = sizeof a;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd_, backlog) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    Close();
    return;
  }
  port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() { Close(); }

int LoopbackListener::Accept() {
  if (fd_ < 0) return -1;
  for (;;) {
    int s = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Retried after a signal; it blocks until a connection arrives because the listening socket is
    // blocking.
    if (s < 0 && errno == EINTR) continue;
    return s;
  }
}

void LoopbackListener::Close() {
  CloseFd(fd_);
  fd_ = -1;
}

int BindTcpPort(const std::string& address, int port, bool listening, bool* in_use) {
  if (in_use != nullptr) *in_use = false;
  sockaddr_in a;
  if (!Address(address, port, &a)) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      (!listening || listen(fd, 4) == 0))
    return fd;
  // errno still comes from the bind or listen that failed, because close runs after this line.
  if (in_use != nullptr) *in_use = errno == EADDRINUSE;
  close(fd);
  return -1;
}

int FreeLoopbackPort() {
  sockaddr_in a;
  Address("127.0.0.1", 0, &a);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  // Closing frees the port, so another process may take it before the caller binds it.
  CloseFd(fd);
  return port;
}

std::string HostNameAddress() {
  char host[256];
  if (gethostname(host, sizeof host) != 0) return "";
  // gethostname may leave a truncated name unterminated.
  host[sizeof host - 1] = '\0';
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return "";
  char text[INET_ADDRSTRLEN] = "";
  // Only the first result is used.
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

int ConnectTcp(int port, const std::string& address, int timeout_ms) {
  sockaddr_in a;
  if (!Address(address, port, &a)) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  long long deadline = NowMs() + timeout_ms;
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // A connect that returns EINPROGRESS completes when the socket turns writable, and SO_ERROR then
  // tells success from refusal; on a time-out rc stays nonzero and the socket is closed below.
  if (rc != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t len = sizeof error;
    rc = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
  }
  // Setting the flags to 0 clears O_NONBLOCK, so the caller gets a blocking socket.
  if (rc != 0 || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of SIGPIPE.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send of 0 bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

bool ReadToEnd(int fd, std::string* out, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  char buf[4096];
  for (;;) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // 0 is the peer's close: everything it sent is in *out.
    if (n == 0) return true;
    out->append(buf, (size_t)n);
  }
}

std::string ReadSome(int fd, int timeout_ms, size_t max, bool* closed) {
  std::string got;
  if (!WaitFor(fd, POLLIN, NowMs() + timeout_ms)) return got;
  got.resize(max);
  ssize_t n;
  do {
    n = read(fd, &got[0], max);
  } while (n < 0 && errno == EINTR);
  // A read of 0 is the end of data; an error is reported as closed too.
  if (n <= 0 && closed != nullptr) *closed = true;
  // n may be -1, which gives an empty result instead of a negative size.
  got.resize(n > 0 ? (size_t)n : 0);
  return got;
}

void ShutdownWrite(int fd) { shutdown(fd, SHUT_WR); }

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

HttpReply HttpGet(int port, const std::string& path, int timeout_ms) {
  HttpReply reply;
  long long deadline = NowMs() + timeout_ms;
  // The connect may use the whole timeout; whatever it uses is taken from the read's budget below.
  int fd = ConnectTcp(port, "127.0.0.1", timeout_ms);
  if (fd < 0) return reply;
  std::string raw;
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  long long left = deadline - NowMs();
  // When left is not positive the read is skipped, because the connect and send used up the time.
  bool ok = SendAll(fd, request) && left > 0 && ReadToEnd(fd, &raw, (int)left);
  close(fd);
  size_t end = raw.find("\r\n\r\n");
  // Only HTTP/1.0 and 1.1 status lines are parsed; "HTTP/1.1 404 Not Found" gives 404 from the
  // digits at offset 9.
  bool http = raw.compare(0, 9, "HTTP/1.1 ") == 0 || raw.compare(0, 9, "HTTP/1.0 ") == 0;
  if (!ok || !http || end == std::string::npos) return reply;
  reply.status = atoi(raw.c_str() + 9);
  reply.headers = raw.substr(0, end);
  // The body is everything after the blank line; under HTTP/1.0 the server closes the connection,
  // so ReadToEnd has all of it.
  reply.body = raw.substr(end + 4);
  return reply;
}

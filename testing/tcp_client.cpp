/*
 * Wraps a nonblocking loopback TCP socket in fd_. Each operation has its own millisecond deadline
 * on the monotonic clock. Send, ReadToEnd and PeerClosed loop between poll and the socket call
 * until they finish or run out of time. Close runs from the destructor and at the start of
 * Connect, and resets fd_ to -1.
 */
#include "tcp_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

long long NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

bool WaitFor(int fd, short events, int timeout_ms) {
  struct pollfd p = {fd, events, 0};
  int rc;
  // Restarts poll when a signal interrupts it; a timeout or a real error returns false.
  while ((rc = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

}  // namespace

TcpClient::~TcpClient() { Close(); }

bool TcpClient::Connect(int port, int timeout_ms) {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  // A nonblocking connect usually gives EINPROGRESS; the outcome is known only once the socket
  // turns writable and SO_ERROR is read.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    Close();
    return false;
  }
  int error = 0;
  socklen_t len = sizeof error;
  if (!WaitFor(fd_, POLLOUT, timeout_ms) ||
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
    Close();
    return false;
  }
  return true;
}

bool TcpClient::Send(const std::string& bytes, int timeout_ms) {
  size_t done = 0;
  long long deadline = NowMs() + timeout_ms;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would kill the test.
    ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += (size_t)n;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitFor(fd_, POLLOUT, (int)left)) return false;
  }
  return fd_ >= 0;
}

std::string TcpClient::ReadToEnd(int timeout_ms) {
  std::string out;
  long long deadline = NowMs() + timeout_ms;
  char buf[4096];
  while (fd_ >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitFor(fd_, POLLIN, (int)left)) break;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // Zero means the peer closed; any error other than EAGAIN or EINTR also ends the loop, and
    // what arrived is returned.
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
    if (n > 0) out.append(buf, (size_t)n);
  }
  return out;
}

bool TcpClient::PeerClosed(int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  char buf[4096];
  while (fd_ >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitFor(fd_, POLLIN, (int)left)) return false;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // Data that arrives is thrown away; only end of data or a hard error counts as closed.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return true;
}

void TcpClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

#include "http_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

long long NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  return a;
}

// Reads until the peer closes or the deadline passes. False on timeout or error.
bool ReadAll(int fd, std::string& out, long long deadline) {
  char buf[4096];
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    // Each poll waits only for the time left, so many short reads together stay within the one
    // deadline.
    if (poll(&p, 1, (int)left) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, (size_t)n);
  }
}

}  // namespace

HttpReply HttpGet(int port, const std::string& path, int timeout_ms) {
  HttpReply reply;
  long long deadline = NowMs() + timeout_ms;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  sockaddr_in a = Loopback(port);
  std::string raw;
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  bool ok = connect(fd, (sockaddr*)&a, sizeof a) == 0 &&
            write(fd, request.data(), request.size()) == (ssize_t)request.size() &&
            ReadAll(fd, raw, deadline);
  close(fd);
  // Headers are everything before the first blank line; the body starts after its four bytes.
  size_t end = raw.find("\r\n\r\n");
  bool http = raw.compare(0, 9, "HTTP/1.1 ") == 0 || raw.compare(0, 9, "HTTP/1.0 ") == 0;
  if (!ok || !http || end == std::string::npos) return reply;
  // atoi reads the number after the 9-character "HTTP/1.x " prefix: "HTTP/1.1 200 OK" gives 200.
  reply.status = atoi(raw.c_str() + 9);
  reply.headers = raw.substr(0, end);
  reply.body = raw.substr(end + 4);
  return reply;
}

// Binding port 0 lets the kernel choose; the socket is closed before returning, so another process
// may take the port before the caller binds it. 0 on failure.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0 ||
      getsockname(fd, (sockaddr*)&a, &len) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  close(fd);
  return ntohs(a.sin_port);
}

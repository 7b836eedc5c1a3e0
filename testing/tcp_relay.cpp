/*
 * A background thread accepts one connection on a loopback port the kernel picks and connects it
 * to the target port. It then copies bytes both ways and records everything the client sent. The
 * constructor starts Run only when listening succeeded. client_bytes_ is shared with the test's
 * thread under mutex_, and client_ended_ tells ClientBytes that nothing more will be recorded.
 */
#include "tcp_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// The poll interval of the relay loop and of ClientBytes; it bounds how long stop_ takes to be
// noticed.
constexpr int kPollMs = 20;

sockaddr_in Loopback(int port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Sends all n bytes; false when the peer has gone.
bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

TcpRelay::TcpRelay(int target_port) : target_port_(target_port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 makes the kernel choose a free port, which getsockname then reads back.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listen_fd_, 1) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string TcpRelay::ClientBytes(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!client_ended_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  std::lock_guard<std::mutex> hold(mutex_);
  return client_bytes_;
}

void TcpRelay::Run() {
  int client = -1;
  while (!stop_ && client < 0) {
    pollfd p{listen_fd_, POLLIN, 0};
    // A short poll instead of a blocking accept lets the destructor stop a relay that nobody
    // connected to.
    if (poll(&p, 1, kPollMs) > 0) client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (client < 0) return;
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(target_port_);
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(client);
    if (server >= 0) close(server);
    // Marks the client as ended, so ClientBytes returns at once instead of waiting out its
    // timeout.
    client_ended_ = true;
    return;
  }
  bool client_open = true, server_open = true;
  char buf[4096];
  while (!stop_ && client_open) {
    pollfd fds[2] = {{client, POLLIN, 0},
                     {server, static_cast<short>(server_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, kPollMs) <= 0) continue;
    if (fds[0].revents != 0) {
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) {
        client_open = false;
      } else {
        {
          std::lock_guard<std::mutex> hold(mutex_);
          client_bytes_.append(buf, static_cast<size_t>(n));
        }
        if (server_open) server_open = SendAll(server, buf, static_cast<size_t>(n));
      }
    }
    if (server_open && fds[1].revents != 0) {
      ssize_t n = recv(server, buf, sizeof buf, 0);
      if (n <= 0) {
        server_open = false;
        // Passes the server's end of data on to the client as a half-close; the client may still
        // send.
        shutdown(client, SHUT_WR);
      } else if (!SendAll(client, buf, static_cast<size_t>(n))) {
        client_open = false;
      }
    }
  }
  close(server);
  close(client);
  client_ended_ = true;
}

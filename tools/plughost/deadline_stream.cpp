#include "deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "fd_wait.h"

namespace {

// The address and port of a socket name, as text; false when it is not IPv4 or IPv6.
bool address_text(const sockaddr_storage& addr, std::string& ip, int& port) {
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

}  // namespace

DeadlineStream::DeadlineStream(int sock, std::chrono::milliseconds read_budget, int write_wait_ms)
    : m_sock(sock),
      m_deadline(std::chrono::steady_clock::now() + read_budget),
      m_write_wait_ms(write_wait_ms) {}

int DeadlineStream::RemainingMs() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      m_deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool DeadlineStream::is_readable() const { return wait_readable(m_sock, RemainingMs()) == 1; }

bool DeadlineStream::is_writable() const { return wait_writable(m_sock, m_write_wait_ms) == 1; }

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  for (;;) {
    int left = RemainingMs();
    if (left == 0 || wait_readable(m_sock, left) != 1) return -1;
    ssize_t n = recv(m_sock, ptr, size, 0);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
  }
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (wait_writable(m_sock, m_write_wait_ms) != 1) return -1;
    ssize_t n = send(m_sock, ptr + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return -1;
    if (n > 0) done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      !address_text(addr, ip, port)) {
    ip.clear();
    port = 0;
  }
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      !address_text(addr, ip, port)) {
    ip.clear();
    port = 0;
  }
}

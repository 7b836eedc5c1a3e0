/*
 * Adapts an accepted socket to the HTTP library's Stream interface, with the whole read side
 * bounded by one deadline fixed at construction. Each read waits only for the time still left,
 * while each write waits a fixed time per chunk with no overall limit. Addresses and the socket
 * come from the network helpers unchanged.
 */
#include "deadline_stream.h"

#include "env.h"
#include "net_server.h"

DeadlineStream::DeadlineStream(int sock, std::chrono::milliseconds read_budget, int write_wait_ms)
    : m_sock(sock),
      m_deadline(std::chrono::steady_clock::now() + read_budget),
      m_write_wait_ms(write_wait_ms) {}

// After the deadline the difference is negative, so it is clamped to 0.
int DeadlineStream::RemainingMs() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      m_deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool DeadlineStream::is_readable() const {
  return Env::Default()->WaitReadable(m_sock, RemainingMs()) == 1;
}

bool DeadlineStream::is_writable() const {
  return Env::Default()->WaitWritable(m_sock, m_write_wait_ms) == 1;
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  for (;;) {
    int left = RemainingMs();
    // A passed deadline or no readable data in time fails the read; NET_AGAIN retries within what
    // is left of the deadline.
    if (left == 0 || Env::Default()->WaitReadable(m_sock, left) != 1) return -1;
    long n = net_receive(m_sock, ptr, size);
    if (n != NET_AGAIN) return n;
  }
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Each chunk gets the full write_wait_ms again, so a slow reader can stretch a write beyond
    // any single wait; partial sends continue from done, and a send of 0 tries again.
    if (Env::Default()->WaitWritable(m_sock, m_write_wait_ms) != 1) return -1;
    long n = net_send(m_sock, ptr + done, size - done);
    if (n == -1) return -1;
    if (n > 0) done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  net_peer_address(m_sock, &ip, &port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  net_local_address(m_sock, &ip, &port);
}

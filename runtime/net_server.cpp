// Loopback TCP serving (see net_server.h).
#include "net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The address and port of a socket name, as text; false when it is not IPv4 or IPv6.
bool AddressText(const sockaddr_storage& addr, std::string* ip, int* port) {
  // INET6_ADDRSTRLEN fits the longest IPv6 text, and therefore any IPv4 text as well.
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    *port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  *ip = text;
  return true;
}

// getpeername or getsockname as text.
template <typename Name>
bool SocketAddress(int fd, Name name, std::string* ip, int* port) {
  // Zeroed storage, and len is the full storage size, so either address family fits.
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // A failed call and an unknown family both end in the same state: empty ip, port 0, false.
  if (name(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || !AddressText(addr, ip, port)) {
    ip->clear();
    *port = 0;
    return false;
  }
  return true;
}

int MakeNonBlocking(int fd) {
  // Reads the flags first so that only O_NONBLOCK is added and the other flags are kept.
  int flags = fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

int net_listen_loopback(int* port, int backlog) {
  // SOCK_CLOEXEC keeps the listener out of programs started with exec.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A port of 0 lets the kernel choose a free one.
  a.sin_port = htons((uint16_t)*port);
  socklen_t len = sizeof a;
  // The steps run in order and stop at the first failure. getsockname reads back the port the
  // kernel bound, which is needed when *port was 0.
  if (bind(fd, (struct sockaddr*)&a, sizeof a) < 0 || listen(fd, backlog) < 0 ||
      getsockname(fd, (struct sockaddr*)&a, &len) < 0 || MakeNonBlocking(fd) < 0) {
    // errno is saved because close may overwrite it.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

int net_accept(int listen_fd) {
  // accept4 sets non-blocking and close-on-exec on the new socket in the same call; the peer
  // address is not asked for.
  int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return fd < 0 ? -1 : fd;
}

long net_send(int fd, const void* data, size_t length) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n >= 0) return (long)n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? NET_AGAIN : -1;
  }
}

long net_receive(int fd, void* buffer, size_t length) {
  for (;;) {
    ssize_t n = recv(fd, buffer, length, 0);
    // 0 is the peer's orderly end of stream, not an error.
    if (n >= 0) return (long)n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? NET_AGAIN : -1;
  }
}

void net_close(int fd) {
  if (fd >= 0) close(fd);
}

void net_shutdown_close(int fd) {
  if (fd < 0) return;
  // shutdown ends the connection for the peer even if another descriptor still refers to this
  // socket.
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

int net_reuse_address(int fd) {
  int yes = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 ? 0 : -1;
}

int net_listen_again(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : -1; }

bool net_peer_address(int fd, std::string* ip, int* port) {
  return SocketAddress(fd, getpeername, ip, port);
}

bool net_local_address(int fd, std::string* ip, int* port) {
  return SocketAddress(fd, getsockname, ip, port);
}

int net_wait(NetWaitEntry* entries, size_t count, int timeout_ms) {
  std::vector<struct pollfd> fds(count);
  for (size_t i = 0; i < count; i++) {
    fds[i].fd = entries[i].fd;
    fds[i].events = (short)(POLLIN | (entries[i].want_write ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int rc = poll(fds.data(), (nfds_t)count, timeout_ms);
  for (size_t i = 0; i < count; i++) {
    // When poll times out or fails, revents are ignored, so every flag comes back false.
    short r = rc > 0 ? fds[i].revents : 0;
    // Hang-up and error count as readable, so the caller's next receive sees 0 or -1.
    entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = (r & POLLOUT) != 0;
  }
  return rc;
}

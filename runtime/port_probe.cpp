// The port probe (see port_probe.h).
#include "port_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "fd_wait.h"
#include "proc.h"

namespace {

const int kHostNameSize = 256;

// Connects sock to addr within the time-out. true connected; false refused, failed or timed
// out.
bool ConnectWithin(int sock, const sockaddr_in& addr, int timeout_ms) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (wait_writable(sock, timeout_ms) != 1) return false;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return false;
  return err == 0;
}

// The first IPv4 address of the local host name into *addr. 0 on success, -1 on failure.
int ResolveLocalHost(in_addr* addr) {
  char host[kHostNameSize];
  if (osrt::gethostname(host, sizeof host) != 0) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return -1;
  *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 0;
}

}  // namespace

bool port_is_free(int port, int timeout_ms) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (ResolveLocalHost(&addr.sin_addr) != 0) {
    close(sock);
    return false;
  }
  bool connected = ConnectWithin(sock, addr, timeout_ms);
  close(sock);
  return !connected;
}

// IPv4 socket set-up and pass-throughs; see socket_io.h for the contracts.
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {
// Differs from -1 so close() can tell a released socket, which it only forgets, from having no
// socket.
const int kReleased = -2;  // socket handed on by disable()
}

Socket_IO::Socket_IO() : sock(-1) { oflags = O_RDWR; }

// Checks fd, not sock; init sets fd to the socket, and a released socket keeps fd until close
// clears it.
Socket_IO::~Socket_IO() {
  if (fd >= 0) Socket_IO::close();
}

// A negative length is sent to recv as 0.
int Socket_IO::read(void* buffer, int length) {
  size_t n = length < 0 ? 0 : static_cast<size_t>(length);
  return retry_int([&] { return ::recv(sock, buffer, n, 0); });
}

int Socket_IO::write(const void* buffer, int length) {
  // MSG_NOSIGNAL: a peer that went away yields EPIPE rather than killing
  // the process with SIGPIPE.
  size_t n = length < 0 ? 0 : static_cast<size_t>(length);
  return retry_int([&] { return ::send(sock, buffer, n, MSG_NOSIGNAL); });
}

// Sockets cannot seek; only err is set, errno is left alone.
long Socket_IO::seek(long, int) {
  err = ESPIPE;
  return -1;
}

// An owned socket is closed and both handles are cleared. A released one is cleared without
// ::close, because its descriptor now belongs to whoever took it.
int Socket_IO::close() {
  if (sock >= 0) {
    fd = -1;
    int r = ::close(sock);
    sock = -1;
    return fail_int(r);
  }
  if (sock == kReleased) {
    fd = -1;
    sock = -1;
  }
  return 0;
}

int Socket_IO::ioctl(unsigned long request, char* argument) {
  return fail_int(::ioctl(sock, request, argument));
}

int Socket_IO::status(struct stat* buffer) { return fail_int(::fstat(fd, buffer)); }

long Socket_IO::file_size() { return -1; }

// After this, close() and the destructor leave the descriptor open.
int Socket_IO::disable() {
  sock = kReleased;
  return 0;
}

// Steps run in order: create, set options, bind to port and addr, then switch to non-blocking; on
// success it returns the descriptor. The bind and FIONBIO failures save the error before close()
// runs, since close can overwrite err.
int Socket_IO::init(int type, int port, int blocking, int reuse_addr, int reuse_port,
                    unsigned long addr) {
  if (sock >= 0) close();  // a second init must not leak the first socket
  sock = ::socket(AF_INET, type, 0);
  oflags = O_RDWR;
  if (sock < 0) {
    err = errno;
    sock = -1;
    fd = -1;  // a socket released by disable() is no longer ours to close
    return -1;
  }
  fd = sock;

  int one = 1;
  // A failure to set SO_REUSEADDR is ignored; a failure to set SO_REUSEPORT is returned.
  if (reuse_addr) ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (reuse_port && ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) < 0) {
    err = errno;
    return -1;
  }

  struct sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = static_cast<in_addr_t>(addr);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(sock, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) < 0) {
    int e = errno;
    close();
    err = e;
    return -1;
  }
  if (!blocking) {
    int on = 1;
    if (ioctl(FIONBIO, reinterpret_cast<char*>(&on)) < 0) {
      int e = err;
      close();
      err = e;
      return -1;
    }
  }
  return fd;
}

// A host starting with a digit is taken as a dotted IPv4 address; any other name is resolved, and
// only a 4-byte AF_INET answer is used. A null host returns -1 with the address already zeroed.
int Socket_IO::create_address(struct sockaddr_in& address, const char* host, int port) {
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  if (!host) return -1;
  if (std::isdigit(static_cast<unsigned char>(host[0]))) {
    address.sin_addr.s_addr = ::inet_addr(host);
  } else {
    struct hostent* he = ::gethostbyname(host);
    if (!he || he->h_addrtype != AF_INET || he->h_length != 4 || !he->h_addr_list[0]) return -1;
    std::memcpy(&address.sin_addr, he->h_addr_list[0], 4);
  }
  address.sin_port = htons(static_cast<uint16_t>(port));
  return 0;
}

int Socket_IO::connect(const char* host, int port) {
  struct sockaddr_in sa;
  // Cleared first, so after a call it tells whether that call failed at name resolution rather
  // than at ::connect.
  unresolved = 0;
  if (create_address(sa, host, port) < 0) {
    // The resolver reports through h_errno, not errno; keep a fixed
    // errno value so callers see why no connection was attempted.
    err = EHOSTUNREACH;
    unresolved = 1;
    return -1;
  }
  return fail_int(::connect(sock, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa));
}

TCP_IO::TCP_IO(SockFd* registry) : reg(registry) { oflags = O_RDWR; }

TCP_IO::~TCP_IO() {
  if (fd >= 0) Socket_IO::close();
}

int TCP_IO::init(int port, int blocking, int reuse_addr, unsigned long addr) {
  return Socket_IO::init(SOCK_STREAM, port, blocking, reuse_addr, 0, addr);
}

int TCP_IO::connect(const char* host, int port, int blocking) {
  // Without a socket, one is made lazily, bound to port 0 and address 0 so the system picks the
  // local end, with address reuse on.
  if (sock < 0 && init(0, blocking, 1, 0) < 0) return -1;
  return Socket_IO::connect(host, port);
}

UDP_IO::UDP_IO() {}

UDP_IO::~UDP_IO() {
  if (fd >= 0) Socket_IO::close();
}

int UDP_IO::init(int port, int blocking, int reuse_addr, int reuse_port, unsigned long addr) {
  return Socket_IO::init(SOCK_DGRAM, port, blocking, reuse_addr, reuse_port, addr);
}

// Uses the socket's own bound IPv4 address as the interface for outgoing multicast; the option
// takes the 4-byte in_addr.
int UDP_IO::set_multicast() {
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  std::memset(&sa, 0, sizeof sa);
  int r = ::getsockname(sock, reinterpret_cast<struct sockaddr*>(&sa), &len);
  if (r < 0) return fail_int(r);
  return fail_int(::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &sa.sin_addr, 4));
}

int UDP_IO::set_multicast_ttl(unsigned char ttl) {
  return fail_int(::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, 1));
}

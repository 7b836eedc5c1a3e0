// IPv4 sockets behind the IO interface: creation, option setting, binding and
// connecting, and the pass-through operations over recv/send.
//
// A Socket_IO's socket is -1 when there is none, >= 0 when open (the IO
// descriptor then holds the same number) and -2 when released by disable():
// the object no longer owns it and neither close() nor the destructor closes
// it. Failures are negative results with errno kept in error(); nothing throws.
#ifndef RUNTIME_SOCKET_IO_H
#define RUNTIME_SOCKET_IO_H

#include <netinet/in.h>

#include "io.h"

// A caller's record of a socket descriptor. TCP_IO keeps the pointer it is
// given at construction for its creator; no operation of the library reads it.
struct SockFd {
  int fd = -1;
};

class Socket_IO : public IO {
 public:
  // Descriptor -1, socket -1, open flags O_RDWR.
  Socket_IO();
  // Socket >= 0: closed as close() does; released (-2): left open.
  ~Socket_IO() override;

  int read(void* buffer, int length) override;         // recv(socket, .., 0)
  int write(const void* buffer, int length) override;  // send(socket, .., 0)
  // Always fails: error number ESPIPE, returns -1.
  long seek(long offset, int whence) override;
  // Socket >= 0: descriptor := -1, close(socket), socket := -1, returns
  // close's result. Released (-2): both become -1, returns 0, nothing is
  // closed. Otherwise returns 0.
  int close() override;
  int ioctl(unsigned long request, char* argument) override;
  int status(struct stat* buffer) override;  // fstat(descriptor)
  // Always -1; the error number is left untouched.
  long file_size() override;
  // Releases the socket without closing it (socket := -2); returns 0. For a
  // descriptor handed on elsewhere that must outlive this object.
  virtual int disable();

  // Creates a socket of the given type, sets the options, binds it to
  // addr:port (addr in network byte order, 0 = any; port 0 = ephemeral) and
  // with blocking == 0 makes it non-blocking (FIONBIO). Returns the
  // descriptor or -1. A failed socket() leaves no socket; a failed
  // SO_REUSEPORT leaves the socket open in the object; a failed bind or
  // FIONBIO closes it again.
  int init(int type, int port, int blocking, int reuse_addr, int reuse_port, unsigned long addr);

  // Fills address (zeroed first, AF_INET) for host:port. A host starting
  // with a decimal digit is converted with inet_addr as is; any other host
  // is resolved by name. Returns 0, or -1 when the name does not resolve
  // (the address then holds only the family).
  static int create_address(struct sockaddr_in& address, const char* host, int port);

  // Connects the socket to host:port. Returns connect's result; -1 without
  // any connection attempt when the host does not resolve (error number
  // EHOSTUNREACH, and host_unresolved() is then 1).
  int connect(const char* host, int port);
  // 1 when the last connect failed because the host did not resolve (so that
  // "no such host" can be told from a route that is missing), else 0.
  int host_unresolved() const { return unresolved; }

  // The socket: >= 0 open, -1 none, -2 released.
  int sockfd() const { return sock; }

 protected:
  int sock;
  int unresolved = 0;
};

// A stream socket.
class TCP_IO : public Socket_IO {
 public:
  // Keeps registry (may be null) and sets the open flags to O_RDWR; no
  // socket is created yet.
  explicit TCP_IO(SockFd* registry = nullptr);
  ~TCP_IO() override;

  // Socket_IO::init with SOCK_STREAM and no SO_REUSEPORT.
  int init(int port, int blocking, int reuse_addr, unsigned long addr);
  // Without a socket yet, first init(0, blocking, 1, 0): an ephemeral local
  // port on any local address with SO_REUSEADDR; -1 if that fails. Then
  // Socket_IO::connect(host, port). With blocking == 0 the connect itself
  // may return -1 with EINPROGRESS.
  int connect(const char* host, int port, int blocking);

  SockFd* registry() const { return reg; }

 private:
  SockFd* reg;
};

// A datagram socket with multicast settings.
class UDP_IO : public Socket_IO {
 public:
  // As Socket_IO: no socket yet.
  UDP_IO();
  ~UDP_IO() override;

  // Socket_IO::init with SOCK_DGRAM.
  int init(int port, int blocking, int reuse_addr, int reuse_port, unsigned long addr);
  // Outgoing multicast leaves through the interface the socket is bound to
  // (IP_MULTICAST_IF with the bound local address). Returns 0 or negative.
  int set_multicast();
  // IP_MULTICAST_TTL with the one-byte ttl. Returns 0 or negative.
  int set_multicast_ttl(unsigned char ttl);
};

#endif

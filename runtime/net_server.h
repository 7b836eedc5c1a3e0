// The server side of loopback TCP for a single-threaded program that serves many
// connections at once: a non-blocking listener, accepted connections, sends and receives
// that never block, and one wait over all of them. Results keep errno.
#ifndef RUNTIME_NET_SERVER_H
#define RUNTIME_NET_SERVER_H

#include <cstddef>
#include <string>

// A send or receive that would have to wait.
const long NET_AGAIN = -2;

// A non-blocking socket listening on 127.0.0.1:*port (0 picks a free port) with
// SO_REUSEADDR and the given backlog; *port becomes the bound port. Returns the descriptor,
// or -1 (errno kept; nothing left open).
int net_listen_loopback(int* port, int backlog);

// The next waiting connection of listen_fd, made non-blocking; -1 when none is waiting or
// accept failed (errno kept).
int net_accept(int listen_fd);

// Sends what the socket takes of data now (never raising SIGPIPE): the bytes sent, NET_AGAIN
// when it takes nothing now, -1 when the connection failed. Interrupted calls are resumed.
long net_send(int fd, const void* data, size_t length);

// Receives what has arrived, at most length bytes: the bytes read, 0 at the end of the
// stream, NET_AGAIN when nothing is waiting, -1 on failure. Interrupted calls are resumed.
long net_receive(int fd, void* buffer, size_t length);

// Closes fd (nothing for a negative one).
void net_close(int fd);

// Ends both directions of a connected socket (shutdown), then closes it.
void net_shutdown_close(int fd);

// Sets SO_REUSEADDR on fd. 0, or -1 (errno kept).
int net_reuse_address(int fd);

// Listens again on the bound socket fd with a new backlog. 0, or -1 (errno kept).
int net_listen_again(int fd, int backlog);

// The address and port of the other end (net_peer_address) or of this end
// (net_local_address) of a connected socket, the address as text. false, with *ip empty and
// *port 0, when the socket has none or it is neither IPv4 nor IPv6.
bool net_peer_address(int fd, std::string* ip, int* port);
bool net_local_address(int fd, std::string* ip, int* port);

// One descriptor of net_wait: what to wait for, and what was found.
struct NetWaitEntry {
  int fd = -1;
  bool want_write = false;  // readability is always watched
  bool readable = false;    // data, the end of the stream, or an error is waiting
  bool writable = false;
};

// Waits at most timeout_ms until one of the entries is ready and sets their flags. Returns
// the number of ready entries, 0 on time-out, -1 on failure (errno kept: EINTR when a
// signal came, so that the caller can look at its stop flag).
int net_wait(NetWaitEntry* entries, size_t count, int timeout_ms);

#endif

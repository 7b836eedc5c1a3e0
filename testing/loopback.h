// TCP for tests on this host: a listening socket on a free port, a client connection, the
// byte moves a test makes on them, and a plain HTTP/1.0 GET. Every wait is bounded.
// Descriptors are plain ints; the caller closes what it was given with CloseFd.
#ifndef TESTING_LOOPBACK_H
#define TESTING_LOOPBACK_H

#include <string>

// A socket listening on a free port of address (dotted IPv4, 127.0.0.1 by default) for the
// life of the object. port() is 0 when it could not listen.
class LoopbackListener {
 public:
  explicit LoopbackListener(const std::string& address = "127.0.0.1", int backlog = 4);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  int fd() const { return fd_; }
  // The next connection (waiting for it), or -1; the caller closes it.
  int Accept();
  // Stops listening: connections to the port are refused from now on.
  void Close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A socket bound to port of address without SO_REUSEADDR, listening when listening is set
// (only bound, it refuses connections); the caller closes it. -1 on failure, with *in_use
// (when given) telling whether the port was taken.
int BindTcpPort(const std::string& address, int port, bool listening, bool* in_use = nullptr);

// A port of 127.0.0.1 that was free a moment ago; 0 when none could be had.
int FreeLoopbackPort();
// The first IPv4 address the host's name resolves to (dotted), "" when it does not resolve.
std::string HostNameAddress();

// A connection to port of address, or -1 (refused, or not made within timeout_ms).
int ConnectTcp(int port, const std::string& address = "127.0.0.1", int timeout_ms = 5000);
// Writes all of bytes (no SIGPIPE on a closed peer). False when the peer is gone.
bool SendAll(int fd, const std::string& bytes);
// Reads until the peer closes, at most timeout_ms. False on time-out or error; what came is
// in *out either way.
bool ReadToEnd(int fd, std::string* out, int timeout_ms = 5000);
// What arrives within timeout_ms, at most max bytes; "" when nothing came (or the peer
// closed: then *closed is set when given).
std::string ReadSome(int fd, int timeout_ms, size_t max = 65536, bool* closed = nullptr);
// Ends the sending side: the peer reads the end of data, and can still send.
void ShutdownWrite(int fd);
// Closes fd when it is not negative.
void CloseFd(int fd);

struct HttpReply {
  int status = 0;  // 0 when no reply came (connection refused, time-out, garbage)
  std::string headers, body;
};

// GET path from 127.0.0.1:port over HTTP/1.0 (no keep-alive), at most timeout_ms in all.
HttpReply HttpGet(int port, const std::string& path, int timeout_ms = 5000);

#endif

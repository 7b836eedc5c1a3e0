// A raw TCP client over loopback for tests that misbehave as clients do: a request sent in
// pieces, a header that never ends, a body that never stops, many idle connections.
#ifndef TESTING_TCP_CLIENT_H
#define TESTING_TCP_CLIENT_H

#include <string>

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Connects to 127.0.0.1:port, waiting at most timeout_ms. False when it cannot.
  bool Connect(int port, int timeout_ms = 2000);
  // Sends all of bytes, waiting at most timeout_ms for room. False when the peer closed, reset
  // or would not take them in time.
  bool Send(const std::string& bytes, int timeout_ms = 2000);
  // Reads until the peer closes or timeout_ms passes; what arrived.
  std::string ReadToEnd(int timeout_ms);
  // Whether the peer has closed the connection (a read returns end of data or an error)
  // within timeout_ms.
  bool PeerClosed(int timeout_ms);
  void Close();
  bool connected() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

#endif

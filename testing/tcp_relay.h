// A relay between a program under test and a server on 127.0.0.1, for end-to-end tests that
// must see exactly what the program sent over its connection (and nothing it wrote elsewhere).
#ifndef TESTING_TCP_RELAY_H
#define TESTING_TCP_RELAY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TcpRelay {
 public:
  // Listens on a free port of 127.0.0.1; the first connection made to it is forwarded to
  // 127.0.0.1:target_port and the answers back, until either side ends. port() is 0 when
  // nothing could be listened on.
  explicit TcpRelay(int target_port);
  // Stops relaying, closes every socket and joins the relay's thread.
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits up to timeout_ms for the connecting program to end its side of the connection
  // and returns every byte it sent (what has arrived so far when it has not ended).
  std::string ClientBytes(int timeout_ms);

 private:
  void Run();

  int target_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> client_ended_{false};
  std::mutex mutex_;
  std::string client_bytes_;
  std::thread thread_;
};

#endif

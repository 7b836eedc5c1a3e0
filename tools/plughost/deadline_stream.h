// One accepted HTTP connection read under an overall deadline. The HTTP library bounds each
// single read only, so a client that trickles its header a line at a time could hold a worker
// for as long as it likes; here the whole request must arrive before the deadline.
#ifndef PLUGHOST_DEADLINE_STREAM_H
#define PLUGHOST_DEADLINE_STREAM_H

#include <httplib.h>

#include <chrono>
#include <string>

class DeadlineStream : public httplib::Stream {
 public:
  // Reads from sock until read_budget has passed since construction; each write may wait
  // write_wait_ms for room. The stream does not own sock.
  DeadlineStream(int sock, std::chrono::milliseconds read_budget, int write_wait_ms);

  bool is_readable() const override;
  bool is_writable() const override;
  // Up to size bytes; 0 at end of data, -1 on failure or when the deadline has passed.
  ssize_t read(char* ptr, size_t size) override;
  // All of size bytes, or -1.
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_sock; }

 private:
  int RemainingMs() const;

  int m_sock;
  std::chrono::steady_clock::time_point m_deadline;
  int m_write_wait_ms;
};

#endif

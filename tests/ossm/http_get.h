// A plain HTTP/1.0 GET over loopback for the tests: no keep-alive, every step bounded.
#ifndef TESTS_OSSM_HTTP_GET_H
#define TESTS_OSSM_HTTP_GET_H

#include <string>

struct HttpReply {
  int status = 0;  // 0 when no reply came (connection refused, timeout, garbage)
  std::string headers, body;
};

// GET path from 127.0.0.1:port, at most timeout_ms in all.
HttpReply HttpGet(int port, const std::string& path, int timeout_ms = 5000);

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

#endif

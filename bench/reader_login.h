/* What the two yardstick readers (plain_reader.c, list_reader.c) share: the clock, and a
 * login that sends the greeting, the password and one client-list request at once. */
#ifndef BENCH_READER_LOGIN_H
#define BENCH_READER_LOGIN_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include "byte_order.h"

enum { kReaderHeaderSize = 4, kReaderPassword = 0x200A, kReaderClientListRequest = 0x2007 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int put_frame(unsigned char* out, int opcode, const unsigned char* body, int n) {
  int words = (n + 3) / 4;
  StoreBe16(out, (uint16_t)opcode);
  StoreBe16(out + 2, (uint16_t)words);
  memset(out + kReaderHeaderSize, 0, (size_t)words * 4);
  memcpy(out + kReaderHeaderSize, body, (size_t)n);
  return kReaderHeaderSize + words * 4;
}

/* Connects to 127.0.0.1:port and sends the greeting, the password (at most 200 bytes) and a
 * client-list request, continuous or once. Returns the socket, or -1 after saying why on
 * standard error with `name` before the message. */
static int reader_login(const char* name, int port, const char* password, int continuous) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((unsigned short)port);
  if (fd < 0 || connect(fd, (struct sockaddr*)&a, sizeof a) < 0) {
    fprintf(stderr, "%s: connect: %s\n", name, strerror(errno));
    return -1;
  }
  unsigned char request[512], field[256];
  static const unsigned char hello[] = {0x00, 0x02, 0x00, 0x01, 0x08, 0x01, 0x00, 0x00};
  int n = (int)sizeof hello;
  memcpy(request, hello, sizeof hello);
  size_t len = strlen(password);
  StoreBe16(field, (uint16_t)len);
  memcpy(field + 2, password, len);
  n += put_frame(request + n, kReaderPassword, field, (int)len + 2);
  const unsigned char flag[] = {0x00, continuous ? 0x01 : 0x00};
  n += put_frame(request + n, kReaderClientListRequest, flag, 2);
  if (send(fd, request, (size_t)n, 0) != n) {
    fprintf(stderr, "%s: send: %s\n", name, strerror(errno));
    return -1;
  }
  return fd;
}

#endif

/* The yardstick of `ossm --json`'s figure: the least a monitor client must do to receive a
 * server's client list. It logs in (greeting, password and a one-time client-list request,
 * all sent at once), then recv()s into a 64 KB buffer and walks the 4-byte message headers
 * (u16 opcode, u16 body length in words), counting the client records' messages, until the
 * message that ends the list; then it closes the connection.
 *
 *   bench_list_reader <port> <password>
 * prints: "<client-update messages> messages in <ms> ms" */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "byte_order.h"

enum {
  kBufferSize = 65536,
  kHeaderSize = 4,
  kClientUpdate = 0x2812,
  kClientListDone = 0x2816,
  kPassword = 0x200A,
  kClientListRequest = 0x2007
};

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int put_frame(unsigned char* out, int opcode, const unsigned char* body, int n) {
  int words = (n + 3) / 4;
  StoreBe16(out, (uint16_t)opcode);
  StoreBe16(out + 2, (uint16_t)words);
  memset(out + kHeaderSize, 0, (size_t)words * 4);
  memcpy(out + kHeaderSize, body, (size_t)n);
  return kHeaderSize + words * 4;
}

int main(int argc, char** argv) {
  if (argc != 3 || strlen(argv[2]) > 200) {
    fprintf(stderr, "usage: bench_list_reader <port> <password>\n");
    return 2;
  }
  double start = now_ms();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((unsigned short)atoi(argv[1]));
  if (fd < 0 || connect(fd, (struct sockaddr*)&a, sizeof a) < 0) {
    perror("bench_list_reader: connect");
    return 1;
  }
  unsigned char request[512], field[256];
  static const unsigned char hello[] = {0x00, 0x02, 0x00, 0x01, 0x08, 0x01, 0x00, 0x00};
  int n = (int)sizeof hello;
  memcpy(request, hello, sizeof hello);
  size_t len = strlen(argv[2]);
  StoreBe16(field, (uint16_t)len);
  memcpy(field + 2, argv[2], len);
  n += put_frame(request + n, kPassword, field, (int)len + 2);
  static const unsigned char once[] = {0x00, 0x00};
  n += put_frame(request + n, kClientListRequest, once, 2);
  if (send(fd, request, (size_t)n, 0) != n) {
    perror("bench_list_reader: send");
    return 1;
  }

  static unsigned char buffer[kBufferSize];
  unsigned char header[kHeaderSize];
  int have = 0;  /* header bytes collected */
  long skip = 0; /* body bytes still to pass over */
  long updates = 0;
  int done = 0;
  while (!done) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && !done;) {
      if (skip > 0) {
        long take = got - i < skip ? (long)(got - i) : skip;
        skip -= take;
        i += take;
        continue;
      }
      header[have++] = buffer[i++];
      if (have == kHeaderSize) {
        int opcode = LoadBe16(header) & 0x7FFF;
        if (opcode == kClientUpdate) updates++;
        if (opcode == kClientListDone) done = 1;
        skip = (long)LoadBe16(header + 2) * 4;
        have = 0;
      }
    }
  }
  close(fd);
  if (!done) {
    fprintf(stderr, "bench_list_reader: the connection ended before the list did\n");
    return 1;
  }
  printf("%ld messages in %.1f ms\n", updates, now_ms() - start);
  return 0;
}

/* The yardstick of the end-to-end flood figure: the least a monitor client must do with
 * the stream. It logs in (greeting, password, continuous client-list request, all sent at
 * once), then recv()s everything non-blocking into a 256-byte buffer and walks the 4-byte
 * message headers (u16 opcode, u16 body length in words) until the server closes.
 *
 *   bench_plain_reader <port> <password>
 * prints: "<client-update messages> messages in <ms> ms" */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "byte_order.h"
#include "reader_login.h"

enum { kBufferSize = 256, kHeaderSize = 4, kClientUpdate = 0x2812 };

int main(int argc, char** argv) {
  if (argc != 3 || strlen(argv[2]) > 200) {
    fprintf(stderr, "usage: bench_plain_reader <port> <password>\n");
    return 2;
  }
  double start = now_ms();
  int fd = reader_login("bench_plain_reader", atoi(argv[1]), argv[2], 1);
  if (fd < 0) return 1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  unsigned char buffer[kBufferSize], header[kHeaderSize];
  int have = 0;  /* header bytes collected */
  long skip = 0; /* body bytes still to pass over */
  long updates = 0;
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got;) {
      if (skip > 0) {
        long take = got - i < skip ? (long)(got - i) : skip;
        skip -= take;
        i += take;
        continue;
      }
      header[have++] = buffer[i++];
      if (have == kHeaderSize) {
        if ((LoadBe16(header) & 0x7FFF) == kClientUpdate) updates++;
        skip = (long)LoadBe16(header + 2) * 4;
        have = 0;
      }
    }
  }
  close(fd);
  printf("%ld messages in %.1f ms\n", updates, now_ms() - start);
  return 0;
}

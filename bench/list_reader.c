/* The yardstick of `ossm --json`'s figure: the least a monitor client must do to receive a
 * server's client list. It logs in (greeting, password and a one-time client-list request,
 * all sent at once), then recv()s into a 64 KB buffer and walks the 4-byte message headers
 * (u16 opcode, u16 body length in words), counting the client records' messages, until the
 * message that ends the list; then it closes the connection.
 *
 *   bench_list_reader <port> <password>
 * prints: "<client-update messages> messages in <ms> ms" */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "byte_order.h"
#include "reader_login.h"

enum { kBufferSize = 65536, kHeaderSize = 4, kClientUpdate = 0x2812, kClientListDone = 0x2816 };

int main(int argc, char** argv) {
  if (argc != 3 || strlen(argv[2]) > 200) {
    fprintf(stderr, "usage: bench_list_reader <port> <password>\n");
    return 2;
  }
  double start = now_ms();
  int fd = reader_login("bench_list_reader", atoi(argv[1]), argv[2], 0);
  if (fd < 0) return 1;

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

// Descriptor passing message:
//   byte 0: 0 (marks the trailer)
//   byte 1: status: 0 = a descriptor travels with the message as SCM_RIGHTS (one int),
//           1..255 = no descriptor; the sender reports an error.
#include "fdpass.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const size_t kTrailerSize = 2;
const size_t kReceiveSize = 32000;

union RightsBuffer {
  struct cmsghdr align;
  char bytes[CMSG_SPACE(sizeof(int))];
};

// Closes every descriptor the message carried and returns how many there were.
int received_descriptors(struct msghdr* msg, int* first) {
  int count = 0;
  for (struct cmsghdr* c = CMSG_FIRSTHDR(msg); c != nullptr; c = CMSG_NXTHDR(msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n; i++) {
      int fd;
      memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (count == 0 && first != nullptr)
        *first = fd;
      else
        close(fd);
      count++;
    }
  }
  return count;
}

}  // namespace

int send_connection(int socket, int descriptor) {
  unsigned char trailer[kTrailerSize];
  trailer[0] = 0;
  if (descriptor >= 0) {
    trailer[1] = 0;
  } else {
    unsigned char status = (unsigned char)(-(long)descriptor);
    trailer[1] = status != 0 ? status : 1;
  }

  struct iovec iov;
  iov.iov_base = trailer;
  iov.iov_len = kTrailerSize;
  struct msghdr msg;
  memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;

  RightsBuffer rights;
  if (descriptor >= 0) {
    memset(&rights, 0, sizeof rights);
    msg.msg_control = rights.bytes;
    msg.msg_controllen = sizeof rights.bytes;
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
  }
  // A peer that has gone away is a failed send, not a reason to die of SIGPIPE.
  ssize_t sent;
  do {
    sent = sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == (ssize_t)kTrailerSize ? 0 : -1;
}

int recv_connection(int socket) {
  unsigned char data[kReceiveSize];
  bool stray_bytes = false;
  for (;;) {
    struct iovec iov;
    iov.iov_base = data;
    iov.iov_len = sizeof data;
    RightsBuffer rights;
    struct msghdr msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = rights.bytes;
    msg.msg_controllen = sizeof rights.bytes;

    ssize_t n = recvmsg(socket, &msg, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      perror("recvmsg");
      return -1;
    }
    int passed = -1;
    int descriptors = received_descriptors(&msg, &passed);
    if (n == 0) {
      if (passed >= 0) close(passed);
      return -1;
    }
    const void* nul = memchr(data, 0, (size_t)n);
    if (nul == nullptr) {
      // Text without a trailer: keep reading for the trailer, but the result is -1.
      stray_bytes = true;
      if (passed >= 0) close(passed);
      continue;
    }
    size_t at = (const unsigned char*)nul - data;
    unsigned char status = data[n - 1];
    bool well_formed = at == (size_t)n - kTrailerSize && !stray_bytes &&
                       (msg.msg_flags & MSG_CTRUNC) == 0 && (status != 0 || descriptors == 1);
    if (!well_formed || (size_t)n > kTrailerSize) {
      if (passed >= 0) close(passed);
      return -1;
    }
    if (status != 0) {
      // An error report that carried a descriptor anyway: do not leak it.
      if (passed >= 0) close(passed);
      return -(int)status;
    }
    return passed;
  }
}

/*
 * Tests send_connection and recv_connection over a Unix stream socketpair made fresh for each
 * test, where sv_[0] sends and sv_[1] receives. It checks that a passed pipe end still works after
 * the sender closes its own copy. It also checks how error statuses map to the wire byte and back.
 * Raw malformed byte sequences written straight to the socket must give -1, and so must a closed
 * peer or a descriptor that is not a socket.
 */
#include "fdpass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "output_capture.h"

namespace {

class FdPass : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv_)); }
  void TearDown() override {
    for (int fd : sv_)
      if (fd >= 0) close(fd);
  }
  // Setting -1 stops TearDown from closing the descriptor a second time.
  void close_sender() {
    close(sv_[0]);
    sv_[0] = -1;
  }
  int sv_[2] = {-1, -1};
};

TEST_F(FdPass, ADescriptorArrivesAndWorks) {
  int pipefd[2];
  ASSERT_EQ(0, pipe(pipefd));
  ASSERT_EQ(0, send_connection(sv_[0], pipefd[1]));
  // The received descriptor is a separate reference to the pipe, so the write below still reaches
  // pipefd[0].
  close(pipefd[1]);  // the receiver's copy keeps the pipe open

  int got = recv_connection(sv_[1]);
  ASSERT_GE(got, 0);
  EXPECT_NE(-1, fcntl(got, F_GETFD));
  ASSERT_EQ(3, write(got, "hi!", 3));
  close(got);
  char text[8] = {0};
  EXPECT_EQ(3, read(pipefd[0], text, sizeof text));
  EXPECT_STREQ("hi!", text);
  close(pipefd[0]);
}

TEST_F(FdPass, ErrorStatus) {
  const struct {
    int sent;
    unsigned char wire;
    int received;
  } cases[] = {
      {-5, 5, -5},
      {-255, 255, -255},
      {-256, 1, -1},  // the low byte is 0, which would mean success: sent as 1
      {-257, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    // Each case is sent twice: first read raw to check both wire bytes, then decoded by
    // recv_connection.
    ASSERT_EQ(0, send_connection(sv_[0], c.sent));
    unsigned char raw[4];
    ASSERT_EQ(2, recv(sv_[1], raw, sizeof raw, 0));
    EXPECT_EQ(0, raw[0]);
    EXPECT_EQ(c.wire, raw[1]);

    ASSERT_EQ(0, send_connection(sv_[0], c.sent));
    EXPECT_EQ(c.received, recv_connection(sv_[1]));
  }
}

// Messages that do not end in a well-formed trailer give -1.
TEST_F(FdPass, MalformedMessages) {
  const struct {
    const char* name;
    const char* bytes;
    size_t length;
  } cases[] = {
      {"text before the trailer", "hello\0\3", 7},
      {"NUL not second-to-last", "\0\0\5", 3},
      {"success without a descriptor", "\0\0", 2},
      {"trailer cut short", "\0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These bytes go out with plain write, so no descriptor travels with them.
    ASSERT_EQ((ssize_t)c.length, write(sv_[0], c.bytes, c.length));
    EXPECT_EQ(-1, recv_connection(sv_[1]));
  }
}

TEST_F(FdPass, ClosedPeerAndBrokenSocket) {
  close_sender();
  EXPECT_EQ(-1, recv_connection(sv_[1]));
  // Sending to a closed peer fails instead of raising SIGPIPE.
  EXPECT_EQ(-1, send_connection(sv_[1], -3));

  int pipefd[2];
  ASSERT_EQ(0, pipe(pipefd));
  // recv_connection reports the failure through perror, so stderr is captured to find its
  // "recvmsg: " prefix.
  capture::CaptureStderr();
  EXPECT_EQ(-1, recv_connection(pipefd[0]));  // not a socket
  EXPECT_NE(std::string::npos, capture::GetCapturedStderr().find("recvmsg: "));
  close(pipefd[0]);
  close(pipefd[1]);
}

}  // namespace

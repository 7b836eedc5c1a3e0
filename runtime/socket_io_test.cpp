/*
 * Runs Socket_IO, TCP_IO and UDP_IO against real sockets on the loopback interface: address
 * conversion, connecting to a LoopbackListener and passing bytes through to the accepted peer, the
 * error numbers kept in error(), and the ownership rules of close(), disable() and destruction.
 * The last tests cover binding, non-blocking mode, SO_REUSEPORT and the multicast options. Each
 * test owns its objects, so a destructor's closing is part of what is checked.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "loopback.h"

namespace {

// inet_addr already gives network byte order, which is the form init's addr expects.
unsigned long loopback() { return inet_addr("127.0.0.1"); }

// Asks the kernel which port the socket is bound to; ntohs turns it into a plain number, and -1
// means getsockname failed.
int local_port(int fd) {
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&sa), &len) < 0) return -1;
  return ntohs(sa.sin_port);
}

// F_GETFD fails with EBADF on a descriptor that is not open.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// sa is first filled with 0xAB so that create_address's zeroing shows. "1nosuchhost" starts with a
// digit, so inet_addr gets it and yields INADDR_NONE, yet the result is 0. "" goes to name
// resolution and fails, which leaves only the family set.
TEST(CreateAddress, ConvertsDottedAndDigitLeadingHostsWithoutLookup) {
  struct Case {
    const char* host;
    int result;
    in_addr_t addr;
  } cases[] = {
      {"127.0.0.1", 0, inet_addr("127.0.0.1")}, {"10.1.2.3", 0, inet_addr("10.1.2.3")},
      {"1nosuchhost", 0, INADDR_NONE},  // begins with a digit: never resolved
      {"localhost", 0, inet_addr("127.0.0.1")}, {"", -1, 0},
  };
  for (const Case& c : cases) {
    struct sockaddr_in sa;
    memset(&sa, 0xAB, sizeof sa);
    EXPECT_EQ(Socket_IO::create_address(sa, c.host, 4242), c.result) << c.host;
    EXPECT_EQ(sa.sin_family, AF_INET) << c.host;
    EXPECT_EQ(sa.sin_addr.s_addr, c.addr) << c.host;
    // The port is written only on success; on failure it stays 0 from the zeroing.
    EXPECT_EQ(sa.sin_port, c.result == 0 ? htons(4242) : 0) << c.host;
  }
}

TEST(TcpIO, ConnectsOverLoopbackAndPassesDataThrough) {
  LoopbackListener srv;
  ASSERT_GT(srv.port(), 0);
  SockFd reg;
  TCP_IO cli(&reg);
  EXPECT_EQ(cli.registry(), &reg);
  EXPECT_EQ(cli.flags(), O_RDWR);
  EXPECT_EQ(cli.sockfd(), -1);

  // No socket exists yet, so connect first runs init(0, 1, 1, 0) and then connects.
  ASSERT_EQ(cli.connect("127.0.0.1", srv.port(), 1), 0);
  EXPECT_EQ(cli.filenum(), cli.sockfd());
  int peer = srv.Accept();
  ASSERT_GE(peer, 0);

  EXPECT_EQ(cli.write("ping", 4), 4);
  char buf[8] = {};
  EXPECT_EQ(read(peer, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "ping");
  EXPECT_EQ(write(peer, "pong", 4), 4);
  EXPECT_EQ(cli.read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  struct stat st;
  EXPECT_EQ(cli.status(&st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  close(peer);
  // After the peer closes, recv returns 0 rather than an error.
  EXPECT_EQ(cli.read(buf, 4), 0);  // peer gone: end of data
}

// The socket is bound to a known local port first; connect must keep both the descriptor and that
// port, so init is not run again.
TEST(TcpIO, ConnectOnAnExistingSocketSkipsInit) {
  LoopbackListener srv;
  ASSERT_GT(srv.port(), 0);
  TCP_IO cli;
  ASSERT_GE(cli.init(0, 1, 0, loopback()), 0);
  int fd = cli.sockfd();
  int port = local_port(fd);
  ASSERT_EQ(cli.connect("127.0.0.1", srv.port(), 1), 0);
  EXPECT_EQ(cli.sockfd(), fd);
  EXPECT_EQ(local_port(fd), port);
  int peer = srv.Accept();
  EXPECT_GE(peer, 0);
  close(peer);
}

// The host fails to resolve, so no connect is attempted and host_unresolved() reports it.
TEST(TcpIO, UnresolvableHostFailsBeforeConnecting) {
  TCP_IO cli;
  EXPECT_EQ(cli.connect("", 80, 1), -1);
  EXPECT_EQ(cli.error(), EHOSTUNREACH);
  EXPECT_EQ(1, cli.host_unresolved());
}

TEST(TcpIO, RefusedConnectionRecordsErrno) {
  int port;
  {
    // Leaving the scope closes the listener, so nothing listens on the port and the connect is
    // refused although the host resolved.
    LoopbackListener srv;  // find a free port, then let it go
    port = srv.port();
  }
  ASSERT_GT(port, 0);
  TCP_IO cli;
  EXPECT_EQ(cli.connect("127.0.0.1", port, 1), -1);
  EXPECT_EQ(cli.error(), ECONNREFUSED);
  EXPECT_EQ(0, cli.host_unresolved());
}

TEST(SocketIO, SeekAndFileSizeAlwaysFail) {
  TCP_IO s;
  ASSERT_GE(s.init(0, 1, 0, 0), 0);
  EXPECT_EQ(s.seek(0, SEEK_SET), -1);
  EXPECT_EQ(s.error(), ESPIPE);

  UDP_IO u;
  ASSERT_GE(u.init(0, 1, 0, 0, 0), 0);
  char c;
  // An unknown request makes ioctl fail, so error() holds a nonzero value that file_size must
  // leave alone.
  ASSERT_LT(u.ioctl(0xdeadUL, &c), 0);  // leave some other error behind
  int before = u.error();
  EXPECT_NE(before, 0);
  EXPECT_EQ(u.file_size(), -1);
  EXPECT_EQ(u.error(), before);
}

TEST(SocketIO, CloseTwiceClosesOnce) {
  TCP_IO s;
  int fd = s.init(0, 1, 0, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(s.close(), 0);
  EXPECT_FALSE(is_open(fd));
  EXPECT_EQ(s.filenum(), -1);
  EXPECT_EQ(s.sockfd(), -1);
  // The socket is already -1, so the second close closes nothing and error() keeps 0.
  EXPECT_EQ(s.close(), 0);
  EXPECT_EQ(s.error(), 0);
}

TEST(SocketIO, DisabledSocketOutlivesCloseAndDestruction) {
  int fd1, fd2, fd3;
  {
    TCP_IO s;
    fd1 = s.init(0, 1, 0, 0);
    ASSERT_GE(fd1, 0);
    // Released: close() only resets both numbers to -1, and the descriptor stays open.
    EXPECT_EQ(s.disable(), 0);
    EXPECT_EQ(s.sockfd(), -2);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(s.filenum(), -1);
    EXPECT_EQ(s.sockfd(), -1);
  }
  {
    UDP_IO u;
    fd2 = u.init(0, 1, 0, 0, 0);
    ASSERT_GE(fd2, 0);
    u.disable();
  }  // destroyed while released
  {
    UDP_IO u;
    fd3 = u.init(0, 1, 0, 0, 0);
    ASSERT_GE(fd3, 0);
    u.disable();
    // A new socket that cannot be made must not leave the released
    // descriptor behind as if it were owned.
    EXPECT_EQ(u.Socket_IO::init(-1, 0, 1, 0, 0, 0), -1);
    EXPECT_EQ(u.filenum(), -1);
    EXPECT_EQ(u.sockfd(), -1);
  }
  // None of the released descriptors was closed by the objects, so the test closes them itself.
  EXPECT_TRUE(is_open(fd1));
  EXPECT_TRUE(is_open(fd2));
  EXPECT_TRUE(is_open(fd3));
  close(fd1);
  close(fd2);
  close(fd3);
}

TEST(SocketIO, DestructionClosesAnOwnedSocket) {
  int fd;
  {
    TCP_IO s;
    fd = s.init(0, 1, 0, 0);
    ASSERT_GE(fd, 0);
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(SocketIO, NonBlockingInitReadsWouldBlock) {
  UDP_IO u;
  // blocking == 0 sets FIONBIO, so reading the empty socket returns -1 at once instead of waiting.
  ASSERT_GE(u.init(0, 0, 0, 0, loopback()), 0);
  EXPECT_GT(local_port(u.filenum()), 0);  // port 0 got an ephemeral port
  char buf[4];
  EXPECT_EQ(u.read(buf, sizeof buf), -1);
  EXPECT_TRUE(u.error() == EAGAIN || u.error() == EWOULDBLOCK);
}

TEST(SocketIO, BindFailureClosesTheSocket) {
  LoopbackListener srv;
  ASSERT_GT(srv.port(), 0);
  TCP_IO s;
  // Binding the listener's port without SO_REUSEADDR gives EADDRINUSE, and init closes the socket
  // it made.
  EXPECT_EQ(s.init(srv.port(), 1, 0, loopback()), -1);
  EXPECT_EQ(s.error(), EADDRINUSE);
  EXPECT_EQ(s.sockfd(), -1);
  EXPECT_EQ(s.filenum(), -1);
}

TEST(SocketIO, ReusePortLetsTwoSocketsShareAPort) {
  UDP_IO a, b;
  ASSERT_GE(a.init(0, 1, 1, 1, loopback()), 0);
  int port = local_port(a.filenum());
  // Both sockets set SO_REUSEADDR and SO_REUSEPORT, so the second bind to the same port succeeds.
  EXPECT_GE(b.init(port, 1, 1, 1, loopback()), 0) << b.error();
}

TEST(UdpIO, MulticastSettings) {
  UDP_IO u;
  ASSERT_GE(u.init(0, 1, 0, 0, loopback()), 0);
  EXPECT_EQ(u.set_multicast_ttl(3), 0);
  unsigned char ttl = 0;
  // IP_MULTICAST_TTL is read back as one byte, matching the byte set_multicast_ttl writes.
  socklen_t len = 1;
  ASSERT_EQ(getsockopt(u.filenum(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &len), 0);
  EXPECT_EQ(ttl, 3);

  EXPECT_EQ(u.set_multicast(), 0) << u.error();
  struct in_addr ifaddr = {};
  len = sizeof ifaddr;
  ASSERT_EQ(getsockopt(u.filenum(), IPPROTO_IP, IP_MULTICAST_IF, &ifaddr, &len), 0);
  // set_multicast uses the bound local address, here loopback, as the outgoing interface.
  EXPECT_EQ(ifaddr.s_addr, loopback());

  // Without a socket, getsockname on -1 fails and its EBADF is kept in error().
  UDP_IO none;  // no socket: getsockname fails and is recorded
  EXPECT_LT(none.set_multicast(), 0);
  EXPECT_EQ(none.error(), EBADF);
}

}  // namespace

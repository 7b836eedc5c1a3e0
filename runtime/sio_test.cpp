/*
 * Exercises the buffered stream FSIO through its allocation interface: read_alloc and write_alloc
 * hand out pointers into buffer regions, each outstanding pointer adds a pin to its region, and
 * read_free, read_undo, read_realloc and write_free give the pointer back. Most tests run FSIO
 * over MemIO, a scripted in-memory device whose read counter and seek log show how many device
 * calls a step cost. Probe exposes the region lists so tests can check relocation, reuse and
 * freeing. Further tests use a real file, a loopback TCP connection, and a forked child plus a
 * periodic SIGALRM, checking that interrupted device calls are retried.
 */
#include "sio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forked.h"
#include "loopback.h"
#include "process_util.h"
#include "socket_io.h"

namespace {

// Deterministic bytes (i*7+3) mod 256, so a byte taken from the wrong offset breaks a comparison;
// for example pattern(3) holds 3, 10, 17. Since 7 is odd the values repeat only every 256 bytes.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xff);
  return s;
}

// An in-memory file: reads and writes at a position, with limits and failures
// to script, and a record of the device calls.
class MemIO : public IO {
 public:
  // oflags is the base IO's open mode; tests pass O_WRONLY to check that FSIO refuses reads on
  // such a device.
  explicit MemIO(std::string content, int oflag = O_RDONLY) : data(std::move(content)) {
    oflags = oflag;
  }
  // Counts every call, failing ones included, so tests can prove that a step did not touch the
  // device. The copy is the least of len, max_read and the bytes left; for example with 11 bytes,
  // pos 8, len 8 and max_read 8 it returns 3.
  int read(void* buf, int len) override {
    ++reads;
    if (read_errno) return fail(read_errno);
    long k = std::min<long>({static_cast<long>(len), static_cast<long>(max_read),
                             static_cast<long>(data.size()) - pos});
    // After a seek past the end, data.size() - pos is negative; it is clamped so the read returns
    // 0, which means end of file.
    if (k < 0) k = 0;
    memcpy(buf, data.data() + pos, static_cast<size_t>(k));
    pos += k;
    return static_cast<int>(k);
  }
  // Overwrites at pos and grows data as needed; for example "abcdef" at pos 2 with "XY" gives
  // "abXYef". max_write imitates a device that takes only part of a write.
  int write(const void* buf, int len) override {
    if (write_errno) return fail(write_errno);
    int k = std::min(len, max_write);
    if (data.size() < static_cast<size_t>(pos + k)) data.resize(static_cast<size_t>(pos + k));
    memcpy(&data[static_cast<size_t>(pos)], buf, static_cast<size_t>(k));
    pos += k;
    return k;
  }
  // Logs each requested offset before checking it. Only SEEK_SET is accepted, so FSIO must turn
  // relative seeks into absolute offsets; tests compare seeks.back() with the expected absolute
  // value.
  long seek(long offset, int whence) override {
    seeks.push_back(offset);
    if (seek_errno || whence != SEEK_SET) return fail(seek_errno ? seek_errno : EINVAL);
    pos = offset;
    return offset;
  }
  int ioctl(unsigned long, char*) override { return fail(ENOTTY); }
  int status(struct stat*) override { return fail(ENOSYS); }
  // With sized false the device has no size (-1), like a socket, so SEEK_END cannot be resolved.
  long file_size() override { return sized ? static_cast<long>(data.size()) : -1; }

  // Sets both the IO error field that FSIO reads back and errno, as a real device call would.
  int fail(int e) {
    err = e;
    errno = e;
    return -1;
  }

  std::string data;
  long pos = 0;
  // Caps on the bytes a single read or write may move; INT_MAX means no cap.
  int max_read = INT_MAX, max_write = INT_MAX;
  // A nonzero value makes each following call of that kind fail with that errno until it is reset
  // to 0.
  int read_errno = 0, write_errno = 0, seek_errno = 0;
  bool sized = true;
  int reads = 0;
  std::vector<long> seeks;
};

// Exposes the region lists for checks on relocation and pinning.
struct Probe : FSIO {
  using FSIO::FSIO;
  const Region_list& r() const { return rd; }
  const Region_list& w() const { return wr; }
  static int count(const Region_list& l) {
    int n = 0;
    for (Region* x = l.regions; x; x = x->next) ++n;
    return n;
  }
  // Size in bytes of the current read region's area, used to check rounding to whole blocks.
  long area_size() const { return rd.current->area_end - rd.current->area; }
};

std::string str(const char* p, int n) { return std::string(p, static_cast<size_t>(n)); }

// An empty allocation still pins the area start but needs no device read; a negative length is
// rejected with EINVAL.
TEST(FsioRead, ZeroLengthAllocationPinsTheAreaStart) {
  auto* dev = new MemIO(pattern(100));
  Probe s(dev, 256);
  int n = 0;
  char* p = s.read_alloc(n);
  EXPECT_EQ(p, s.r().current->area);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s.r().current->pins, 1);
  s.read_free(p);
  EXPECT_EQ(s.r().current->pins, 0);
  EXPECT_EQ(dev->reads, 0);

  n = -1;
  EXPECT_EQ(s.read_alloc(n), nullptr);
  EXPECT_EQ(s.error(), EINVAL);
}

// The first device read fills the 256-byte area from a 300-byte file, leaving 4 unread bytes after
// the first 252. For 10 bytes the area is unpinned, so those 4 bytes move to its start and a
// second read appends the other 44: data_end - area is 4 + 44 = 48, and the position is 252 + 10 =
// 262.
TEST(FsioRead, UnreadTailMovesToTheStartOfTheSameArea) {
  const std::string pat = pattern(300);
  auto* dev = new MemIO(pat);
  Probe s(dev, 256);
  int n = 252;
  char* p = s.read_alloc(n);
  ASSERT_EQ(n, 252);
  char* area = s.r().current->area;
  s.read_free(p);

  n = 10;  // 4 bytes left in the area, 6 more needed
  p = s.read_alloc(n);
  EXPECT_EQ(p, area);
  EXPECT_EQ(s.r().current->area, area);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(str(p, 10), pat.substr(252, 10));
  EXPECT_EQ(dev->reads, 2);
  EXPECT_EQ(s.r().data_end - area, 48);  // the 4 moved bytes + the rest of the file
  EXPECT_EQ(s.read_tell(), 262);
  s.read_free(p);
}

TEST(FsioRead, LargeRequestGetsAnAreaOfWholeBlocks) {
  const std::string pat = pattern(1000);
  Probe s(new MemIO(pat), 256);
  int n = 600;
  char* p = s.read_alloc(n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 600);
  // 600 bytes exceed one 256-byte block, so the area is rounded up to three blocks: 3 * 256 = 768.
  EXPECT_EQ(s.area_size(), 768);
  EXPECT_EQ(str(p, 600), pat.substr(0, 600));
  s.read_free(p);
}

// Three 60-byte allocations use 180 of 256 bytes and pin the area. A 200-byte request cannot fit
// in the 76 left and the pinned bytes cannot move, so a second region starting at file offset 180
// is opened. The first region stays until its last pin is freed, and a later 500-byte read
// continues from 380.
TEST(FsioRead, PinnedRegionLivesUntilItsLastAllocationReturns) {
  const std::string pat = pattern(1000);
  Probe s(new MemIO(pat), 256);
  std::vector<char*> held;
  for (int i = 0; i < 3; ++i) {
    int n = 60;
    held.push_back(s.read_alloc(n));
    ASSERT_EQ(n, 60);
  }
  const SIO::Region* first = s.r().current;
  EXPECT_EQ(first->pins, 3);

  int n = 200;  // 76 bytes left in the area: does not fit, area pinned
  char* p = s.read_alloc(n);
  ASSERT_EQ(n, 200);
  EXPECT_NE(s.r().current, first);
  EXPECT_EQ(Probe::count(s.r()), 2);
  EXPECT_EQ(first->area_end, held[2] + 60);  // closed where the new region begins
  EXPECT_EQ(str(p, 200), pat.substr(180, 200));
  EXPECT_EQ(s.r().current->start, 180);

  s.read_free(p);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(str(held[i], 60), pat.substr(static_cast<size_t>(i) * 60, 60));
    EXPECT_EQ(Probe::count(s.r()), 2);
    s.read_free(held[i]);
  }
  EXPECT_EQ(Probe::count(s.r()), 1);  // the old region is gone

  n = 500;
  p = s.read_alloc(n);
  EXPECT_EQ(str(p, n), pat.substr(380, 500));
  s.read_free(p);
}

// With max_read 8, one device read per call gives 8 of the 10 requested and then the last 3 of 11.
// At end of file read_alloc returns nullptr with no error, and a further call does not read the
// device again.
TEST(FsioRead, ShortReadsAndEndOfFile) {
  const std::string pat = pattern(11);
  auto* dev = new MemIO(pat);
  dev->max_read = 8;
  FSIO s(dev, 256);
  int n = 10;
  char* p = s.read_alloc(n);  // one device read per call
  EXPECT_EQ(n, 8);
  EXPECT_EQ(dev->reads, 1);
  s.read_free(p);

  n = 8;  // 3 bytes left
  p = s.read_alloc(n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(str(p, 3), pat.substr(8, 3));
  s.read_free(p);

  n = 8;
  EXPECT_EQ(s.read_alloc(n), nullptr);
  EXPECT_TRUE(s.eof());
  EXPECT_EQ(s.error(), 0);
  int reads = dev->reads;
  n = 1;
  EXPECT_EQ(s.read_alloc(n), nullptr);  // end of file is remembered
  EXPECT_EQ(dev->reads, reads);
}

// The first device read brought 10 bytes and 4 were used, so 6 stay buffered. When the device then
// fails, read_alloc still returns those 6 with EIO recorded, and only the next call returns
// nullptr.
TEST(FsioRead, DeviceErrorKeepsBufferedBytesReadable) {
  const std::string pat = pattern(20);
  auto* dev = new MemIO(pat);
  dev->max_read = 10;
  FSIO s(dev, 256);
  int n = 4;
  s.read_free(s.read_alloc(n));
  dev->read_errno = EIO;
  n = 10;  // 6 buffered, the device fails
  char* p = s.read_alloc(n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(s.error(), EIO);
  s.read_free(p);
  n = 1;
  EXPECT_EQ(s.read_alloc(n), nullptr);
}

// A write-only device gives EBADF on read. A failed path open records ENOENT, keeps the path name
// and yields no data.
TEST(FsioRead, NoReadSideOrFailedOpen) {
  FSIO w(new MemIO("", O_WRONLY), 64);
  int n = 1;
  EXPECT_EQ(w.read_alloc(n), nullptr);
  EXPECT_EQ(w.error(), EBADF);

  FSIO f("/nonexistent/dir/file", O_RDONLY, 0644);
  EXPECT_EQ(f.error(), ENOENT);
  EXPECT_STREQ(f.get_pathname(), "/nonexistent/dir/file");
  n = 4;
  EXPECT_EQ(f.read_alloc(n), nullptr);
}

// Shrinking the newest allocation to 0 gives its bytes back, so they are read again. Growing it
// past the area moves the bytes from p on into a larger one. For an older allocation realloc
// returns it as is and sets m to its old size 10. A negative size fails with EINVAL but keeps the
// pin, so the pointer must still be freed. read_undo returns bytes so the next alloc gets the same
// pointer.
TEST(FsioRead, UndoAndReallocGiveBytesBack) {
  const std::string pat = pattern(600);
  Probe s(new MemIO(pat), 256);
  int n = 4;
  char* p = s.read_alloc(n);
  int m = 0;  // shrink the header to nothing: it is read again
  EXPECT_EQ(s.read_realloc(p, 4, m), p);
  s.read_free(p);
  n = 8;
  p = s.read_alloc(n);
  EXPECT_EQ(str(p, 8), pat.substr(0, 8));

  m = 300;  // grow beyond the area: the bytes from p on move along
  char* q = s.read_realloc(p, 8, m);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(m, 300);
  EXPECT_EQ(str(q, 300), pat.substr(0, 300));

  m = 5;  // not the most recent allocation: unchanged
  EXPECT_EQ(s.read_realloc(q + 1, 10, m), q + 1);
  EXPECT_EQ(m, 10);
  m = -1;
  EXPECT_EQ(s.read_realloc(q, 300, m), nullptr);
  EXPECT_EQ(s.error(), EINVAL);
  EXPECT_EQ(s.r().current->pins, 1);  // still held
  s.read_free(q);
  EXPECT_EQ(s.r().current->pins, 0);

  EXPECT_EQ(s.read_seek(300, SEEK_SET), 300);
  n = 10;
  p = s.read_alloc(n);
  s.read_undo(p, n);
  n = 10;
  EXPECT_EQ(s.read_alloc(n), p);
  EXPECT_EQ(str(p, 10), pat.substr(300, 10));
  s.read_free(p);
  EXPECT_EQ(s.r().current->pins, 0);
}

// After 100 of 1000 bytes are read, the buffer holds offsets 0 to 255. Seeks inside that window
// need no device seek. 200 from the cursor at 15 gives 215, still buffered. 700 lies outside and
// moves the device, and so does SEEK_END - 10 = 990, where only 10 of 20 bytes are left.
TEST(FsioSeek, WithinTheWindowAndBeyond) {
  const std::string pat = pattern(1000);
  auto* dev = new MemIO(pat);
  FSIO s(dev, 256);
  int n = 100;
  s.read_free(s.read_alloc(n));

  struct Case {
    long offset;
    int whence;
    long result;
    // want is the size requested after the seek, got the size expected back, from the file offset
    // the bytes must come from.
    size_t seeks;  // device seeks so far
    int want, got;
    long from;
  } cases[] = {
      {10, SEEK_SET, 10, 0, 5, 5, 10},  // back into the buffered part
      {-5, SEEK_CUR, 10, 0, 5, 5, 10},
      {200, SEEK_CUR, 215, 0, 5, 5, 215},    // forward, still buffered
      {700, SEEK_SET, 700, 1, 4, 4, 700},    // outside: the device moves
      {-10, SEEK_END, 990, 2, 20, 10, 990},  // short at the end
      {0, SEEK_SET, 0, 3, 3, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.read_seek(c.offset, c.whence), c.result) << c.offset;
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(dev->seeks.size(), c.seeks) << c.offset;
    n = c.want;
    char* p = s.read_alloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, c.got);
    EXPECT_EQ(str(p, n), pat.substr(static_cast<size_t>(c.from), static_cast<size_t>(n)));
    s.read_free(p);
  }
}

// Whence 3 and a negative target fail with EINVAL and return 0. The offset form of read_alloc
// seeks first, so a device seek failure comes back as nullptr with ESPIPE. Without a size,
// SEEK_END cannot be computed.
TEST(FsioSeek, Failures) {
  auto* dev = new MemIO(pattern(1000));
  FSIO s(dev, 256);
  EXPECT_EQ(s.read_seek(1, 3), 0);
  EXPECT_EQ(s.error(), EINVAL);
  EXPECT_EQ(s.read_seek(-1, SEEK_SET), 0);
  EXPECT_EQ(s.error(), EINVAL);

  dev->seek_errno = ESPIPE;
  int n = 4;
  EXPECT_EQ(s.read_alloc(n, 500, SEEK_SET), nullptr);
  EXPECT_EQ(s.error(), ESPIPE);

  dev->sized = false;  // a device without a size (a socket)
  EXPECT_EQ(s.read_seek(-4, SEEK_END), 0);
  EXPECT_NE(s.error(), 0);
}

// LONG_MAX added to the current position or to the size 1000 overflows a long, giving EOVERFLOW;
// SEEK_END on an unsized device gives ESPIPE. Both sides hold data first, and the error checked
// must be the seek's own, not the earlier would-block one. No device seek may happen.
TEST(FsioSeek, UnreachableTargetsLeaveTheDeviceAlone) {
  struct Case {
    const char* name;
    long offset;
    int whence;
    bool sized;
    int error;
  } cases[] = {
      {"past the largest offset from here", LONG_MAX, SEEK_CUR, true, EOVERFLOW},
      {"past the largest offset from the end", LONG_MAX, SEEK_END, true, EOVERFLOW},
      {"from the end of a device without a size", 10, SEEK_END, false, ESPIPE},
  };
  for (const Case& c : cases) {
    auto* dev = new MemIO(pattern(1000), O_RDWR);
    dev->sized = c.sized;
    FSIO s(dev, 256);
    dev->read_errno = EAGAIN;  // leaves a would-block error in the device
    int n = 4;
    s.read_free(s.read_alloc(n));
    dev->read_errno = 0;
    n = 100;
    s.read_free(s.read_alloc(n));
    n = 100;
    char* p = s.write_alloc(n);
    ASSERT_NE(p, nullptr);
    memset(p, 'w', 100);
    ASSERT_EQ(s.write_free(p), 0);
    const size_t seeks = dev->seeks.size();

    EXPECT_EQ(s.read_seek(c.offset, c.whence), 0) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
    EXPECT_EQ(s.write_seek(c.offset, c.whence), 0) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
    EXPECT_EQ(dev->seeks.size(), seeks) << c.name;
  }
}

// The 100-byte allocation keeps the region at offset 0 (data 0 to 255) alive across the jump to
// 5000. Seeking back to 50 reuses it, frees the unpinned region at 5000 and moves the device to
// 256, where that region's data ends, so a 300-byte read from 60 goes on past it.
TEST(FsioSeek, ReusesARegionThatIsStillPinned) {
  const std::string pat = pattern(10000);
  auto* dev = new MemIO(pat);
  Probe s(dev, 256);
  int n = 100;
  char* held = s.read_alloc(n);

  EXPECT_EQ(s.read_seek(5000, SEEK_SET), 5000);
  n = 10;
  char* p = s.read_alloc(n);
  EXPECT_EQ(str(p, 10), pat.substr(5000, 10));
  s.read_free(p);
  EXPECT_EQ(Probe::count(s.r()), 2);

  EXPECT_EQ(s.read_seek(50, SEEK_SET), 50);
  EXPECT_EQ(dev->seeks.back(), 256);  // the device continues behind the region's data
  EXPECT_EQ(Probe::count(s.r()), 1);  // the unpinned region at 5000 was left and freed
  n = 10;
  p = s.read_alloc(n);
  EXPECT_EQ(p, held + 50);
  EXPECT_EQ(str(p, 10), pat.substr(50, 10));
  s.read_free(p);

  n = 300;  // on past the re-used region's data
  p = s.read_alloc(n);
  ASSERT_EQ(n, 300);
  EXPECT_EQ(str(p, 300), pat.substr(60, 300));
  s.read_free(p);
  s.read_free(held);
  EXPECT_EQ(Probe::count(s.r()), 1);
}

// Areas are only 16 bytes, so each push either exceeds the area, meets a full area with 6 unread
// bytes after 10 of 16 were read, or meets a pinned area. The next read must return the unread
// file bytes followed by the pushed bytes. extra skips the first 5 pattern bytes so it differs
// from the file's own bytes.
TEST(FsioPushback, GrowsTheAreaInsteadOfOverrunningIt) {
  const std::string pat = pattern(16);
  struct Case {
    const char* name;
    int first;  // bytes read (and given back) before the push
    bool hold;  // keep that allocation pinned
    int push;
  } cases[] = {
      {"empty stream, larger than the area", 0, false, 40},
      {"unread data, no room after it", 10, false, 3},
      {"unread data in a pinned area", 10, true, 20},
  };
  for (const Case& c : cases) {
    auto* dev = new MemIO(pat);
    Probe s(dev, 16);
    char* held = nullptr;
    if (c.first) {
      int n = c.first;
      held = s.read_alloc(n);
      ASSERT_EQ(n, c.first) << c.name;
      if (!c.hold) s.read_free(held);
    }
    const std::string extra = pattern(static_cast<size_t>(c.push) + 5).substr(5);
    EXPECT_EQ(s.read_pushback(extra.data(), c.push), c.push) << c.name;
    const std::string unread = c.first ? pat.substr(static_cast<size_t>(c.first)) : "";
    int n = static_cast<int>(unread.size()) + c.push;
    char* p = s.read_alloc(n);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(str(p, n), unread + extra) << c.name;
    s.read_free(p);
    if (c.hold) {
      EXPECT_EQ(str(held, c.first), pat.substr(0, static_cast<size_t>(c.first)));
      s.read_free(held);
    }
  }

  FSIO s(new MemIO(pat), 16);
  // A negative length fails with EINVAL, and a null buffer also returns -1.
  EXPECT_EQ(s.read_pushback("x", -1), -1);
  EXPECT_EQ(s.error(), EINVAL);
  EXPECT_EQ(s.read_pushback(nullptr, 4), -1);
}

// Loopback TCP in non-blocking mode, read the way the protocol client does.
TEST(FsioSocket, WouldBlockYieldsNothingAndUndoRestores) {
  // Nothing has been sent yet, so the non-blocking read_alloc returns a pointer with n 0 and no
  // error; read_undo then leaves the cursor and pin count as before. file_size is -1 because
  // Socket_IO reports no size.
  LoopbackListener listener;
  int port = listener.port();
  ASSERT_NE(port, 0);

  auto* tcp = new TCP_IO(nullptr);
  ASSERT_EQ(tcp->connect("127.0.0.1", port, 1), 0);
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  int on = 1;
  ASSERT_EQ(tcp->ioctl(FIONBIO, reinterpret_cast<char*>(&on)), 0);
  Probe s(tcp, 256);
  EXPECT_EQ(s.file_size(), -1);

  int n = 4;
  char* p = s.read_alloc(n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s.error(), 0);
  const char* cursor = s.r().cursor;
  s.read_undo(p, n);
  EXPECT_EQ(s.r().cursor, cursor);
  EXPECT_EQ(s.r().current->pins, 0);

  ASSERT_EQ(write(peer, "\x00\x02\x00\x01\x08\x01\x00\x00", 8), 8);
  struct pollfd pfd = {tcp->filenum(), POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  n = 4;
  p = s.read_alloc(n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(str(p, 4), std::string("\x00\x02\x00\x01", 4));
  int zero = 0;  // give the header back and read it with its body
  EXPECT_EQ(s.read_realloc(p, 4, zero), p);
  s.read_free(p);
  n = 8;
  char* q = s.read_alloc(n);
  EXPECT_EQ(q, p);
  EXPECT_EQ(n, 8);
  s.read_free(q);

  close(peer);
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  n = 4;
  EXPECT_EQ(s.read_alloc(n), nullptr);
  EXPECT_TRUE(s.eof());
  // After end of file, the current position 8 is known without the device. Offset 100 lies outside
  // the buffer and needs a device seek, which Socket_IO::seek refuses with ESPIPE.
  EXPECT_EQ(s.read_seek(0, SEEK_CUR), 8);    // no device seek needed
  EXPECT_EQ(s.read_seek(100, SEEK_SET), 0);  // outside the buffer: a socket cannot seek
  EXPECT_EQ(s.error(), ESPIPE);
}

// With a 64-byte block, the held 100-byte allocation a leaves no room, so b opens a second region.
// Freeing b writes nothing, since regions reach the device in file order. Freeing a writes 100 A
// then 50 B, and the emptied second region is released.
TEST(FsioWrite, RegionsReachTheDeviceInFileOrder) {
  auto* dev = new MemIO("", O_WRONLY);
  Probe s(dev, 64);
  int n = 100;
  char* a = s.write_alloc(n);
  ASSERT_NE(a, nullptr);
  memset(a, 'A', 100);
  n = 50;  // does not fit behind a, which is still held: a second region
  char* b = s.write_alloc(n);
  ASSERT_NE(b, nullptr);
  memset(b, 'B', 50);
  EXPECT_EQ(Probe::count(s.w()), 2);

  EXPECT_EQ(s.write_free(b), 0);  // queued behind a
  EXPECT_EQ(dev->data, "");
  EXPECT_EQ(s.write_flush_count(), 0);  // the first region is held
  EXPECT_EQ(s.write_free(a), 0);
  EXPECT_EQ(dev->data, std::string(100, 'A') + std::string(50, 'B'));
  EXPECT_EQ(Probe::count(s.w()), 1);
  EXPECT_EQ(s.write_flush_count(), 0);

  n = 3;
  char* c = s.write_alloc(n);
  memcpy(c, "xyz", 3);
  EXPECT_EQ(s.write_free(c), 0);
  EXPECT_EQ(dev->data.substr(150), "xyz");

  char bogus[4];
  // A pointer that no allocation handed out is rejected with EINVAL.
  EXPECT_EQ(s.write_free(bogus), -1);
  EXPECT_EQ(s.error(), EINVAL);
}

// With max_write 3, write_free moves 3 bytes and leaves 7 queued without an error. Each
// write_flush moves 3 more and returns -1 while bytes remain. Once the cap is lifted the flush
// completes. Freeing p twice gives EINVAL. A device EIO fails write_free, and later write_alloc
// calls return nullptr.
TEST(FsioWrite, ShortWritesStayQueuedAndErrorsStopWriting) {
  auto* dev = new MemIO("", O_WRONLY);
  FSIO s(dev, 64);
  dev->max_write = 3;
  int n = 10;
  char* p = s.write_alloc(n);
  memcpy(p, "0123456789", 10);
  EXPECT_EQ(s.write_free(p), 0);  // partly written, no error
  EXPECT_EQ(dev->data, "012");
  EXPECT_EQ(s.write_flush_count(), 7);
  EXPECT_EQ(s.write_flush(), -1);  // still only 3 bytes at a time
  EXPECT_EQ(dev->data, "012345");
  dev->max_write = INT_MAX;
  EXPECT_EQ(s.write_flush(), 0);
  EXPECT_EQ(dev->data, "0123456789");
  EXPECT_EQ(s.write_flush_count(), 0);
  EXPECT_EQ(s.error(), 0);
  EXPECT_EQ(s.write_free(p), -1);  // already returned
  EXPECT_EQ(s.error(), EINVAL);

  auto* dev2 = new MemIO("", O_WRONLY);
  FSIO t(dev2, 64);
  dev2->write_errno = EIO;
  n = 4;
  p = t.write_alloc(n);
  memcpy(p, "abcd", 4);
  EXPECT_EQ(t.write_free(p), -1);
  EXPECT_EQ(t.error(), EIO);
  n = 4;
  EXPECT_EQ(t.write_alloc(n), nullptr);
}

// An empty allocation given back after the data behind it was written has
// nothing left to write; it must not hold back later flushes.
TEST(FsioWrite, LateEmptyAllocationDoesNotBlockTheQueue) {
  auto* dev = new MemIO("", O_WRONLY);
  FSIO s(dev, 64);
  int n = 0;
  char* empty = s.write_alloc(n);
  ASSERT_NE(empty, nullptr);
  n = 100;  // does not fit while the empty allocation holds the region
  char* a = s.write_alloc(n);
  ASSERT_NE(a, nullptr);
  memset(a, 'A', 100);
  EXPECT_EQ(s.write_free(a), 0);
  EXPECT_EQ(dev->data, std::string(100, 'A'));
  EXPECT_EQ(s.write_free(empty), 0);

  dev->max_write = 3;
  n = 10;
  char* b = s.write_alloc(n);
  ASSERT_NE(b, nullptr);
  memcpy(b, "0123456789", 10);
  EXPECT_EQ(s.write_free(b), 0);  // only partly written
  dev->max_write = INT_MAX;
  // The flush completing and the seek being accepted show the freed empty allocation left nothing
  // queued.
  EXPECT_EQ(s.write_flush(), 0);
  EXPECT_EQ(dev->data, std::string(100, 'A') + "0123456789");
  EXPECT_EQ(s.write_flush_count(), 0);
  EXPECT_EQ(s.write_seek(5, SEEK_SET), 5);  // nothing is queued any more
}

// Seeking while p is held fails with EINVAL. After the free the file is 6 bytes, so SEEK_END - 4
// is 2 and XY overwrites bytes 2 and 3. Then SEEK_CUR + 1 from 4 gives 5. Whence 7 is invalid.
TEST(FsioWrite, SeekRepositionsAndIsRefusedWhileHeld) {
  auto* dev = new MemIO("", O_WRONLY);
  FSIO s(dev, 64);
  int n = 6;
  char* p = s.write_alloc(n);
  memcpy(p, "abcdef", 6);
  EXPECT_EQ(s.write_seek(0, SEEK_SET), 0);
  EXPECT_EQ(s.error(), EINVAL);  // p is still held
  EXPECT_EQ(s.write_free(p), 0);

  EXPECT_EQ(s.write_seek(-4, SEEK_END), 2);
  EXPECT_EQ(s.error(), 0);
  n = 2;
  p = s.write_alloc(n);
  memcpy(p, "XY", 2);
  EXPECT_EQ(s.write_free(p), 0);
  EXPECT_EQ(dev->data, "abXYef");
  EXPECT_EQ(s.write_seek(1, SEEK_CUR), 5);
  EXPECT_EQ(s.write_seek(0, 7), 0);
  EXPECT_EQ(s.error(), EINVAL);
  n = 1;
  EXPECT_EQ(s.write_alloc(n, 0, SEEK_SET), nullptr);
}

// Writes 5000 bytes in 1000-byte allocations to a file in a fresh temporary directory; nothing
// stays queued after the last free. The default block size is set to 512 only around the reader's
// construction and then reset to 4096, so this test changes no other stream. The reader takes 700
// bytes at a time until nullptr: 7 * 700 + 100 = 5000.
TEST(FsioFile, WriteThenReadBackThroughPaths) {
  char tmpl[] = "/tmp/sio_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/data";
  const std::string pat = pattern(5000);
  {
    FSIO w(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(w.error(), 0);
    EXPECT_EQ(w.create_mode(), 0600u);
    for (size_t off = 0; off < pat.size(); off += 1000) {
      int n = 1000;
      char* p = w.write_alloc(n);
      ASSERT_NE(p, nullptr);
      memcpy(p, pat.data() + off, 1000);
      ASSERT_EQ(w.write_free(p), 0);
    }
    EXPECT_EQ(w.write_flush_count(), 0);
  }
  FSIO::set_default_blksize(512);
  FSIO r(path.c_str(), O_RDONLY, 0);
  FSIO::set_default_blksize(4096);
  EXPECT_EQ(r.blksize(), 512);
  EXPECT_STREQ(r.get_pathname(), path.c_str());
  EXPECT_EQ(r.file_size(), 5000);
  std::string got;
  for (;;) {
    int n = 700;
    char* p = r.read_alloc(n);
    if (!p) break;
    got.append(p, static_cast<size_t>(n));
    r.read_free(p);
  }
  EXPECT_EQ(got, pat);
  EXPECT_EQ(r.error(), 0);
  unlink(path.c_str());
  rmdir(tmpl);
}

// The device lives on the stack, so deletion is turned off before the stream's destructor runs.
// switch_io replaces the device and clears the path name. keep.reads of 1 shows that switching
// back and destroying the stream read nothing more from it.
TEST(FsioDevice, DeleteFlagAndSwitch) {
  MemIO keep(pattern(10));
  {
    FSIO s(&keep, 64);
    s.set_delete_io(0);  // the device is on the stack
    int n = 4;
    s.read_free(s.read_alloc(n));
    MemIO other(pattern(10));
    s.switch_io(&other);
    EXPECT_EQ(s.get_io(), &other);
    s.switch_io(&keep);
    EXPECT_EQ(s.get_pathname(), nullptr);
  }
  EXPECT_EQ(keep.reads, 1);
}

// A signal handler installed without SA_RESTART, and a timer that fires every 10 ms while
// the object lives, so that every blocked device call is interrupted (EINTR) many times.
class Interruptions {
 public:
  // No SA_RESTART, so blocked system calls return EINTR instead of resuming. The empty handler
  // keeps SIGALRM from ending the process. The first tick comes after 10 ms, then every 10 ms.
  Interruptions() {
    struct sigaction sa = {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &old_);
    struct itimerval every = {{0, 10000}, {0, 10000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  // The timer stops before the old handler returns, so no tick can reach a handler that might end
  // the process.
  ~Interruptions() {
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_;
};

// Runs fn in a child process after 150 ms (the parent is blocked by then); the child exits
// with fn's result.
template <typename Fn>
std::unique_ptr<ForkedChild> Later(Fn fn) {
  return std::unique_ptr<ForkedChild>(new ForkedChild([fn] {
    SleepMs(150);
    return fn();
  }));
}

// The child opens the write end and writes 7 bytes after a delay, while the parent's read_alloc is
// blocked and interrupted every 10 ms. The payload arriving whole with error 0 shows the read was
// retried, and exit status 0 shows the child's write succeeded.
TEST(DeviceInterrupted, BlockedFileReadThroughAStreamIsRetried) {
  char dir[] = "/tmp/sio_eintr_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FSIO s(new File_IO(fifo.c_str(), O_RDWR, 0), 256);  // O_RDWR: the open does not wait
  auto writer = Later([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    return fd < 0 || write(fd, "payload", 7) != 7 ? 1 : 0;
  });
  ASSERT_TRUE(writer->started());
  int n = 7;
  char* p;
  {
    Interruptions signals;
    p = s.read_alloc(n);
  }
  ChildEnd end = writer->Wait();
  unlink(fifo.c_str());
  rmdir(dir);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, n), "payload");
  EXPECT_EQ(s.error(), 0);
  EXPECT_EQ(end.status, 0);
}

TEST(DeviceInterrupted, BlockedSocketWriteAndReadAreRetried) {
  LoopbackListener listener;
  int port = listener.port();
  ASSERT_NE(port, 0);
  TCP_IO tcp(nullptr);
  ASSERT_EQ(tcp.connect("127.0.0.1", port, 1), 0);
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);

  // Fill the connection so that the next write blocks until the peer reads.
  int on = 1, off = 0;
  ASSERT_EQ(tcp.ioctl(FIONBIO, reinterpret_cast<char*>(&on)), 0);
  // Static, so the 64 KiB buffer is not on the stack; each forked child works on its own copy.
  static char chunk[65536];
  // The non-blocking writes fill the send and receive buffers until one fails, so the next
  // blocking write must wait.
  while (tcp.write(chunk, sizeof chunk) > 0) {
  }
  ASSERT_EQ(tcp.ioctl(FIONBIO, reinterpret_cast<char*>(&off)), 0);
  // The children close their copy of our end, so that closing ours ends the reader.
  auto reader = Later([&] {
    close(tcp.filenum());
    while (read(peer, chunk, sizeof chunk) > 0) {
    }
    return 0;
  });
  ASSERT_TRUE(reader->started());
  auto answer = Later([&] {
    close(tcp.filenum());
    SleepMs(150);
    return write(peer, "x", 1) != 1 ? 1 : 0;
  });
  ASSERT_TRUE(answer->started());
  // The write blocks until the reader child drains the peer after 150 ms. The read blocks until
  // the other child sends x after about 300 ms. Both must succeed under repeated interruptions,
  // and EINTR must not remain as the error.
  int wrote, got;
  char c = 0;
  {
    Interruptions signals;
    wrote = tcp.write("w", 1);
    got = tcp.read(&c, 1);
  }
  tcp.close();  // ends the reader child's loop
  close(peer);
  reader->Wait();
  answer->Wait();
  EXPECT_EQ(wrote, 1);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(c, 'x');
  EXPECT_NE(tcp.error(), EINTR);
}

}  // namespace

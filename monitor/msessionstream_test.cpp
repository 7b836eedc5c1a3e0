#include "msessionstream.h"

#include <gtest/gtest.h>

#include <string>

#include "mfake_io.h"

namespace {

std::string Bytes(const unsigned char* data, int n) {
  return std::string(reinterpret_cast<const char*>(data), (size_t)n);
}

}  // namespace

// A step waits until all its bytes are there, handing out nothing before; a step of the
// count the previous one left reads that count; a given-back header is read again.
TEST(MSessionStreamTest, StepsHandOutWholeCountsOnly) {
  MSessionStream s(16);
  MemoryIO* io = new MemoryIO;
  s.Attach(io);
  unsigned char* data;
  int n;
  io->Push("ab");
  EXPECT_EQ(MSO_STARVED, s.Next(4, data, n));
  EXPECT_EQ(nullptr, data);
  EXPECT_TRUE(s.Starved());
  EXPECT_FALSE(s.MayHaveMore());
  io->Push("cdef");
  ASSERT_EQ(MSO_READY, s.Next(4, data, n));
  EXPECT_EQ("abcd", Bytes(data, n));
  EXPECT_FALSE(s.Starved());
  s.Unread(data, 4);
  s.Release(data);
  s.SetWanted(6);
  ASSERT_EQ(MSO_READY, s.Next(kBytesFromPrevious, data, n));
  EXPECT_EQ("abcdef", Bytes(data, n));
  s.Release(data);
  ASSERT_EQ(MSO_READY, s.Next(0, data, n));  // a zero-byte step reads nothing
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(0, n);
}

// The end of the connection is told from a slow server: inside a message, and between
// messages; without a stream nothing is read or written.
TEST(MSessionStreamTest, ClosedConnectionsEndTheSteps) {
  for (const char* pending : {"", "ab"}) {
    MSessionStream s(16);
    MemoryIO* io = new MemoryIO;
    s.Attach(io);
    io->Push(pending);
    io->Close();
    unsigned char* data;
    int n;
    // The step that takes up the last bytes may not see the end yet; the next one does.
    s.Next(4, data, n);
    EXPECT_EQ(MSO_CLOSED, s.Next(4, data, n)) << "[" << pending << "]";
    EXPECT_EQ(nullptr, data);
  }
  MSessionStream none(16);
  unsigned char* data;
  int n;
  EXPECT_EQ(MSO_CLOSED, none.Next(4, data, n));
  EXPECT_EQ(MR_WRITE_FAILED, none.Write(reinterpret_cast<const unsigned char*>("x"), 1));
  EXPECT_EQ(-1, none.Fd());
  EXPECT_FALSE(none.CanWait());
}

// Taking over moves the connection with the unread bytes and the count; the stream left
// behind is closed and destroying it leaves the connection open.
TEST(MSessionStreamTest, TakeOverMovesTheConnection) {
  MemoryIO* io = new MemoryIO;
  MSessionStream* first = new MSessionStream(16);
  first->Attach(io);
  io->Push("abc");
  first->SetWanted(5);
  unsigned char* data;
  int n;
  EXPECT_EQ(MSO_STARVED, first->Next(kBytesFromPrevious, data, n));
  MSessionStream second(16);
  second.TakeOver(*first);
  EXPECT_FALSE(first->IsOpen());
  delete first;
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.Starved());
  EXPECT_EQ(MR_OK, second.Write(reinterpret_cast<const unsigned char*>("hi"), 2));
  EXPECT_EQ("hi", io->Written());
  io->Push("de");
  ASSERT_EQ(MSO_READY, second.Next(kBytesFromPrevious, data, n));
  EXPECT_EQ("abcde", Bytes(data, n));
  second.Release(data);
}

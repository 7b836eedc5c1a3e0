/*
 * Death tests check how the out-of-memory path ends the program: pushed hooks run newest first,
 * then buffered standard output is flushed, then one line closes it, naming the count from the
 * installed function when there is one, with exit status kOutOfMemoryStatus. Each ending runs in a
 * child through EXPECT_EXIT, so installed functions and hooks stay in that child; the hook-table
 * test runs in the test process and pops all it pushes.
 */
#include "out_of_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "sanitizer.h"

namespace {

// Its 3 shows up in the expected line as "after 3 clients".
long ThreeClients() { return 3; }
// Writes straight to descriptor 2, outside stdio buffering, so the text appears at once, before
// any flush of standard output.
void HookA() { (void)!write(2, "hook A\n", 7); }
void HookB() { (void)!write(2, "hook B\n", 7); }
void HookC() { (void)!write(2, "hook C\n", 7); }

// Standard output into standard error, fully buffered, so that the order of both shows.
void JoinOutputs() {
  // Descriptor 1 becomes descriptor 2, so hook text and printf output reach one stream and the
  // matcher sees their order.
  dup2(2, 1);
  static char buffer[4096];
  // Full buffering holds "printed before" until the out-of-memory path flushes it; its place after
  // both hook lines shows the flush comes after the hooks. The static buffer outlives this
  // function.
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

TEST(OutOfMemoryDeathTest, EndsWithHooksNewestFirstThenOutputThenOneLine) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        JoinOutputs();
        oom_install(ThreeClients, "clients");
        oom_push_hook(HookA);
        oom_push_hook(HookC);
        oom_push_hook(HookB);
        oom_pop_hook(HookC);
        printf("printed before\n");
        oom_fail();
      },
      ::testing::ExitedWithCode(kOutOfMemoryStatus),
      "\nhook B\nhook A\nprinted before\nruntime_test: out of memory after 3 clients\n$");
  // This child is forked from the test process, which installed nothing, so the line has no
  // "after" part.
  EXPECT_EXIT(oom_fail(), ::testing::ExitedWithCode(kOutOfMemoryStatus),
              "runtime_test: out of memory\n$");
}

TEST(OutOfMemoryTest, TheHookTableHasItsLimit) {
  int pushed = 0;
  while (pushed <= kMaxOutOfMemoryHooks && oom_push_hook(HookA)) pushed++;
  // The loop allows one push past the limit, which must fail; pushing the same hook again takes
  // another slot each time.
  EXPECT_EQ(kMaxOutOfMemoryHooks, pushed);
  // Runs in the test process, so every pushed hook is popped again before the next test.
  for (int i = 0; i < pushed; i++) oom_pop_hook(HookA);
  EXPECT_TRUE(oom_push_hook(HookA));
  oom_pop_hook(HookA);
}

// A hook that itself runs out still leads to the line and the status, not to a hang.
void ExhaustedHook() { oom_fail(); }

TEST(OutOfMemoryDeathTest, AHookThatRunsOutStillEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        oom_push_hook(ExhaustedHook);
        oom_fail();
      },
      ::testing::ExitedWithCode(kOutOfMemoryStatus), "out of memory\n$");
}

TEST(OutOfMemoryDeathTest, AFailedNewEndsTheProgramOnceInstalled) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator reports an impossible size itself";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The volatile read hides the size from the compiler; 2^62 bytes exceeds any address space.
  volatile size_t huge = (size_t)1 << 62;
  EXPECT_EXIT(
      {
        oom_install(ThreeClients, "clients");
        char* p = new char[huge];
        p[0] = 1;
      },
      ::testing::ExitedWithCode(kOutOfMemoryStatus), "out of memory after 3 clients\n$");
  EXPECT_EXIT(
      {
        oom_install(nullptr, nullptr);
        char* p = new (std::nothrow) char[huge];
        if (!p) _exit(0);  // a null result would let a caller go on without its memory
      },
      ::testing::ExitedWithCode(kOutOfMemoryStatus), "out of memory\n$");
}

// What std::thread throws when the system has no room for another thread, uncaught.
TEST(OutOfMemoryDeathTest, AThreadWithoutRoomEndsTheProgramOtherExceptionsStillAbort) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        oom_install(ThreeClients, "clients");
        std::thread([] {
          // The resource_unavailable_try_again error std::thread uses when no thread can be made;
          // escaping the thread function, it must end with the out-of-memory status.
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }).join();
      },
      ::testing::ExitedWithCode(kOutOfMemoryStatus), "out of memory after 3 clients\n$");
  // Any other uncaught exception keeps the usual abort, with its message in the output.
  EXPECT_EXIT(
      {
        oom_install(ThreeClients, "clients");
        std::thread([] { throw std::runtime_error("other"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "other");
}

}  // namespace

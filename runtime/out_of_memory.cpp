// The end of a program that ran out of memory.
#include "out_of_memory.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <new>
#include <system_error>

#include "log.h"

namespace {

long (*g_count)() = nullptr;
const char* g_what = "";
std::atomic<void (*)()> g_hooks[kMaxOutOfMemoryHooks];
std::atomic<int> g_hook_count{0};
std::atomic_flag g_ending = ATOMIC_FLAG_INIT;
thread_local bool t_ending = false;  // this thread is in oom_fail: a hook ran out too

void NewHandler() { oom_fail(); }

std::terminate_handler g_previous_terminate = nullptr;

// A thread the system had no room for (its stack) surfaces as an exception from
// std::thread that nothing catches: the same end as any other allocation that failed.
// Every other uncaught exception goes on to the handler that was there before.
void TerminateHandler() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      oom_fail();
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::resource_unavailable_try_again ||
          error.code() == std::errc::not_enough_memory)
        oom_fail();
    } catch (...) {
    }
  }
  if (g_previous_terminate) g_previous_terminate();
  abort();
}

const char* ProgramName() {
  return osrt::progname != nullptr ? osrt::progname : program_invocation_short_name;
}

void WriteAll(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(2, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

}  // namespace

void oom_install(long (*count)(), const char* what) {
  g_count = count;
  g_what = what ? what : "";
  std::set_new_handler(NewHandler);
  std::terminate_handler previous = std::set_terminate(TerminateHandler);
  if (previous != TerminateHandler) g_previous_terminate = previous;
}

bool oom_push_hook(void (*hook)()) {
  int n = g_hook_count.load();
  if (n >= kMaxOutOfMemoryHooks) return false;
  g_hooks[n].store(hook);
  g_hook_count.store(n + 1);
  return true;
}

void oom_pop_hook(void (*hook)()) {
  int n = g_hook_count.load();
  for (int i = n - 1; i >= 0; i--) {
    if (g_hooks[i].load() != hook) continue;
    for (int j = i; j + 1 < n; j++) g_hooks[j].store(g_hooks[j + 1].load());
    g_hook_count.store(n - 1);
    return;
  }
}

void oom_fail() {
  if (!t_ending) {
    t_ending = true;
    if (g_ending.test_and_set()) {
      for (;;) pause();  // another thread is ending the program
    }
    for (int i = g_hook_count.load() - 1; i >= 0; i--) g_hooks[i].load()();
  }
  fflush(stdout);
  // Formatted on the stack: the line must not need memory.
  char line[256];
  int n;
  if (g_count != nullptr)
    n = snprintf(line, sizeof line, "%s: out of memory after %ld %s\n", ProgramName(), g_count(),
                 g_what);
  else
    n = snprintf(line, sizeof line, "%s: out of memory\n", ProgramName());
  if (n > 0) WriteAll(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  _exit(kOutOfMemoryStatus);
}

// What a program does when memory runs out: it ends at once with one line on standard
// error and a status of its own, after giving back what must not be left behind (a
// terminal in full-screen mode). A model that lost part of what it was told, or that
// stepped down to slow paths to get by, would show counts and listings that are no longer
// true; an end that says why is the honest result.
//
//   <program>: out of memory after <n> <what>       (with a counter, oom_install)
//   <program>: out of memory                        (without)
//
// Standard output is flushed before the line, so that what was printed before stays. The
// program ends with _exit: no destructor or exit handler runs over state that may be half
// changed. Callable from any thread; when two threads run out at once, one ends the program
// and the other waits for it.
#ifndef RUNTIME_OUT_OF_MEMORY_H
#define RUNTIME_OUT_OF_MEMORY_H

// The exit status of a program that ran out of memory (the system's number for the error).
const int kOutOfMemoryStatus = 12;

// Makes every failed operator new (plain or nothrow) end the program as oom_fail does, through
// std::set_new_handler; so does a thread that cannot be created for want of memory (the
// exception of std::thread that no one catches, through std::set_terminate; any other
// uncaught exception still aborts). count (may be null) gives the number for the message and
// what names it ("clients"); what must outlive the program's run (a literal).
void oom_install(long (*count)(), const char* what);

// Hooks run by oom_fail, newest first, before the line is written: each gives back a
// resource the program must not leave behind (a terminal). A hook must not allocate.
// oom_push_hook returns false when the table (kMaxOutOfMemoryHooks) is full; oom_pop_hook
// removes the newest registration of hook (nothing when it is not registered).
const int kMaxOutOfMemoryHooks = 4;
bool oom_push_hook(void (*hook)());
void oom_pop_hook(void (*hook)());

// Ends the program: the hooks, standard output flushed, the line, status kOutOfMemoryStatus.
// For code that has met a failed allocation it cannot do without (a null malloc), with or
// without oom_install.
[[noreturn]] void oom_fail();

#endif

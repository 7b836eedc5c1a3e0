// The environment: everything code above runtime/ takes from the operating system beyond
// plain file and socket I/O, behind one object that is passed in rather than reached for.
// Both clocks, sleeping, waits on descriptors, stop signals, starting programs, the port
// probe and the file operations of the installer. Env::Default() is the system's; a test
// puts a FakeEnv (testing/fake_env.h) in its place to move time by hand and to script the
// other operations, and never sleeps through a real time-out.
//
// The methods are the flat function families of runtime/ (fd_wait.h, stop_signal.h,
// spawn_program.h, port_probe.h, file_ops.h) as one seam; those headers say the details.
#ifndef RUNTIME_ENV_H
#define RUNTIME_ENV_H

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

// What a stop-signal wait was ended by (Env::WaitStopSignal).
enum EnvSignal {
  kEnvSignalFailed = -1,  // the wait itself failed (errno kept)
  kEnvSignalNone = 0,     // none came within the time given
  kEnvSignalStop = 1,     // SIGINT or SIGTERM: end the program
  kEnvSignalReload = 2,   // SIGHUP: read the configuration again
};

// The owner and permission bits of an existing file, as they concern this process.
struct EnvFileAccess {
  bool owned_by_me = false;      // the file's owner is this process's real user
  bool in_my_group = false;      // the file's group is this process's real group
  unsigned permission_bits = 0;  // mode & 0777
};

class Env {
 public:
  virtual ~Env() = default;

  // --- Clocks ---
  // Milliseconds of a monotonic clock; only differences mean anything.
  virtual long long NowMs();
  // Seconds since the epoch (the wall clock), for times shown to people.
  virtual time_t WallSeconds();
  // Sleeps for timeout_ms milliseconds (nothing for 0 or less). Ends early when a stop
  // signal was caught (CatchStopSignals).
  virtual void SleepMs(int timeout_ms);

  // --- Waits on descriptors ---
  // Waits at most timeout_ms until fd_a or fd_b is readable; either may be -1. Returns a
  // bit set, 1 for fd_a and 2 for fd_b; 0 on time-out; -1 when the wait failed. While the
  // stop signals are caught or blocked, a stop ends the wait within 250 ms (in any thread):
  // 0, and StopRequested() tells it.
  virtual int WaitReadableEither(int fd_a, int fd_b, int timeout_ms);
  // One descriptor: 1 readable, 0 time-out (or a stop), -1 failure.
  int WaitReadable(int fd, int timeout_ms);
  // Waits at most timeout_ms until fd is writable (a connection in progress has ended):
  // 1 writable, 0 time-out (or a stop), -1 failure.
  virtual int WaitWritable(int fd, int timeout_ms);

  // --- Stop signals, caught in a single-threaded program ---
  // Installs a catcher for SIGINT, SIGTERM and SIGHUP (without SA_RESTART, so that a wait in
  // progress ends at once) and forgets earlier stops; keeps the handlers it replaced. 0, or
  // -1 when a handler could not be installed (the others are restored then).
  virtual int CatchStopSignals();
  // Whether one of those signals came since CatchStopSignals, or a stop was taken by
  // WaitStopSignal since BlockStopSignals. Any thread may ask.
  virtual bool StopRequested();
  // Notes a stop as a stop signal would: StopRequested() becomes true and, while the signals
  // are caught or blocked, the waits of every thread end.
  virtual void RequestStop();
  // Puts back the handlers CatchStopSignals replaced (nothing when none is installed).
  virtual void RestoreStopSignals();

  // --- Stop signals, taken by a waiting thread in a program with several threads ---
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread it starts
  // afterwards, and ignores SIGPIPE. Call it before starting threads. 0, or -1 (errno set).
  virtual int BlockStopSignals();
  // Waits until one of the blocked signals comes: kEnvSignalStop for SIGINT and SIGTERM,
  // kEnvSignalReload for SIGHUP, kEnvSignalFailed when the wait failed. With timeout_ms >= 0
  // it waits at most that long (kEnvSignalNone when none came). A stop is noted for
  // StopRequested, so that the other threads' waits end.
  virtual EnvSignal WaitStopSignal(int timeout_ms = -1);

  // --- Programs (spawn_program.h) ---
  // Runs argv (argv[0] searched in PATH) without a shell and waits: 0 when it exited with 0,
  // -1 otherwise. Standard input is /dev/null with null_input.
  virtual int RunProgram(const char* const argv[], bool null_input = false);
  // The path of the running executable into *path: true, or false (errno set).
  virtual bool ExecutablePath(std::string* path);
  // Becomes the program `name` found beside this program's executable. Returns only on
  // failure: -1 with errno set.
  virtual int ExecBeside(const char* name, char* const argv[]);

  // --- The system ---
  // "<system> <release> <machine>" of the running kernel, or "unknown".
  virtual std::string PlatformName();

  // --- The port probe (port_probe.h) ---
  // true when nothing on the local host (the first address of its name) accepts a
  // connection on port within timeout_ms; false when one does or the test cannot be made.
  virtual bool IsPortFree(int port, int timeout_ms);

  // --- Files and directories (file_ops.h) ---
  // true when path can be opened as a directory (one without read permission cannot).
  virtual bool OpensAsDirectory(const char* path);
  // true when path names a directory, following links.
  virtual bool IsDirectory(const char* path);
  // true when path can be opened for reading.
  virtual bool IsReadable(const char* path);
  // The owner and permission bits of path into *access: 0, or the error number.
  virtual int FileAccess(const char* path, EnvFileAccess* access);
  // Creates the directory path with exactly this mode: 0, or the error number.
  virtual int MakeDirectory(const char* path, unsigned mode);
  // Creates or truncates path with mode 0600 (an existing file gets it too); the open
  // stream (the caller closes it), or null.
  virtual FILE* CreatePrivateFile(const char* path);
  // Sets the permission bits of path: 0, or -1.
  virtual int SetFileMode(const char* path, unsigned mode);
  // Removes the file at path: 0 when it is gone (or was not there), -1 otherwise.
  virtual int RemoveFile(const char* path);
  // The working directory into *dir: 0, or -1.
  virtual int GetCurrentDirectory(std::string* dir);
  // Changes the working directory: 0, or -1.
  virtual int ChangeDirectory(const char* dir);

  // --- Directory trees walked by descriptors (tree_walk.h) ---
  // Opens root, then each component of relative without following a link, making missing
  // ones with mode when create is set (their paths appended to *made). The descriptor, or -1
  // with the error number in *error and the entry that failed in *failed_at.
  virtual int OpenTreeDirectory(const char* root, const std::string& relative, bool create,
                                unsigned mode, std::vector<std::string>* made, int* error,
                                std::string* failed_at);
  // Closes a descriptor of OpenTreeDirectory.
  virtual void CloseTreeDirectory(int dirfd);
  // Replaces the entry name of dirfd with a copy of source (a link at source is followed:
  // it is the caller's file) with mode, through a temporary file renamed within dirfd: 0, or the
  // error number.
  virtual int CopyFileAt(int dirfd, const char* name, const char* source, unsigned mode);

  // The system's environment. It lives for the whole run; never delete it.
  static Env* Default();
};

#endif

// The system's environment (see env.h): each method is the flat function of runtime/ that
// does the work.
#include "env.h"

#include <cerrno>

#include "fd_wait.h"
#include "file_ops.h"
#include "port_probe.h"
#include "proc.h"
#include "safe_file.h"
#include "spawn_program.h"
#include "stop_signal.h"
#include "tree_walk.h"

namespace {

// While the stop signals are caught or blocked, waits and sleeps go in slices of at most this
// long and end at the first slice boundary after a stop, so that a stop signal that comes
// just before a wait begins still ends it promptly.
const int kStopSliceMs = 250;

}  // namespace

long long Env::NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Sub-millisecond parts are dropped: 5 s plus 999999999 ns gives 5999.
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

time_t Env::WallSeconds() { return time(nullptr); }

void Env::SleepMs(int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  // Each pass measures what is left against a fixed deadline, so an interrupted slice never
  // stretches the total. A timeout_ms of 0 or less skips the loop.
  for (long long left = timeout_ms; left > 0; left = deadline - NowMs()) {
    if (SIG_StopRequested()) return;
    // A 600 ms sleep runs as slices of 250, 250 and about 100 ms, with the stop flag checked
    // before each one.
    int slice = (int)(left < kStopSliceMs ? left : kStopSliceMs);
    struct timespec ts = {slice / 1000, (long)(slice % 1000) * 1000000L};
    nanosleep(&ts, nullptr);  // a signal ends the slice; the loop looks at the stop flag
  }
}

int Env::WaitReadableEither(int fd_a, int fd_b, int timeout_ms) {
  // With no catcher or block in place there is no stop to notice, so one plain wait is made;
  // fd_wait itself resumes after EINTR for the time left.
  if (!SIG_HandlingStopSignals()) return wait_readable_either(fd_a, fd_b, timeout_ms);
  // A negative time-out counts as 0, giving one zero-length look.
  long long deadline = NowMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (SIG_StopRequested()) return 0;
    long long left = deadline - NowMs();
    // The slice is kept in 0..250 ms; a passed deadline gives 0 (just look).
    int slice = (int)(left < kStopSliceMs ? (left > 0 ? left : 0) : kStopSliceMs);
    int rc = wait_readable_either(fd_a, fd_b, slice);
    // This returns once a descriptor is ready or the wait failed, or when this slice reached the
    // deadline (left <= 250). With 600 ms the slices are 250, 250 and about 100. A readiness seen
    // together with a stop becomes 0, so the caller sees a time-out and asks StopRequested; a -1
    // failure is passed through.
    if (rc != 0 || left <= kStopSliceMs) return SIG_StopRequested() && rc >= 0 ? 0 : rc;
  }
}

int Env::WaitReadable(int fd, int timeout_ms) {
  int rc = WaitReadableEither(fd, -1, timeout_ms);
  // Only fd_a's bit counts; the -1 entry never reports.
  return rc < 0 ? -1 : (rc & 1);
}

int Env::WaitWritable(int fd, int timeout_ms) {
  // The same slicing as WaitReadableEither, for one descriptor waiting to become writable.
  if (!SIG_HandlingStopSignals()) return wait_writable(fd, timeout_ms);
  long long deadline = NowMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (SIG_StopRequested()) return 0;
    long long left = deadline - NowMs();
    int slice = (int)(left < kStopSliceMs ? (left > 0 ? left : 0) : kStopSliceMs);
    int rc = wait_writable(fd, slice);
    if (rc != 0 || left <= kStopSliceMs) return SIG_StopRequested() && rc >= 0 ? 0 : rc;
  }
}

int Env::CatchStopSignals() { return SIG_CatchStopSignals(); }
bool Env::StopRequested() { return SIG_StopRequested(); }
void Env::RequestStop() { SIG_NoteStop(); }
void Env::RestoreStopSignals() { SIG_RestoreStopSignals(); }

int Env::BlockStopSignals() { return SIG_BlockStopSignals(); }

EnvSignal Env::WaitStopSignal(int timeout_ms) {
  int sig = SIG_WaitStopSignal(timeout_ms);
  // SIG_WaitStopSignal gives 0 on time-out, a negative number on failure, and the signal number
  // otherwise.
  if (sig == 0) return kEnvSignalNone;
  if (sig < 0) return kEnvSignalFailed;
  return SIG_IsReload(sig) ? kEnvSignalReload : kEnvSignalStop;
}

int Env::RunProgram(const char* const argv[], bool null_input) {
  return spawn_run(argv, null_input);
}

bool Env::ExecutablePath(std::string* path) { return spawn_self_path(path); }

int Env::ExecBeside(const char* name, char* const argv[]) { return spawn_exec_beside(name, argv); }

std::string Env::PlatformName() { return osrt::platform_name(); }

bool Env::IsPortFree(int port, int timeout_ms) { return port_is_free(port, timeout_ms); }

bool Env::OpensAsDirectory(const char* path) { return fs_opens_as_directory(path); }
bool Env::IsDirectory(const char* path) { return fs_is_directory(path); }

bool Env::IsReadable(const char* path) { return fs_is_readable(path); }

int Env::FileAccess(const char* path, EnvFileAccess* access) {
  EnvFileAccess found;
  int rc = fs_file_access(path, &found.owned_by_me, &found.in_my_group, &found.permission_bits);
  // The result is built in a local so that *access stays untouched when stat fails.
  if (rc == 0) *access = found;
  return rc;
}

int Env::MakeDirectory(const char* path, unsigned mode) {
  return osrt::make_directory(path, static_cast<mode_t>(mode));
}

FILE* Env::CreatePrivateFile(const char* path) { return fs_create_private_file(path); }
int Env::SetFileMode(const char* path, unsigned mode) { return fs_set_mode(path, mode); }
int Env::RemoveFile(const char* path) { return fs_remove_file(path); }
int Env::GetCurrentDirectory(std::string* dir) { return fs_current_directory(dir); }
int Env::ChangeDirectory(const char* dir) { return fs_change_directory(dir); }

int Env::OpenTreeDirectory(const char* root, const std::string& relative, bool create,
                           unsigned mode, std::vector<std::string>* made, int* error,
                           std::string* failed_at) {
  return osrt::tree_open_dir(root, relative, create, static_cast<mode_t>(mode), made, error,
                             failed_at);
}
void Env::CloseTreeDirectory(int dirfd) { osrt::tree_close(dirfd); }
int Env::CopyFileAt(int dirfd, const char* name, const char* source, unsigned mode) {
  return osrt::tree_copy_file_at(dirfd, name, source, static_cast<mode_t>(mode), true);
}

Env* Env::Default() {
  // A function-local static is built once on the first call and lasts until the program exits, so
  // every caller shares the same object.
  static Env env;
  return &env;
}

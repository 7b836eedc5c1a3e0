// The installer's system layer (see unix.h).
#include "unix.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "proc.h"
#include "profile.h"
#include "safe_file.h"
#include "server_config.h"
#include "util.h"

extern char** environ;

// A violated precondition: the standard assertion line naming this file, then abort.
#define UNIX_ASSERT(cond)                                                             \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      fflush(stdout);                                                                 \
      fprintf(stderr, "%s:%u: failed assertion `%s'\n", "unix.cpp", __LINE__, #cond); \
      abort();                                                                        \
    }                                                                                 \
  } while (0)

namespace {

const int kNameBufferSize = 256;
const int kNameReadSize = 255;
const int kHostNameSize = 256;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Connects sock to addr within the time-out. 1 connected, 0 refused, failed or timed out.
int ConnectWithin(int sock, const sockaddr_in& addr, int timeout_ms) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 1;
  if (errno != EINPROGRESS) return 0;
  pollfd p{sock, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return 0;
  return err == 0 ? 1 : 0;
}

// The first IPv4 address of the local host name into *addr. 0 on success, -1 on failure.
int ResolveLocalHost(in_addr* addr) {
  char host[kHostNameSize];
  if (osrt::gethostname(host, sizeof host) != 0) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return -1;
  *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 0;
}

}  // namespace

int UNIX_GetNumUnixFlavours() {
  int n = INI_GetPrivateProfileInt("Platforms", "Flavours", 0, CONFIG_SETUP_FILE);
  return Clamp(n, 0, UNIX_MAX_FLAVOURS);
}

int UNIX_CheckUnixFlavour(char** slots, int count) {
  UNIX_ASSERT(slots != nullptr);
  for (int i = 0; i < count; ++i) {
    UNIX_ASSERT(slots[i] != nullptr);
    slots[i][0] = '\0';
  }
  int entries = UNIX_GetNumUnixFlavours();
  UNIX_ASSERT(entries <= count);
  int found = 0;
  for (int n = 1; n <= entries; ++n) {
    char key[kNameBufferSize];
    char name[kNameBufferSize];
    UTIL_MakeProfileEntry("Flavour_", n, key);
    if (INI_GetPrivateProfileString("Platforms", key, "", name, kNameReadSize, CONFIG_SETUP_FILE) ==
        0)
      continue;
    if (!UNIX_DirExists(name)) continue;
    CServerConfig::SetField(slots[n - 1], kNameBufferSize, name);
    ++found;
  }
  return found;
}

int UNIX_DirExists(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return 0;
  closedir(dir);
  return 1;
}

std::vector<std::string> UNIX_SplitPath(const char* path) {
  std::vector<std::string> parts;
  const char* p = path;
  while (*p && static_cast<int>(parts.size()) < UNIX_MAX_PATH_COMPONENTS) {
    const char* end = strchr(p + 1, '/');
    if (!end) end = p + strlen(p);
    size_t length = static_cast<size_t>(end - p);
    if (length > static_cast<size_t>(UNIX_MAX_COMPONENT_LENGTH)) length = UNIX_MAX_COMPONENT_LENGTH;
    parts.emplace_back(p, length);
    p = end;
  }
  return parts;
}

int UNIX_WriteAccessExists(const char* path) {
  std::string deepest = path[0] == '/' ? "/" : ".";
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    if (!UNIX_DirExists(prefix.c_str())) return UNIX_VEX_IsDirectoryWriteable(deepest.c_str());
    deepest = prefix;
  }
  return 1;
}

int UNIX_VEX_IsDirectoryWriteable(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fflush(stdout);
    perror("Error checking if directory is writeable");
    return 0;
  }
  unsigned bits = st.st_mode & 0777;
  if (getuid() == st.st_uid && bits >= 0700) return 1;
  if ((bits & 07) == 07) return 1;
  if ((bits & 070) != 070) {
    printf("Directory %s not writeable\n", path);
    return 0;
  }
  return getgid() == st.st_gid ? 1 : 0;
}

int UNIX_MakeDirectories(const char* path) {
  int result = 1;
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    if (UNIX_DirExists(prefix.c_str())) continue;
    printf("...making directory %s\n", prefix.c_str());
    result = osrt::make_directory(prefix.c_str(), 0755) == 0 ? 1 : 0;
  }
  printf("\n");
  return result;
}

int UNIX_IsPortAvailable(int port) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (ResolveLocalHost(&addr.sin_addr) != 0) {
    close(sock);
    return 0;
  }
  int connected = ConnectWithin(sock, addr, UNIX_CONNECT_TIMEOUT_MS);
  close(sock);
  return connected ? 0 : 1;
}

int UNIX_IsPort80Available() { return UNIX_IsPortAvailable(80); }

namespace {

// Starts argv and waits for it; with quiet_input its standard input is /dev/null.
int Run(const char* const argv[], bool quiet_input) {
  fflush(stdout);
  fflush(stderr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (quiet_input)
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int started =
      posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace

int UNIX_RunProgram(const char* const argv[]) { return Run(argv, false); }

std::string UNIX_PathArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

FILE* UNIX_CreatePrivateFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (fchmod(fd, 0600) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "w");
  if (!f) close(fd);
  return f;
}

int UNIX_SetFileMode(const char* path, unsigned mode) {
  return chmod(path, static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

int UNIX_RemoveFile(const char* path) { return unlink(path) == 0 || errno == ENOENT ? 0 : -1; }

int UNIX_GetCurrentDirectory(std::string* dir) {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return -1;
  *dir = cwd;
  free(cwd);
  return 0;
}

int UNIX_ChangeDirectory(const char* dir) { return chdir(dir) == 0 ? 0 : -1; }

int UNIX_ClearScreen() {
  const char* argv[] = {"clear", nullptr};
  return UNIX_RunProgram(argv);
}

int UNIX_ShowFile(const char* path) {
  std::string file = UNIX_PathArgument(path);
  const char* argv[] = {"more", file.c_str(), nullptr};
  // The pager also shows a standard input that is not a terminal, which would swallow the
  // operator's answers when they come from a pipe: it then reads nothing but the file.
  return Run(argv, !isatty(STDIN_FILENO));
}

namespace {

// While the echo is off, a signal that ends the installer first puts the terminal back as it
// was; the signal is then delivered again with its default action.
const int kEchoGuardSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const size_t kEchoGuardCount = sizeof kEchoGuardSignals / sizeof kEchoGuardSignals[0];
termios g_terminal_before;
volatile sig_atomic_t g_echo_guarded = 0;
struct sigaction g_previous_actions[kEchoGuardCount];

void RestoreTerminalAndResend(int sig) {
  if (g_echo_guarded) tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal_before);
  signal(sig, SIG_DFL);
  raise(sig);
}

void GuardEcho(const termios& before) {
  g_terminal_before = before;
  g_echo_guarded = 1;
  struct sigaction guard {};
  guard.sa_handler = RestoreTerminalAndResend;
  sigemptyset(&guard.sa_mask);
  for (size_t i = 0; i < kEchoGuardCount; ++i) {
    sigaction(kEchoGuardSignals[i], nullptr, &g_previous_actions[i]);
    // A signal the installer was started to ignore stays ignored.
    if (g_previous_actions[i].sa_handler != SIG_IGN)
      sigaction(kEchoGuardSignals[i], &guard, nullptr);
  }
}

void UnguardEcho() {
  if (!g_echo_guarded) return;
  for (size_t i = 0; i < kEchoGuardCount; ++i)
    sigaction(kEchoGuardSignals[i], &g_previous_actions[i], nullptr);
  g_echo_guarded = 0;
}

}  // namespace

int UNIX_SetInputEcho(int on) {
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return 0;
  int was_on = (t.c_lflag & ECHO) ? 1 : 0;
  if (on) {
    t.c_lflag |= ECHO;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    UnguardEcho();
  } else {
    if (was_on && !g_echo_guarded) GuardEcho(t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  return was_on;
}

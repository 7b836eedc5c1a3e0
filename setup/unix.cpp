// The installer's system layer (see unix.h).
#include "unix.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fd_wait.h"
#include "proc.h"
#include "safe_file.h"
#include "server_config.h"
#include "spawn_program.h"
#include "terminal.h"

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
const int kHostNameSize = 256;

// Connects sock to addr within the time-out. true connected; false refused, failed or timed
// out.
bool ConnectWithin(int sock, const sockaddr_in& addr, int timeout_ms) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (wait_writable(sock, timeout_ms) != 1) return false;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return false;
  return err == 0;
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

int UNIX_CheckUnixFlavour(const std::vector<std::string>& entries, char** slots, int count) {
  UNIX_ASSERT(slots != nullptr);
  for (int i = 0; i < count; ++i) {
    UNIX_ASSERT(slots[i] != nullptr);
    slots[i][0] = '\0';
  }
  UNIX_ASSERT(static_cast<int>(entries.size()) <= count);
  int found = 0;
  for (size_t n = 0; n < entries.size(); ++n) {
    const char* name = entries[n].c_str();
    if (name[0] == '\0' || !UNIX_DirExists(name)) continue;
    CServerConfig::SetField(slots[n], kNameBufferSize, name);
    ++found;
  }
  return found;
}

bool UNIX_DirExists(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  closedir(dir);
  return true;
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

bool UNIX_WriteAccessExists(const char* path) {
  std::string deepest = path[0] == '/' ? "/" : ".";
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    if (!UNIX_DirExists(prefix.c_str())) return UNIX_IsDirectoryWriteable(deepest.c_str());
    deepest = prefix;
  }
  return true;
}

bool UNIX_IsDirectoryWriteable(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fflush(stdout);
    perror("Error checking if directory is writeable");
    return false;
  }
  unsigned bits = st.st_mode & 0777;
  if (getuid() == st.st_uid && bits >= 0700) return true;
  if ((bits & 07) == 07) return true;
  if ((bits & 070) != 070) {
    printf("Directory %s not writeable\n", path);
    return false;
  }
  return getgid() == st.st_gid;
}

int UNIX_MakeDirectories(const char* path) {
  int result = 0;
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    if (UNIX_DirExists(prefix.c_str())) continue;
    printf("...making directory %s\n", prefix.c_str());
    result = osrt::make_directory(prefix.c_str(), 0755) == 0 ? 0 : -1;
  }
  printf("\n");
  return result;
}

bool UNIX_IsPortAvailable(int port) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (ResolveLocalHost(&addr.sin_addr) != 0) {
    close(sock);
    return false;
  }
  bool connected = ConnectWithin(sock, addr, UNIX_CONNECT_TIMEOUT_MS);
  close(sock);
  return !connected;
}

bool UNIX_IsPort80Available() { return UNIX_IsPortAvailable(80); }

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
  return spawn_run(argv);
}

int UNIX_ShowFile(const char* path) {
  std::string file = UNIX_PathArgument(path);
  const char* argv[] = {"more", file.c_str(), nullptr};
  // The pager also shows a standard input that is not a terminal, which would swallow the
  // operator's answers when they come from a pipe: it then reads nothing but the file.
  return spawn_run(argv, !term_is_terminal(STDIN_FILENO));
}

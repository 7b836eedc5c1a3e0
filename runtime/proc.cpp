/*
 * Process and host helpers in namespace osrt: the program name from a path, a host name that is
 * always terminated, a heap copy of it, raising the open-file limit, writing a status text over
 * the process's argument strings, heap string copies and a platform description. Strings from
 * getservername and new_string come from nothrow new[], so allocation failure gives null, and the
 * caller frees them with delete[].
 */
#include "proc.h"

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "log.h"

namespace osrt {

namespace {
const int kServerNameSize = 80;
}

const char* getprogname(const char* path) {
  if (path == nullptr) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

int gethostname(char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return -1;
  if (::gethostname(buffer, (size_t)length) != 0) return -1;
  // A truncated name may come back unterminated; with length 80 the result is at most 79
  // characters plus the terminator.
  buffer[length - 1] = '\0';
  return 0;
}

char* getservername() {
  char* name = new (std::nothrow) char[kServerNameSize];
  if (name == nullptr) return nullptr;
  if (osrt::gethostname(name, kServerNameSize) != 0) {
    errmsg("gethostname failed: %s\n", strerror(errno));
    delete[] name;
    return nullptr;
  }
  return name;
}

char* gethomepath() { return getenv("HOME"); }

char* localfilepath(char* path) { return path; }

int killpg(long, int) { return 0; }

int setfdlimit(int wanted) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    dprintf("Can not get resource limit: %s\n", strerror(errno));
    return wanted;
  }
  // A failed getrlimit or a negative wanted returns wanted unchanged, without touching the limit.
  if (wanted < 0) return wanted;
  // Capped at the hard limit: wanted 100000 with a hard limit of 4096 becomes 4096; a soft limit
  // already that high returns without a change.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < (rlim_t)wanted)
    wanted = (int)limit.rlim_max;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= (rlim_t)wanted) return wanted;
  limit.rlim_cur = (rlim_t)wanted;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    dprintf("Can not set resource limit: %s\n", strerror(errno));
  getrlimit(RLIMIT_NOFILE, &limit);
  return wanted;
}

void setprocstr(const char* text, char** argv, int argc, char** envp) {
  if (text == nullptr || argv == nullptr || argc < 1 || argv[0] == nullptr) return;
  size_t text_len = strlen(text);
  char* start = argv[0];
  char* end = start + strlen(start);  // the terminator of the last string in the area

  // Example: argv[0] "server" holds any text of up to 6 characters in place.
  if (text_len <= (size_t)(end - start)) {
    // The text and its terminator fit in argv[0] and its terminator.
    memset(start, 0, end - start);
    memcpy(start, text, text_len + 1);
    return;
  }
  // Take over every string that follows on directly: first the arguments, then the
  // environment.
  for (int i = 1; i < argc && argv[i] == end + 1; i++) end = argv[i] + strlen(argv[i]);
  if (envp != nullptr) {
    // Only strings starting right after the previous terminator are joined: with argv[0] "a" and
    // argv[1] "bc" adjacent, the area is 4 bytes and takes 3 characters.
    for (int i = 0; envp[i] != nullptr && envp[i] == end + 1; i++) end = envp[i] + strlen(envp[i]);
  }
  size_t area = (size_t)(end - start) + 1;
  // The text is cut to leave the last byte of the area as its terminator.
  size_t n = text_len < area - 1 ? text_len : area - 1;
  memset(start, 0, area);
  memcpy(start, text, n);
}

char* new_string(const char* text) {
  if (text == nullptr) return nullptr;
  return new_string(text, (int)strlen(text));
}

char* new_string(const void* data, int length) {
  // Null data with length 0 still yields an empty string.
  if (length < 0 || (data == nullptr && length > 0)) return nullptr;
  char* copy = new (std::nothrow) char[(size_t)length + 1];
  if (copy == nullptr) return nullptr;
  if (length > 0) memcpy(copy, data, (size_t)length);
  copy[length] = '\0';
  return copy;
}

std::string platform_name() {
  struct utsname names;
  // Otherwise the system name, release and machine, joined by single spaces.
  if (uname(&names) != 0) return "unknown";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

}  // namespace osrt

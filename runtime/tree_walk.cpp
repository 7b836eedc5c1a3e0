// Walking a tree by directory descriptors (see tree_walk.h).
#include "tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "safe_file.h"

namespace osrt {

namespace {

// Each clash with an existing temporary name uses one attempt; after 100 clashes tree_copy_file_at
// gives up and returns EEXIST.
const int kTempAttempts = 100;
// Every directory is opened read-only, as a directory, and closed on exec; the steps below the
// root also add O_NOFOLLOW in open_step.
const int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Six letters that differ between calls and processes, for temporary names.
std::string temp_suffix() {
  static unsigned long counter = 0;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The nanoseconds, the shifted process id and a counter that grows on each call are mixed into
  // x, so repeated calls in one process start from different values.
  unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                         (static_cast<unsigned long long>(getpid()) << 20) ^ (++counter * 7919);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  for (int i = 0; i < 6; ++i) {
    // Each letter first steps x and then lets its high bits choose one of the 62 characters of
    // kLetters.
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    out += kLetters[(x >> 33) % (sizeof kLetters - 1)];
  }
  return out;
}

// Opens the entry name of dirfd as a directory without following a link.
int open_step(int dirfd, const std::string& name) {
  return openat(dirfd, name.c_str(), kDirFlags | O_NOFOLLOW);
}

}  // namespace

int tree_open_dir(const char* root, const std::string& relative, bool create, mode_t mode,
                  std::vector<std::string>* made, int* error, std::string* failed_at) {
  // path follows the descriptor walk step by step, so made and failed_at can name an entry as
  // "<root>/a/b".
  std::string path = root;
  int fd = open(root, kDirFlags);
  if (fd < 0) {
    *error = errno;
    if (failed_at) *failed_at = path;
    return -1;
  }
  size_t start = 0;
  // The <= lets the part after the last '/' be read: "a//b/" gives a, an empty name, b and another
  // empty name, and the empty ones are skipped, so an empty relative opens only the root.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string name = relative.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    path += "/" + name;
    int err = 0;
    int next = -1;
    // These names are refused before any lookup, so no step can climb above the root or stay where
    // it is.
    if (name == "." || name == "..") {
      err = EINVAL;
    } else {
      next = open_step(fd, name);
      // A directory is made only for a missing entry; a file or link at the name gives another
      // error, and the walk stops there.
      if (next < 0 && errno == ENOENT && create) {
        if (mkdirat(fd, name.c_str(), mode) == 0) {
          next = open_step(fd, name);
          // The umask may have taken bits away; the directory is ours, set through its
          // descriptor.
          if (next >= 0 && fchmod(next, mode) != 0) {
            err = errno;
            close(next);
            next = -1;
          } else if (next >= 0 && made) {
            // A path is recorded only once the new directory is open with its mode set, so made
            // lists only directories this call created.
            made->push_back(path);
          }
        } else if (errno == EEXIST) {
          next = open_step(fd, name);  // made by another process meanwhile
        }
      }
      // err is already set when fchmod failed; that errno is kept rather than the one close left
      // behind.
      if (next < 0 && err == 0) {
        err = errno;
        // O_DIRECTORY may say ENOTDIR for a link: tell a link by its own status.
        struct stat st;
        if (err == ENOTDIR && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
          err = ELOOP;
      }
    }
    // The parent is closed whether or not the step succeeded, so at most two directory descriptors
    // are open at once and none is left open on return.
    close(fd);
    if (next < 0) {
      *error = err;
      if (failed_at) *failed_at = path;
      return -1;
    }
    fd = next;
  }
  return fd;
}

void tree_close(int dirfd) {
  if (dirfd >= 0) close(dirfd);
}

int tree_copy_file_at(int dirfd, const char* name, const char* source, mode_t mode,
                      bool follow_source) {
  // A name with a '/', or "." or "..", does not name a plain entry of dirfd, so it is refused
  // before anything is opened.
  if (!name[0] || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    return EINVAL;
  struct stat st;
  // This check fails early, before source is read; it is made again before the rename because a
  // directory can appear at name in the meantime.
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  int in = open(source, O_RDONLY | O_CLOEXEC | (follow_source ? 0 : O_NOFOLLOW));
  if (in < 0) return errno;
  // A directory can be opened read-only, so the file that was actually opened is checked through
  // its descriptor.
  int error = fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error) {
    close(in);
    return error;
  }
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < kTempAttempts && out < 0; ++attempt) {
    temp = std::string(name) + "." + temp_suffix();
    // O_EXCL: never through a link, never over a file of someone else.
    out = openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Any error other than EEXIST ends the loop at once with that errno; a clash tries a new
    // suffix.
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    error = errno;
    close(in);
    return error;
  }
  // A nonzero result from copy_all is taken as the error number; in is closed whatever it returns.
  error = copy_all(in, out);
  close(in);
  // The temporary file is created 0600, so it is private while it fills; mode is set exactly,
  // through the descriptor, only once the content is complete.
  if (!error && fchmod(out, mode) != 0) error = errno;
  // The data is flushed before the rename, so name never points at a file whose content has not
  // been synced.
  if (!error && fsync(out) != 0) error = errno;
  if (close(out) != 0 && !error) error = errno;
  if (!error && fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    error = EISDIR;
  if (!error && renameat(dirfd, temp.c_str(), dirfd, name) != 0) error = errno;
  // Every failure after the temporary file exists removes it, so no "<name>.XXXXXX" is left
  // behind.
  if (error) unlinkat(dirfd, temp.c_str(), 0);
  return error;
}

}  // namespace osrt

// Safe file replacement (see safe_file.h).
#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace osrt {

namespace {

const size_t kCopyBlock = size_t{64} * 1024;
const char kTempSuffix[] = ".XXXXXX";

// Syncs and closes fd, then renames temp over path; on any failure removes temp. The result
// of an earlier step (error) wins over those of the later ones.
int finish_temp(int fd, const std::string& temp, const char* path, int error) {
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && lookup_path(path) == PATH_DIRECTORY) error = EISDIR;
  if (!error && rename(temp.c_str(), path) != 0) error = errno;
  if (error) unlink(temp.c_str());
  return error;
}

}  // namespace

int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int copy_all(int in, int out) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    ssize_t n = read(in, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int error = write_all(out, block.data(), static_cast<size_t>(n))) return error;
  }
}

path_kind lookup_path(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return PATH_MISSING;
  if (S_ISLNK(st.st_mode)) return PATH_LINK;
  if (S_ISDIR(st.st_mode)) return PATH_DIRECTORY;
  return PATH_OTHER;
}

int create_temp_beside(const char* path, mode_t mode, std::string* temp_path, int* error) {
  std::string name = std::string(path) + kTempSuffix;
  // mkostemp creates with O_EXCL (so never through a link) and mode 0600; the wanted mode is
  // set on the descriptor afterwards, which the umask does not touch.
  int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (fchmod(fd, mode) != 0) {
    *error = errno;
    close(fd);
    unlink(name.c_str());
    return -1;
  }
  *temp_path = name;
  return fd;
}

int replace_file(const char* path, const std::string& text, mode_t mode) {
  if (lookup_path(path) == PATH_DIRECTORY) return EISDIR;
  std::string temp;
  int error = 0;
  int fd = create_temp_beside(path, mode, &temp, &error);
  if (fd < 0) return error;
  return finish_temp(fd, temp, path, write_all(fd, text.data(), text.size()));
}

int copy_file(const char* source, const char* destination, mode_t mode, bool follow_source) {
  if (lookup_path(destination) == PATH_DIRECTORY) return EISDIR;
  int flags = O_RDONLY | O_CLOEXEC | (follow_source ? 0 : O_NOFOLLOW);
  int in = open(source, flags);
  if (in < 0) return errno;
  struct stat st;
  int error = fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error) {
    close(in);
    return error;
  }
  std::string temp;
  int out = create_temp_beside(destination, mode, &temp, &error);
  if (out < 0) {
    close(in);
    return error;
  }
  error = copy_all(in, out);
  close(in);
  return finish_temp(out, temp, destination, error);
}

int make_directory(const char* path, mode_t mode) {
  if (mkdir(path, mode) != 0) return errno;
  // The umask may have taken bits away; the directory was just made, so it is ours to set.
  // It is opened without following a link, in case something replaced it meanwhile.
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fchmod(fd, mode) != 0 ? errno : 0;
  close(fd);
  return error;
}

}  // namespace osrt

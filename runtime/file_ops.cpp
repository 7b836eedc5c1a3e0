// File and directory operations (see file_ops.h).
#include "file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool fs_opens_as_directory(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  closedir(dir);
  return true;
}

bool fs_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool fs_is_readable(const char* path) { return access(path, R_OK) == 0; }

int fs_file_access(const char* path, bool* owned_by_me, bool* in_my_group,
                   unsigned* permission_bits) {
  struct stat st;
  // The error number is returned and the outputs are left unwritten.
  if (stat(path, &st) != 0) return errno;
  *owned_by_me = getuid() == st.st_uid;
  *in_my_group = getgid() == st.st_gid;
  *permission_bits = st.st_mode & 0777;
  return 0;
}

FILE* fs_create_private_file(const char* path) {
  // The 0600 in open applies only when the file is created; the fchmod below also gives it to an
  // existing file. O_CLOEXEC keeps the descriptor out of exec'd programs.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (fchmod(fd, 0600) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "w");
  // If fdopen fails, the descriptor still belongs here and is closed; on success fclose will close
  // it.
  if (!f) close(fd);
  return f;
}

int fs_set_mode(const char* path, unsigned mode) {
  return chmod(path, static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

// ENOENT counts as success, so removing an absent file twice gives 0.
int fs_remove_file(const char* path) { return unlink(path) == 0 || errno == ENOENT ? 0 : -1; }

int fs_current_directory(std::string* dir) {
  // With a null buffer and size 0, getcwd allocates a buffer, which is freed after the copy.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return -1;
  *dir = cwd;
  free(cwd);
  return 0;
}

int fs_change_directory(const char* dir) { return chdir(dir) == 0 ? 0 : -1; }

/*
 * Lists a directory through the POSIX opendir/readdir calls. The constructor keeps a copy of the
 * path and one open stream for get_next, while is_empty opens the path again. Failures are kept as
 * errno values in m_error.
 */
#include "dir_list.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "proc.h"

int valid_file_name(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  return 1;
}

// The result is null only if this allocation fails; an open failure shows up in error().
Dir_list* Dir_list::create(const char* path) { return new (std::nothrow) Unix_dir_list(path); }

Unix_dir_list::Unix_dir_list(const char* path) : m_dir(nullptr), m_path(nullptr) {
  if (path == nullptr) {
    m_error = EINVAL;
    return;
  }
  m_path = osrt::new_string(path);
  if (m_path == nullptr) {
    m_error = ENOMEM;
    return;
  }
  m_dir = opendir(m_path);
  if (m_dir == nullptr) m_error = errno;
}

Unix_dir_list::~Unix_dir_list() {
  if (m_dir != nullptr) closedir(m_dir);
  delete[] m_path;
}

const char* Unix_dir_list::get_next() {
  if (m_dir == nullptr) return nullptr;
  // readdir returns null both at the end and on failure and changes errno only on failure, so
  // errno is cleared first to tell the two apart.
  errno = 0;
  struct dirent* entry = readdir(m_dir);
  if (entry == nullptr) {
    if (errno != 0) m_error = errno;
    return nullptr;
  }
  return entry->d_name;
}

int Unix_dir_list::is_empty() {
  if (m_path == nullptr) return 1;
  // A second stream keeps get_next's position where it is.
  DIR* dir = opendir(m_path);
  if (dir == nullptr) {
    m_error = errno;
    return 1;
  }
  int empty = 1;
  struct dirent* entry;
  while ((entry = readdir(dir)) != nullptr) {
    if (valid_file_name(entry->d_name)) {
      empty = 0;
      break;
    }
  }
  closedir(dir);
  return empty;
}

// Safe file replacement: writes that never pass through a symbolic link and never leave a
// file half written.
//
// A file is replaced by writing a temporary file beside it (created exclusively, never
// through a link), syncing it and renaming it over the destination: the destination is then
// either the old file or the new one, and a link standing at the destination is replaced,
// not followed. Every function returns 0 on success or the system error number of the call
// that failed (errno is not consulted afterwards); on failure the destination is as it was
// and the temporary file is gone.
#ifndef RUNTIME_SAFE_FILE_H
#define RUNTIME_SAFE_FILE_H

#include <sys/types.h>

#include <string>

namespace osrt {

// What stands at a path, without following a link there.
enum path_kind {
  PATH_MISSING,    // nothing (or the path cannot be examined)
  PATH_LINK,       // a symbolic link, whatever it points to
  PATH_DIRECTORY,  // a real directory
  PATH_OTHER,      // a regular file or any other kind of file
};
path_kind lookup_path(const char* path);

// Creates a new file named "<path>.XXXXXX" beside path with the given mode (exactly, whatever
// the umask), exclusively and without following links. Returns the open descriptor (the
// caller closes it) and its name in *temp_path, or -1 with the error number in *error.
int create_temp_beside(const char* path, mode_t mode, std::string* temp_path, int* error);

// Replaces path by a file holding text, with the given mode: temporary file, write, sync,
// rename. A directory at path is refused (EISDIR).
int replace_file(const char* path, const std::string& text, mode_t mode);

// Replaces destination by a copy of source, with the given mode: the same steps as
// replace_file. source is opened without following a link when follow_source is false
// (ELOOP for a link). A directory at destination is refused (EISDIR).
int copy_file(const char* source, const char* destination, mode_t mode, bool follow_source);

// Writes all of data to fd, retrying short writes. 0 or the error number.
int write_all(int fd, const char* data, size_t size);

// Copies everything from in to out (to the end of in). 0 or the error number.
int copy_all(int in, int out);

// Creates the directory path with the given mode (exactly, whatever the umask). An existing
// entry at path is an error (EEXIST).
int make_directory(const char* path, mode_t mode);

}  // namespace osrt

#endif

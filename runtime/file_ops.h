// The file and directory operations of the installer and of the tools' command lines,
// with the results the installer's layer reports: predicates are bool, actions 0 or -1
// (fs_file_access returns the error number).
#ifndef RUNTIME_FILE_OPS_H
#define RUNTIME_FILE_OPS_H

#include <cstdio>
#include <string>

// true when path can be opened as a directory (a directory without read permission cannot).
bool fs_opens_as_directory(const char* path);

// true when path names a directory, following links (stat).
bool fs_is_directory(const char* path);

// true when path can be opened for reading by this process's real user (access R_OK).
bool fs_is_readable(const char* path);

// The owner and permission bits of path, compared with this process's real user and group:
// *owned_by_me, *in_my_group, *permission_bits (mode & 0777). 0, or the error number (errno
// kept too); the outputs are untouched on failure.
int fs_file_access(const char* path, bool* owned_by_me, bool* in_my_group,
                   unsigned* permission_bits);

// Creates or truncates path, readable and writable by its owner only (an existing file gets
// that mode too). Returns the open stream (the caller closes it), or null on failure.
FILE* fs_create_private_file(const char* path);

// Sets the permission bits of path. 0 on success, -1 on failure.
int fs_set_mode(const char* path, unsigned mode);

// Removes the file at path; 0 when it is gone (or was not there), -1 otherwise.
int fs_remove_file(const char* path);

// The working directory into *dir. 0 on success, -1 on failure (*dir untouched).
int fs_current_directory(std::string* dir);

// Changes the working directory. 0 on success, -1 on failure.
int fs_change_directory(const char* dir);

#endif

// Reading a secret (a password) from a file, as careful programs read a private key: a file
// that others may read is refused, so that a secret is never taken from a file that has
// already given it away.
#ifndef RUNTIME_SECRET_FILE_H
#define RUNTIME_SECRET_FILE_H

#include <string>

// The longest secret file read, in bytes.
const long kSecretFileMax = 4096;

// Reads the secret in `path` into `secret`: the whole content, less one trailing line feed
// (an editor's last line end is not part of a password). Returns 0; or an error number, with
// `reason` saying what is wrong and `secret` left alone: the open or read error (ENOENT,
// EACCES, ...), EINVAL when it is not a regular file or holds a NUL byte, EFBIG when it is
// longer than kSecretFileMax, EPERM when group or others have any permission on it.
int secret_file_read(const char* path, std::string& secret, std::string& reason);

#endif

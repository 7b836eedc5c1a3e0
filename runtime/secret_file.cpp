// Secret files.
#include "secret_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the descriptor to its end into `out`, at most `limit` + 1 bytes. Returns 0 or errno.
int ReadAll(int fd, long limit, std::string& out) {
  char block[1024];
  // The loop stops as soon as more than limit bytes are held, so an oversized file is read at most
  // one block past the limit, yet the excess is still visible to the caller.
  while ((long)out.size() <= limit) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(block, (size_t)n);
  }
  return 0;
}

int Check(int fd, std::string& reason) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = strerror(errno);
    return errno;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    return EINVAL;
  }
  // Any bit in 077 gives group or others some permission; for mode 0640 the check fails with EPERM
  // and the text names 0640.
  if ((st.st_mode & 077) != 0) {
    char text[128];
    snprintf(text, sizeof text,
             "permissions %04o are too open: group and others must have no access "
             "(chmod 600)",
             (unsigned)(st.st_mode & 07777));
    reason = text;
    return EPERM;
  }
  return 0;
}

}  // namespace

int secret_file_read(const char* path, std::string& secret, std::string& reason) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; Check then refuses anything that is not a
  // regular file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    reason = strerror(error);
    return error;
  }
  int rc = Check(fd, reason);
  std::string content;
  if (rc == 0) {
    rc = ReadAll(fd, kSecretFileMax, content);
    if (rc != 0) {
      reason = strerror(rc);
    } else if ((long)content.size() > kSecretFileMax) {
      reason = "longer than " + std::to_string(kSecretFileMax) + " bytes";
      rc = EFBIG;
    } else if (content.find('\0') != std::string::npos) {
      reason = "holds a NUL byte";
      rc = EINVAL;
    }
  }
  close(fd);
  if (rc != 0) return rc;
  // Only one line feed goes: "pw\n\n" becomes "pw\n".
  if (!content.empty() && content.back() == '\n') content.pop_back();
  // secret is touched only here, after every check has passed.
  secret.swap(content);
  return 0;
}

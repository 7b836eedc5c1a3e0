// The edit lock of an event database: flock on "<database path>.lock". The plug-in links
// nothing of ours at run time, so the lock's system calls are made here rather than through
// the runtime library.
#include "event_db_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

int EventDbLock(const char* db_path) {
  if (db_path == nullptr) return -1;
  std::string name = std::string(db_path) + ".lock";
  // Read-only is enough for flock, so a lock file made by another user serves every user
  // who may read it.
  int fd = open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

void EventDbUnlock(int lock) {
  if (lock >= 0) close(lock);  // closing the only descriptor of the open file drops the lock
}

// The swapping neighbour (see path_swapper.h).
#include "path_swapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// RENAME_EXCHANGE swaps both names in one atomic step; false where the kernel or file system
// refuses it.
bool Exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

bool PathSwapper::Start(const std::string& dir, const std::string& spare,
                        const std::string& target) {
  if (symlink(target.c_str(), spare.c_str()) != 0) return false;
  // A swap and a swap back test that exchange works, and leave dir and spare as they were.
  if (!Exchange(dir, spare) || !Exchange(dir, spare)) return false;
  dir_ = dir;
  spare_ = spare;
  stop_ = false;
  swaps_ = 0;
  thread_ = std::thread([this] {
    while (!stop_) {
      if (Exchange(dir_, spare_)) ++swaps_;
    }
  });
  return true;
}

long PathSwapper::Stop() {
  if (!thread_.joinable()) return swaps_;
  stop_ = true;
  thread_.join();
  struct stat st;
  // After the join, dir may be the link; one more exchange puts the real directory back.
  if (lstat(dir_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) Exchange(dir_, spare_);
  return swaps_;
}

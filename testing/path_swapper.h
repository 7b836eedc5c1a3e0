// A hostile neighbour for tests: a thread that swaps a directory with a symbolic link to
// another directory, again and again (an atomic rename-exchange), as a local user who can
// write in an installation directory could while a privileged installer works there.
#ifndef TESTING_PATH_SWAPPER_H
#define TESTING_PATH_SWAPPER_H

#include <atomic>
#include <string>
#include <thread>

class PathSwapper {
 public:
  PathSwapper() = default;
  ~PathSwapper() { Stop(); }
  PathSwapper(const PathSwapper&) = delete;
  PathSwapper& operator=(const PathSwapper&) = delete;

  // Makes a link at spare pointing to target, then swaps the entries dir and spare (both in
  // one directory) until Stop: dir is by turns the real directory and the link. False when
  // the link cannot be made or the system cannot exchange two names.
  bool Start(const std::string& dir, const std::string& spare, const std::string& target);
  // Ends the swapping and leaves the real directory at dir. Returns the number of swaps.
  long Stop();

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::string dir_, spare_;
};

#endif

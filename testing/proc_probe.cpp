/*
 * Reads /proc/<pid>/status and /proc/<pid>/stat to report a process's resident memory and CPU
 * time, and wraps kill and chmod.
 */
#include "proc_probe.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

long ResidentKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // std::stol skips the spaces before the number; "VmRSS:   1234 kB" gives 1234.
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long long CpuMs(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may contain spaces or ')', so fields are counted after the
  // last ')'.
  size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 > text.size()) return -1;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields from the third on: state, ppid, ..., utime (14th), stime (15th).
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  long ticks = sysconf(_SC_CLK_TCK);
  // Clock ticks are converted to milliseconds; e.g. 250 ticks at 100 per second give 2500.
  return ticks > 0 ? (utime + stime) * 1000 / ticks : -1;
}

bool SendHangup(int pid) { return pid > 0 && kill(pid, SIGHUP) == 0; }

bool SetFileMode(const std::string& path, int mode) {
  return chmod(path.c_str(), (mode_t)mode) == 0;
}

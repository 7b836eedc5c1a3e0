// sbinfo -r over a bandwidth directory against a plain C loop that opens each file, reads its
// first 512 bytes and closes it. Both walk the same directories of 1,000 and 10,000 files
// made by the generator; max_rss_kb shows whether sbinfo's memory stays flat as the
// directory grows. sbinfo runs as a program, so its times include starting a process
// (BM_ProcessStart); the loop runs inside this one. BM_SbinfoRecursive also runs the loop
// after each sbinfo run and gives the ratio of the two (loop_ratio).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "sb_writer.h"

extern char** environ;

namespace {

std::map<long, std::string> g_dirs;  // file count -> directory
std::string g_root;

// A bandwidth directory: one clip at several rates, versions 3 and 4 mixed, 4 KB of data each.
std::string make_directory(long files) {
  std::string dir = g_root + "/" + std::to_string(files);
  mkdir(dir.c_str(), 0755);
  for (long i = 0; i < files; ++i) {
    SbParams s;
    s.version = i % 4 == 0 ? 3 : 4;
    s.title = "Clip";
    s.author = "Bench";
    s.copyright = "(c) 2026";
    s.bytes_per_minute = static_cast<uint32_t>(60000 + 1200 * (i % 16));
    s.bytes_total = 36000000;
    s.data_size = 4096;
    sb_write_file(s, dir + "/rate" + std::to_string(i) + ".sb");
  }
  return dir;
}

void remove_directory(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Returns the number of files read.
long c_loop(const std::string& dir) {
  long count = 0;
  char buffer[512];
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && !e->d_name[2])))
      continue;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s", dir.c_str(), e->d_name);
    int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    if (read(fd, buffer, sizeof buffer) > 0) ++count;
    close(fd);
  }
  closedir(d);
  return count;
}

struct ChildUsage {
  long max_rss_kb = 0;  // peak resident size
  double cpu_ms = 0;    // user + system time
};

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Runs program (with -r dir for sbinfo) with its output thrown away; the exit status, and
// what the child used in *usage.
int run(const char* program, const std::string& dir, ChildUsage* used) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {program, "-r", dir.c_str(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  used->max_rss_kb = usage.ru_maxrss;
  used->cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CLoop(benchmark::State& state) {
  const std::string& dir = g_dirs[state.range(0)];
  for (auto _ : state) {
    long n = c_loop(dir);
    if (n != state.range(0)) state.SkipWithError("files missing");
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Each iteration runs sbinfo and then the loop over the same directory, so that both see
// the same load on the machine: loop_ratio is sbinfo's wall time over the loop's.
void BM_SbinfoRecursive(benchmark::State& state) {
  const std::string& dir = g_dirs[state.range(0)];
  ChildUsage used;
  double cpu_ms = 0, sbinfo_ms = 0, loop_ms = 0;
  for (auto _ : state) {
    double start = now_ms();
    if (run(SBINFO_PATH, dir, &used) != 0) state.SkipWithError("sbinfo failed");
    double middle = now_ms();
    state.PauseTiming();
    double loop_start = now_ms();
    if (c_loop(dir) != state.range(0)) state.SkipWithError("files missing");
    loop_ms += now_ms() - loop_start;
    state.ResumeTiming();
    sbinfo_ms += middle - start;
    cpu_ms += used.cpu_ms;
  }
  state.counters["files"] = static_cast<double>(state.range(0));
  state.counters["max_rss_kb"] = static_cast<double>(used.max_rss_kb);
  // The child's processor time per run: compare with the loop's CPU column.
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  if (loop_ms > 0) state.counters["loop_ratio"] = sbinfo_ms / loop_ms;
}

// The fixed cost of starting any program on this machine, which sbinfo's figures include.
void BM_ProcessStart(benchmark::State& state) {
  ChildUsage used;
  for (auto _ : state) run("/bin/true", g_root, &used);
}

BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SbinfoRecursive)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sbinfo_bench.XXXXXX";
  if (!mkdtemp(&templ[0])) return 1;
  g_root = templ;
  for (long n : {1000L, 10000L}) g_dirs[n] = make_directory(n);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& d : g_dirs) remove_directory(d.second);
  rmdir(g_root.c_str());
  return 0;
}

// How long each program takes to start and exit (--help; viewgate with its three arguments)
// against a trivial C program that prints one line. Every iteration runs the trivial program
// and then the program, each with its output on /dev/null, so that both see the same load on
// the machine; the ratios divide the program's totals by the trivial program's.
//
// Figures per program: the time is the program's wall time from spawn to reaped exit;
// cpu_ms is its user + system time as the kernel accounts it (what `perf stat` calls
// task-clock, without the spawn in the parent); ratio and cpu_ratio are those two against the
// trivial program's. A summary line per program follows the table on standard error, which
// keeps standard output to the reporter's format.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Program {
  const char* name;
  std::vector<const char*> argv;  // argv[0] is the path; no terminating null
};

const Program kPrograms[] = {
    {"ossm", {OSSM_PATH, "--help"}},
    {"sbinfo", {SBINFO_PATH, "--help"}},
    {"ossim", {OSSIM_PATH, "--help"}},
    {"viewgate", {VIEWGATE_PATH, "realm", "user", "secret"}},
    {"ossetup", {OSSETUP_PATH, "--help"}},
    {"sbgen", {SBGEN_PATH, "--help"}},
    {"plughost", {PLUGHOST_PATH, "--help"}},
};

struct Run {
  double wall_ms = 0;
  double cpu_ms = 0;
};

struct Totals {
  Run program, trivial;
  long runs = 0;
};

std::map<std::string, Totals> g_totals;  // by program name, the last (longest) measurement

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Spawns argv with standard output and error on /dev/null and waits for it. Returns false
// unless it ran and exited with status 0; *run holds its times.
bool spawn_and_wait(const std::vector<const char*>& args, Run* run) {
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double start = now_ms();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  run->wall_ms = now_ms() - start;
  run->cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Start(benchmark::State& state, const Program* program) {
  const std::vector<const char*> trivial = {TRIVIAL_PATH};
  Totals totals;
  for (auto _ : state) {
    Run t, p;
    if (!spawn_and_wait(trivial, &t) || !spawn_and_wait(program->argv, &p)) {
      state.SkipWithError("a program did not run or did not exit with status 0");
      break;
    }
    state.SetIterationTime(p.wall_ms / 1e3);
    totals.trivial.wall_ms += t.wall_ms;
    totals.trivial.cpu_ms += t.cpu_ms;
    totals.program.wall_ms += p.wall_ms;
    totals.program.cpu_ms += p.cpu_ms;
    totals.runs++;
  }
  if (totals.runs == 0 || totals.trivial.wall_ms <= 0) return;
  double runs = static_cast<double>(totals.runs);
  state.counters["cpu_ms"] = totals.program.cpu_ms / runs;
  state.counters["trivial_ms"] = totals.trivial.wall_ms / runs;
  state.counters["ratio"] = totals.program.wall_ms / totals.trivial.wall_ms;
  if (totals.trivial.cpu_ms > 0)
    state.counters["cpu_ratio"] = totals.program.cpu_ms / totals.trivial.cpu_ms;
  Totals& kept = g_totals[program->name];
  if (totals.runs >= kept.runs) kept = totals;
}

void print_summary() {
  for (const Program& p : kPrograms) {
    auto found = g_totals.find(p.name);
    if (found == g_totals.end()) continue;
    const Totals& t = found->second;
    double runs = static_cast<double>(t.runs);
    std::fprintf(stderr,
                 "start-up %-9s %6.2f ms (trivial C %5.2f ms) ratio %.2f;  cpu %5.2f ms "
                 "(trivial C %5.2f ms) ratio %.2f;  %ld runs\n",
                 p.name, t.program.wall_ms / runs, t.trivial.wall_ms / runs,
                 t.program.wall_ms / t.trivial.wall_ms, t.program.cpu_ms / runs,
                 t.trivial.cpu_ms / runs,
                 t.trivial.cpu_ms > 0 ? t.program.cpu_ms / t.trivial.cpu_ms : 0.0, t.runs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("BM_Start/") + p.name).c_str(), BM_Start, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}

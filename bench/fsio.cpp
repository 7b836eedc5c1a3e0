// Sequential reading of a large file through FSIO read_alloc/read_free,
// against a plain read() loop with the same buffer size.
//
// The benchmark writes its own file (256 MiB by default; FSIO_BENCH_MIB sets
// the size) into a fresh directory under TMPDIR (or /tmp), reads it once to
// warm the page cache, runs, and removes it. At the end it prints the
// throughput of both readers per block size and their ratio.
//
//   build/bench/bench_fsio                  full run (about a minute)
//   FSIO_BENCH_MIB=16 build/bench/bench_fsio --benchmark_min_time=0.05   quick check
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "io.h"
#include "sio.h"

namespace {

std::string g_path;
long g_size = 0;

bool make_file(const std::string& path, long size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<char> chunk(1 << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
  bool ok = true;
  for (long done = 0; ok && done < size; done += static_cast<long>(chunk.size()))
    ok = write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  return close(fd) == 0 && ok;
}

long plain_pass(int block, std::vector<char>& buf) {
  int fd = open(g_path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  long total = 0;
  ssize_t r;
  while ((r = read(fd, buf.data(), static_cast<size_t>(block))) > 0) {
    benchmark::DoNotOptimize(buf[0]);
    total += r;
  }
  close(fd);
  return total;
}

long fsio_pass(int block) {
  FSIO s(new File_IO(g_path.c_str(), O_RDONLY, 0), block);
  long total = 0;
  for (;;) {
    int n = block;
    char* p = s.read_alloc(n);
    if (!p) break;
    benchmark::DoNotOptimize(p[0]);
    total += n;
    s.read_free(p);
  }
  return s.error() ? -1 : total;
}

void BM_PlainRead(benchmark::State& state) {
  int block = static_cast<int>(state.range(0));
  std::vector<char> buf(static_cast<size_t>(block));
  for (auto _ : state) {
    if (plain_pass(block, buf) != g_size) {
      state.SkipWithError("plain read of the file failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * g_size);
}

void BM_FsioRead(benchmark::State& state) {
  int block = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (fsio_pass(block) != g_size) {
      state.SkipWithError("FSIO read of the file failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * g_size);
}

// Both readers in the same run. Each is repeated eight times in random
// interleaved order (see main), so that a change of load on a shared machine
// affects both readers alike; the summary gives the mean and the median.
BENCHMARK(BM_PlainRead)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(8);
BENCHMARK(BM_FsioRead)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(8);

// The console report, followed by FSIO's throughput relative to the plain loop.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (r.error_occurred || r.run_type != Run::RT_Iteration || it == r.counters.end()) continue;
      rates[r.run_name.function_name + "/" + r.run_name.args].push_back(it->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* block : {"4096", "65536"}) {
      auto plain = rates.find(std::string("BM_PlainRead/") + block);
      auto fsio = rates.find(std::string("BM_FsioRead/") + block);
      if (plain == rates.end() || fsio == rates.end()) continue;
      double pm = mean(plain->second), fm = mean(fsio->second);
      double pd = median(plain->second), fd = median(fsio->second);
      if (pm <= 0 || pd <= 0) continue;
      std::printf("block %6s: mean   plain %8.1f MiB/s  FSIO %8.1f MiB/s  ratio %.3f\n", block,
                  pm / 1048576.0, fm / 1048576.0, fm / pm);
      std::printf("block %6s: median plain %8.1f MiB/s  FSIO %8.1f MiB/s  ratio %.3f\n", block,
                  pd / 1048576.0, fd / 1048576.0, fd / pd);
    }
  }

 private:
  static double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  }

  // "function/block" -> bytes per second of each repetition
  std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool interleave_given = false;
  for (char* a : args)
    interleave_given |= std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleave_given) args.push_back(interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  long mib = 256;
  if (const char* e = std::getenv("FSIO_BENCH_MIB")) mib = std::max(1L, std::atol(e));
  g_size = mib << 20;

  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fsio_bench_XXXXXX";
  if (!mkdtemp(&dir[0])) {
    std::perror("fsio bench: mkdtemp");
    return 1;
  }
  g_path = dir + "/data";
  int rc = 0;
  if (!make_file(g_path, g_size)) {
    std::perror("fsio bench: writing the file");
    rc = 1;
  } else {
    std::vector<char> warm(1 << 16);
    plain_pass(1 << 16, warm);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  unlink(g_path.c_str());
  rmdir(dir.c_str());
  benchmark::Shutdown();
  return rc;
}

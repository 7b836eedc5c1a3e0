// A busy server's client burst through the protocol-2 session, fed from memory: N 'I'
// records (players, one per message, a handful of files), then their N 'S' records. The
// figure to watch is how the time grows with N: it must stay close to linear (at most
// 10.5-fold per 10-fold N), which the indexes beside the client and file lists provide. The
// summary at the end gives, for each N, the median of the runs (the figure to compare) and
// the fastest (the one least disturbed by other work on the machine), with the page faults
// of the fastest run (on some machines a fault costs microseconds, and fresh memory is most
// of the time).
//
//   build/bench/bench_client_burst
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"

namespace {

// Counts the notices, as a console would receive them.
struct Counter : MUpcall {
  long events = 0;
  int NewUnknownAdded(MClient*) override { return (int)++events; }
  int NewMonitorAdded(MClient*) override { return (int)++events; }
  int NewPlayerAdded(MPlayer*) override { return (int)++events; }
  int ClientDisconnected(MClient*) override { return (int)++events; }
};

struct Best {
  double seconds = 0;
  long faults = 0;
};
std::map<long, Best> g_best;
std::map<long, std::vector<double>> g_runs;  // the seconds of every run of each N

long PageFaults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void BM_ClientBurst(benchmark::State& state) {
  long n = state.range(0);
  std::string bytes = msg::ClientBurst(n);
  Best best;
  for (auto _ : state) {
    state.PauseTiming();
    MMonitor* manager = new MMonitor;
    MKTMP2Server* s = new MKTMP2Server("bench", 7070, "pw");
    manager->AdoptServer(s);
    MemoryIO* io = new MemoryIO(64 * 1024);
    io->Push(bytes);
    s->Attach(io);
    Counter counter;
    s->SetUpcallObject(&counter);
    state.ResumeTiming();
    long faults = PageFaults();
    auto start = std::chrono::steady_clock::now();
    while (s->ProcessArrived(1 << 20) == 0 && !s->AwaitsData()) {
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    faults = PageFaults() - faults;
    if (best.seconds == 0 || seconds < best.seconds) best = {seconds, faults};
    g_runs[n].push_back(seconds);
    state.PauseTiming();
    if (counter.events != 2 * n || s->GetClients()->Number() != 0)
      state.SkipWithError("the burst was not taken up whole");
    delete manager;
    state.ResumeTiming();
  }
  g_best[n] = best;
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

BENCHMARK(BM_ClientBurst)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double previous = 0;
  for (const auto& e : g_best) {
    std::vector<double> runs = g_runs[e.first];
    std::sort(runs.begin(), runs.end());
    size_t half = runs.size() / 2;
    double median = runs.size() % 2 ? runs[half] : (runs[half - 1] + runs[half]) / 2;
    double records = 2.0 * (double)e.first;
    printf(
        "N = %8ld: median %8.1f ms, %6.1f ns per record; fastest %6.1f ns per record, %7ld "
        "page faults",
        e.first, median * 1000, median * 1e9 / records, e.second.seconds * 1e9 / records,
        e.second.faults);
    if (previous > 0) printf("   x%.1f for 10 x N", median / previous);
    printf("\n");
    previous = median;
  }
  return 0;
}

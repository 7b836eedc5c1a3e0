// A busy server's client burst through the protocol-2 session, fed from memory: N 'I'
// records (players, one per message, a handful of files), then their N 'S' records. The
// figure to watch is how the time grows with N: it must stay close to linear (at most
// 10.5-fold per 10-fold N), which the indexes beside the client and file lists provide. The
// summary at the end takes the fastest of the runs of each N, the figure least disturbed
// by other work on the machine.
//
//   build/bench/bench_client_burst
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <map>
#include <string>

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

std::map<long, double> g_seconds;

void BM_ClientBurst(benchmark::State& state) {
  long n = state.range(0);
  std::string bytes = msg::ClientBurst(n);
  double best = 0;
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
    auto start = std::chrono::steady_clock::now();
    while (s->ProcessArrived(1 << 20) == 0 && !s->AwaitsData()) {
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || seconds < best) best = seconds;
    state.PauseTiming();
    if (counter.events != 2 * n || s->GetClients()->Number() != 0)
      state.SkipWithError("the burst was not taken up whole");
    delete manager;
    state.ResumeTiming();
  }
  g_seconds[n] = best;
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

BENCHMARK(BM_ClientBurst)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double previous = 0;
  for (const auto& e : g_seconds) {
    printf("N = %8ld: %9.1f ms, %6.1f ns per record", e.first, e.second * 1000,
           e.second * 1e9 / (2.0 * (double)e.first));
    if (previous > 0) printf("   x%.1f for 10 x N", e.second / previous);
    printf("\n");
    previous = e.second;
  }
  return 0;
}

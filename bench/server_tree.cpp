// Rebuilding the cluster tree after a structure report: a chain of N servers (each the
// parent of the next, the deepest tree there is) rebuilt once, and a cluster of 8,000
// servers (a root, 80 edges, the rest spread under them) rebuilt after each of 100
// reports. Both must grow linearly with the servers: well under a second of CPU.
//
//   build/bench/bench_server_tree
#include <benchmark/benchmark.h>

#include "mktmp2server.h"
#include "mmonitor.h"
#include "mservertree.h"

namespace {

MKTMP2Server* Described(unsigned long id, unsigned long parent) {
  MKTMP2Server* s = new MKTMP2Server;
  s->SetUniqueID(id);
  s->SetParentID(parent);
  return s;
}

// Servers 1..n, server 1 the root and each the parent of the next.
void BM_ChainRebuild(benchmark::State& state) {
  const unsigned long n = (unsigned long)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    MMonitor* m = new MMonitor;
    for (unsigned long id = 1; id <= n; id++) m->AddServer(Described(id, id == 1 ? 1 : id - 1));
    state.ResumeTiming();
    m->UpdateServerTree();
    benchmark::DoNotOptimize(m->GetServerTree()->Number());
    state.PauseTiming();
    delete m;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChainRebuild)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A root, 80 edges under it, the other servers under the edges; rebuilt `reports` times.
void BM_RepeatedReports(benchmark::State& state) {
  const unsigned long n = (unsigned long)state.range(0);
  const int reports = (int)state.range(1);
  for (auto _ : state) {
    state.PauseTiming();
    MMonitor* m = new MMonitor;
    m->AddServer(Described(1, 1));
    for (unsigned long id = 2; id <= n; id++)
      m->AddServer(Described(id, id <= 81 ? 1 : 2 + id % 80));
    state.ResumeTiming();
    for (int r = 0; r < reports; r++) m->UpdateServerTree();
    benchmark::DoNotOptimize(m->GetServerTree()->Number());
    state.PauseTiming();
    delete m;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepeatedReports)
    ->Args({2000, 100})
    ->Args({8000, 1})
    ->Args({8000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Rebuilding the cluster tree after a structure report: a chain of N servers (each the
// parent of the next, the deepest tree there is) rebuilt once, and a cluster of 8,000
// servers (a root, 80 edges, the rest spread under them) rebuilt after each of 100
// reports. Then the same through the session, from the report's bytes: one report
// describing a chain of N servers, and 100 reports each describing the whole wide cluster
// again. All must grow linearly with the servers: well under a second of CPU.
//
//   build/bench/bench_server_tree
#include <benchmark/benchmark.h>

#include <string>

#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mservertree.h"

namespace {

// A structure report: one 'A' record per server (a one-letter host keeps 16,000 records
// inside one message), parent_of(id) giving each server's parent.
template <typename ParentOf>
std::string StructureReport(unsigned long first, unsigned long last, ParentOf parent_of) {
  std::string body;
  for (unsigned long id = first; id <= last; id++)
    body += msg::Pad(msg::Short('A') + msg::Long(id) + msg::Long(parent_of(id)) + msg::Str("h") +
                     msg::Short(7071));
  return msg::Frame(0x280F, body);
}

// A logged-in session whose server has id 1, registered with `m`.
MKTMP2Server* Session(MMonitor* m, MemoryIO*& io) {
  MKTMP2Server* s = new MKTMP2Server("bench", 7070, "pw");
  s->SetMonitor(m);
  m->AddServer(s);
  io = new MemoryIO(64 * 1024);
  s->Attach(io);
  io->Push(msg::Frame(0x0002, msg::Bytes({0x01, 0x02})) + msg::Frame(0x200B, msg::Short(1)) +
           msg::Frame(0x280F, msg::Short('L') + msg::Long(1)));
  while (s->ProcessArrived(1 << 20) == 0 && !s->AwaitsData()) {
  }
  return s;
}

// Runs the session until it has taken every byte (a large report arrives in several reads).
void Take(MKTMP2Server* s, MemoryIO* io, const std::string& bytes) {
  io->Push(bytes);
  while (s->ProcessArrived(1 << 20) == 0 && (!s->AwaitsData() || io->Pending() > 0)) {
  }
}

// One report of a chain: server 1 (the session's) the root, each the parent of the next.
void BM_ChainReport(benchmark::State& state) {
  const unsigned long n = (unsigned long)state.range(0);
  std::string report = StructureReport(2, n, [](unsigned long id) { return id - 1; });
  for (auto _ : state) {
    state.PauseTiming();
    MMonitor* m = new MMonitor;
    MemoryIO* io;
    MKTMP2Server* s = Session(m, io);
    state.ResumeTiming();
    Take(s, io, report);
    state.PauseTiming();
    if (m->GetServerTree()->Number() != (int)n) state.SkipWithError("the chain was not built");
    delete m;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChainReport)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// `reports` reports, each describing the whole wide cluster (the first one builds it).
void BM_RepeatedWideReports(benchmark::State& state) {
  const unsigned long n = (unsigned long)state.range(0);
  const int reports = (int)state.range(1);
  std::string report =
      StructureReport(2, n, [](unsigned long id) { return id <= 81 ? 1 : 2 + id % 80; });
  for (auto _ : state) {
    state.PauseTiming();
    MMonitor* m = new MMonitor;
    MemoryIO* io;
    MKTMP2Server* s = Session(m, io);
    state.ResumeTiming();
    for (int r = 0; r < reports; r++) Take(s, io, report);
    state.PauseTiming();
    if (m->GetServerTree()->Number() != (int)n) state.SkipWithError("the cluster was not built");
    delete m;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepeatedWideReports)
    ->Args({8000, 1})
    ->Args({8000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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

// The live view's cost on the client-record path: 1,000,000 client updates (500,000 players
// joining, then all of them leaving) fed from memory through the protocol-2 session, once
// with the console's notices as the receiver (written to /dev/null) and once with the
// view's model, which also builds a frame (the first page of the client rows sorted by
// address, the file rows and the header) whenever the view's frame pacer lets it. The
// summary gives both times, their ratio (the view must stay below 1.2 times the console)
// and the number of frames built.
//
//   build/bench/bench_top_view

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "console.h"
#include "env.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "top_layout.h"
#include "top_model.h"

namespace {

const long kUpdates = 1000000;

const std::string& Bytes() {
  static const std::string bytes = msg::ClientBurst(kUpdates / 2);
  return bytes;
}

double g_console = 0, g_view = 0;
long g_frames = 0;

// Builds what one frame of the view shows, without a terminal.
size_t BuildFrame(MServer* s, TopModel& model, const TopChoices& choices) {
  const int page = 30;
  int total = 0;
  std::vector<TopClientRow> rows =
      ClientRows(s->GetClients(), time(nullptr), choices, &model, 0, page, &total);
  std::vector<TopFileRow> files = FileRows(s->GetFileStats(), choices);
  TopHeader h;
  h.counts[kKindClients] = s->GetClients()->Number();
  for (int k = 0; k < kKindCount; k++) h.connects[k] = model.Rates().ConnectsPerSecond((TopKind)k);
  return rows.size() + files.size() + HeaderLines(h, 120).size();
}

// Runs the updates through a session whose receiver is `upcall`; calls after_step(s)
// after every slice of processing. Returns the seconds taken.
template <typename AfterStep>
double Feed(MUpcall* upcall, bool console, AfterStep after_step) {
  MMonitor manager;
  MKTMP2Server* s = new MKTMP2Server("bench", 7070, "pw");
  manager.AdoptServer(s);
  MemoryIO* io = new MemoryIO(64 * 1024);
  io->Push(Bytes());
  s->Attach(io);
  Monitor* monitor = nullptr;
  if (console) {
    monitor = new Monitor(&manager);
    upcall = monitor;
  }
  s->SetUpcallObject(upcall);
  auto start = std::chrono::steady_clock::now();
  while (s->ProcessArrived(kDrainSteps) == 0 && !s->AwaitsData()) after_step(s);
  std::cout << std::flush;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s->SetUpcallObject(nullptr);
  delete monitor;
  return seconds;
}

void BM_Console(benchmark::State& state) {
  std::ofstream null("/dev/null");
  std::streambuf* saved = std::cout.rdbuf(null.rdbuf());
  for (auto _ : state) {
    double t = Feed(nullptr, true, [](MServer*) {});
    if (g_console == 0 || t < g_console) g_console = t;
  }
  std::cout.rdbuf(saved);
  state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_View(benchmark::State& state) {
  for (auto _ : state) {
    TopModel model(Env::Default());
    TopChoices choices;
    choices.sort = kColAddress;  // a string column: the dearer comparison
    FramePacer pacer(Env::Default());
    unsigned long long seen = 0;
    size_t shown = 0;
    double t = Feed(&model, false, [&](MServer* s) {
      if (!pacer.Due(model.Generation() != seen)) return;
      long long started = Env::Default()->NowMs();
      shown += BuildFrame(s, model, choices);
      seen = model.Generation();
      pacer.Drawn(started);
    });
    long frames = pacer.Frames();
    benchmark::DoNotOptimize(shown);
    if (model.Generation() != (unsigned long long)kUpdates)
      state.SkipWithError("the view's model missed updates");
    if (g_view == 0 || t < g_view) {
      g_view = t;
      g_frames = frames;
    }
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
}

BENCHMARK(BM_Console)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_View)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_console > 0 && g_view > 0)
    printf("%ld updates: console %.1f ms, view %.1f ms (x%.2f of the console), %ld frames\n",
           kUpdates, g_console * 1000, g_view * 1000, g_view / g_console, g_frames);
  return 0;
}

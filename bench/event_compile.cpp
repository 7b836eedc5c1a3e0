// Compiling a large event file (LXFile_Open of a 100,000-line text) against GNU sort
// ordering the same file by its start column (sort -s -n -k2,2 to /dev/null), in one run.
//
//   build/bench/bench_event_compile [--benchmark_min_time=1]
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "format_plugin.h"

namespace {

constexpr int kLines = 100000;

// A working directory with the event file; the plug-in compiles into it.
struct Fixture {
  std::string dir;
  std::string text;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "evbenchXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir = tmpl;
    if (chdir(dir.c_str()) != 0) abort();
    text = dir + "/events.txt";
    FILE* f = fopen(text.c_str(), "w");
    if (f == nullptr) abort();
    unsigned seed = 1;
    for (int i = 0; i < kLines; ++i) {
      seed = seed * 1103515245u + 12345u;
      unsigned start = (seed >> 8) % 3600;  // an hour of events, many equal starts
      switch (i % 3) {
        case 0:
          fprintf(f, "u %u %u http://example/page%d.html\n", start, start + 5, i);
          break;
        case 1:
          fprintf(f, "i %u 0 Text number %d with a few words\n", start, i);
          break;
        default:
          fprintf(f, "c %u %u Caption %d\n", start, start + 3, i);
          break;
      }
    }
    fclose(f);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& Files() {
  static Fixture f;
  return f;
}

void BM_LXFileOpen(benchmark::State& state) {
  const std::string& text = Files().text;
  for (auto _ : state) {
    TextFileInfo* h = LXFile_Open(text.c_str());
    if (h == nullptr) {
      state.SkipWithError("LXFile_Open failed");
      break;
    }
    LXFile_Close(h);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SortStable(benchmark::State& state) {
  std::string cmd = "LC_ALL=C sort -s -n -k2,2 '" + Files().text + "' > /dev/null";
  for (auto _ : state) {
    if (system(cmd.c_str()) != 0) {
      state.SkipWithError("sort failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_LXFileOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortStable)->Unit(benchmark::kMillisecond)->UseRealTime();  // sort runs in a child

}  // namespace

BENCHMARK_MAIN();

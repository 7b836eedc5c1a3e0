// One EventServiceInsert into a database of N records (40-byte payloads), at the front and
// at the end. Every insert takes the database's lock (flock on events.db.lock), writes the
// whole changed database beside the file, pushes it to the disk and renames it over the file,
// so the cost grows with N and includes one sync.
//
//   build/bench/bench_event_insert [--benchmark_min_time=1]
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "format_plugin.h"

namespace {

const char kPayload[] = "0123456789012345678901234567890123456789";
constexpr uint16_t kPayloadSize = sizeof kPayload - 1;

// A scratch directory holding events.db with count records starting at 1000, 1001, ...
struct Scratch {
  std::string dir, db;
  explicit Scratch(int count) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "evinsertXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir = tmpl;
    db = dir + "/events.db";
    FILE* f = fopen(db.c_str(), "wb");
    if (f == nullptr) abort();
    const unsigned char head[7] = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};
    fwrite(head, 1, sizeof head, f);
    for (int i = 0; i < count; ++i) {
      unsigned start = 1000u + static_cast<unsigned>(i);
      unsigned char rec[10] = {static_cast<unsigned char>(start >> 24),
                               static_cast<unsigned char>(start >> 16),
                               static_cast<unsigned char>(start >> 8),
                               static_cast<unsigned char>(start),
                               0xFF,
                               0xFF,
                               0xFF,
                               0xFF,
                               0,
                               kPayloadSize};
      fwrite(rec, 1, sizeof rec, f);
      fwrite(kPayload, 1, kPayloadSize, f);
    }
    if (fclose(f) != 0) abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Inserts at start time `at` (0: the front; past every record: the end), one per iteration.
void Insert(benchmark::State& state, uint32_t at) {
  Scratch scratch(static_cast<int>(state.range(0)));
  EventService* db = EventServiceCreate();
  if (!EventServiceOpen(db, scratch.db.c_str())) abort();
  while (state.KeepRunning()) {
    if (!EventServiceInsert(db, at, 0xFFFFFFFFu, kPayloadSize, kPayload)) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  EventServiceDestroy(db);
}

void BM_InsertAtFront(benchmark::State& state) { Insert(state, 0); }
void BM_InsertAtEnd(benchmark::State& state) { Insert(state, 0xFFFFFFF0u); }

BENCHMARK(BM_InsertAtFront)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertAtEnd)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

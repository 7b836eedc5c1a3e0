// The two writers of ossm's fleet modes over a large snapshot: the metrics exposition
// (rebuilt by the exporter after each batch of messages, at most four times a second) and
// the JSON document. N clients play N/4 files on a cluster of N/100 + 1 servers; a tenth of
// the names carry bytes that are not UTF-8. The figure to watch is the time per snapshot
// against the exporter's 250 ms publishing period, and that it grows linearly with N.
//
//   build/bench/bench_fleet_writers
#include <benchmark/benchmark.h>

#include <string>

#include "json_snapshot.h"
#include "metrics_text.h"
#include "utf8_text.h"

namespace {

FleetSnapshot Large(long n) {
  FleetSnapshot s;
  s.host = "127.0.0.1";
  s.port = 7070;
  s.protocol = "2";
  s.server_id = "bench server";
  for (long i = 0; i <= n / 100; i++) {
    SnapshotServer server;
    server.id = (unsigned long)(100 + i);
    server.name = "edge-" + std::to_string(i) + ".example";
    server.has_name = true;
    if (i > 0) server.parent = 100;
    server.level = i > 0;
    server.players = (unsigned long)i;
    s.servers.push_back(server);
  }
  for (long i = 0; i < n / 4; i++) {
    std::string name = "music/" + std::to_string(i) + (i % 10 ? ".sb" : "-caf\xe9.sb");
    s.files.push_back({ValidUtf8(name.c_str()), 4});
  }
  for (long i = 0; i < n; i++) {
    SnapshotClient c;
    c.id = (unsigned long)i;
    c.type = "Player";
    c.address = "10.0." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    c.file = s.files[(size_t)(i / 4)].name;
    s.clients_list.push_back(c);
  }
  return s;
}

void BM_Exposition(benchmark::State& state) {
  FleetSnapshot s = Large(state.range(0));
  ClientEventTotals totals;
  size_t bytes = 0;
  for (auto _ : state) bytes = MetricsExposition(&s, totals).size();
  state.counters["bytes"] = (double)bytes;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Exposition)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_Json(benchmark::State& state) {
  FleetSnapshot s = Large(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) bytes = SnapshotToJson(s).size();
  state.counters["bytes"] = (double)bytes;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Json)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();

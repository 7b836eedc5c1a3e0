// Page memory against the C library's allocator under the client model, in one run. The
// family of runtime/page_memory.h is built twice into this program, once on mappings
// (PageMemMapped_*) and once on calloc, malloc, realloc and free (PageMemPlain_*), and its two
// users are built to call a selector instead (IndexMem_* from the id and address tables,
// BlockMem_* from the blocks under the client objects and list nodes; see monitor.cmake).
// Each measurement runs in a fresh process of its own (this program run again), so that
// neither allocator inherits memory the other one, or the making of the records, kept. The layouts:
//
//   plain    both uses on the C library's allocator
//   mapped   both uses on page memory
//   index    only the id and address tables on page memory
//   blocks   only the client blocks on page memory
//
// For every N and layout it takes the median of the runs of:
//   - time per record of a burst of N 'I' records then their N 'S' records in a fresh
//     process (the records made beforehand), with the page faults it took;
//   - the same burst again in that process (the memory the first one gave back reused);
//   - resident bytes per client (/proc/self/statm) after N 'I' records, all still
//     connected, in another fresh process (records made as they are read).
// The layouts take turns within each run, so that other work on the machine falls on all.
//
//   build/bench/bench_client_alloc [--runs=R] [--layouts=plain,mapped,...] [N ...]
//                                  (default: 5 runs, every layout, N = 100000 1000000)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "message_builder.h"
#include "mfake_io.h"
#include "mfilegroup.h"
#include "mktmp2server.h"
#include "mmonitor.h"

// The family built both ways (see monitor.cmake).
void* PageMemMapped_Alloc(size_t bytes);
void* PageMemMapped_AllocRaw(size_t bytes);
void* PageMemMapped_Resize(void* p, size_t old_bytes, size_t new_bytes);
void PageMemMapped_Free(void* p, size_t bytes);
void* PageMemPlain_Alloc(size_t bytes);
void* PageMemPlain_AllocRaw(size_t bytes);
void* PageMemPlain_Resize(void* p, size_t old_bytes, size_t new_bytes);
void PageMemPlain_Free(void* p, size_t bytes);

namespace {

// Which use takes page memory; set in each child before the model allocates anything.
bool g_index_mapped = false;
bool g_blocks_mapped = false;

void* Alloc(bool mapped, size_t bytes) {
  return mapped ? PageMemMapped_Alloc(bytes) : PageMemPlain_Alloc(bytes);
}
void* AllocRaw(bool mapped, size_t bytes) {
  return mapped ? PageMemMapped_AllocRaw(bytes) : PageMemPlain_AllocRaw(bytes);
}
void* Resize(bool mapped, void* p, size_t old_bytes, size_t new_bytes) {
  return mapped ? PageMemMapped_Resize(p, old_bytes, new_bytes)
                : PageMemPlain_Resize(p, old_bytes, new_bytes);
}
void Free(bool mapped, void* p, size_t bytes) {
  if (mapped)
    PageMemMapped_Free(p, bytes);
  else
    PageMemPlain_Free(p, bytes);
}

}  // namespace

// The selectors the two users call.
void* IndexMem_Alloc(size_t bytes) { return Alloc(g_index_mapped, bytes); }
void* IndexMem_AllocRaw(size_t bytes) { return AllocRaw(g_index_mapped, bytes); }
void* IndexMem_Resize(void* p, size_t old_bytes, size_t new_bytes) {
  return Resize(g_index_mapped, p, old_bytes, new_bytes);
}
void IndexMem_Free(void* p, size_t bytes) { Free(g_index_mapped, p, bytes); }
void* BlockMem_Alloc(size_t bytes) { return Alloc(g_blocks_mapped, bytes); }
void* BlockMem_AllocRaw(size_t bytes) { return AllocRaw(g_blocks_mapped, bytes); }
void* BlockMem_Resize(void* p, size_t old_bytes, size_t new_bytes) {
  return Resize(g_blocks_mapped, p, old_bytes, new_bytes);
}
void BlockMem_Free(void* p, size_t bytes) { Free(g_blocks_mapped, p, bytes); }

namespace {

struct Layout {
  const char* name;
  bool index_mapped;
  bool blocks_mapped;
};

const Layout kLayouts[] = {
    {"plain", false, false},
    {"mapped", true, true},
    {"index", true, false},
    {"blocks", false, true},
};

const int kFiles = 1000;

struct Counter : MUpcall {
  long events = 0;
  int NewUnknownAdded(MClient*) override { return (int)++events; }
  int NewMonitorAdded(MClient*) override { return (int)++events; }
  int NewPlayerAdded(MPlayer*) override { return (int)++events; }
  int ClientDisconnected(MClient*) override { return (int)++events; }
};

long PageFaults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

long ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

// One burst of N arrivals then N departures: seconds, or a negative figure when the burst
// was not taken up whole.
double Burst(const std::string& bytes, long n, long* faults) {
  MMonitor* manager = new MMonitor;
  MKTMP2Server* s = new MKTMP2Server("bench", 7070, "pw");
  manager->AdoptServer(s);
  MemoryIO* io = new MemoryIO(64 * 1024);
  io->Push(bytes);
  s->Attach(io);
  Counter counter;
  s->SetUpcallObject(&counter);
  long before = PageFaults();
  auto start = std::chrono::steady_clock::now();
  while (s->ProcessArrived(1 << 20) == 0 && !s->AwaitsData()) {
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *faults = PageFaults() - before;
  bool whole = counter.events == 2 * n && s->GetClients()->Number() == 0;
  delete manager;
  return whole ? seconds : -1;
}

// Greeting, password accepted, then `records` 'I' records made as they are read (players
// spread over kFiles files), so that no input buffer grows with N.
class RecordSource : public MemoryIO {
 public:
  explicit RecordSource(long records) : left_(records) {
    Push(msg::Frame(0x0002, msg::Short(0x0102)) + msg::Frame(0x200B, msg::Short(1)));
  }

  int read(void* buffer, int length) override {
    while ((long)Pending() < length && left_ > 0) PushNext();
    return MemoryIO::read(buffer, length);
  }

 private:
  long next_ = 0;
  long left_;

  void PushNext() {
    long i = next_++;
    left_--;
    std::string addr = "10." + std::to_string((i >> 16) & 255) + "." +
                       std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    std::string file = "content/channel" + std::to_string(i % kFiles) + "/clip.sb";
    Push(msg::Frame(0x2812, msg::Short('I') + msg::Long((unsigned long)i) + msg::Short(9) +
                                msg::Str(addr) + msg::Short(6) + msg::Str(file)));
  }
};

// Resident bytes per connected client after N arrivals; negative when the burst was not
// taken up whole.
double BytesPerClient(long n) {
  MMonitor* manager = new MMonitor;
  MKTMP2Server* s = new MKTMP2Server("bench", 7070, "pw");
  manager->AdoptServer(s);
  s->Attach(new RecordSource(n));
  Counter counter;
  s->SetUpcallObject(&counter);
  while (s->GetState() != MS_READY && s->ProcessArrived(1) == 0 && !s->AwaitsData()) {
  }
  long before = ResidentBytes();
  while (s->ProcessArrived(1 << 20) == 0 && !s->AwaitsData()) {
  }
  long after = ResidentBytes();
  bool whole = counter.events == n && s->GetClients()->Number() == n &&
               s->GetFileStats()->Number() == (n < kFiles ? n : kFiles);
  delete manager;
  return whole ? (double)(after - before) / (double)n : -1;
}

// What a measurement reports.
struct Figures {
  double fresh_ns = 0;  // per record, first burst
  double again_ns = 0;  // per record, second burst
  double faults = 0;    // page faults of the first burst
  double bytes = 0;     // resident bytes per client
};

// The measuring process: `what` ("time" or "memory") for N under `layout`, its figures on
// standard output. False when the burst was not taken up whole.
bool Measure(const char* what, const Layout& layout, long n) {
  g_index_mapped = layout.index_mapped;
  g_blocks_mapped = layout.blocks_mapped;
  Figures f;
  if (strcmp(what, "time") == 0) {
    std::string bytes = msg::ClientBurst(n);
    long faults = 0, again_faults = 0;
    double fresh = Burst(bytes, n, &faults);
    double again = Burst(bytes, n, &again_faults);
    if (fresh < 0 || again < 0) return false;
    f.fresh_ns = fresh * 1e9 / (2.0 * (double)n);
    f.again_ns = again * 1e9 / (2.0 * (double)n);
    f.faults = (double)faults;
  } else {
    f.bytes = BytesPerClient(n);
    if (f.bytes < 0) return false;
  }
  printf("%.3f %.3f %.0f %.3f\n", f.fresh_ns, f.again_ns, f.faults, f.bytes);
  return true;
}

// Runs this program afresh to measure `what` for N under `layout` and adds what it reports
// to `out`; false when it failed.
bool InFreshProcess(const char* what, const Layout& layout, long n, Figures* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    std::string count = std::to_string(n);
    std::string measure = std::string("--measure=") + what;
    std::string layout_arg = std::string("--layouts=") + layout.name;
    char* args[] = {const_cast<char*>("bench_client_alloc"), &measure[0], &layout_arg[0], &count[0],
                    nullptr};
    execv("/proc/self/exe", args);
    _exit(127);
  }
  close(fds[1]);
  char line[256] = {0};
  ssize_t got = read(fds[0], line, sizeof line - 1);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0)
    return false;
  Figures f;
  if (sscanf(line, "%lf %lf %lf %lf", &f.fresh_ns, &f.again_ns, &f.faults, &f.bytes) != 4)
    return false;
  if (strcmp(what, "time") == 0) {
    out->fresh_ns = f.fresh_ns;
    out->again_ns = f.again_ns;
    out->faults = f.faults;
  } else {
    out->bytes = f.bytes;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int Usage() {
  fprintf(stderr,
          "usage: bench_client_alloc [--runs=R] [--layouts=plain,mapped,index,blocks] [N ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  const char* measure = nullptr;
  std::vector<const Layout*> layouts;
  std::vector<long> counts;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--runs=", 7) == 0) {
      runs = atoi(argv[i] + 7);
      if (runs <= 0) return Usage();
    } else if (strncmp(argv[i], "--measure=", 10) == 0) {
      measure = argv[i] + 10;
      if (strcmp(measure, "time") != 0 && strcmp(measure, "memory") != 0) return Usage();
    } else if (strncmp(argv[i], "--layouts=", 10) == 0) {
      std::string list = std::string(argv[i] + 10) + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
           at = comma + 1) {
        std::string name = list.substr(at, comma - at);
        const Layout* found = nullptr;
        for (const Layout& l : kLayouts)
          if (name == l.name) found = &l;
        if (!found) return Usage();
        layouts.push_back(found);
      }
    } else {
      long n = atol(argv[i]);
      if (n <= 0) return Usage();
      counts.push_back(n);
    }
  }
  if (measure) {
    if (layouts.size() != 1 || counts.size() != 1) return Usage();
    return Measure(measure, *layouts[0], counts[0]) ? 0 : 1;
  }
  if (layouts.empty())
    for (const Layout& l : kLayouts) layouts.push_back(&l);
  if (counts.empty()) counts = {100000, 1000000};

  printf("medians of %d runs, each figure from a fresh process\n", runs);
  printf("%9s %-7s %12s %12s %12s %14s\n", "N", "layout", "ns/record", "again", "faults",
         "bytes/client");
  for (long n : counts) {
    std::vector<std::vector<Figures>> got(layouts.size());
    for (int r = 0; r < runs; r++) {
      for (size_t k = 0; k < layouts.size(); k++) {
        // Alternate the order from run to run, so that neither layout always goes first.
        size_t at = r % 2 ? layouts.size() - 1 - k : k;
        Figures f;
        if (!InFreshProcess("time", *layouts[at], n, &f) ||
            !InFreshProcess("memory", *layouts[at], n, &f)) {
          fprintf(stderr, "N = %ld, %s: a measurement failed\n", n, layouts[at]->name);
          return 1;
        }
        got[at].push_back(f);
      }
    }
    for (size_t k = 0; k < layouts.size(); k++) {
      std::vector<double> fresh, again, faults, per_client;
      for (const Figures& f : got[k]) {
        fresh.push_back(f.fresh_ns);
        again.push_back(f.again_ns);
        faults.push_back(f.faults);
        per_client.push_back(f.bytes);
      }
      printf("%9ld %-7s %12.1f %12.1f %12.0f %14.1f\n", n, layouts[k]->name, Median(fresh),
             Median(again), Median(faults), Median(per_client));
    }
  }
  return 0;
}

// Resident memory of the client model: the protocol-2 session takes N 'I' records (players,
// one per message, spread over 1,000 files) and keeps them all connected. The records are
// made on the fly by the device, so no input buffer grows with N; the figure is the growth
// of the resident size (/proc/self/statm) from just after log-in to the end of the burst,
// per client.
//
//   build/bench/bench_client_memory [N ...]      (default: 100000 1000000)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "message_builder.h"
#include "mfake_io.h"
#include "mfilegroup.h"
#include "mktmp2server.h"
#include "mmonitor.h"

namespace {

const int kFiles = 1000;

// Greeting, password accepted, then `records` 'I' records made as they are read.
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

struct Counter : MUpcall {
  long players = 0;
  int NewUnknownAdded(MClient*) override { return 0; }
  int NewMonitorAdded(MClient*) override { return 0; }
  int NewPlayerAdded(MPlayer*) override { return (int)++players; }
  int ClientDisconnected(MClient*) override { return 0; }
};

long ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

// Bytes of resident memory per client; negative when the burst was not taken up whole.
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
  bool whole = counter.players == n && s->GetClients()->Number() == n &&
               s->GetFileStats()->Number() == (n < kFiles ? n : kFiles);
  delete manager;
  return whole ? (double)(after - before) / (double)n : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> counts;
  for (int i = 1; i < argc; i++) counts.push_back(atol(argv[i]));
  if (counts.empty()) counts = {100000, 1000000};
  for (long n : counts) {
    if (n <= 0) {
      fprintf(stderr, "usage: bench_client_memory [N ...]\n");
      return 2;
    }
    double per_client = BytesPerClient(n);
    if (per_client < 0) {
      fprintf(stderr, "N = %ld: the burst was not taken up whole\n", n);
      return 1;
    }
    printf("N = %8ld: %6.1f bytes of resident memory per client\n", n, per_client);
  }
  return 0;
}

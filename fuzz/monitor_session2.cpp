// Feeds arbitrary server bytes through the protocol-2 session's receive machine, with the
// session registered in a connection manager as in the program. The first input byte
// chooses how many bytes each device read hands out, so that messages arrive split in
// every way; the rest is what the server sends after the client's greeting.
#include <stddef.h>
#include <stdint.h>

#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mservertree.h"

namespace {

// Enough steps for every header and body of the input, plus the retries of split reads.
size_t StepLimit(size_t n, size_t chunk) { return 4 * (n / chunk + 2) + 2 * n + 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = (size_t)data[0] % 64 + 1;
  MemoryIO* io = new MemoryIO(chunk);
  io->Push(data + 1, size - 1);
  io->Close();

  MMonitor manager;
  MKTMP2Server* session = new MKTMP2Server("fuzz", 7070, "pw");
  session->SetMonitor(&manager);
  manager.AddServer(session);  // the manager owns it from here
  if (session->Attach(io) != 0) return 0;
  size_t limit = StepLimit(size, chunk);
  for (size_t i = 0; i < limit; i++) {
    int rc = session->GetAndProcessMessage();
    if (rc == 4) break;  // everything read
    session->ClearError();
  }
  // Walk what the reports built, as the console's displays do.
  manager.UpdateServerTree();
  void* pos;
  for (manager.GetServerTree()->First(pos); pos; manager.GetServerTree()->Next(pos))
    manager.GetServerTree()->GetServerAt(pos)->GetTreeLevel();
  return 0;
}

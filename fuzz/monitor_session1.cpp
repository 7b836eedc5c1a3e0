// Feeds arbitrary server bytes through the protocol-1 and protocol-1.7 sessions' receive
// machines, with the session registered in a connection manager and a notice receiver set,
// as in the program. The first input byte chooses how many bytes each device read hands
// out (low 6 bits) and whether the server is made to announce version 7 first (bit 6);
// the rest is what the server sends after the client's greeting. A version-7 reply turns
// the session into a 1.7 one over the same device, as the manager does.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "config_list_type.h"
#include "config_struct_type.h"
#include "config_var.h"
#include "mconfiggroup.h"
#include "mfake_io.h"
#include "mktmp17server.h"
#include "mktmp1server.h"
#include "mmonitor.h"

namespace {

// Enough steps for every field of the input, plus the retries of split reads.
size_t StepLimit(size_t n, size_t chunk) { return 4 * (n / chunk + 2) + 2 * n + 16; }

// Looks at what each notice carries, as the console's notice lines do.
struct Receiver : MUpcall {
  size_t seen = 0;
  int Look(MClient* c) {
    const char* name = c->GetDomainName();
    seen += name ? std::string(name).size() : 0;
    return 0;
  }
  int NewUnknownAdded(MClient* c) override { return Look(c); }
  int NewMonitorAdded(MClient* c) override { return Look(c); }
  int NewPlayerAdded(MPlayer* p) override {
    if (p->GetCurrentFile()) seen += std::string(p->GetCurrentFile()).size();
    return Look(p);
  }
  int ClientDisconnected(MClient* c) override { return Look(c); }
};

const unsigned char kVersion7Reply[] = {'X', 'E', 'B', 0, 7, 0, 0, 0, 0};

// One input, from the session's first byte to the displays; every object it makes is gone
// when it returns.
void RunInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  size_t chunk = (size_t)(data[0] & 0x3F) + 1;
  MemoryIO* io = new MemoryIO(chunk);
  if (data[0] & 0x40) io->Push(kVersion7Reply, sizeof kVersion7Reply);
  io->Push(data + 1, size - 1);
  io->Close();

  MMonitor manager;
  Receiver receiver;
  MKTMP1Server* first = new MKTMP1Server("fuzz", 7070, "pw");
  first->SetMonitor(&manager);
  if (first->Attach(io) != MR_OK) {
    delete first;
    return;
  }
  MServer* session = first;
  session->SetUpcallObject(&receiver);
  size_t limit = StepLimit(size + sizeof kVersion7Reply, chunk);
  for (size_t i = 0; i < limit; i++) {
    MResult rc = session->GetAndProcessMessage();
    if (rc == MR_VERSION_7 && session == first) {
      session = new MKTMP17Server(first);
      delete first;
      session->SetMonitor(&manager);
      continue;
    }
    // Everything read, or a failed greeting.
    if (rc == MR_CONNECTION_CLOSED || rc == MR_BAD_VERSION || rc == MR_BAD_SIGNATURE) break;
  }
  manager.AddServer(session);  // the manager owns it from here
  manager.UpdateServerTree();
  // Read what the messages built, as the displays do, and send a variable back.
  session->GetNumOfClients();
  session->GetNumOfPlayers();
  session->GetNumOfMonitors();
  session->GetNumOfUnknowns();
  if (MConfigGroup* vars = session->GetConfigVars()) {
    void* pos;
    vars->First(pos);
    if (pos) session->SendConfigVar(vars->GetVarAt(pos));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunInput(data, size);
  // Each input starts with empty type registries: otherwise, once the types of earlier
  // inputs have filled them, every new list or struct type would read as null.
  Config_list_type::reset();
  Config_struct_type::reset();
  return 0;
}

// Feeds arbitrary server bytes through the protocol-2 session's receive machine, with the
// session connected in a connection manager as in the program and the console's model
// attached: a registered notification object that reads every client it is told about,
// and, at the end, the console's displays of the clients, the configuration variables and
// the cluster. The first input byte chooses how many bytes each device read hands out
// (low 6 bits), so that messages arrive split in every way, and which requests are
// outstanding (top 2 bits: a continuous client list, a configuration transfer); the rest
// is what the server sends after the client's greeting.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <iostream>
#include <sstream>

#include "config_list_type.h"
#include "config_struct_type.h"
#include "console.h"
#include "env.h"
#include "fake_env.h"
#include "mconfiggroup.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mservertree.h"

namespace {

// Enough steps for every header and body of the input, plus the retries of split reads.
size_t StepLimit(size_t n, size_t chunk) { return 4 * (n / chunk + 2) + 2 * n + 16; }

const int kContinuousFlag = 0x40;
const int kConfigFlag = 0x80;

// Reads what a notice line would show, so that a stale client is noticed by the sanitizer.
struct Reader : MUpcall {
  size_t seen = 0;
  void Look(MClient* c) {
    if (c->GetDomainName()) seen += strlen(c->GetDomainName());
    MPlayer* p = PlayingPlayer(c);
    if (p) seen += strlen(p->GetCurrentFile());
  }
  int NewUnknownAdded(MClient* c) override { return Look(c), 0; }
  int NewMonitorAdded(MClient* c) override { return Look(c), 0; }
  int NewPlayerAdded(MPlayer* p) override { return Look(p), 0; }
  int ClientDisconnected(MClient* c) override { return Look(c), 0; }
};

// One input, from the session's first byte to the displays; every object it makes is gone
// when it returns.
void RunInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  size_t chunk = (size_t)data[0] % 64 + 1;
  MemoryIO* io = new MemoryIO(chunk);
  io->Push(data + 1, size - 1);
  io->Close();

  MMonitor manager;
  FakeEnv env;  // the waits for replies pass without sleeping
  manager.SetEnv(&env);
  MKTMP2Server* session = new MKTMP2Server("fuzz", 7070, "pw");
  if (manager.AdoptServer(session) != MR_OK) {
    delete session;
    delete io;
    return;
  }
  if (session->Attach(io) != MR_OK) return;
  Reader reader;
  session->SetUpcallObject(&reader);
  if (data[0] & kContinuousFlag) session->RequestClientList(1);
  if (data[0] & kConfigFlag) session->RequestConfig();

  // Fork information and the displays print: into a sink.
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  size_t limit = StepLimit(size, chunk);
  for (size_t i = 0; i < limit; i++) {
    MResult rc = session->GetAndProcessMessage();
    if (rc == MR_CONNECTION_CLOSED) break;  // everything read
    session->ClearError();
  }

  // A request left unanswered past its bound is given up; a variable goes back whole.
  env.Advance(kReplyWaitSeconds * 1000);
  manager.GetAndProcessMessage();
  session->TakeUnanswered();
  if (MConfigGroup* vars = session->GetConfigVars()) {
    void* pos;
    vars->First(pos);
    if (pos) session->SendConfigVar(vars->GetVarAt(pos));
  }

  // The console's displays over what the messages built.
  {
    Monitor console;
    console.SetMMonitor(&manager);
    console.PrintClients();
    console.PrintConfigVars();
    manager.UpdateServerTree();
    console.PrintServers();
    console.PrintServerStats();
  }
  std::cout.rdbuf(old);
  session->DeleteAllClients();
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

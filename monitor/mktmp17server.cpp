// The protocol-1.7 session: the protocol-1 machine with the configuration channel.
#include "mktmp17server.h"

#include "config_io.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"
#include "mconfiggroup.h"
#include "mresult.h"

namespace {

typedef MKTMP1Server::StateHandler Handler;

const int kKtmp2HeaderSize = 4;
const int kTransferConfigOpcode = 0x2001;
const int kSetConfigVarOpcode = 0x2002;
const unsigned char kKindConfig = 't';
const unsigned char kKindSetVar = 'v';

// The receive states of its own, from RS17_KTMP2_HEADER on; states below it are those of
// protocol 1 and come from its table.
const MKTMP1Server::ReceiveEntry kOwnStates[] = {
    {kKtmp2HeaderSize, static_cast<Handler>(&MKTMP17Server::StateHandleKTMP2Header),
     "handle ktmp2 header"},
    {kLegacyFromHeader, static_cast<Handler>(&MKTMP17Server::StateTransServerConfig),
     "trans server config"},
    {kLegacyFromHeader, static_cast<Handler>(&MKTMP17Server::StateBadKTMP2Opcode),
     "bad ktmp2 opcode"},
    {0, &MKTMP1Server::StateError, "error"},
};
const int kOwnStateCount = sizeof kOwnStates / sizeof kOwnStates[0];

}  // namespace

MKTMP17Server::MKTMP17Server(MKTMP1Server* other)
    : MKTMP1Server(MCT_KTMP17, other), config_vars_(new MConfigGroup) {
  SetReceiveState(RS1_HEADER);
  SetState(MS_READY);
}

MKTMP17Server::~MKTMP17Server() {
  config_vars_->DeleteAll();
  delete config_vars_;
}

const MKTMP1Server::ReceiveEntry& MKTMP17Server::EntryFor(int state) const {
  if (state >= 0 && state < RS17_KTMP2_HEADER) return MKTMP1Server::EntryFor(state);
  int own = state - RS17_KTMP2_HEADER;
  if (own < 0 || own >= kOwnStateCount) own = RS17_REJECTED - RS17_KTMP2_HEADER;
  return kOwnStates[own];
}

// A listing asks for a fresh transfer: what an earlier one left is dropped, and the state
// says a reply is awaited, as with protocol 2.
MResult MKTMP17Server::RequestConfig() {
  if (WriteBytes(&kKindConfig, 1) != MR_OK) return MR_WRITE_FAILED;
  config_vars_->DeleteAll();
  AwaitReply(kAwaitConfiguration);
  return MR_OK;
}

MResult MKTMP17Server::SendConfigVar(Config_var* var) {
  KTMP2Message m(0);
  MResult rc = BuildConfigVarMessage(m, kSetConfigVarOpcode, var);
  if (rc != MR_OK) return rc;
  unsigned char* bytes = m.message();
  // The kind byte and the message go out in one write.
  unsigned long n = m.length();
  unsigned char* out = new unsigned char[n + 1];
  out[0] = kKindSetVar;
  for (unsigned long i = 0; i < n; i++) out[i + 1] = bytes[i];
  rc = WriteBytes(out, (int)(n + 1));
  delete[] out;
  return rc;
}

MResult MKTMP17Server::StateHandleHeader(unsigned char* data, int n) {
  if (data[0] == kKindConfig) {
    SetReceiveState(RS17_KTMP2_HEADER);
    return MR_OK;
  }
  return MKTMP1Server::StateHandleHeader(data, n);
}

MResult MKTMP17Server::StateHandleKTMP2Header(unsigned char* data, int) {
  KTMP2Parser p(data);
  SetWanted(p.get_length());
  SetReceiveState(p.get_opcode() == kTransferConfigOpcode ? RS17_TRANS_CONFIG : RS17_BAD_OPCODE);
  return MR_OK;
}

MResult MKTMP17Server::StateTransServerConfig(unsigned char* data, int n) {
  if (data && n > 0) {
    KTMP2Parser p(data, (unsigned long)n);
    while (Config_var* v = p.get_config_var()) config_vars_->Add(v);
  }
  ReplyArrived(kAwaitConfiguration);
  SetReceiveState(RS1_HEADER);
  return MR_OK;
}

// Another message in place of the transfer still answers the request: the listing shows
// what there is rather than waiting for a transfer that will not come.
MResult MKTMP17Server::StateBadKTMP2Opcode(unsigned char*, int) {
  ReplyArrived(kAwaitConfiguration);
  SetReceiveState(RS1_HEADER);
  return MR_OK;
}

// The server that speaks protocol 1.7: protocol 1 plus a configuration channel whose
// payloads are protocol-2 messages. A session of this class is made from a protocol-1
// session whose server announced version 7, taking over its open connection.
//
// Channel, client to server:
//   't'                          request the configuration
//   'v', then a protocol-2 message of opcode 0x2002 carrying one variable
//                                set that variable
// Channel, server to client:
//   't', then a protocol-2 message (u16 opcode, u16 body words, body); opcode 0x2001
//   carries configuration variables one after another; any other body is skipped.
#ifndef MONITOR_MKTMP17SERVER_H
#define MONITOR_MKTMP17SERVER_H

#include "mktmp1server.h"

class MConfigGroup;

// Receive states added to the protocol-1 ones.
enum MKTMP17ReceiveState {
  RS17_KTMP2_HEADER = 12,
  RS17_TRANS_CONFIG = 13,
  RS17_BAD_OPCODE = 14,
  RS17_REJECTED = 15,  // after a refusal: reads nothing more
};

class MKTMP17Server : public MKTMP1Server {
 public:
  // Takes over `other` (its model, connection and stream); receive state RS1_HEADER (a kind
  // byte), server state MS_READY, a new empty configuration group. The caller still deletes
  // `other`.
  explicit MKTMP17Server(MKTMP1Server* other);
  // Destroys the configuration group with its variables, then the protocol-1 part.
  ~MKTMP17Server() override;

  // Writes 't'; the group is emptied and the state is MS_UPDATING until the transfer has
  // been read (MS_READY again). Returns MR_OK, or MR_WRITE_FAILED (nothing changes).
  MResult RequestConfig() override;
  // Writes 'v' and a 0x2002 message with the variable, in one write. Returns MR_OK, or
  // MR_WRITE_FAILED when the write fails or the variable cannot be encoded (nothing is sent then).
  MResult SendConfigVar(Config_var* var) override;
  MConfigGroup* GetConfigVars() override { return config_vars_; }

  // The protocol-1 kinds, plus 't'.
  MResult StateHandleHeader(unsigned char* data, int n) override;
  MResult StateHandleKTMP2Header(unsigned char* data, int n);
  MResult StateTransServerConfig(unsigned char* data, int n);
  MResult StateBadKTMP2Opcode(unsigned char* data, int n);

 protected:
  const ReceiveEntry& EntryFor(int state) const override;
  int RejectedState() const override { return RS17_REJECTED; }

 private:
  MConfigGroup* config_vars_;

  MKTMP17Server(const MKTMP17Server&) = delete;
  MKTMP17Server& operator=(const MKTMP17Server&) = delete;
};

#endif

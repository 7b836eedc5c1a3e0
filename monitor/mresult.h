// Result codes of the monitor client: every operation of the model, the manager and the
// sessions returns one of these (MR_OK for success). The numbers are fixed: ossm prints
// them as its exit status. 12 is no result: it is the status of a program that ran out of
// memory (kOutOfMemoryStatus, out_of_memory.h).
#ifndef MONITOR_MRESULT_H
#define MONITOR_MRESULT_H

enum MResult {
  MR_OK = 0,
  MR_NOT_SUPPORTED = 1,       // the request is not part of this server's protocol
  MR_CONNECT_FAILED = 2,      // the TCP connection could not be opened
  MR_WRITE_FAILED = 3,        // writing a message failed
  MR_CONNECTION_CLOSED = 4,   // the server closed the connection, or a read failed
  MR_PASSWORD_REFUSED = 6,    // password refused, or none to send
  MR_BAD_KIND = 7,            // protocol-1 message with an unknown kind byte
  MR_TIMEOUT = 9,             // the awaited state did not come in time
  MR_NOT_IN_GROUP = 10,       // client or child group not in this group
  MR_NO_SUCH_ID = 11,         // no client or server with that id
  MR_NOT_DOTTED = 13,         // domain name is not a dotted IPv4 address
  MR_LOOKUP_FAILED = 14,      // the reverse lookup failed
  MR_NO_FREE_SLOT = 15,       // both child-group slots are in use
  MR_BAD_VERSION = 16,        // protocol-1 version not handled
  MR_TREE_EMPTY = 17,         // the server tree is empty
  MR_ALREADY_CONNECTED = 18,  // the session is already connected
  MR_BAD_SIGNATURE = 19,      // protocol-1 greeting reply without its signature
  MR_CONTINUOUS_ON = 20,      // continuous client updates are already on
  MR_NO_FILE_STATS = 21,      // no statistics for that file name
  MR_VERSION_7 = 22,          // the server speaks protocol 1.7
  MR_DUPLICATE_CLIENT = 23,   // a client with that id is already known
  MR_DUPLICATE_CHILD = 24,    // the child server is already known
  MR_NO_PARENT = 25,          // a server names a parent not in the server list
  MR_DUPLICATE_SERVER = 26,   // a server with that id is already in the list
  MR_TOO_LARGE = 27,          // the message would be longer than a frame can announce
  MR_STOPPED = 28,            // a stop signal (caught through the Env) ended the wait
};

#endif

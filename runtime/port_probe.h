// Whether a TCP port of the local host is taken: a connection attempt with a time-out.
#ifndef RUNTIME_PORT_PROBE_H
#define RUNTIME_PORT_PROBE_H

// true when nothing accepts connections on port of the local host (the first IPv4 address
// of the host name); false when a connection succeeds or the test cannot be made (no socket,
// the host name does not resolve). The attempt waits at most timeout_ms; a time-out counts
// as a failed connection. The socket is always closed.
bool port_is_free(int port, int timeout_ms);

#endif

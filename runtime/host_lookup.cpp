// Host name lookups (see host_lookup.h).
#include "host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

// gethostbyaddr takes the address in network byte order, which is the form inet_addr returns it
// in.
int host_reverse_lookup(const char* dotted, char* name, int size) {
  in_addr_t addr = inet_addr(dotted);
  if (addr == INADDR_NONE) return 1;
  struct hostent* host = gethostbyaddr(&addr, sizeof addr, AF_INET);
  if (host == nullptr) return 2;
  // snprintf writes at most size-1 characters plus the terminator, so a long name is cut to fit.
  snprintf(name, (size_t)size, "%s", host->h_name != nullptr ? host->h_name : "");
  return 0;
}

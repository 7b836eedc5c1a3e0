// Host name lookups.
#ifndef RUNTIME_HOST_LOOKUP_H
#define RUNTIME_HOST_LOOKUP_H

// Reverse lookup of a dotted IPv4 address. Returns 0 with the host name in name (size bytes,
// cut to fit; empty when the host entry has none), 1 when dotted is not a dotted address (the
// broadcast address counts as not one), 2 when the lookup failed.
int host_reverse_lookup(const char* dotted, char* name, int size);

#endif

// What tests look at and do from outside a program: its resident memory and CPU time (from
// /proc), a signal sent to it, the permission bits of a file it reads.
#ifndef TESTING_PROC_PROBE_H
#define TESTING_PROC_PROBE_H

#include <string>

// The resident memory of process pid in KiB (VmRSS); -1 when unknown.
long ResidentKiB(int pid);
// The CPU time process pid has used, user and system, in milliseconds; -1 when unknown.
long long CpuMs(int pid);
// Sends SIGHUP to process pid. False when it cannot.
bool SendHangup(int pid);
// Sets the permission bits of path. False when it cannot.
bool SetFileMode(const std::string& path, int mode);

#endif

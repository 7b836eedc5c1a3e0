// Shared, read-only copies of names that many objects hold at once: the file each player
// plays. A busy server has a million players over a few thousand files; one copy per file
// instead of one per player saves both the memory and an allocation per arrival.
//
// The model is single-threaded, but a program may keep one model per thread: each thread
// has a table of its own, and a name is given back in the thread that took it.
#ifndef MONITOR_MNAME_POOL_H
#define MONITOR_MNAME_POOL_H

// A copy of name that stays valid until the matching MNamePool_Release; equal names give
// the same pointer. Null for a null name. A name that cannot be stored ends the program as
// out of memory (oom_fail).
const char* MNamePool_Acquire(const char* name);
// Gives back one hold of a pointer MNamePool_Acquire returned; the copy is freed with the
// last hold. Null does nothing.
void MNamePool_Release(const char* name);

#endif

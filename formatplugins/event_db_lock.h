// The lock that serializes edits of one event database between processes. An edit copies
// the database and renames the copy over it, which replaces the file itself, so the lock
// is taken on a file of its own beside the database: "<database path>.lock".
#ifndef FORMATPLUGINS_EVENT_DB_LOCK_H
#define FORMATPLUGINS_EVENT_DB_LOCK_H

// Waits until this process holds the exclusive lock of the database at db_path (creating
// the lock file, mode 0644 before the umask, when it is missing; never through a link).
// Returns the lock's descriptor, or -1 when the lock file cannot be opened or locked
// (nothing is held then). The caller ends the lock with EventDbUnlock.
int EventDbLock(const char* db_path);

// Releases a lock taken by EventDbLock and closes its descriptor; -1 is ignored.
void EventDbUnlock(int lock);

#endif

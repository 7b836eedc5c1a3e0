// The installer's system layer: platform directories of the package, directory checks and
// creation, the port-80 test, and the few file and directory calls the rest of the installer
// needs (private files, the working directory, the screen and the pager). Predicates return
// bool; actions return 0 on success and -1 on failure. Every operation goes through the
// layer's Env (UNIX_SetEnv), so that tests can script it; the terminal is handled through
// terminal.h.
#ifndef SETUP_UNIX_H
#define SETUP_UNIX_H

#include <cstdio>
#include <string>
#include <vector>

class Env;

// The environment the layer works through (not owned; it must outlive every call); null puts
// back the system's, which is also the one used until this is called.
void UNIX_SetEnv(Env* env);
Env* UNIX_GetEnv();

// Most path components taken from a path.
const int UNIX_MAX_PATH_COMPONENTS = 10;
const int UNIX_MAX_COMPONENT_LENGTH = 255;

// Empties the count slots (each at least 256 bytes), then puts entries[n] into slot n when it
// is not empty and names a directory of the working directory. Returns the number of filled
// slots. A null slot list, a null slot or more entries than slots is a programming error:
// the assertion line is written to standard error and the program aborts.
int UNIX_CheckUnixFlavour(const std::vector<std::string>& entries, char** slots, int count);

// true when path can be opened as a directory.
bool UNIX_DirExists(const char* path);

// The components of path: each runs from its first character up to the character before the
// next '/' ("/usr/local" gives "/usr" and "/local"); at most UNIX_MAX_PATH_COMPONENTS are taken,
// each cut to UNIX_MAX_COMPONENT_LENGTH characters.
std::vector<std::string> UNIX_SplitPath(const char* path);

// Whether path can be used as an installation directory: true when every prefix of it exists
// (no permission test); otherwise the permission test of its deepest existing prefix (the
// root directory, or "." for a relative path, when none exists).
bool UNIX_WriteAccessExists(const char* path);

// Permission test of an existing directory by its owner, group and permission bits. Prints
// the system error (standard error) when its status cannot be read, "Directory %s not
// writeable\n" when neither owner, others nor group grant full access. true when usable.
bool UNIX_IsDirectoryWriteable(const char* path);

// Creates the missing directories among the prefixes of path (mode 0755), printing
// "...making directory %s\n" for each, then "\n" (unless end_line is false). 0 when nothing
// had to be created or the last creation succeeded, -1 when it failed.
int UNIX_MakeDirectories(const char* path, bool end_line = true);

// true when nothing accepts connections on port 80 of the local host (the first address of
// the host name); false when a connection succeeds or the test cannot be made (no socket,
// the host name does not resolve). The connection attempt waits at most
// UNIX_CONNECT_TIMEOUT_MS; a time-out counts as a failed connection. The socket is always
// closed.
bool UNIX_IsPort80Available();
// The same test for any port (the port-80 test is UNIX_IsPortAvailable(80)).
bool UNIX_IsPortAvailable(int port);
const int UNIX_CONNECT_TIMEOUT_MS = 5000;

// path as one program argument that cannot be taken for an option: "./" is put before a path
// that begins with '-'.
std::string UNIX_PathArgument(const std::string& path);

// Creates or truncates path, readable and writable by its owner only (an existing file gets
// that mode too). Returns the open stream (the caller closes it), or null on failure.
FILE* UNIX_CreatePrivateFile(const char* path);

// true when path can be opened for reading.
bool UNIX_FileReadable(const char* path);

// Runs argv (argv[0] searched in PATH) without a shell and waits for it: 0 when it exited
// with status 0, -1 otherwise.
int UNIX_RunProgram(const char* const argv[]);

// Sets the permission bits of path. 0 on success, -1 on failure.
int UNIX_SetFileMode(const char* path, unsigned mode);

// Removes the file at path; 0 when it is gone (or was not there), -1 otherwise.
int UNIX_RemoveFile(const char* path);

// The working directory into *dir. 0 on success, -1 on failure.
int UNIX_GetCurrentDirectory(std::string* dir);

// Changes the working directory. 0 on success, -1 on failure.
int UNIX_ChangeDirectory(const char* dir);

// Clears the terminal with the clear utility. 0 on success, -1 on failure.
int UNIX_ClearScreen();

// Shows a text file through the pager more (its standard input is /dev/null unless it is a
// terminal, so that the pager never reads the answers). 0 on success, -1 on failure.
int UNIX_ShowFile(const char* path);

#endif

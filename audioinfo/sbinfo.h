// sbinfo: prints the header information of an audio file, or of the files of a bandwidth
// directory (one clip at several rates side by side).
#ifndef AUDIOINFO_SBINFO_H
#define AUDIOINFO_SBINFO_H

// The whole program: returns the exit status (254 when standard output cannot be written,
// with a message). Header lines go to standard output, flushed after each file; usage,
// banner, separators and every failure message to standard error (--help and --version
// answer on standard output). When both streams reach one destination in the order of the
// writes (2>&1), separators, messages and log lines go through standard output's buffer
// instead, in the same places, and standard output is written when the buffer fills, before
// a failure and at the end. Every path named is shown in turn; see sbinfo_paths.
int sbinfo_main(int argc, char** argv);

// Prints the six header lines of one file. 0 on success, otherwise the exit status of the
// failure after its message has been written: the file's errno, 100 for an invalid file,
// 255 for an unreadable or unsupported header.
int sbinfo_file(const char* path);

// The first file of directory path, or with recurse every file, separated by "----------"
// lines on standard error. 1 with "Directory is empty." when there is no file (also when the
// directory cannot be read); otherwise what sbinfo_file returned for the last file processed.
int sbinfo_directory(const char* path, int recurse);

// One path: the directory run of sbinfo_directory when it names a directory, otherwise
// sbinfo_file. Returns what that returned.
int sbinfo_path(const char* path, int recurse);

// Every path in turn, a "----------" line on standard error between two paths as between
// the files of a directory. A failure ends only its own path (the first failing file of a
// directory ends that directory); the next path is still shown. Returns 0 when every path
// was shown, otherwise the status of the first failure.
int sbinfo_paths(char* const* paths, int count, int recurse);

#endif

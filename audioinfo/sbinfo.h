// sbinfo: prints the header information of audio files, or of the files of a bandwidth
// directory (one clip at several rates side by side).
#ifndef AUDIOINFO_SBINFO_H
#define AUDIOINFO_SBINFO_H

#include "sbinfo_report.h"

class SB_file;

// The whole program: returns the exit status (254 when standard output cannot be written,
// with a message). One path without options gives the plain lines of one file; several
// paths, -r or --json name each file (sbinfo_report.h). Header lines go to standard output,
// which is written when its buffer fills, before a failure message and at the end; usage,
// banner and every failure message go to standard error (--help and --version answer on
// standard output). When both streams reach one destination in the order of the writes
// (2>&1), messages and log lines go through standard output's buffer instead, in the same
// places.
int sbinfo_main(int argc, char** argv);

// How paths are walked.
struct SbinfoWalk {
  bool recurse = false;  // every file of a directory (sorted by name), not only the first
  bool named = false;    // files are named: a failing file does not end its directory
};

// Shows file, opened from path (its error() tells whether that worked). 0 on success,
// otherwise the exit status of the failure after the report has it: the file's errno, 100
// for an invalid file, 255 for an unreadable or unsupported header; 254 when standard
// output could not be written.
int sbinfo_examine(SbinfoReport* report, const char* path, SB_file& file);

// Opens path and shows it (sbinfo_examine). 0 on success, otherwise the exit status of the failure
// after the report has it: the file's errno, 100 for an invalid file (named: EISDIR for a
// directory), 255 for an unreadable or unsupported header; 254 when standard output could not be
// written.
int sbinfo_file(SbinfoReport* report, const char* path, SbinfoWalk walk);

// The first file of directory path in the system's order, or with walk.recurse every file
// in the order of their names. 1 ("Directory is empty") when there is no file; named, a
// directory that cannot be read is the failure of its errno instead. Otherwise, named,
// the status of the first failing file (every file is shown); not named, what sbinfo_file
// returned for the last file processed (the first failure ends the directory).
int sbinfo_directory(SbinfoReport* report, const char* path, SbinfoWalk walk);

// One path: sbinfo_directory when it names a directory, otherwise sbinfo_file.
int sbinfo_path(SbinfoReport* report, const char* path, SbinfoWalk walk);

// Every path in turn, then the report's Finish. A failure ends only its own path; the
// next path is still shown. Returns 0 when every path was shown, otherwise the status of
// the first failure (254 when standard output could not be written).
int sbinfo_paths(SbinfoReport* report, char* const* paths, int count, SbinfoWalk walk);

#endif

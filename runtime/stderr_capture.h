// Capturing what a plug-in writes to standard error during a call, so that the host can
// tell a diagnostic (a failed parse) from a quiet end of stream.
#ifndef RUNTIME_STDERR_CAPTURE_H
#define RUNTIME_STDERR_CAPTURE_H

#include <stdio.h>

#include <string>

struct StderrCapture {
  int saved_fd = -1;     // the real standard error while capturing
  FILE* sink = nullptr;  // temporary file that receives descriptor 2
};

// Points descriptor 2 at a temporary file. Returns false (nothing redirected) on failure.
bool stderr_capture_begin(StderrCapture* c);

// Restores standard error and returns what was written meanwhile ("" when not capturing).
std::string stderr_capture_end(StderrCapture* c);

#endif

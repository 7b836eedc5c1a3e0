/*
 * Points a descriptor at an unlinked temporary file with dup2, keeping a dup of the original so it
 * can be restored. Finish flushes, restores the descriptor, reads the file back from offset 0 and
 * closes it. The capture namespace keeps one OutputCapture per descriptor in static slots, so
 * starting and ending can be separate calls.
 */
#include "output_capture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <memory>

namespace {

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  fflush(nullptr);
}

}  // namespace

OutputCapture::OutputCapture(int fd) : fd_(fd) {
  // Output buffered before the capture is flushed now, so it does not land in the file.
  FlushAll();
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/captureXXXXXX";
  file_ = mkstemp(&path[0]);
  if (file_ < 0) return;
  // Unlinked at once: the file exists only while file_ is open.
  unlink(path.c_str());
  saved_ = dup(fd_);
  // If dup fails nothing is redirected, and Finish returns "".
  if (saved_ >= 0) dup2(file_, fd_);
}

OutputCapture::~OutputCapture() { Finish(); }

std::string OutputCapture::Finish() {
  std::string text;
  if (saved_ >= 0) {
    // Flushing before the restore lets output still buffered reach the capture.
    FlushAll();
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // pread starts at 0 because the shared file offset sits at the end after the writes.
    while ((n = pread(file_, buf, sizeof buf, at)) > 0) {
      text.append(buf, (size_t)n);
      at += n;
    }
  }
  if (file_ >= 0) close(file_);
  file_ = -1;
  return text;
}

namespace capture {
namespace {

std::unique_ptr<OutputCapture>& Slot(int fd) {
  static std::unique_ptr<OutputCapture> slots[3];
  // fd indexes a three-element array, so only 0, 1 and 2 are valid.
  return slots[fd];
}

std::string Take(int fd) {
  // Moving out empties the slot, so a second call returns "".
  std::unique_ptr<OutputCapture> c = std::move(Slot(fd));
  return c ? c->Finish() : std::string();
}

}  // namespace

void CaptureStdout() { Slot(STDOUT_FILENO).reset(new OutputCapture(STDOUT_FILENO)); }
std::string GetCapturedStdout() { return Take(STDOUT_FILENO); }
void CaptureStderr() { Slot(STDERR_FILENO).reset(new OutputCapture(STDERR_FILENO)); }
std::string GetCapturedStderr() { return Take(STDERR_FILENO); }

}  // namespace capture

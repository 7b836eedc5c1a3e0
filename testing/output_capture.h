// Captures what a test's code writes to standard output or standard error, whether through
// stdio, iostreams or the descriptor itself: the descriptor is pointed at a temporary file
// until the capture ends, then put back.
#ifndef TESTING_OUTPUT_CAPTURE_H
#define TESTING_OUTPUT_CAPTURE_H

#include <string>

// One capture of one descriptor (1 or 2). Captures do not nest on the same descriptor.
class OutputCapture {
 public:
  // Starts capturing fd; stdio and iostream buffers are flushed first.
  explicit OutputCapture(int fd);
  // Ends the capture if Finish was not called.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Ends the capture and returns everything written meanwhile ("" if already finished).
  std::string Finish();

 private:
  int fd_;
  int saved_ = -1;  // the descriptor as it was; -1 once finished
  int file_ = -1;   // the temporary file, already unlinked
};

// The same as start and end calls, one capture per stream at a time.
namespace capture {
void CaptureStdout();
std::string GetCapturedStdout();
void CaptureStderr();
std::string GetCapturedStderr();
}  // namespace capture

#endif

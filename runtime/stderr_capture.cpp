// Capturing standard error with dup/dup2 over a temporary file (no pipe, so a chatty
// plug-in cannot block on a full buffer).
#include "stderr_capture.h"

#include <unistd.h>

bool stderr_capture_begin(StderrCapture* c) {
  fflush(stderr);
  c->sink = tmpfile();
  if (c->sink == nullptr) return false;
  c->saved_fd = dup(STDERR_FILENO);
  if (c->saved_fd < 0 || dup2(fileno(c->sink), STDERR_FILENO) < 0) {
    if (c->saved_fd >= 0) close(c->saved_fd);
    fclose(c->sink);
    c->sink = nullptr;
    c->saved_fd = -1;
    return false;
  }
  return true;
}

std::string stderr_capture_end(StderrCapture* c) {
  if (c->sink == nullptr) return "";
  fflush(stderr);
  dup2(c->saved_fd, STDERR_FILENO);
  close(c->saved_fd);
  std::string text;
  rewind(c->sink);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, c->sink)) > 0) text.append(buf, n);
  fclose(c->sink);
  c->sink = nullptr;
  c->saved_fd = -1;
  return text;
}

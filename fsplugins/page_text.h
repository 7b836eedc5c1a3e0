// A page under construction: text appended at its end, kept NUL-terminated.
//
// The first kPageSize bytes live inside the object (on the caller's stack); a page that
// outgrows them moves to the heap and doubles as needed, so text from the host is never cut
// and never overruns. When memory runs out the page stops growing and failed() turns true;
// the text built so far stays valid.
#ifndef FSPLUGINS_PAGE_TEXT_H
#define FSPLUGINS_PAGE_TEXT_H

#include <cstddef>

class PageText {
 public:
  static constexpr size_t kPageSize = 16384;

  PageText();  // an empty, zero-filled page
  ~PageText();

  void append(const char* text);
  void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Back to an empty page (keeps a heap area already obtained).
  void clear();
  // Records that a part of the page, built elsewhere, could not be had in full.
  void mark_failed() { failed_ = true; }

  const char* c_str() const { return data_; }
  size_t size() const { return size_; }    // bytes before the terminating NUL
  bool failed() const { return failed_; }  // an append could not get memory

 private:
  // Makes room for `extra` more bytes and a NUL; false when memory runs out.
  bool reserve(size_t extra);

  char inline_[kPageSize];
  char* data_;
  size_t size_;
  size_t capacity_;
  bool failed_;

  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;
};

#endif

/*
 * Grows a NUL-terminated page, first in the inline array and then on the heap. append and appendf
 * both go through reserve, which sets the sticky failed flag and refuses instead of writing past
 * the capacity.
 */
#include "page_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

PageText::PageText() : data_(inline_), size_(0), capacity_(kPageSize), failed_(false) {
  std::memset(inline_, 0, sizeof(inline_));
}

PageText::~PageText() {
  if (data_ != inline_) std::free(data_);
}

void PageText::clear() {
  size_ = 0;
  data_[0] = '\0';
  failed_ = false;
}

bool PageText::reserve(size_t extra) {
  if (failed_) return false;
  // capacity_ - size_ also counts the NUL's byte: with capacity 16384 and size 16380, an extra of
  // 3 fits, while an extra of 4 needs 16385 and doubles the capacity to 32768.
  if (extra < capacity_ - size_)  // room for the bytes and the NUL
    return true;
  size_t needed = size_ + extra + 1;
  size_t capacity = capacity_;
  while (capacity < needed) {
    // Stops before a doubling could wrap size_t.
    if (capacity > ((size_t)-1) / 2) {
      failed_ = true;
      return false;
    }
    capacity *= 2;
  }
  char* grown = (char*)std::malloc(capacity);
  if (!grown) {
    failed_ = true;
    return false;
  }
  std::memcpy(grown, data_, size_ + 1);
  if (data_ != inline_) std::free(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

void PageText::append(const char* text) {
  size_t n = std::strlen(text);
  if (!reserve(n)) return;
  std::memcpy(data_ + size_, text, n + 1);
  size_ += n;
}

void PageText::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf only measures but consumes args, so the second, writing pass needs this
  // copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) {
    failed_ = true;
  } else if (reserve((size_t)n)) {
    std::vsnprintf(data_ + size_, (size_t)n + 1, format, again);
    size_ += (size_t)n;
  }
  va_end(again);
}

// Awaited replies (see mreply_waits.h).
#include "mreply_waits.h"

#include <string.h>

namespace {

// Comparing pointers first lets two null names, requests nobody named, match each other.
bool Same(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }

}  // namespace

void MReplyWaits::Await(const char* request, long long now_ms) {
  // When the list is full, the oldest wait at index 0 is given up, so entries stay in the order
  // they were sent.
  if (count_ == kMax) {
    GiveUp(waits_[0].request);
    RemoveAt(0);
  }
  waits_[count_++] = {request, now_ms};
}

int MReplyWaits::Arrived(const char* request, const char* or_request) {
  // Waits are appended in sending order, so the first match is the oldest.
  for (int i = 0; i < count_; i++) {
    if (Same(waits_[i].request, request) || (or_request && Same(waits_[i].request, or_request))) {
      RemoveAt(i);
      return 1;
    }
  }
  return 0;
}

int MReplyWaits::Expire(long long now_ms, long long limit_ms) {
  int given_up = 0;
  for (int i = 0; i < count_;) {
    // Sent at 5000 with a limit of 20000, a wait stays at 24999 and is given up at 25000; after a
    // removal i is not advanced, because the next entry has moved into place i.
    if (now_ms - waits_[i].since_ms < limit_ms) {
      i++;
      continue;
    }
    GiveUp(waits_[i].request);
    RemoveAt(i);
    given_up++;
  }
  return given_up;
}

const char* MReplyWaits::TakeUnanswered() {
  if (unanswered_count_ == 0) return nullptr;
  const char* request = unanswered_[0];
  memmove(unanswered_, unanswered_ + 1, sizeof unanswered_[0] * (size_t)(--unanswered_count_));
  return request ? request : "last";
}

void MReplyWaits::RemoveAt(int i) {
  // Shifting the later entries down by one closes the gap and keeps their order.
  memmove(waits_ + i, waits_ + i + 1, sizeof waits_[0] * (size_t)(count_ - i - 1));
  count_--;
}

void MReplyWaits::GiveUp(const char* request) {
  if (unanswered_count_ == kMax) {  // the oldest name goes; the newest are the ones to show
    memmove(unanswered_, unanswered_ + 1, sizeof unanswered_[0] * (kMax - 1));
    unanswered_count_--;
  }
  unanswered_[unanswered_count_++] = request;
}

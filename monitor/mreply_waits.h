// The requests of a session whose replies are awaited, each with the time it was sent, so
// that a reply ends the wait for its own request only and a request left unanswered is
// named on its own. Names are static texts ("peak time", "cluster structure", ...); a null
// name stands for a request nobody named and is shown as "last".
#ifndef MONITOR_MREPLY_WAITS_H
#define MONITOR_MREPLY_WAITS_H

class MReplyWaits {
 public:
  // The most requests kept at once; a request beyond them replaces the oldest, which is
  // then named as unanswered.
  static constexpr int kMax = 16;

  // A request named `request` was sent at now_ms.
  void Await(const char* request, long long now_ms);
  // A reply came that answers a request named `request` or `or_request` (may be null): the
  // oldest such request is no longer awaited. Returns 1 when one was, 0 for a reply nobody
  // waited for (a report the server sent on its own).
  int Arrived(const char* request, const char* or_request = nullptr);
  // Every request awaited for limit_ms or more is given up and kept for TakeUnanswered.
  // Returns the number given up.
  int Expire(long long now_ms, long long limit_ms);
  // Forgets every awaited request (the conversation started over or ended).
  void Clear() { count_ = 0; }
  // The name of the next request given up on, once each, oldest first; else null.
  const char* TakeUnanswered();
  int Count() const { return count_; }

 private:
  struct Wait {
    const char* request;
    long long since_ms;
  };
  Wait waits_[kMax];
  int count_ = 0;
  const char* unanswered_[kMax];
  int unanswered_count_ = 0;

  void RemoveAt(int i);
  void GiveUp(const char* request);
};

#endif

// Sliding ten-second rates of client events.
#include "top_rates.h"

#include "env.h"
#include "mclient.h"

// Counts client connects and disconnects in a ring of ten one-second buckets. Record maps an
// entity type to its kinds, filtered by a mask, and adds to the bucket Current picks by clock
// second. PerSecond sums the buckets still inside the window and divides by ten.
unsigned KindsOfType(int type) {
  unsigned kinds = 1u << kKindClients;
  if (type == ET_PLAYER) kinds |= 1u << kKindPlayers;
  if (type == ET_SPLITTER_PLAYER) kinds |= 1u << kKindPlayers | 1u << kKindSplitters;
  if (type == ET_MONITOR) kinds |= 1u << kKindMonitors;
  if (type == ET_UNKNOWN) kinds |= 1u << kKindUnknowns;
  return kinds;
}

TopRates::TopRates(Env* env) : env_(env) {}

TopRates::Bucket& TopRates::Current() {
  long long second = env_->NowMs() / 1000;
  Bucket& b = buckets_[second % kWindowSeconds];
  // The slot was last used for an older second, for example second 1237 reusing slot 7 from second
  // 1227, so it is emptied first.
  if (b.second != second) b = Bucket{second, {}};
  return b;
}

void TopRates::Record(int type, int leaving, unsigned mask) {
  Bucket& b = Current();
  unsigned kinds = KindsOfType(type) & mask;
  for (int k = 0; k < kKindCount; k++)
    if (kinds & (1u << k)) b.events[k][leaving]++;
}

double TopRates::PerSecond(TopKind kind, int leaving) {
  long long now = env_->NowMs() / 1000;
  unsigned long total = 0;
  for (const Bucket& b : buckets_)
    if (b.second >= 0 && now - b.second < kWindowSeconds) total += b.events[kind][leaving];
  return (double)total / kWindowSeconds;
}

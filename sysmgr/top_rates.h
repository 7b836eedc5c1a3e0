// Connects and disconnects per second over the last ten seconds, per kind of client, for
// the header of the live view. Seconds are counted on a Env, so that tests move time by
// hand.
#ifndef SYSMGR_TOP_RATES_H
#define SYSMGR_TOP_RATES_H

class Env;

// The kinds the header shows. A splitter player counts as a player and as a splitter, as
// the server's own counts do; every client counts under kKindClients.
enum TopKind {
  kKindPlayers,
  kKindMonitors,
  kKindSplitters,
  kKindUnknowns,
  kKindClients,
  kKindCount
};

// Entity type number to the kinds it counts under: a bit set of 1 << TopKind.
unsigned KindsOfType(int type);

class TopRates {
 public:
  static const int kWindowSeconds = 10;

  // The clock is not owned; it must outlive the rates.
  explicit TopRates(Env* env);

  // Records one connect or disconnect of a client of entity type `type` now.
  void Connect(int type) { Record(type, 0, ~0u); }
  // As Connect, for a known client that changed its kind: kKindClients is left out.
  void Retype(int type) { Record(type, 0, ~(1u << kKindClients)); }
  void Disconnect(int type) { Record(type, 1, ~0u); }
  // Events of the kind over the current second and the nine before it, divided by ten.
  double ConnectsPerSecond(TopKind kind) { return PerSecond(kind, 0); }
  double DisconnectsPerSecond(TopKind kind) { return PerSecond(kind, 1); }

 private:
  struct Bucket {
    long long second = -1;  // the clock second it counts; -1 for none yet
    unsigned long events[kKindCount][2] = {};
  };
  Env* env_;
  Bucket buckets_[kWindowSeconds];

  // The bucket of the current second, emptied first when it held an older second.
  Bucket& Current();
  // Counts one event under the kinds of `type` that are also in `mask`.
  void Record(int type, int leaving, unsigned mask);
  double PerSecond(TopKind kind, int leaving);
};

#endif

// Time texts of the event file.
#include "event_time.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kMaxColons = 3;
constexpr uint32_t kTenthsPerSecond = 10;
constexpr uint32_t kTenthsPerDay = 864000;
constexpr uint32_t kTenthsPerHour = 36000;
constexpr uint32_t kTenthsPerMinute = 600;

// A decimal integer at the start of text, as atoi reads it, but wrapping instead of
// overflowing.
uint32_t ReadNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - v : v;
}

}  // namespace

uint32_t TimeParse(const char* text) {
  int colons = 0;
  for (const char* p = text; *p; ++p) colons += *p == ':';
  if (colons > kMaxColons) return 0;
  // Parts from left to right: the larger units combine into the next smaller one.
  static const uint32_t kFactor[] = {24, 60, 60};  // days->hours->minutes->seconds
  uint32_t total = 0;
  const char* part = text;
  for (int i = 0; i < colons; ++i) {
    total = (total + ReadNumber(part)) * kFactor[kMaxColons - colons + i];
    part = strchr(part, ':') + 1;
  }
  total = (total + ReadNumber(part)) * kTenthsPerSecond;
  const char* dot = strchr(part, '.');
  if (dot != nullptr && dot[1] != '\0' && dot[1] >= '0' && dot[1] <= '9')
    total += static_cast<uint32_t>(dot[1] - '0');
  return total;
}

char* TimeOutput(uint32_t tenths, char* out) {
  out[0] = '\0';
  size_t used = 0;
  uint32_t days = tenths / kTenthsPerDay;
  uint32_t rest = tenths % kTenthsPerDay;
  uint32_t hours = rest / kTenthsPerHour;
  rest %= kTenthsPerHour;
  if (days != 0) used += snprintf(out + used, kTimeOutputSize - used, "%9u:", days);
  if (hours != 0 || days != 0) used += snprintf(out + used, kTimeOutputSize - used, "%02u:", hours);
  snprintf(out + used, kTimeOutputSize - used, "%02u:%02u.%u", rest / kTenthsPerMinute,
           rest % kTenthsPerMinute / kTenthsPerSecond, rest % kTenthsPerSecond);
  return out;
}

/*
 * Reads and writes the record's ErrorFlags table, laid out as [flag][shot - 1]. A shot number
 * outside 1..kErrorFlagShots or a flag outside 0..kErrorFlagCount - 1 reads as 0 and writes
 * nothing. ShotCapacity chooses the normal or burst limit from the record's kind.
 */
#include "ShotFlags.h"

#include <algorithm>

namespace {
bool InRange(int flag, int n) {
  return flag >= 0 && flag < kErrorFlagCount && n >= 1 && n <= kErrorFlagShots;
}
}  // namespace

ShotFlags ShotFlagsOf(const TTestRecord& rec, int n) {
  ShotFlags f{};
  if (n < 1 || n > kErrorFlagShots) return f;
  for (int k = 0; k < kErrorFlagCount; ++k) f[k] = rec.ErrorFlags[k][n - 1];
  return f;
}

std::uint8_t ShotFlag(const TTestRecord& rec, int flag, int n) {
  return InRange(flag, n) ? rec.ErrorFlags[flag][n - 1] : 0;
}

void SetShotFlag(TTestRecord& rec, int flag, int n, std::uint8_t value) {
  if (InRange(flag, n)) rec.ErrorFlags[flag][n - 1] = value;
}

void ClearShotFlags(TTestRecord& rec, int n) {
  if (n < 1 || n > kErrorFlagShots) return;
  for (int k = 0; k < kErrorFlagCount; ++k) rec.ErrorFlags[k][n - 1] = 0;
}

int ShotCapacity(const TTestRecord& rec) {
  return rec.IsBurst() ? kErrorFlagShots : kMaxNormalShots;
}

// Example: a stored count of 25 in a normal record gives 20, and -3 gives 0.
int ClampShotCount(int count, const TTestRecord& rec) {
  return std::clamp(count, 0, ShotCapacity(rec));
}

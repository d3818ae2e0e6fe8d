// The error flags of a shot as the test record stores them (32 flags of one byte for each of
// shots 1..418), their numbers and codes, and how many shots a record can hold. The shot
// calculation writes the flags and the diagnosis reads them; both build on this.
#pragma once

#include <array>
#include <cstdint>

#include "Records.h"

// Error flag numbers; they are part of the stored test record.
enum ShotErrorFlag : int {
  kFlagNoVelocity = 0,  // no usable velocity (any velocity error, or a downrange measurement without one)
  kFlagScreen1 = 1,     // screen 1 (burst: start screen) did not trigger
  kFlagScreen2 = 2,     // screen 2 did not trigger (proof difference selected)
  kFlagScreen3 = 3,     // screen 3 (burst: stop screen) did not trigger
  kFlagMicA = 4,        // microphone A..D (4..7) did not trigger or triggered too late
  kFlagMicB = 5,
  kFlagMicC = 6,
  kFlagMicD = 7,
  kFlagVelocityError = 9,   // a code: kVelocityScreensUnusable or kVelocityOutOfRange
  kFlagProofDiff = 11,      // proof difference not computable (screen 2 not after screen 1)
  kFlagNoPressure = 13,     // no pressure data recorded
  kFlagOutsideTarget = 14,  // the target solution failed
  kFlagFlightTimeLow = 16,
  kFlagMicsMissing = 17,  // number of microphones missing, when two or more
  kFlagNoBC = 18,
  kFlagTargetCalculation = 21,  // no trajectory fits the flight (TargetSolution::CalculationError)
  kFlagRateOfFire = 22,         // burst: rate of fire not calculated
  kFlagOneMicMissing = 23,      // located with the other three
};

inline constexpr std::uint8_t kVelocityScreensUnusable = 1;
inline constexpr std::uint8_t kVelocityOutOfRange = 2;

// Burst times are stored in microseconds.
inline constexpr double kMicrosecondsPerSecond = 1000000;

using ShotFlags = std::array<std::uint8_t, kErrorFlagCount>;

// The flags of shot n (1..418) of the record; all clear for a shot outside 1..418.
ShotFlags ShotFlagsOf(const TTestRecord& rec, int n);
// Flag k (0..31) of shot n (1..418); 0 outside those ranges.
std::uint8_t ShotFlag(const TTestRecord& rec, int flag, int n);
// Writes flag k of shot n; nothing outside 1..418 and 0..31.
void SetShotFlag(TTestRecord& rec, int flag, int n, std::uint8_t value);
// Clears the 32 flags of shot n; nothing outside 1..418.
void ClearShotFlags(TTestRecord& rec, int n);

// The shots a record can hold: 20 in a normal test, 418 in a burst test (the rounds of its
// error flags).
int ShotCapacity(const TTestRecord& rec);
// A stored shot count limited to 0..ShotCapacity.
int ClampShotCount(int count, const TTestRecord& rec);

/*
 * Computes one shot of CurrentTest into ShotTable and the record's error flags. ComputeShot resets
 * the shot's row, flags and missing-mic text, then runs either the burst path or the normal path.
 * The burst path goes through ComputeBurstRound and the normal path through ComputeScreenVelocity;
 * both return values and a flag array, and MergeFlags copies that array into the record. In a
 * normal shot the target solution and pressure analysis follow the screens. A fault is detected
 * three ways: a thrown exception, a raised floating-point exception flag, or a non-finite result.
 * On a fault the non-finite values are scrubbed, ShotPresent[n] stays false and FileErrorState is
 * set.
 */
#include "ShotCalculation.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <string>

#include "AcousticTarget.h"
#include "Ballistics.h"
#include "CalculationFault.h"
#include "DragTables.h"
#include "PressureAnalysis.h"
#include "Statistics.h"

namespace {

constexpr int kFaultExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
// The value ComputeShot writes to FileErrorState when a shot number is rejected or a shot ends in
// a fault.
constexpr int kExceptionRaisedState = 3;

// Returns x unchanged, or throws with the quantity's name; ComputeShot catches the throw.
double Finite(double x, const char* what) {
  if (!std::isfinite(x))
    throw CalculationFault(std::string("shot calculation: ") + what + " has no finite value");
  return x;
}

// a / b for a divisor that must be above 0.
double Quotient(double a, double b, const char* what) {
  // The negated test also rejects a NaN or negative divisor, because every comparison with NaN is
  // false.
  if (!(b > 0)) throw CalculationFault(std::string("shot calculation: ") + what + " divides by zero");
  return Finite(a / b, what);
}

// Both bounds are inclusive, and the int limits are promoted to double for the comparison.
bool InVelocityRange(double v, int lowest, int highest) {
  return v >= lowest && v <= highest;
}

// Covers every result field, TimeFired included, so any NaN or infinity left by a step marks the
// shot as faulted.
bool AllFinite(const TShotResultRecord& s) {
  for (double v :
       {s.Velocity, s.ProofDiff, s.SpareTime, s.TimeOfFlight, s.DownrangeVel, s.DownrangeProof, s.BC,
        s.TargetX,  s.TargetY,   s.PeakA,     s.AreaA,        s.RiseA,        s.TimeA,          s.PeakB,
        s.AreaB,    s.RiseB,     s.TimeB,     s.EpochTime,    s.RateOfFire,   s.TimeFired})
    if (!std::isfinite(v)) return false;
  return true;
}

// Values a fault left without a finite value get no value, so that no reader counts them.
void ScrubNonFinite(TShotResultRecord& s) {
  for (double* v : {&s.Velocity, &s.ProofDiff, &s.SpareTime, &s.TimeOfFlight, &s.DownrangeVel,
                    &s.DownrangeProof, &s.BC, &s.TargetX, &s.TargetY, &s.PeakA, &s.AreaA, &s.RiseA, &s.TimeA,
                    &s.PeakB, &s.AreaB, &s.RiseB, &s.TimeB, &s.EpochTime, &s.RateOfFire})
    if (!std::isfinite(*v)) *v = kNoValue;
  // TimeFired gets 0 instead of kNoValue.
  if (!std::isfinite(s.TimeFired)) s.TimeFired = 0;
}

// Only nonzero flags are written, so flags an earlier step already set for this shot are never
// cleared here.
void MergeFlags(TTestRecord& rec, int n, const ShotFlags& flags) {
  for (int k = 0; k < kErrorFlagCount; ++k)
    if (flags[k]) SetShotFlag(rec, k, n, flags[k]);
}

// Channel 0 holds the start-screen times and channel 2 the stop-screen times, both indexed by
// round n - 1. Round 1's PreviousStart of 0 is never read, because ComputeBurstRound uses it only
// for rounds above 1.
void ComputeBurstShot(int n) {
  const auto& ch = CurrentTest.Burst.BurstChannels;
  BurstRoundInput in;
  in.Round = n;
  in.Start = ch[0][n - 1];
  in.Stop = ch[2][n - 1];
  in.PreviousStart = n > 1 ? static_cast<double>(ch[0][n - 2]) : 0.0;
  in.FirstStart = ch[0][0];
  in.Scr1ToScr3 = CurrentTest.Scr1ToScr3;
  in.DragMinVelocity = DragMinVelocity;
  in.DragMaxVelocity = DragMaxVelocity;
  const BurstRoundResult r = ComputeBurstRound(in);
  MergeFlags(CurrentTest, n, r.Flags);
  ShotTable[n].Velocity = r.Velocity;
  ShotTable[n].RateOfFire = r.RateOfFire;
  ShotTable[n].EpochTime = r.EpochTime;
}

// Channels 3..6 are microphones A..D. A time that is not above 0 flags that microphone before
// CheckMicrophones counts the missing ones.
void ComputeTargetShot(int n, const TMeasurementFlags& m) {
  TShotResultRecord& shot = ShotTable[n];
  for (int mic = 0; mic < 4; ++mic)
    if (!(CurrentTest.Normal.Channels[3 + mic][n - 1] > 0)) SetShotFlag(CurrentTest, kFlagMicA + mic, n, 1);

  CheckMicrophones(n);
  // With two or more microphones missing, no location is solved. The flag byte holds the count,
  // capped at 255.
  if (MissingMicCount >= 2) {
    MissingMics[n] = MicLetterText;
    SetShotFlag(CurrentTest, kFlagMicsMissing, n, static_cast<std::uint8_t>(std::min(MissingMicCount, 255)));
    return;
  }

  // SolveTarget reports through the globals TargetFailed, SolvedDownrangeVel, SolvedBC and
  // SolvedFlightTime.
  SolveTarget(n);
  if (TargetFailed) SetShotFlag(CurrentTest, kFlagOutsideTarget, n, 1);
  if (m.DownrangeVelocity) shot.DownrangeVel = SolvedDownrangeVel;
  if (m.BallisticCoefficient) {
    shot.BC = SolvedBC;
    // The load's BC follows the group's average of the valid BCs so far.
    const double average = AverageBC();
    // A group with no valid BC yet gives an average of 0, which leaves the load's BC unchanged.
    if (average > 0) CurrentTest.Load.BC = average;
  }
  if (m.TimeOfFlight) shot.TimeOfFlight = SolvedFlightTime;
  // A single missing microphone still gets a solution; the flag and letters only record it.
  if (MissingMicCount == 1) {
    MissingMics[n] = MicLetterText;
    SetShotFlag(CurrentTest, kFlagOneMicMissing, n, 1);
  } else {
    MissingMics[n].clear();
  }
}

void ComputeNormalShot(int n) {
  const TMeasurementFlags& m = MeasurementFlags;
  TShotResultRecord& shot = ShotTable[n];
  const TNormalShotData& data = CurrentTest.Normal;

  if (m.TimeOfDayFired) shot.TimeFired = data.ShotTime[n - 1];

  // Every downrange measurement needs a muzzle velocity, so the screens are evaluated even when
  // instrumental velocity itself is not selected.
  const bool downrange =
      m.TargetCoordinates || m.BallisticCoefficient || m.TimeOfFlight || m.DownrangeVelocity;
  if (m.InstrumentalVelocity || downrange) {
    ScreenInput in;
    in.Time1 = data.Channels[0][n - 1];
    in.Time2 = data.Channels[1][n - 1];
    in.Time3 = data.Channels[2][n - 1];
    in.RefSource = CurrentTest.RefSource[n - 1];
    in.Scr1ToScr3 = CurrentTest.Scr1ToScr3;
    in.DragMinVelocity = DragMinVelocity;
    in.DragMaxVelocity = DragMaxVelocity;
    in.InstrumentalVelocity = m.InstrumentalVelocity;
    in.ProofDifference = m.ProofDifference;
    in.Downrange = downrange;
    const ScreenResult r = ComputeScreenVelocity(in);
    MergeFlags(CurrentTest, n, r.Flags);
    shot.Velocity = r.Velocity;
    shot.ProofDiff = r.ProofDiff;
  }

  // kFlagNoVelocity is set for any velocity error and for a downrange shot whose velocity was not
  // stored, so the target is solved only with a stored velocity.
  if (downrange && ShotFlag(CurrentTest, kFlagNoVelocity, n) == 0) ComputeTargetShot(n, m);

  if (m.PressCurveA) {
    // The curve colour is reset before the analysis runs.
    ShotCurveColors[n] = BackgroundColor;
    AnalyzePressure(n);
  }
}

}  // namespace

BurstRoundResult ComputeBurstRound(const BurstRoundInput& in) {
  BurstRoundResult r;
  const double s = in.Start, e = in.Stop;
  if (s < 0) r.Flags[kFlagScreen1] = 1;
  if (e < 0) r.Flags[kFlagScreen3] = 1;

  // e > s also keeps the divisor positive. Example: Scr1ToScr3 = 10 ft, s = 0, e = 4000 µs gives
  // 10 / 0.004 = 2500 ft/s, which is then checked against the drag table's range.
  if (s >= 0 && e > s) {
    const double v = Quotient(in.Scr1ToScr3, (e - s) / kMicrosecondsPerSecond, "the burst velocity");
    if (InVelocityRange(v, in.DragMinVelocity, in.DragMaxVelocity)) {
      r.Velocity = v;
    } else {
      r.Flags[kFlagNoVelocity] = 1;
      r.Flags[kFlagVelocityError] = kVelocityOutOfRange;
    }
  } else {
    r.Flags[kFlagNoVelocity] = 1;
    r.Flags[kFlagVelocityError] = kVelocityScreensUnusable;
  }

  // dt is the time in seconds from the previous round's start, and 60 / dt is rounds per minute.
  // Example: dt = 0.1 s gives 600. A dt of 0.0059999 s or less, or 120.9 s or more, only raises
  // the flag.
  if (in.Round > 1) {
    const double dt = Finite((s - in.PreviousStart) / kMicrosecondsPerSecond, "the burst interval");
    if (dt <= kShortestBurstInterval || dt >= kLongestBurstInterval)
      r.Flags[kFlagRateOfFire] = 1;
    else
      r.RateOfFire = Quotient(60, dt, "the rate of fire");
  }
  // Seconds from round 1's start; round 1 itself is 0.
  r.EpochTime = in.Round == 1 ? 0.0 : Finite((s - in.FirstStart) / kMicrosecondsPerSecond, "the epoch time");
  return r;
}

ScreenResult ComputeScreenVelocity(const ScreenInput& in) {
  ScreenResult r;
  ShotFlags& f = r.Flags;
  const double t1 = in.Time1, t2 = in.Time2, t3 = in.Time3;

  // Screen 1 is the time origin only when it is itself the reference.
  if (t1 == 0 && (in.RefSource == 2 || in.RefSource == 3)) f[kFlagScreen1] = 1;
  // A negative time always flags screen 1, whatever the reference source.
  if (t1 < 0) f[kFlagScreen1] = 1;
  if (in.ProofDifference && !(t2 > 0)) f[kFlagScreen2] = 1;
  if (!(t3 > 0)) f[kFlagScreen3] = 1;

  // Times are in seconds, so v is in ft/s. Proof difference is checked only for an in-range
  // velocity and needs screen 2 strictly after screen 1.
  if (t1 >= 0 && t3 > t1) {
    const double v = Quotient(in.Scr1ToScr3, t3 - t1, "the velocity");
    if (v < in.DragMinVelocity || v > in.DragMaxVelocity) {
      f[kFlagNoVelocity] = 1;
      f[kFlagVelocityError] = kVelocityOutOfRange;
    } else if (in.ProofDifference && (t2 < 0 || t2 <= t1)) {
      f[kFlagProofDiff] = 1;
    }
  } else {
    f[kFlagNoVelocity] = 1;
    f[kFlagVelocityError] = kVelocityScreensUnusable;
  }

  bool stored = false;
  // The velocity is stored only with no velocity error code and screen 1 unflagged. A screen 1 at
  // time 0 with reference source 2 or 3 can therefore pass the range check and still give no
  // velocity.
  if (in.InstrumentalVelocity && f[kFlagVelocityError] == 0 && f[kFlagScreen1] == 0) {
    r.Velocity = Quotient(in.Scr1ToScr3, t3 - t1, "the velocity");
    stored = true;
    // Screen 2 stands at the mid-point of screens 1 and 3.
    if (in.ProofDifference && f[kFlagProofDiff] == 0 && f[kFlagScreen2] == 0)
      r.ProofDiff = Finite(Quotient(in.Scr1ToScr3 / 2, t2 - t1, "the proof velocity") - r.Velocity,
                           "the proof difference");
  }
  // Every downrange measurement needs the muzzle velocity.
  if (!stored && in.Downrange) f[kFlagNoVelocity] = 1;
  return r;
}

void ComputeShot(int n) {
  const bool inTable = n >= 1 && n <= kShotTableSize;
  // The shot is marked absent first, so a rejected number or a fault leaves it absent.
  if (inTable) ShotPresent[n] = false;
  // The capacity is 20 in a normal test and 418 in a burst test.
  if (n < 1 || n > ShotCapacity(CurrentTest)) {
    FileErrorState = kExceptionRaisedState;
    return;
  }

  TShotResultRecord& shot = ShotTable[n];
  shot.ResetValues();
  ClearShotFlags(CurrentTest, n);
  if (n <= kMaxNormalShots) MissingMics[n].clear();

  // The caller's floating-point exception flags are put back afterwards.
  std::fexcept_t callerFlags{};
  // All of the caller's flags are saved, but only the three fault flags are cleared. This way a
  // fault raised before this call is not blamed on this shot.
  std::fegetexceptflag(&callerFlags, FE_ALL_EXCEPT);
  std::feclearexcept(kFaultExceptions);
  // Kept so that a non-finite BC produced by averaging can be put back.
  const double loadBC = CurrentTest.Load.BC;

  bool fault = false;
  try {
    if (CurrentTest.IsBurst())
      ComputeBurstShot(n);
    else
      ComputeNormalShot(n);
  } catch (const std::exception&) {
    fault = true;
  }
  if (std::fetestexcept(kFaultExceptions) != 0) fault = true;
  if (!AllFinite(shot) || !std::isfinite(static_cast<double>(CurrentTest.Load.BC))) fault = true;
  std::fesetexceptflag(&callerFlags, FE_ALL_EXCEPT);

  // Finite values stay in the row; only non-finite ones are scrubbed.
  if (fault) {
    ScrubNonFinite(shot);
    if (!std::isfinite(static_cast<double>(CurrentTest.Load.BC))) CurrentTest.Load.BC = loadBC;
    FileErrorState = kExceptionRaisedState;
    return;
  }
  ShotPresent[n] = true;
}

// Shot calculation: the raw data of one shot of CurrentTest into its computed results in
// ShotTable and its error flags in the record. Velocity, proof difference, burst velocity, rate
// of fire and epoch time are computed here; the acoustic target solution and the pressure
// analysis are called.
//
// Inputs that must be set first: the loaded drag table (DragMinVelocity, DragMaxVelocity), the
// atmosphere, TargetHalfSize and TargetDiagScale, the filtered pressure samples of the shot and
// MeasurementFlags.
#pragma once

#include "PrjConst.h"
#include "ShotFlags.h"

// ---- The velocity part as pure functions ----

inline constexpr double kShortestBurstInterval = 0.0059999;  // s; this or less gives no rate
inline constexpr double kLongestBurstInterval = 120.9;       // s; this or more gives no rate

struct BurstRoundInput {
  int Round = 1;               // 1-based
  double Start = 0, Stop = 0;  // µs after the burst's first start
  double PreviousStart = 0;    // start of the round before (Round > 1)
  double FirstStart = 0;       // start of round 1
  double Scr1ToScr3 = 0;       // ft
  int DragMinVelocity = 0, DragMaxVelocity = 0;
};

struct BurstRoundResult {
  double Velocity = kNoValue;
  double RateOfFire = kNoValue;
  double EpochTime = kNoValue;
  ShotFlags Flags{};
};

// One burst round. CalculationFault when a value has no finite result.
BurstRoundResult ComputeBurstRound(const BurstRoundInput& in);

struct ScreenInput {
  double Time1 = 0, Time2 = 0, Time3 = 0;  // s after the reference time
  int RefSource = 0;                       // 1 none, 2 fire time, 3 threshold time, 4 screen 1
  double Scr1ToScr3 = 0;                   // ft
  int DragMinVelocity = 0, DragMaxVelocity = 0;
  bool InstrumentalVelocity = false;
  bool ProofDifference = false;
  bool Downrange = false;  // any of target coordinates, BC, time of flight, downrange velocity
};

struct ScreenResult {
  double Velocity = kNoValue;
  double ProofDiff = kNoValue;
  ShotFlags Flags{};
};

// The screen checks, velocity and proof difference of a normal shot. CalculationFault when a
// value has no finite result.
ScreenResult ComputeScreenVelocity(const ScreenInput& in);

// ---- On the program-wide state ----

// Computes shot n (1..ShotCapacity of CurrentTest): ShotTable[n], the error flags of shot n,
// MissingMics[n], ShotCurveColors[n], the load BC of CurrentTest (with BC measured) and
// ShotPresent[n]. Any arithmetic or range fault (a checked index or divisor, a CalculationFault of
// the routines called, a floating-point invalid, divide-by-zero or overflow exception, a
// non-finite result) ends the shot: ShotPresent[n] stays false, FileErrorState := 3, and the
// caller goes on. A shot number outside the record's capacity takes that path too and writes
// nothing of the shot.
// The record's own layout (Measured[18]) chooses between the burst and the normal data, so that
// no index leaves the data it reads; MeasurementFlags selects the measurements.
void ComputeShot(int n);

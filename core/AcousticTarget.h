// The acoustic target: a square frame of side TrgtSize (in) with a microphone at each corner. From
// the times at which the bullet's shock front reaches the microphones, the screen times and the
// test's distances, one shot's impact point, time of flight, downrange velocity and ballistic
// coefficient are found; a group of impacts gives its radial SD, mean radius and group size.
//
// Microphone A stands at (-h, +h), B at (-h, -h), C at (+h, -h) and D at (+h, +h), h = TrgtSize / 2,
// in inches from the target centre (X horizontal, Y vertical).
//
// The numerics take their inputs as arguments; the routines named after the operations read and
// write the program-wide state (CurrentTest, ShotTable, the values below, SoundSpeed,
// DragMaxVelocity, SolvedBC) around them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CalculationFault.h"

// ---- Program-wide values of the shot last solved ----
extern int MissingMicCount;        // microphones counted missing
extern int MissingMicIndex;        // the last one counted missing, 1 = A .. 4 = D
extern std::string MicLetterText;  // "ABCD" with '-' (no time) or '+' (too late) for missing ones,
                                   // or the missing letter alone when exactly one is missing
extern double EarliestMicTime;     // s; 999999.9 when no microphone triggered
extern bool TargetFailed;
extern double SolvedFlightTime;    // s, screens' mid-point to the target; no value -99999
extern double SolvedDownrangeVel;  // ft/s at the target; no value -99999
extern double ShockFrontSpeed;     // ft/s across the target plane
extern double HitDistance;         // in, impact to the nearest corner
extern double AcousticDelay;       // s, HitDistance / (ShockFrontSpeed x 12)
// The integration the last SolveTarget spent (sub-steps and BC-search trajectories), within
// kSolutionSubSteps.
struct SolutionWork {
  long SubSteps = 0;
  int Trajectories = 0;
};
extern SolutionWork LastSolutionWork;
// SolvedBC (-1 when none) is the ballistics' value (Ballistics.h).

inline constexpr double kNoMicTime = 999999.9;
inline constexpr double kLowestLocatingVelocity = 1175;  // ft/s

// Arrival times (s) of microphones A, B, C, D.
using MicTimes = std::array<double, 4>;

struct MicrophoneCheck {
  int MissingCount = 0;
  int MissingIndex = 0;
  std::string Letters = "ABCD";
  double Earliest = kNoMicTime;
  std::array<bool, 4> Late{};  // counted missing for arriving after the diagonal's travel time
};

// A time below 0.000001 s is missing. With fewer than two missing, a microphone later than the
// earliest by more than TrgtSize x 1.4142135 / 12600 s counts missing too.
MicrophoneCheck CheckMicrophoneTimes(const MicTimes& t, double trgtSize);

struct TargetGeometry {
  double TrgtSize = 0;   // in
  double HalfSize = 0;   // TargetHalfSize
  double DiagScale = 0;  // TargetDiagScale, 1.4142136 / TrgtSize
};

struct TargetPoint {
  double X = 0;
  double Y = 0;
};

// The speed (ft/s) at which the shock front of a bullet flying at v sweeps across the target
// plane for the speed of sound c: 1 / sqrt(1/c² - 1/v²). CalculationFault unless v > c > 0.
double ShockFrontSpeedFor(double soundSpeed, double velocity);

// The impact from all four times, for a front speed in ft/s. CalculationFault when the times give
// no finite point.
TargetPoint LocateFourMicrophones(const MicTimes& t, double frontSpeed, const TargetGeometry& g);

// The impact from the three times other than missing (1..4); failed (and the point 0.5, 0.5) when
// the times allow no solution. CalculationFault for another index or a point that is not finite.
struct ThreeMicrophoneResult {
  TargetPoint Point;
  bool Failed = false;
};
ThreeMicrophoneResult LocateThreeMicrophones(const MicTimes& t, int missing, double frontSpeed,
                                             double trgtSize);

struct LocatedHit {
  TargetPoint Point;         // the previous point when no formula applies (two or more missing)
  bool Failed = false;       // velocity below 1175 ft/s, or no three-microphone solution
  double Velocity = 0;       // the downrange velocity used: at least 1175 ft/s
  double FrontSpeed = 0;     // ft/s
  double HitDistance = 0;    // in
  double AcousticDelay = 0;  // s
};
// One location step for a downrange velocity (ft/s).
LocatedHit LocateHitPoint(const MicTimes& t, int missingCount, int missingIndex, double downrangeVelocity,
                          double soundSpeed, const TargetGeometry& g, TargetPoint previous);

struct TargetShot {
  MicTimes Mics{};
  double Screen1 = 0, Screen3 = 0;                        // s
  double MuzlToScr1 = 0, Scr1ToScr3 = 0, MuzlToTrgt = 0;  // ft
  TargetGeometry Geometry;
  double SoundSpeed = 0;                   // ft/s
  int DragMaxVelocity = 0;                 // ft/s
  int MissingCount = 0, MissingIndex = 0;  // from the microphone check
  double EarliestMicTime = kNoMicTime;
};

// The velocity at the target and the BC of a flight over distance (ft) in time (s) from v0 (ft/s);
// BC -1 when none. OutOfWork: the solver was stopped by the work the shot allows.
struct FlightSolution {
  double Velocity = -1;
  double BC = -1;
  bool OutOfWork = false;
};
using FlightSolver = std::function<FlightSolution(double distance, double flightTime, double v0)>;

struct TargetSolution {
  bool Located = false;  // Point was written by a location step
  TargetPoint Point;
  bool Failed = false;
  // No value (-99999, BC -1) when the solution stopped early: flight time too low, downrange
  // estimate below 1 ft/s, a hit beyond 4 target sizes first or beyond 2 in the iteration. A
  // solution that completes keeps its values, also when it is marked failed.
  double FlightTime = -99999;
  double DownrangeVel = -99999;
  double BC = -1;
  bool FlightTimeTooLow = false;  // error flag 16
  // Error flag 21, no trajectory fits the flight: the downrange estimate is below 1 ft/s, the
  // flight lasts longer than any trajectory (LongestTrajectoryTime), or the solution ran out of
  // the work a shot is allowed.
  bool CalculationError = false;
  bool NoBC = false;                                          // error flag 18
  double FrontSpeed = 0, HitDistance = 0, AcousticDelay = 0;  // of the last location step
  int Passes = 0;                                             // passes of the acoustic-delay iteration
};

// Solves one shot: the flight time from the earliest microphone, the downrange velocity by
// constant deceleration, then alternately the impact (for the acoustic delay) and the flight over
// the delay-corrected time, until the delay settles (2 to 30 passes). previous: the point before
// the solution.
TargetSolution SolveTargetShot(const TargetShot& shot, const FlightSolver& flight, TargetPoint previous = {});

// The integration one shot's solution may spend, in trajectory sub-steps over all its passes and
// BC searches: a few milliseconds. A solution that needs more describes no flight the drag table
// can carry (a real shot at 3000 ft needs a small fraction of it) and ends with error flag 21.
inline constexpr long kSolutionSubSteps = 200000;

struct GroupGeometry {
  double RadialSD = 0;
  double MeanRadius = 0;
  double GroupSize = 0;  // largest distance between two hits
};
// All three 0 for fewer than two hits, and when any of them has no finite value.
GroupGeometry ComputeGroupGeometry(const std::vector<TargetPoint>& hits);

// ---- Routines on the program-wide state; n is the shot, 1..20 ----

// Counts the missing microphones of shot n and sets error flag 4..7 of each late one.
void CheckMicrophones(int n);
// Solves shot n: TargetX/TargetY of ShotTable[n], TargetFailed, SolvedFlightTime,
// SolvedDownrangeVel, SolvedBC; error flags 16, 18, 21.
void SolveTarget(int n);
// One location step of shot n for the current SolvedDownrangeVel.
void LocateHit(int n);
void SolveFourMicrophones(int n);
void SolveThreeMicrophones(int n);
// The geometry of the non-omitted hits among the group's first 20 shots into Results.
void ComputeTargetGroup();

// Puts the values above back to their start (zero, empty text).
void ResetTargetState();

// Group statistics: the shots of the current group (ShotTable, shots 1..ShotCount, omitted shots
// never count) condensed into Results: per quantity the average, sample standard deviation,
// high, low and extreme spread, plus the group geometry of the impacts. And the report-run
// statistics: every group of a multi-report run collected into TestSummaryTable and evaluated
// into the same Results block.
//
// The numerics (QuantityStatistics) take the valid values as arguments; the routines named after
// the operations read ShotTable, ShotCount and CurrentTest and write Results.
#pragma once

#include <cstdint>
#include <span>

#include "PrjConst.h"

// ---- Layout of TResultsTable ----

// Five entries per quantity at its base index.
inline constexpr int ResAverage = 0;
inline constexpr int ResDeviation = 1;
inline constexpr int ResHigh = 2;
inline constexpr int ResLow = 3;
inline constexpr int ResSpread = 4;

inline constexpr int ResTime = 0;
inline constexpr int ResVelocity = 5;
inline constexpr int ResProof = 10;
inline constexpr int ResSpare = 15;  // single entry: 0 once time-of-flight values exist
inline constexpr int ResTimeOfFlight = 16;
inline constexpr int ResDownrangeVel = 21;
inline constexpr int ResDownrangeProof = 26;  // reserved, never computed
inline constexpr int ResBC = 31;
inline constexpr int ResHorz = 36;
inline constexpr int ResVert = 41;
// 46 ResRadialSD, 47 ResGroupSize, 48 ResMeanRadius: PrjConst.h
inline constexpr int ResPeakA = 49;
inline constexpr int ResAreaA = 54;
inline constexpr int ResRiseA = 59;
inline constexpr int ResTimeA = 64;
inline constexpr int ResPeakB = 69;
inline constexpr int ResAreaB = 74;
inline constexpr int ResRiseB = 79;
inline constexpr int ResTimeB = 84;
inline constexpr int ResRate = 89;

// Start of the low entry: above every real value; a low still above the limit at the end has no
// value.
inline constexpr double kLowSentinel = 99999;
inline constexpr double kLowLimit = 99998;
inline constexpr double kPressureLowSentinel = 999999;
inline constexpr double kPressureLowLimit = 999998;
// Time of day fired: the low starts at now + 9999 days and has no value beyond now + 999 days.
inline constexpr double kTimeLowSentinelDays = 9999;
inline constexpr double kTimeLowLimitDays = 999;

// ---- The statistics of one quantity ----

// How the extreme spread is formed from high and low.
struct SpreadRule {
  enum Kind { Difference, WholeNumbers, Decimals };
  Kind kind = WholeNumbers;
  int decimals = 0;  // for Decimals

  static SpreadRule Plain() { return {Difference, 0}; }
  static SpreadRule Whole() { return {WholeNumbers, 0}; }
  static SpreadRule Places(int n) { return {Decimals, n}; }
};

struct QuantityStatistics {
  double Average = kNoValue;
  double Deviation = kNoValue;
  double High = kNoValue;
  double Low = kNoValue;
  double Spread = kNoValue;
  int Count = 0;
};

// The statistics of the valid values: their mean, sample standard deviation (0 for one value),
// high, low and extreme spread (0 for one value). No values: everything stays no value. A low
// above lowLimit (it started at lowSentinel and no value was smaller) has no value, and so has
// any statistic that comes out without a finite value (values so large that a sum overflows).
// The routines below take record values that are not finite (a velocity correction, the load's
// BC) as no value.
QuantityStatistics StatisticsOf(std::span<const double> values, SpreadRule rule,
                                double lowSentinel = kLowSentinel, double lowLimit = kLowLimit);

// The five entries of a quantity into the block at base.
void StoreStatistics(TResultsTable& results, int base, const QuantityStatistics& s);

// Every entry of the block at no value: five per quantity as after their reset with no values
// (low -99999 too), ResSpare no value, the group geometry 0.
void ClearResults(TResultsTable& results);

// The extreme spread of the quantity at base as it is shown beside its high and low: those two
// times factor, each rounded by the one rounding rule to `significant` significant digits and
// `decimals` decimals, and their difference. The stored spread times factor when the spread,
// the high or the low holds no value.
double ShownSpread(const TResultsTable& results, int base, double factor, int significant, int decimals);

// The current local date and time as a TDateTime.
TDateTime CurrentDateTime();

// ---- Group statistics on the program-wide state ----

// Fills Results from ShotTable, ShotCount (clamped to the record's capacity) and the measured
// flags stored in CurrentTest (the proof difference follows the live MeasurementFlags).
void ComputeGroupStatistics();
void ComputeTimeStatistics();
void ComputeVelocityStatistics();  // with the proof difference
void ComputeBCStatistics();
void ComputeTimeOfFlightStatistics();
void ComputeDownrangeStatistics();
void ComputeTargetStatistics();
void ComputePressureAStatistics();
void ComputePressureBStatistics();
void ComputeRateOfFireStatistics();

// Mean of Velocity + the gun's VelCrctn over the valid, non-omitted shots; 0 when none.
double AverageVelocity();
// Mean of the valid proof differences; -99999 when none.
double AverageProofDifference();
// Mean of the valid downrange velocities; 0 when none.
double AverageDownrangeVelocity();
// BC not measured: the load BC of CurrentTest; else the mean of the valid BCs, 0 when none.
double AverageBC();

// ---- Report-run statistics ----

inline constexpr int kTestSummaryRows = 1000;

// One row of TestSummaryTable; every column is filled on its own, from row 1 down.
struct TTestSummaryRecord {
  double Time = 0;      // time fired
  double Velocity = 0;  // velocity + the group's VelCrctn
  double Proof = 0;
  double TimeOfFlight = 0;
  double DownrangeVel = 0;
  double DownrangeProof = 0;  // never filled
  double BC = 0;
  double TargetX = 0;
  double TargetY = 0;
  double PeakA = 0, AreaA = 0, RiseA = 0, TimeA = 0;
  double PeakB = 0, AreaB = 0, RiseB = 0, TimeB = 0;
  double RateOfFire = 0;
  double RadialSD = 0, GroupSize = 0, MeanRadius = 0;  // the group columns
  std::uint8_t TargetShots = 0;
};

// Filled rows of each column of TestSummaryTable; Groups counts rows of the three group columns.
struct TTestSummaryCounts {
  int Total = 0;  // shots taken, at most 1000
  int Time = 0;
  int Velocity = 0;
  int Proof = 0;
  int Rate = 0;
  int BC = 0;
  int DownrangeVel = 0;
  int DownrangeProof = 0;  // never counted
  int PeakA = 0, PeakB = 0, AreaA = 0, AreaB = 0, RiseA = 0, RiseB = 0, TimeA = 0, TimeB = 0;
  int Target = 0;
  int TimeOfFlight = 0;
  int Groups = 0;
};

// Rows 1..1000 at [1..1000]; [0] unused.
extern TTestSummaryRecord TestSummaryTable[kTestSummaryRows + 1];
extern TTestSummaryCounts TestSummaryCounts;

// The clearing at the start of a report run: in every row Proof, DownrangeProof, TargetX and
// TargetY -99999, the other values 0; every counter 0.
void ClearTestSummary();

// With LargeSampleReport set: the non-omitted shots 1..ShotCount of the group in CurrentTest into
// the next free rows of their columns (at most 1000 shots per run), and the group's radial SD,
// group size and mean radius from Results into a group row when it had two or more target shots.
void AddGroupToTestSummary();

// The statistics of the collected columns into Results (each quantity only when its column has
// rows); the target geometry over all collected impacts around their common centre.
void ComputeTestSummaryStatistics();

// Zero table and counters, as at start-up.
void ResetTestSummaryState();

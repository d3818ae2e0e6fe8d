/*
 * Computes group statistics and report-run statistics into Results. For a group, GroupValues
 * collects one quantity from ShotTable for the non-omitted shots 1..ShotCount into a stack buffer.
 * Non-finite values are treated as no value. StatisticsOf reduces the buffer to average, sample
 * deviation, high, low and spread, and StoreStatistics writes these at base + offset. For a run,
 * AddGroupToTestSummary appends each group's valid values to TestSummaryTable columns, with one
 * row counter per column in TestSummaryCounts. ComputeTestSummaryStatistics then reduces those
 * columns the same way. ClearTestSummary starts a run, and ResetTestSummaryState is registered
 * with the program's state reset.
 */
#include "Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "AcousticTarget.h"
#include "Helpers.h"
#include "ShotFlags.h"

// Rows are used from 1, and row 0 is never read or written by the loops here.
TTestSummaryRecord TestSummaryTable[kTestSummaryRows + 1];
TTestSummaryCounts TestSummaryCounts;

namespace {

// Registered during static initialisation of this file.
[[maybe_unused]] const bool kResetRegistered = RegisterStateReset(&ResetTestSummaryState);

// Enough room for every shot of a record or every row of a summary column.
constexpr std::size_t kValueRoom = std::max<std::size_t>(kShotTableSize, kTestSummaryRows);
using ValueBuffer = std::array<double, kValueRoom>;

// Decimals rounds each end before subtracting. Example: with 3 places, 0.4567 and 0.4512 become
// 0.457 - 0.451 = 0.006.
double SpreadOf(const SpreadRule& rule, double high, double low) {
  switch (rule.kind) {
    case SpreadRule::Difference:
      return high - low;
    case SpreadRule::WholeNumbers:
      // Rounded as every shown number is: halves away from zero.
      return ShownDifference(high, low, 0, std::numeric_limits<int>::max() / 2);
    case SpreadRule::Decimals:
      return RoundDecimals(high, rule.decimals) - RoundDecimals(low, rule.decimals);
  }
  // Reached only for a kind outside the three cases.
  return high - low;
}

// A value that is not finite counts as no value.
bool Positive(double v) {
  return HasPositiveValue(v) && std::isfinite(v);
}
bool Signed(double v) {
  return HasSignedValue(v) && std::isfinite(v);
}

// The value, or none when it is not finite.
double FiniteOr(double v, double none) {
  return std::isfinite(v) ? v : none;
}

// The gun's velocity correction; a corrupt one corrects nothing.
double VelocityCorrection() {
  return FiniteOr(CurrentTest.Gun.VelCrctn, 0);
}

// The last shot of the current group that statistics look at.
int LastShot() {
  // Clamping keeps every ShotTable and Omitted index inside the record's capacity.
  return ClampShotCount(ShotCount, CurrentTest);
}

bool Omitted(int n) {
  // Omitted is indexed from 0, while shots are numbered from 1.
  return CurrentTest.Omitted[n - 1];
}

// The values of the non-omitted shots first..last of the group that pass valid.
template <typename Get, typename Valid>
std::span<const double> GroupValues(ValueBuffer& buf, int first, Get get, Valid valid) {
  std::size_t count = 0;
  const int last = LastShot();
  // A first below 1 starts at shot 1; the rate statistics pass 2 to skip round 1.
  for (int n = std::max(first, 1); n <= last; ++n) {
    if (Omitted(n)) continue;
    const double v = get(ShotTable[n]);
    if (valid(v)) buf[count++] = v;
  }
  return {buf.data(), count};
}

// The valid velocities of the group with the gun's velocity correction added.
std::span<const double> CorrectedVelocities(ValueBuffer& buf) {
  const double crctn = VelocityCorrection();
  std::size_t count = 0;
  const int last = LastShot();
  for (int n = 1; n <= last; ++n)
    if (!Omitted(n) && Positive(ShotTable[n].Velocity)) buf[count++] = ShotTable[n].Velocity + crctn;
  return {buf.data(), count};
}

// The mean, or none when there are no values or the mean is not finite.
double MeanOr(std::span<const double> values, double none) {
  if (values.empty()) return none;
  double sum = 0;
  for (double v : values) sum += v;
  // A sum that overflows gives an infinite mean, which becomes none.
  return FiniteOr(sum / static_cast<double>(values.size()), none);
}

// The group's values of one quantity into its entries.
template <typename Get, typename Valid>
void GroupQuantity(int base, int first, Get get, Valid valid, SpreadRule rule,
                   double lowSentinel = kLowSentinel, double lowLimit = kLowLimit) {
  ValueBuffer buf;
  StoreStatistics(Results, base,
                  StatisticsOf(GroupValues(buf, first, get, valid), rule, lowSentinel, lowLimit));
}

void PressureGroup(bool peak, bool area, bool rise, bool time, double TShotResultRecord::*peakOf,
                   double TShotResultRecord::*areaOf, double TShotResultRecord::*riseOf,
                   double TShotResultRecord::*timeOf, int peakBase, int areaBase, int riseBase,
                   int timeBase) {
  auto quantity = [](bool wanted, double TShotResultRecord::*field, int base) {
    if (!wanted) return;
    GroupQuantity(
        base, 1, [field](const TShotResultRecord& s) { return s.*field; }, Positive, SpreadRule::Whole(),
        kPressureLowSentinel, kPressureLowLimit);
  };
  quantity(peak, peakOf, peakBase);
  quantity(area, areaOf, areaBase);
  quantity(rise, riseOf, riseBase);
  quantity(time, timeOf, timeBase);
}

SpreadRule TargetSpread() {
  // One more decimal place than the target parameter's display format.
  return SpreadRule::Places(ParamDPFormat[kParamTarget] + 1);
}

// ---- The summary columns ----

template <typename Valid>
std::span<const double> ColumnValues(ValueBuffer& buf, double TTestSummaryRecord::*column, int rows,
                                     Valid valid) {
  std::size_t count = 0;
  rows = std::clamp(rows, 0, kTestSummaryRows);
  for (int r = 1; r <= rows; ++r) {
    const double v = TestSummaryTable[r].*column;
    if (valid(v)) buf[count++] = v;
  }
  return {buf.data(), count};
}

template <typename Valid>
void ColumnQuantity(int base, double TTestSummaryRecord::*column, int rows, Valid valid, SpreadRule rule,
                    double lowSentinel = kLowSentinel, double lowLimit = kLowLimit) {
  // With no rows, Results keeps its previous entries; GroupQuantity by contrast always stores.
  if (rows <= 0) return;
  ValueBuffer buf;
  StoreStatistics(Results, base,
                  StatisticsOf(ColumnValues(buf, column, rows, valid), rule, lowSentinel, lowLimit));
}

// Adds a value to the next free row of a column.
void AddToColumn(int& counter, double TTestSummaryRecord::*column, double value) {
  // A full column or a bad counter drops the value, and the counter is left as it was.
  if (counter < 0 || counter >= kTestSummaryRows) return;
  ++counter;
  TestSummaryTable[counter].*column = value;
}

}  // namespace

QuantityStatistics StatisticsOf(std::span<const double> values, SpreadRule rule, double lowSentinel,
                                double lowLimit) {
  QuantityStatistics s;
  // Low starts at the sentinel so that std::min can find the smallest value.
  s.Low = lowSentinel;
  s.Count = static_cast<int>(values.size());
  if (!values.empty()) {
    s.Average = MeanOr(values, kNoValue);
    double sum = 0;
    for (double v : values) {
      s.High = std::max(s.High, v);
      s.Low = std::min(s.Low, v);
      // The deviation uses the sample form with n - 1. Example: 2800, 2810 and 2820 give a mean of
      // 2810, squared deviations summing to 200, a deviation of √(200 / 2) = 10 and a spread of
      // 20.
      sum += (s.Average - v) * (s.Average - v);
    }
    if (values.size() > 1) {
      s.Deviation = std::sqrt(sum / static_cast<double>(values.size() - 1));
      s.Spread = SpreadOf(rule, s.High, s.Low);
    } else {
      s.Deviation = 0;
      s.Spread = 0;
    }
  }
  // A Low still above the limit, such as the untouched sentinel of an empty set, gets no value.
  if (s.Low > lowLimit) s.Low = kNoValue;
  // Values that overflow a sum leave that statistic without a value, never an infinity.
  for (double* v : {&s.Average, &s.Deviation, &s.High, &s.Low, &s.Spread})
    if (!std::isfinite(*v)) *v = kNoValue;
  return s;
}

void StoreStatistics(TResultsTable& results, int base, const QuantityStatistics& s) {
  results[base + ResAverage] = s.Average;
  results[base + ResDeviation] = s.Deviation;
  results[base + ResHigh] = s.High;
  results[base + ResLow] = s.Low;
  results[base + ResSpread] = s.Spread;
}

// Each quantity gets a default QuantityStatistics, and the three group-geometry entries get 0.
void ClearResults(TResultsTable& results) {
  for (int base :
       {ResTime, ResVelocity, ResProof, ResTimeOfFlight, ResDownrangeVel, ResDownrangeProof, ResBC, ResHorz,
        ResVert, ResPeakA, ResAreaA, ResRiseA, ResTimeA, ResPeakB, ResAreaB, ResRiseB, ResTimeB, ResRate})
    StoreStatistics(results, base, QuantityStatistics{});
  results[ResSpare] = kNoValue;
  results[ResRadialSD] = results[ResGroupSize] = results[ResMeanRadius] = 0;
}

double ShownSpread(const TResultsTable& results, int base, double factor, int significant, int decimals) {
  const double high = results[static_cast<std::size_t>(base + ResHigh)];
  const double low = results[static_cast<std::size_t>(base + ResLow)];
  const double spread = results[static_cast<std::size_t>(base + ResSpread)];
  const auto valid = [](double v) { return HasSignedValue(v) && std::isfinite(v); };
  // When an end or the spread has no value, the stored spread is only scaled and not re-derived
  // from the shown ends.
  if (!valid(high) || !valid(low) || !valid(spread) || !std::isfinite(factor)) return spread * factor;
  return ShownDifference(high * factor, low * factor, decimals, significant);
}

// Returns a day count whose integer part is the local date and whose fraction is the local time of
// day.
TDateTime CurrentDateTime() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Seconds east of UTC of the local time, so that the day number is the local one.
  const double localSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(local.tm_gmtoff) +
                              static_cast<double>(ts.tv_nsec) / 1e9;
  // Example: 86400 local seconds give 25569 + 1 = 25570.
  constexpr double kUnixEpochDay = 25569;  // 1970-01-01 as a TDateTime
  return kUnixEpochDay + localSeconds / 86400.0;
}

// ---- Group statistics ----

void ComputeGroupStatistics() {
  const TMeasurementFlags f = FlagsFromRecord(CurrentTest);
  // A burst test has only velocity and rate-of-fire statistics.
  if (f.BurstRateOfFire) {
    ComputeVelocityStatistics();
    ComputeRateOfFireStatistics();
    return;
  }
  if (f.TimeOfDayFired) ComputeTimeStatistics();
  if (f.BallisticCoefficient) ComputeBCStatistics();
  if (f.DownrangeVelocity) ComputeDownrangeStatistics();
  if (f.InstrumentalVelocity) ComputeVelocityStatistics();
  if (f.PressCurveA) ComputePressureAStatistics();
  if (f.PressCurveB) ComputePressureBStatistics();
  if (f.TargetCoordinates) ComputeTargetStatistics();
  if (f.TimeOfFlight) ComputeTimeOfFlightStatistics();
}

void ComputeTimeStatistics() {
  // The low sentinel and limit are placed relative to the present moment, so that any earlier
  // firing time counts as a low.
  const double now = CurrentDateTime();
  GroupQuantity(
      ResTime, 1, [](const TShotResultRecord& s) { return s.TimeFired; }, Positive, SpreadRule::Plain(),
      now + kTimeLowSentinelDays, now + kTimeLowLimitDays);
}

void ComputeVelocityStatistics() {
  ValueBuffer buf;
  StoreStatistics(Results, ResVelocity, StatisticsOf(CorrectedVelocities(buf), SpreadRule::Whole()));

  if (MeasurementFlags.ProofDifference)
    GroupQuantity(
        ResProof, 1, [](const TShotResultRecord& s) { return s.ProofDiff; }, Signed, SpreadRule::Whole());
}

void ComputeBCStatistics() {
  GroupQuantity(
      ResBC, 1, [](const TShotResultRecord& s) { return s.BC; }, Positive, SpreadRule::Places(3));
}

void ComputeTimeOfFlightStatistics() {
  // ResSpare stays without a value unless at least one shot has a time of flight.
  Results[ResSpare] = kNoValue;
  ValueBuffer buf;
  const auto values = GroupValues(
      buf, 1, [](const TShotResultRecord& s) { return s.TimeOfFlight; }, Positive);
  StoreStatistics(Results, ResTimeOfFlight, StatisticsOf(values, SpreadRule::Places(6)));
  if (!values.empty()) Results[ResSpare] = 0;
}

void ComputeDownrangeStatistics() {
  GroupQuantity(
      ResDownrangeVel, 1, [](const TShotResultRecord& s) { return s.DownrangeVel; }, Positive,
      SpreadRule::Whole());
}

void ComputeTargetStatistics() {
  // ComputeTargetGroup runs first. X and Y are then taken from the same hit shots, so both
  // statistics cover the same count.
  ComputeTargetGroup();
  ValueBuffer xs, ys;
  std::size_t count = 0;
  const int last = LastShot();
  for (int n = 1; n <= last; ++n) {
    const TShotResultRecord& s = ShotTable[n];
    if (Omitted(n) || !IsHit(s)) continue;
    xs[count] = s.TargetX;
    ys[count] = s.TargetY;
    ++count;
  }
  StoreStatistics(Results, ResHorz, StatisticsOf({xs.data(), count}, TargetSpread()));
  StoreStatistics(Results, ResVert, StatisticsOf({ys.data(), count}, TargetSpread()));
}

void ComputePressureAStatistics() {
  const TMeasurementFlags f = FlagsFromRecord(CurrentTest);
  PressureGroup(f.PeakPressA, f.AreaUnderCurveA, f.RiseTimeA, f.TimeToPeakA, &TShotResultRecord::PeakA,
                &TShotResultRecord::AreaA, &TShotResultRecord::RiseA, &TShotResultRecord::TimeA, ResPeakA,
                ResAreaA, ResRiseA, ResTimeA);
}

void ComputePressureBStatistics() {
  const TMeasurementFlags f = FlagsFromRecord(CurrentTest);
  PressureGroup(f.PeakPressB, f.AreaUnderCurveB, f.RiseTimeB, f.TimeToPeakB, &TShotResultRecord::PeakB,
                &TShotResultRecord::AreaB, &TShotResultRecord::RiseB, &TShotResultRecord::TimeB, ResPeakB,
                ResAreaB, ResRiseB, ResTimeB);
}

void ComputeRateOfFireStatistics() {
  // Shot 1 has no rate.
  GroupQuantity(
      ResRate, 2, [](const TShotResultRecord& s) { return s.RateOfFire; }, Signed, SpreadRule::Whole());
}

double AverageVelocity() {
  ValueBuffer buf;
  return MeanOr(CorrectedVelocities(buf), 0);
}

double AverageProofDifference() {
  ValueBuffer buf;
  return MeanOr(GroupValues(
                    buf, 1, [](const TShotResultRecord& s) { return s.ProofDiff; }, Signed),
                kNoValue);
}

double AverageDownrangeVelocity() {
  ValueBuffer buf;
  return MeanOr(GroupValues(
                    buf, 1, [](const TShotResultRecord& s) { return s.DownrangeVel; }, Positive),
                0);
}

double AverageBC() {
  // Without a BC measurement, the load's own BC stands in, with 0 for a non-finite one.
  if (!FlagsFromRecord(CurrentTest).BallisticCoefficient) return FiniteOr(CurrentTest.Load.BC, 0);
  ValueBuffer buf;
  return MeanOr(GroupValues(
                    buf, 1, [](const TShotResultRecord& s) { return s.BC; }, Positive),
                0);
}

// ---- Report-run statistics ----

void ClearTestSummary() {
  for (int r = 1; r <= kTestSummaryRows; ++r) {
    TTestSummaryRecord& row = TestSummaryTable[r];
    row = TTestSummaryRecord{};
    // Proof, downrange proof and the target coordinates start as no value instead of the record's
    // defaults.
    row.Proof = row.DownrangeProof = row.TargetX = row.TargetY = kNoValue;
  }
  TestSummaryCounts = TTestSummaryCounts{};
}

void AddGroupToTestSummary() {
  if (!Settings.LargeSampleReport) return;
  const TMeasurementFlags f = FlagsFromRecord(CurrentTest);
  const double crctn = VelocityCorrection();
  TTestSummaryCounts& c = TestSummaryCounts;
  using R = TTestSummaryRecord;
  int targetShots = 0;

  const int last = LastShot();
  for (int n = 1; n <= last; ++n) {
    if (Omitted(n)) continue;
    // Total stops at the table's row count, and later shots of the group are skipped.
    if (c.Total >= kTestSummaryRows) break;
    ++c.Total;
    const TShotResultRecord& s = ShotTable[n];

    // A burst shot with a velocity is recorded only in the velocity and rate columns.
    if (f.BurstRateOfFire && Positive(s.Velocity)) {
      AddToColumn(c.Velocity, &R::Velocity, s.Velocity + crctn);
      if (n > 1 && Positive(s.RateOfFire)) AddToColumn(c.Rate, &R::RateOfFire, s.RateOfFire);
      continue;
    }
    if (f.TimeOfDayFired && Positive(s.TimeFired)) AddToColumn(c.Time, &R::Time, s.TimeFired);
    if (f.BallisticCoefficient && Positive(s.BC)) AddToColumn(c.BC, &R::BC, s.BC);
    if (f.DownrangeVelocity && Positive(s.DownrangeVel))
      AddToColumn(c.DownrangeVel, &R::DownrangeVel, s.DownrangeVel);
    if (f.InstrumentalVelocity && Positive(s.Velocity)) {
      AddToColumn(c.Velocity, &R::Velocity, s.Velocity + crctn);
      if (f.ProofDifference && Signed(s.ProofDiff)) AddToColumn(c.Proof, &R::Proof, s.ProofDiff);
    }
    if (f.PressCurveA) {
      if (f.PeakPressA && Positive(s.PeakA)) AddToColumn(c.PeakA, &R::PeakA, s.PeakA);
      if (f.RiseTimeA && Positive(s.RiseA)) AddToColumn(c.RiseA, &R::RiseA, s.RiseA);
      if (f.AreaUnderCurveA && Positive(s.AreaA)) AddToColumn(c.AreaA, &R::AreaA, s.AreaA);
      if (f.TimeToPeakA && Positive(s.TimeA)) AddToColumn(c.TimeA, &R::TimeA, s.TimeA);
    }
    if (f.PressCurveB) {
      if (f.PeakPressB && Positive(s.PeakB)) AddToColumn(c.PeakB, &R::PeakB, s.PeakB);
      if (f.RiseTimeB && Positive(s.RiseB)) AddToColumn(c.RiseB, &R::RiseB, s.RiseB);
      if (f.AreaUnderCurveB && Positive(s.AreaB)) AddToColumn(c.AreaB, &R::AreaB, s.AreaB);
      if (f.TimeToPeakB && Positive(s.TimeB)) AddToColumn(c.TimeB, &R::TimeB, s.TimeB);
    }
    // Both coordinates share the one counter, so X and Y rows stay paired.
    if (f.TargetCoordinates && IsHit(s) && c.Target < kTestSummaryRows) {
      ++c.Target;
      TestSummaryTable[c.Target].TargetX = s.TargetX;
      TestSummaryTable[c.Target].TargetY = s.TargetY;
      ++targetShots;
    }
    if (f.TimeOfFlight && Positive(s.TimeOfFlight))
      AddToColumn(c.TimeOfFlight, &R::TimeOfFlight, s.TimeOfFlight);
  }

  // The group-geometry entries are copied from Results as they stand, so this group's target
  // statistics must already be computed. A group with fewer than two hits adds no row.
  if (targetShots >= 2 && c.Groups >= 0 && c.Groups < kTestSummaryRows) {
    ++c.Groups;
    R& row = TestSummaryTable[c.Groups];
    row.RadialSD = Results[ResRadialSD];
    row.GroupSize = Results[ResGroupSize];
    row.MeanRadius = Results[ResMeanRadius];
    // Capped at 255 to fit the byte field.
    row.TargetShots = static_cast<std::uint8_t>(std::min(targetShots, 255));
  }
}

void ComputeTestSummaryStatistics() {
  const TTestSummaryCounts& c = TestSummaryCounts;
  using R = TTestSummaryRecord;
  const SpreadRule whole = SpreadRule::Whole();

  ColumnQuantity(ResRate, &R::RateOfFire, c.Rate, Signed, whole);
  // Reading the clock is skipped when no firing times were collected.
  if (c.Time > 0) {
    const double now = CurrentDateTime();
    ColumnQuantity(ResTime, &R::Time, c.Time, Positive, whole, now + kTimeLowSentinelDays,
                   now + kTimeLowLimitDays);
  }
  ColumnQuantity(ResVelocity, &R::Velocity, c.Velocity, Positive, whole);
  ColumnQuantity(ResProof, &R::Proof, c.Proof, Signed, whole);
  ColumnQuantity(ResBC, &R::BC, c.BC, Positive, SpreadRule::Places(3));
  ColumnQuantity(ResDownrangeVel, &R::DownrangeVel, c.DownrangeVel, Positive, whole);

  const struct {
    int base;
    double R::*column;
    int rows;
  } pressures[] = {
      {ResPeakA, &R::PeakA, c.PeakA}, {ResAreaA, &R::AreaA, c.AreaA}, {ResRiseA, &R::RiseA, c.RiseA},
      {ResTimeA, &R::TimeA, c.TimeA}, {ResPeakB, &R::PeakB, c.PeakB}, {ResAreaB, &R::AreaB, c.AreaB},
      {ResRiseB, &R::RiseB, c.RiseB}, {ResTimeB, &R::TimeB, c.TimeB},
  };
  for (const auto& p : pressures)
    ColumnQuantity(p.base, p.column, p.rows, Positive, whole, kPressureLowSentinel, kPressureLowLimit);

  if (c.Target > 0) {
    ColumnQuantity(ResHorz, &R::TargetX, c.Target, Signed, TargetSpread());
    ColumnQuantity(ResVert, &R::TargetY, c.Target, Signed, TargetSpread());
    // All impacts of the run around one common centre. The buffer is kept between runs.
    static std::vector<TargetPoint> hits;
    hits.clear();
    hits.reserve(kTestSummaryRows);
    const int rows = std::min(c.Target, kTestSummaryRows);
    for (int r = 1; r <= rows; ++r)
      if (IsHit(TestSummaryTable[r].TargetX, TestSummaryTable[r].TargetY))
        hits.push_back({TestSummaryTable[r].TargetX, TestSummaryTable[r].TargetY});
    // The geometry covers every hit of the run, not only one group's hits.
    const GroupGeometry g = ComputeGroupGeometry(hits);
    Results[ResRadialSD] = g.RadialSD;
    Results[ResGroupSize] = g.GroupSize;
    Results[ResMeanRadius] = g.MeanRadius;
  }

  ColumnQuantity(ResTimeOfFlight, &R::TimeOfFlight, c.TimeOfFlight, Positive, SpreadRule::Places(6));
}

// Zeroes every row, row 0 included, without the no-value starts that ClearTestSummary gives the
// signed columns.
void ResetTestSummaryState() {
  for (auto& row : TestSummaryTable) row = TTestSummaryRecord{};
  TestSummaryCounts = TTestSummaryCounts{};
}

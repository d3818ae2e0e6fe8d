/*
 * Describes how each group-statistics quantity is shown and converts stored Results entries for
 * display. kShownQuantities holds one row per quantity, and every entry of a quantity is read at
 * index base + entry. ShownUnitsInEffect takes a snapshot of the current unit factors and
 * decimals. FactorIn and MissingIn pick the row's column for a given output. IsNoValue and
 * ShowsNoValue decide when an entry prints as no value, and ShownEntry turns an entry into display
 * units.
 */
#include "ShownStatistics.h"

#include <cstddef>

#include "Units.h"

namespace {

using Q = StatQuantity;
using F = ShownFactor;
using D = ShownDecimals;
using M = NoValueWhen;
using C = TTestSummaryCounts;

}  // namespace

// clang-format off
const std::array<ShownQuantity, 18> kShownQuantities = {{
    // quantity, base, summary page line, its counter, Measured element of the summary window, clock;
    // factor, summary window factor, width, decimals, missing, summary window missing
    {Q::Rate,           ResRate,           "Burst Rate",                &C::Rate,           18, false,
     F::None,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::Time,           ResTime,           "Time Shot Fired",           &C::Time,           13, true,
     F::None,     F::None,     0, D::Zero,     M::NotAboveZero,  M::BelowZero},
    {Q::Velocity,       ResVelocity,       "Instrument Velocity",       &C::Velocity,       10, false,
     F::Dist1,    F::Dist1,    8, D::Velocity, M::BelowZero,     M::BelowZero},
    {Q::Proof,          ResProof,          "Instrument Proof Velocity", &C::Proof,          11, false,
     F::Dist1,    F::Dist1,    8, D::Velocity, M::NoSignedValue, M::NoSignedOrSpreadBelowZero},
    {Q::TimeOfFlight,   ResTimeOfFlight,   "Time Of Flight",            &C::TimeOfFlight,   15, false,
     F::Micro,    F::Micro,    9, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::DownrangeVel,   ResDownrangeVel,   "Downrange Velocity",        &C::DownrangeVel,   17, false,
     F::Dist1,    F::Dist1,    8, D::Velocity, M::BelowZero,     M::BelowZero},
    {Q::DownrangeProof, ResDownrangeProof, "Downrange Proof Velocity",  &C::DownrangeProof, 0,  false,
     F::Dist1,    F::Dist1,    8, D::Velocity, M::NoSignedValue, M::NoSignedValue},
    {Q::BC,             ResBC,             "Ballistic Coefficient",     &C::BC,             16, false,
     F::None,     F::None,     7, D::BC,       M::BelowZero,     M::BelowZero},
    {Q::PeakA,          ResPeakA,          "Pressure PeakA",            &C::PeakA,          1,  false,
     F::Press,    F::Press,    7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::AreaA,          ResAreaA,          "Pressure AreaA",            &C::AreaA,          4,  false,
     F::Area,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::RiseA,          ResRiseA,          "Pressure RiseA",            &C::RiseA,          3,  false,
     F::None,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::TimeA,          ResTimeA,          "Pressure TimeA",            &C::TimeA,          2,  false,
     F::None,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::PeakB,          ResPeakB,          "Pressure PeakB",            &C::PeakB,          6,  false,
     F::Press,    F::Press,    7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::AreaB,          ResAreaB,          "Pressure AreaB",            &C::AreaB,          9,  false,
     F::Area,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::RiseB,          ResRiseB,          "Pressure RiseB",            &C::RiseB,          8,  false,
     F::None,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::TimeB,          ResTimeB,          "Pressure TimeB",            &C::TimeB,          7,  false,
     F::None,     F::None,     7, D::Zero,     M::BelowZero,     M::BelowZero},
    {Q::Horizontal,     ResHorz,           "Target Horz",               &C::Target,         14, false,
     F::Dist3to5, F::Dist3to5, 7, D::Target,   M::NoSignedValue, M::NoSignedValue},
    {Q::Vertical,       ResVert,           "Target Vert",               &C::Target,         14, false,
     F::Dist3to5, F::Dist3to5, 7, D::Target,   M::NoSignedValue, M::NoSignedValue},
}};
// clang-format on

const ShownQuantity& ShownQuantityOf(StatQuantity q) {
  // Each of the 18 enumerators has exactly one row, so the fallback to the first row (Rate) is
  // reached only for a value outside the enum.
  for (const ShownQuantity& s : kShownQuantities)
    if (s.quantity == q) return s;
  return kShownQuantities[0];
}

double ShownUnits::Factor(ShownFactor f) const {
  switch (f) {
    case F::None:
      return 1;
    case F::Dist1:
      return CvrtDist1;
    case F::Dist3to5:
      return CvrtDist3to5;
    case F::Press:
      return CvrtPress;
    case F::Area:
      return CvrtArea;
    // This factor is a fixed constant that does not depend on the units table.
    case F::Micro:
      return 1000000;
  }
  // A value outside the enum is shown as stored.
  return 1;
}

int ShownUnits::Decimals(ShownDecimals d) const {
  switch (d) {
    case D::Zero:
      return 0;
    case D::Velocity:
      return VelocityDecimals;
    case D::BC:
      return BCDecimals;
    case D::Target:
      return TargetDecimals;
  }
  return 0;
}

ShownUnits ShownUnitsInEffect() {
  // The values are copied at call time, so later changes to Units or the decimal settings do not
  // reach a ShownUnits already made.
  ShownUnits u;
  u.CvrtDist1 = Units.CvrtDist1;
  u.CvrtDist3to5 = Units.CvrtDist3to5;
  u.CvrtPress = Units.CvrtPress;
  u.CvrtArea = Units.CvrtArea;
  u.VelocityDecimals = VelocityDPFormat;
  // The BC and target decimals come from the per-parameter decimal table, indexed by parameter
  // number.
  u.BCDecimals = ParamDPFormat[kParamBC];
  u.TargetDecimals = ParamDPFormat[kParamTarget];
  return u;
}

ShownFactor FactorIn(const ShownQuantity& q, StatisticsOutput out) {
  // Only the summary window uses windowFactor; e.g. AreaA is multiplied by CvrtArea in reports but
  // shown as stored in the window.
  return out == StatisticsOutput::SummaryWindow ? q.windowFactor : q.factor;
}

NoValueWhen MissingIn(const ShownQuantity& q, StatisticsOutput out) {
  switch (out) {
    case StatisticsOutput::SummaryWindow:
      return q.windowMissing;
    case StatisticsOutput::SummaryPage:
      // The summary page prints every entry, whatever its value.
      return M::Never;
    case StatisticsOutput::ReportRows:
    case StatisticsOutput::SummarySheet:
      return q.missing;
  }
  return q.missing;
}

bool IsNoValue(NoValueWhen rule, int entry, double v) {
  switch (rule) {
    case M::Never:
      return false;
    case M::BelowZero:
      // Written as a negated comparison so that NaN also counts as no value.
      return !(v >= 0);
    case M::NotAboveZero:
      // Unlike BelowZero, an entry of exactly 0 also counts as no value.
      return !(v > 0);
    case M::NoSignedValue:
      return !HasSignedValue(v);
    case M::NoSignedOrSpreadBelowZero:
      // The SD and the ES are magnitudes tested for sign; the average, high and low use the
      // signed-value test.
      return entry == ResDeviation || entry == ResSpread ? !(v >= 0) : !HasSignedValue(v);
  }
  return false;
}

bool ShowsNoValue(const ShownQuantity& q, StatisticsOutput out, const TResultsTable& r, int entry) {
  // The caller must pass entry in ResAverage .. ResSpread; the index is not range-checked here.
  return IsNoValue(MissingIn(q, out), entry, r[static_cast<std::size_t>(q.base + entry)]);
}

double ShownEntry(const ShownQuantity& q, StatisticsOutput out, const TResultsTable& r, int entry,
                  const ShownUnits& u) {
  const double v = r[static_cast<std::size_t>(q.base + entry)];
  // A time of day skips both the factor and the ES recomputation, so even its ES is the stored
  // entry.
  if (q.clock) return v;
  const double factor = u.Factor(FactorIn(q, out));
  // The ES is recomputed from the High and the Low as they will print, so it matches their
  // difference; e.g. a High shown as 2811 and a Low shown as 2795 give an ES of 16 instead of the
  // stored spread times the factor.
  if (entry == ResSpread) return ShownSpread(r, q.base, factor, q.width, u.Decimals(q.decimals));
  // E.g. a stored 850 with a factor of 2 shows as 1700.
  return v * factor;
}

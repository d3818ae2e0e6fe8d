// The quantities of the group statistics as the program shows them: one row per quantity with
// its entries in Results, the unit factor it is shown with, its number format and when an entry
// counts as no value. Four outputs read the table: the summary window, the report's statistics
// rows, the multi-report summary page and the workbook's summary sheet. Where they differ, the
// row says so in a column of its own: the summary window shows the areas as stored and has its
// own missing-value rules, the summary page prints every entry.
//
// Every output shows as the ES the difference of the High and the Low it shows beside it, in its
// units and at its decimals (ShownEntry); a time of day shows its stored entries as they are.
#pragma once

#include <array>

#include "PrjConst.h"
#include "Statistics.h"

enum class StatQuantity {
  Rate,
  Time,
  Velocity,
  Proof,
  TimeOfFlight,
  DownrangeVel,
  DownrangeProof,
  BC,
  PeakA,
  AreaA,
  RiseA,
  TimeA,
  PeakB,
  AreaB,
  RiseB,
  TimeB,
  Horizontal,
  Vertical,
};

// The factor a stored value is multiplied by to be shown.
enum class ShownFactor {
  None,      // as stored
  Dist1,     // CvrtDist1: velocities
  Dist3to5,  // CvrtDist3to5: target coordinates
  Press,     // CvrtPress: peak pressures
  Area,      // CvrtArea: areas under the curve
  Micro,     // 1 000 000: seconds to microseconds
};

// The decimals of the fixed notation.
enum class ShownDecimals {
  Zero,
  Velocity,  // VelocityDPFormat
  BC,        // ParamDPFormat[kParamBC]
  Target,    // ParamDPFormat[kParamTarget]
};

// When an entry of Results counts as no value and shows "----".
enum class NoValueWhen {
  Never,                      // every entry is shown
  BelowZero,                  // below 0 (or no number)
  NotAboveZero,               // 0 or below
  NoSignedValue,              // -99998 or below
  NoSignedOrSpreadBelowZero,  // average, high and low at -99998 or below, SD and ES below 0
};

enum class StatisticsOutput { SummaryWindow, ReportRows, SummaryPage, SummarySheet };

struct ShownQuantity {
  StatQuantity quantity;
  int base;                          // entries base .. base + 4: Avg, SD, High, Low, ES
  const char* pageLabel;             // its line on the multi-report summary page
  int TTestSummaryCounts::*counter;  // the counter that line prints and is shown by
  int measured;                      // element of TTestRecord.Measured the summary window reads, 0: none
  bool clock;                        // a time of day, "hh:nn:ss"
  ShownFactor factor;                // reports and workbook
  ShownFactor windowFactor;          // summary window
  int width;                         // significant digits of the fixed notation
  ShownDecimals decimals;
  NoValueWhen missing;        // report's statistics rows and workbook's summary sheet
  NoValueWhen windowMissing;  // summary window
};

// In the order of the summary page's lines.
extern const std::array<ShownQuantity, 18> kShownQuantities;
const ShownQuantity& ShownQuantityOf(StatQuantity q);

// The factors and decimals in effect for one output.
struct ShownUnits {
  double CvrtDist1 = 1, CvrtDist3to5 = 1, CvrtPress = 1, CvrtArea = 1;
  int VelocityDecimals = 0, BCDecimals = 3, TargetDecimals = 2;

  double Factor(ShownFactor f) const;
  int Decimals(ShownDecimals d) const;
};
// The units table (Units) and the decimals of the settings (VelocityDPFormat, ParamDPFormat).
ShownUnits ShownUnitsInEffect();

ShownFactor FactorIn(const ShownQuantity& q, StatisticsOutput out);
NoValueWhen MissingIn(const ShownQuantity& q, StatisticsOutput out);

// Whether entry `entry` (ResAverage .. ResSpread) with the stored value v has no value by the rule.
bool IsNoValue(NoValueWhen rule, int entry, double v);
// Whether the output shows entry `entry` of the quantity as no value.
bool ShowsNoValue(const ShownQuantity& q, StatisticsOutput out, const TResultsTable& r, int entry);

// Entry `entry` of the quantity in the output's display units: the stored entry times the factor;
// the ES is the difference of the High and the Low as shown, with the quantity's width and
// decimals (ShownSpread). A time of day is the stored entry.
double ShownEntry(const ShownQuantity& q, StatisticsOutput out, const TResultsTable& r, int entry,
                  const ShownUnits& u);

// The 1-based column of the quantity in a column table (TColumnTable, ReportColumnTable and
// ExportColumns share the column numbers), 0 when it is not shown; the horizontal coordinate is
// the column before the vertical one.
template <class Columns>
int ColumnOf(StatQuantity q, const Columns& t) {
  switch (q) {
    case StatQuantity::Rate:
      return t.ColRate;
    case StatQuantity::Time:
      return t.ColTime;
    case StatQuantity::Velocity:
      return t.ColVel;
    case StatQuantity::Proof:
      return t.ColPrf;
    case StatQuantity::TimeOfFlight:
      return t.ColTOF;
    case StatQuantity::DownrangeVel:
      return t.ColVelT;
    case StatQuantity::DownrangeProof:
      return 0;
    case StatQuantity::BC:
      return t.ColBC;
    case StatQuantity::PeakA:
      return t.ColPeakA;
    case StatQuantity::AreaA:
      return t.ColAreaA;
    case StatQuantity::RiseA:
      return t.ColRiseA;
    case StatQuantity::TimeA:
      return t.ColTimeA;
    case StatQuantity::PeakB:
      return t.ColPeakB;
    case StatQuantity::AreaB:
      return t.ColAreaB;
    case StatQuantity::RiseB:
      return t.ColRiseB;
    case StatQuantity::TimeB:
      return t.ColTimeB;
    case StatQuantity::Horizontal:
      return t.ColVert > 1 ? t.ColVert - 1 : 0;
    case StatQuantity::Vertical:
      return t.ColVert;
  }
  return 0;
}

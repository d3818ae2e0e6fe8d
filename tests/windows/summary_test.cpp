// The summary window: columns lined up with the shot grid for normal and burst tests, the target
// panel, the heading strip, and the texts of the statistics with missing values and unit factors.
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "FormHelpers.h"
#include "Helpers.h"
#include "ShowSmry.h"
#include "ShowSmryLogic.h"
#include "ShownStatistics.h"
#include "Statistics.h"
#include "TwoValueStatistics.h"
#include "WindowsTestSupport.h"

namespace {

using F = TMeasurementFlags;

// Stands in for a font: every character is 7 pixels wide, so a title such as "Vel13" measures 35,
// and the column widths below do not depend on any installed font.
int Width7(const std::string& s) {
  return 7 * static_cast<int>(s.size());
}

// Builds a set of measurement flags with exactly the listed members switched on through their
// member pointers. Every other member keeps its default-constructed value.
TMeasurementFlags Only(std::initializer_list<bool TMeasurementFlags::*> on) {
  TMeasurementFlags f;
  for (auto p : on) f.*p = true;
  return f;
}

// Builds the column table the way the program does: heading layout first, with "ft" as the
// distance unit, then the table from that layout and the margin it reports. The EXPECT makes a
// failed layout a test failure instead of a silently empty table.
TColumnTable TableFor(const TMeasurementFlags& f, const TextWidthFn& width = Width7) {
  THeadingRecord l;
  int margin = 0;
  EXPECT_TRUE(BuildHeadingLayout(l, f, width, "ft", margin));
  return ColumnTableFromLayout(l, margin);
}

// Writes the flags into a blank record and reads them back as the per-quantity measured array, so
// the tests see the flags exactly as the summary code sees them.
MeasuredFlags MeasuredFor(const TMeasurementFlags& f) {
  TTestRecord rec{};
  FlagsToRecord(f, rec);
  return MeasuredOf(rec);
}

// The summary of the results `r` of a test with the measurements `f` and their columns `t`, B.C.
// with 3 decimals.
SummaryInput InputFor(const TResultsTable& r, const TMeasurementFlags& f, const TColumnTable& t) {
  // Results and Table are stored as pointers, so the caller's `r` and `t` must outlive the
  // returned input.
  SummaryInput in;
  in.Results = &r;
  in.Measured = MeasuredFor(f);
  in.Table = &t;
  in.VelColumn = t.ColVel;
  in.ColumnCount = t.ColumnCount;
  in.BCDecimals = 3;
  return in;
}

// A normal test with round, time, velocity, proof, target, pressure and time-of-flight columns, so
// it has a target panel and group headings.
const TMeasurementFlags kNormal =
    Only({&F::RoundNumber, &F::TimeOfDayFired, &F::InstrumentalVelocity, &F::ProofDifference,
          &F::TargetCoordinates, &F::PressCurveA, &F::PeakPressA, &F::TimeToPeakA, &F::TimeOfFlight});
// Two burst layouts, the second with an epoch-time column, which the summary grid leaves out.
const TMeasurementFlags kBurst = Only({&F::RoundNumber, &F::BurstRateOfFire, &F::BurstInstVelocity});
const TMeasurementFlags kBurstEpoch =
    Only({&F::RoundNumber, &F::BurstRateOfFire, &F::BurstInstVelocity, &F::BurstEpochTime});

TEST(PlanSummaryLayout, NormalColumnsLineUpWithTheShotGrid) {
  const TColumnTable t = TableFor(kNormal);
  const SummaryLayoutPlan p = PlanSummaryLayout(t, MeasuredFor(kNormal));
  // Plan columns are zero-based and table columns one-based: plan column k-1 takes table column
  // k's width. The first plan column has no title because the row labels sit there.
  ASSERT_EQ(static_cast<int>(p.Columns.size()), t.ColumnCount);
  int sum = 0;
  for (int k = 1; k <= t.ColumnCount; ++k) {
    EXPECT_EQ(p.Columns[k - 1].Width, t.ColumnWidth(k)) << k;
    EXPECT_EQ(p.Columns[k - 1].Title, k > 1 ? t.ColumnTitle[k] : "") << k;
    sum += t.ColumnWidth(k);
  }
  EXPECT_EQ(p.VelColumn, t.ColVel);
  EXPECT_FALSE(p.RateColumn.has_value());
  // The client area is exactly as wide as the grid's columns together, with no extra border.
  EXPECT_EQ(p.ClientWidth, sum);
  // The target values start at the vertical coordinate's column.
  int x = 0;
  // Sums the widths of the columns to the left of the vertical coordinate: this is where the
  // target panel's values start.
  for (int k = 1; k < t.ColVert; ++k) x += t.ColumnWidth(k);
  EXPECT_TRUE(p.TargetPanel);
  EXPECT_EQ(p.TargetX, x);
  // 203 is the client height with the target panel shown. The layout below without target
  // coordinates drops to 163.
  EXPECT_EQ(p.ClientHeight, 203);
  ASSERT_EQ(static_cast<int>(p.Headings.size()), t.GroupCount);
  // The first heading takes group 1's x offset and text from the table, at y = 1.
  EXPECT_EQ(p.Headings[0].x, t.GroupX[1]);
  EXPECT_EQ(p.Headings[0].y, 1);
  EXPECT_EQ(p.Headings[0].text, t.GroupText[1]);
}

TEST(PlanSummaryLayout, NarrowAndTargetlessLayouts) {
  // Without target coordinates: no bottom panel, 163 high; never narrower than 105.
  const TMeasurementFlags rnd = Only({&F::RoundNumber});
  const SummaryLayoutPlan p = PlanSummaryLayout(TableFor(rnd), MeasuredFor(rnd));
  EXPECT_FALSE(p.TargetPanel);
  EXPECT_EQ(p.ClientHeight, 163);
  // With a single round-number column, the columns' sum is below the 105-pixel floor, so the floor
  // sets the width.
  EXPECT_EQ(p.ClientWidth, 105);
  // A vertical column starting within the first 92 pixels: the values at 92 + 6.
  TColumnTable t;
  // A hand-made table in which the ColumnX offsets before the Vert column span less than 92
  // pixels. TargetX is then expected at 92, not at the sum of the widths before Vert.
  t.ColumnCount = 3;
  t.ColumnX = {0, 2, 30, 60, 90};
  t.ColumnTitle = {"", "Rnd", "Horz", "Vert"};
  t.ColRnd = 1;
  t.ColVert = 3;
  MeasuredFlags m{};
  m[14] = true;
  EXPECT_EQ(PlanSummaryLayout(t, m).TargetX, 92);
}

TEST(PlanSummaryLayout, BurstWithAndWithoutAnEpochColumn) {
  const TColumnTable t = TableFor(kBurst);
  // The third argument is the width given to column 0 for a burst without an epoch column. It
  // passes straight through, as the call with 80 shows.
  const SummaryLayoutPlan p = PlanSummaryLayout(t, MeasuredFor(kBurst), 64);
  ASSERT_EQ(p.Columns.size(), 3u);
  EXPECT_EQ(p.Columns[0].Width, 64) << "column 0 keeps its width";
  EXPECT_EQ(p.Columns[1].Title, "Vel13");
  EXPECT_EQ(p.Columns[2].Title, "Rate of Fire");
  // The rate statistics take the width of the table's third column, and the plan exposes both the
  // velocity and the rate column.
  EXPECT_EQ(p.Columns[2].Width, t.ColumnWidth(3));
  EXPECT_EQ(p.VelColumn, t.ColVel);
  EXPECT_EQ(p.RateColumn, t.ColRate);
  EXPECT_TRUE(p.Headings.empty());
  EXPECT_EQ(PlanSummaryLayout(t, MeasuredFor(kBurst), 80).Columns[0].Width, 80);

  // The epoch table has four columns and the plan three, because the epoch column is left out.
  // Column 0 then takes the table's column 1 width instead of a passed-in width.
  const TColumnTable e = TableFor(kBurstEpoch);
  ASSERT_EQ(e.ColumnCount, 4);
  const SummaryLayoutPlan q = PlanSummaryLayout(e, MeasuredFor(kBurstEpoch));
  ASSERT_EQ(q.Columns.size(), 3u) << "one column fewer than the shot grid";
  EXPECT_EQ(q.Columns[0].Width, e.ColumnWidth(1));
  EXPECT_EQ(q.Columns[1].Title, "Vel13");
  EXPECT_EQ(q.Columns[2].Title, "Rate of Fire");
  // The velocity and rate statistics land under their titles.
  EXPECT_EQ(q.VelColumn - 1, 1);
  EXPECT_EQ(*q.RateColumn - 1, 2);
}

// Writes five consecutive result entries from `base`. Column reads them back as rows 1 to 5:
// average, SD, High, Low, ES, as the High/Low/ES positions in the tests show.
void SetEntries(TResultsTable& r, int base, std::array<double, 5> v) {
  for (int i = 0; i < 5; ++i) r[static_cast<std::size_t>(base + i)] = v[static_cast<std::size_t>(i)];
}

// A cell that was never written reads as "(none)", so a quantity left out of the output can be
// told apart from one shown as missing ("----").
std::vector<std::string> Column(const SummaryValues& v, int col) {
  std::vector<std::string> c;
  for (int r = 1; r <= 5; ++r) {
    auto it = v.Cells.find({r, col});
    c.push_back(it == v.Cells.end() ? "(none)" : it->second);
  }
  return c;
}

using Texts = std::vector<std::string>;

TEST(FillSummaryValues, EveryQuantityWithItsFormatFactorAndMissingValues) {
  LocaleDecimalChar = '.';
  const TMeasurementFlags f =
      Only({&F::RoundNumber, &F::TimeOfDayFired, &F::InstrumentalVelocity, &F::ProofDifference,
            &F::TimeOfFlight, &F::DownrangeVelocity, &F::BallisticCoefficient, &F::TargetCoordinates,
            &F::PressCurveA, &F::PeakPressA, &F::AreaUnderCurveA, &F::PressCurveB, &F::RiseTimeB});
  const TColumnTable t = TableFor(f);
  TResultsTable r;
  // -99999 marks every entry as missing, so only the quantities set below can produce numbers.
  r.fill(-99999);
  // Time entries are fractions of a day: 0.5 becomes 12:00:00, and 3/86400 becomes 00:00:03.
  SetEntries(r, ResTime, {0.5, 1.0 / 86400 * 3, 0.75, 0.25, 0.5});
  SetEntries(r, ResVelocity, {2810.44, 4.2, 2816, 2804.6, 11});
  SetEntries(r, ResProof, {0, 1.5, 2, -99999, -1});
  SetEntries(r, ResTimeOfFlight, {0.1112346, 0.0000012, 0.1113, 0.1111, 0.0002});
  SetEntries(r, ResDownrangeVel, {-99999, -99999, -99999, -99999, -99999});
  SetEntries(r, ResBC, {0.4504, 0.0012, 0.452, 0.449, 0.003});
  SetEntries(r, ResHorz, {-0.125, 0.5, 1.25, -1.5, 2.75});
  // Missing at or below -99998: -99999, -99998 and -99998.5 all show "----", while 0 shows as
  // "0.00".
  SetEntries(r, ResVert, {-99999, 0, -99998, -99998.5, 0});
  r[ResGroupSize] = 3.456;
  r[ResRadialSD] = 1.234;
  SetEntries(r, ResPeakA, {52012.4, 310.6, 52500, 51500, 1000});
  SetEntries(r, ResAreaA, {123.4, 0, 124, 123, 1});
  SetEntries(r, ResRiseB, {45.5, 2.5, 48, 43, 5});
  SummaryInput in = InputFor(r, f, t);
  in.TargetDecimals = 2;
  SummaryValues v = FillSummaryValues(in);
  // Velocity at 0 decimals: 2804.6 rounds to "2805".
  EXPECT_EQ(Column(v, t.ColTime - 1), (Texts{"12:00:00", "00:00:03", "18:00:00", "06:00:00", "12:00:00"}));
  EXPECT_EQ(Column(v, t.ColVel - 1), (Texts{"2810", "4", "2816", "2805", "11"}));
  // The proof: a zero average is a value; SD and ES count missing only below 0, the others at or
  // below -99998.
  EXPECT_EQ(Column(v, t.ColVel), (Texts{"0", "2", "2", "----", "----"}));
  // Time of flight is shown in millionths: 0.1112346 becomes "111235".
  EXPECT_EQ(Column(v, t.ColTOF - 1), (Texts{"111235", "1", "111300", "111100", "200"}));
  EXPECT_EQ(Column(v, t.ColVelT - 1), (Texts{"----", "----", "----", "----", "----"}));
  EXPECT_EQ(Column(v, t.ColBC - 1), (Texts{"0.450", "0.001", "0.452", "0.449", "0.003"}));
  // Horz sits two columns left of Vert's grid index. At 2 decimals, -0.125 rounds away from zero
  // to "-0.13".
  EXPECT_EQ(Column(v, t.ColVert - 2), (Texts{"-0.13", "0.50", "1.25", "-1.50", "2.75"}));
  EXPECT_EQ(Column(v, t.ColVert - 1), (Texts{"----", "0.00", "----", "----", "0.00"}));
  EXPECT_EQ(Column(v, t.ColPeakA - 1), (Texts{"52012", "311", "52500", "51500", "1000"}));
  EXPECT_EQ(Column(v, t.ColAreaA - 1), (Texts{"123", "0", "124", "123", "1"}));
  EXPECT_EQ(Column(v, t.ColRiseB - 1), (Texts{"46", "3", "48", "43", "5"}));
  EXPECT_EQ(v.GroupSize, "3.46");
  EXPECT_EQ(v.RadialSD, "1.23");
  // Metric factors: velocities in metres per second, target values in centimetres, pressures in
  // bars; the missing-value tests still look at the stored values.
  in.CvrtDist1 = 0.30480000376701355;
  in.CvrtDist3to5 = 2.5399999618530273;
  in.CvrtPress = 0.068947598338127136;
  in.VelocityDecimals = 1;
  v = FillSummaryValues(in);
  // The ES is the difference of the high and the low shown beside it: 858.3 - 854.8.
  EXPECT_EQ(Column(v, t.ColVel - 1), (Texts{"856.6", "1.3", "858.3", "854.8", "3.5"}));
  EXPECT_EQ(Column(v, t.ColVel), (Texts{"0.0", "0.5", "0.6", "----", "----"}));
  EXPECT_EQ(Column(v, t.ColVert - 2), (Texts{"-0.32", "1.27", "3.17", "-3.81", "6.98"}));
  EXPECT_EQ(Column(v, t.ColVert - 1), (Texts{"----", "0.00", "----", "----", "0.00"}));
  // 52012.4 × 0.06895 ≈ 3586.1 becomes "3586". The group size 3.456 × 2.54 = 8.778 becomes "8.78".
  EXPECT_EQ(Column(v, t.ColPeakA - 1), (Texts{"3586", "21", "3620", "3551", "69"}));
  EXPECT_EQ(v.GroupSize, "8.78");
  // A garbled record's statistics that are no number (infinities pass the missing-value test).
  SetEntries(r, ResBC, {HUGE_VAL, std::nan(""), HUGE_VAL, -HUGE_VAL, HUGE_VAL});
  r[ResGroupSize] = HUGE_VAL;
  r[ResRadialSD] = std::nan("");
  v = FillSummaryValues(in);
  EXPECT_EQ(Column(v, t.ColBC - 1), (Texts{"----", "----", "----", "----", "----"}));
  EXPECT_EQ(v.GroupSize, "----");
  EXPECT_EQ(v.RadialSD, "----");
  // A quantity whose flag is off writes nothing.
  in.Measured[16] = false;
  EXPECT_EQ(FillSummaryValues(in).Cells.count({1, t.ColBC - 1}), 0u);
}

// The High, Low and ES rows of the statistics the group computes: the ES is the difference of
// the High and the Low as shown, in the units and at the decimals shown, halves away from zero.
TEST(FillSummaryValues, TheSpreadIsTheDifferenceOfTheHighAndLowShown) {
  LocaleDecimalChar = '.';
  const TMeasurementFlags f =
      Only({&F::RoundNumber, &F::InstrumentalVelocity, &F::ProofDifference, &F::BallisticCoefficient,
            &F::TargetCoordinates, &F::PressCurveA, &F::PeakPressA});
  const TColumnTable t = TableFor(f);
  // Indexes the `places` array below, so the enum's order must match that array's order.
  enum Where { Vel, Proof, BC, Horz, PeakA };
  struct Case {
    const char* name;
    Where where;
    std::vector<double> values;
    bool metric;
    int decimals;  // of velocities or target values
    Texts shown;   // High, Low, ES
  };
  const Case cases[] = {
      {"velocity halves", Vel, {2970.5, 2969.5}, false, 0, {"2971", "2970", "1"}},
      {"velocity, one decimal", Vel, {2970.46, 2969.5}, false, 1, {"2970.5", "2969.5", "1.0"}},
      {"velocity in m/s", Vel, {2954.0, 2951.9}, true, 0, {"900", "900", "0"}},
      {"proof halves around zero", Proof, {-2.5, 1.5}, false, 0, {"2", "-3", "5"}},
      {"BC", BC, {0.4375, 0.3125}, false, 0, {"0.438", "0.313", "0.125"}},
      {"target at one decimal", Horz, {1.25, 0.15}, false, 1, {"1.3", "0.1", "1.2"}},
      {"peak pressure halves", PeakA, {45000.5, 44999.5}, false, 0, {"45001", "45000", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Place {
      int base, col;
      SpreadRule rule;
    };
    // Each quantity's results base, its grid column and the rule StatisticsOf uses for the spread.
    // Proof shares the velocity's column index plus one.
    const Place places[] = {{ResVelocity, t.ColVel - 1, SpreadRule::Whole()},
                            {ResProof, t.ColVel, SpreadRule::Whole()},
                            {ResBC, t.ColBC - 1, SpreadRule::Places(3)},
                            {ResHorz, t.ColVert - 2, SpreadRule::Places(c.decimals + 1)},
                            {ResPeakA, t.ColPeakA - 1, SpreadRule::Whole()}};
    const Place& at = places[c.where];
    TResultsTable r;
    r.fill(-99999);
    // Only the chosen quantity gets statistics from the two values. Everything else stays missing.
    StoreStatistics(r, at.base, StatisticsOf(c.values, at.rule));
    SummaryInput in = InputFor(r, f, t);
    in.VelocityDecimals = in.TargetDecimals = c.decimals;
    // Metric example: 2954 × 0.3048 = 900.38 and 2951.9 × 0.3048 = 899.74 both show "900", so the
    // ES is "0".
    if (c.metric) in.CvrtDist1 = 0.30480000376701355;
    const Texts column = Column(FillSummaryValues(in), at.col);
    // Rows 3 to 5 of the column (indices 2 to 4) are High, Low and ES.
    EXPECT_EQ((Texts{column[2], column[3], column[4]}), c.shown);
  }
}

// Every quantity the window shows, as the table of the shown statistics lists them: its ES is
// the High minus the Low shown beside it, never the ES the statistics stored.
TEST(FillSummaryValues, EveryQuantityShowsTheHighMinusTheLowAsItsSpread) {
  LocaleDecimalChar = '.';
  const TMeasurementFlags normal =
      Only({&F::RoundNumber, &F::TimeOfDayFired, &F::InstrumentalVelocity, &F::ProofDifference,
            &F::TimeOfFlight, &F::DownrangeVelocity, &F::BallisticCoefficient, &F::TargetCoordinates,
            &F::PressCurveA, &F::PeakPressA, &F::TimeToPeakA, &F::RiseTimeA, &F::AreaUnderCurveA,
            &F::PressCurveB, &F::PeakPressB, &F::TimeToPeakB, &F::RiseTimeB, &F::AreaUnderCurveB});
  // Narrow titles: every column fits the grid.
  const TColumnTable normalTable =
      TableFor(normal, [](const std::string& s) { return 3 * static_cast<int>(s.size()); });
  const TColumnTable burstTable = TableFor(kBurst);
  const TResultsTable r = two_values::Results();
  for (const two_values::Case& c : two_values::kCases) {
    SCOPED_TRACE(c.name);
    int checked = 0;
    for (const ShownQuantity& q : kShownQuantities) {
      // Skips quantities with no measured flag and the clock (time of day), whose text is no
      // number to subtract.
      if (q.measured <= 0 || q.clock) continue;
      SCOPED_TRACE(q.pageLabel);
      // Only the rate belongs to a burst test. It needs the burst table and an explicit
      // RateColumn, which InputFor does not set.
      const bool burst = q.quantity == StatQuantity::Rate;
      const TColumnTable& t = burst ? burstTable : normalTable;
      SummaryInput in = InputFor(r, burst ? kBurst : normal, t);
      if (burst) in.RateColumn = t.ColRate;
      in.VelocityDecimals = in.TargetDecimals = c.decimals;
      in.BCDecimals = c.BCDecimals();
      if (c.metric) {
        in.CvrtDist1 = two_values::kMetricDist1;
        in.CvrtDist3to5 = two_values::kMetricDist3to5;
        in.CvrtPress = two_values::kMetricPress;
      }
      // Velocity and proof are placed relative to VelColumn; the other quantities are looked up
      // through ColumnOf, made zero-based.
      const int col = q.quantity == StatQuantity::Velocity ? in.VelColumn - 1
                      : q.quantity == StatQuantity::Proof  ? in.VelColumn
                                                           : ColumnOf(q.quantity, t) - 1;
      const Texts shown = Column(FillSummaryValues(in), col);
      const std::string &high = shown[2], &low = shown[3], &spread = shown[4];
      // Equal High and Low would make a zero spread that proves nothing, so the case must give two
      // different shown values.
      ASSERT_NE(high, low);
      EXPECT_EQ(spread, two_values::Difference(high, low, spread)) << high << " - " << low;
      ++checked;
    }
    // 16 is the number of quantities left after the skips, for each case in the two-value table.
    EXPECT_EQ(checked, 16) << "every quantity of the window but the time of day";
  }
}

TEST(FillSummaryValues, BurstVelocityAndRateOnly) {
  LocaleDecimalChar = '.';
  const TColumnTable t = TableFor(kBurstEpoch);
  const SummaryLayoutPlan p = PlanSummaryLayout(t, MeasuredFor(kBurstEpoch));
  TResultsTable r;
  r.fill(-99999);
  SetEntries(r, ResVelocity, {2950.2, 12.25, 2975, 2930, 45});
  SetEntries(r, ResRate, {612.4, 3.6, 620, 605, 15});
  SetEntries(r, ResTime, {0.5, 0, 0.5, 0.5, 0});
  SummaryInput in;
  in.Results = &r;
  in.Measured = MeasuredFor(kBurstEpoch);
  in.Table = &t;
  // The input is built from the plan, not the table, because the epoch column is dropped and the
  // columns shift.
  in.VelColumn = p.VelColumn;
  in.RateColumn = *p.RateColumn;
  in.ColumnCount = static_cast<int>(p.Columns.size());
  const SummaryValues v = FillSummaryValues(in);
  EXPECT_EQ(Column(v, 1), (Texts{"2950", "12", "2975", "2930", "45"}));
  EXPECT_EQ(Column(v, 2), (Texts{"612", "4", "620", "605", "15"}));
  // Ten cells are two columns of five rows. The time entries set above produce nothing for a
  // burst.
  EXPECT_EQ(v.Cells.size(), 10u) << "nothing else";
  // No rate (one round): missing.
  SetEntries(r, ResRate, {-99999, -99999, -99999, -99999, -99999});
  EXPECT_EQ(Column(FillSummaryValues(in), 2), (Texts{"----", "----", "----", "----", "----"}));
}

class SummaryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState();
    main = std::make_unique<StandInMainForm>();
  }
  void TearDown() override {
    delete FormShowSmry;
    FormShowSmry = nullptr;
    SummaryOpen = false;
    main.reset();
    ResetProgramState();
  }
  // The group's setup as the main window refreshes it: flags in the record and the column table
  // measured with the grid's font.
  void Setup(const TMeasurementFlags& f) {
    // Mirrors the main window's refresh: the global flags, the flags in the current test record,
    // then the global column table measured with FormFont(17). The null second argument is passed
    // as the program does here.
    MeasurementFlags = f;
    FlagsToRecord(f, CurrentTest);
    const QFontMetrics fm(FormFont(17));
    ASSERT_TRUE(BuildColumnTable(
        [&](const std::string& s) { return fm.horizontalAdvance(QString::fromStdString(s)); }, nullptr));
  }
  TFormShowSmry* Open() {
    // Opening sets the global pointer, the open flag and the main window's summary button, the
    // state that CloseReleasesTheButtonAndKeepsThePosition checks is undone on close.
    FormShowSmry = new TFormShowSmry;
    FormShowSmry->show();
    SummaryOpen = true;
    main->sbnSummary->setChecked(true);
    return FormShowSmry;
  }
  std::unique_ptr<StandInMainForm> main;
};

TEST_F(SummaryWindow, NormalTestLaidOutFilledAndCleared) {
  Setup(kNormal);
  ParamDPFormat[kParamTarget] = 2;
  Results.fill(-99999);
  SetEntries(Results, ResTime, {0.61, 0.0001, 0.62, 0.6, 0.02});
  SetEntries(Results, ResVelocity, {2810.44, 4.2, 2816, 2804.6, 11});
  SetEntries(Results, ResProof, {-3.2, 1.5, -1, -5, 4});
  SetEntries(Results, ResTimeOfFlight, {0.1112345, 0.0000012, 0.1113, 0.1111, 0.0002});
  SetEntries(Results, ResHorz, {-0.125, 0.5, 1.25, -1.5, 2.75});
  SetEntries(Results, ResVert, {0.3, 0.45, 1.1, -0.8, 1.9});
  SetEntries(Results, ResPeakA, {52012.4, 310.6, 52500, 51500, 1000});
  SetEntries(Results, ResTimeA, {1512, 12, 1530, 1490, 40});
  Results[ResGroupSize] = 3.456;
  Results[ResRadialSD] = 1.234;
  TFormShowSmry* w = Open();
  const TColumnTable& t = ColumnTable;
  EXPECT_EQ(w->windowTitle(), "Summary for test:  Lot 7 acceptance");
  EXPECT_EQ(w->Grid()->columnCount(), t.ColumnCount);
  EXPECT_EQ(w->Grid()->columnWidth(t.ColVel - 1), t.ColumnWidth(t.ColVel));
  // Row 0 holds the titles, rows 1 to 5 the statistics, and column 0 the row labels, so row 3 is
  // labelled "High".
  EXPECT_EQ(w->CellText(0, t.ColVel - 1), "Vel13");
  EXPECT_EQ(w->CellText(0, 0), "");
  EXPECT_EQ(w->CellText(3, 0), "High");
  EXPECT_EQ(w->CellText(1, t.ColVel - 1), "2810");
  // Row 4 in the column right of velocity is the proof's Low, -5.
  EXPECT_EQ(w->CellText(4, t.ColVel), "-5");
  EXPECT_EQ(w->CellText(2, t.ColVert - 1), "0.45");
  EXPECT_EQ(Child<QLabel>(w, "LabelGroupSize")->text(), "3.46");
  EXPECT_EQ(w->height(), 203);
  int x = 0;
  for (int k = 1; k < t.ColVert; ++k) x += t.ColumnWidth(k);
  // The group size label sits 6 pixels right of where the Vert column starts, and Label1 sits 90
  // pixels left of it.
  EXPECT_EQ(Child<QLabel>(w, "LabelGroupSize")->x(), x + 6);
  EXPECT_EQ(Child<QLabel>(w, "Label1")->x(), x - 90);
  // The heading strip: the heading colour with the group headings in black.
  const QImage& strip = w->HeadingImage();
  EXPECT_EQ(PixelAt(strip, 0, 0), HeadingColor);
  // Counts black pixels in the first 40 pixels of group 1's heading. More than 10 means the
  // heading text was drawn over the heading colour.
  int dark = 0;
  for (int px = t.GroupX[1]; px < t.GroupX[1] + 40; ++px)
    for (int py = 1; py < 22; ++py) dark += PixelAt(strip, px, py) == 0x000000;
  EXPECT_GT(dark, 10);
  SaveSnapshot(w, "summary_normal");
  // Clearing sets every value cell to "----" but keeps the row labels, blanks the group size and
  // drops the test name from the title.
  w->ClearSummary();
  EXPECT_EQ(w->CellText(1, t.ColVel - 1), "----");
  EXPECT_EQ(w->CellText(5, t.ColumnCount - 1), "----");
  EXPECT_EQ(w->CellText(3, 0), "High");
  EXPECT_EQ(Child<QLabel>(w, "LabelGroupSize")->text(), "");
  EXPECT_EQ(w->windowTitle(), "Summary");
  SaveSnapshot(w, "summary_normal_cleared");
}

TEST_F(SummaryWindow, BurstTestsAndTheLayoutAgain) {
  Setup(kBurstEpoch);
  Results.fill(-99999);
  SetEntries(Results, ResVelocity, {2950.2, 12.25, 2975, 2930, 45});
  SetEntries(Results, ResRate, {612.4, 3.6, 620, 605, 15});
  TFormShowSmry* w = Open();
  // With the epoch column left out, the grid has one column fewer than the table. Without target
  // coordinates, the height is 163 and the bottom panel is hidden.
  EXPECT_EQ(w->Grid()->columnCount(), ColumnTable.ColumnCount - 1);
  EXPECT_EQ(w->CellText(0, 1), "Vel13");
  EXPECT_EQ(w->CellText(1, 1), "2950");
  EXPECT_EQ(w->CellText(0, 2), "Rate of Fire");
  EXPECT_EQ(w->CellText(1, 2), "612");
  EXPECT_EQ(w->height(), 163);
  EXPECT_FALSE(Child<QWidget>(w, "PanelBottom")->isVisible());
  SaveSnapshot(w, "summary_burst_epoch");
  // Laid out again for a burst without an epoch column: column 0 keeps its width.
  const int first = w->Grid()->columnWidth(0);
  Setup(kBurst);
  w->LayoutSummary();
  w->FillSummary();
  EXPECT_EQ(w->Grid()->columnWidth(0), first);
  EXPECT_EQ(w->CellText(1, ColumnTable.ColVel - 1), "2950");
  EXPECT_EQ(w->CellText(1, ColumnTable.ColRate - 1), "612");
  SaveSnapshot(w, "summary_burst");
}

// A burst test without an epoch column in a new window: column 0 has the new grid's width of 64
// pixels, and the window is as wide as the summary's columns.
TEST_F(SummaryWindow, ABurstWithoutAnEpochColumnInANewWindow) {
  Setup(kBurst);
  Results.fill(-99999);
  SetEntries(Results, ResVelocity, {2950.2, 12.25, 2975, 2930, 45});
  TFormShowSmry* w = Open();
  EXPECT_EQ(w->Grid()->columnWidth(0), 64);
  int width = 64;
  for (int k = 2; k <= ColumnTable.ColumnCount; ++k) width += ColumnTable.ColumnWidth(k);
  // Column 0's 64 pixels plus columns 2 onward of the table, but never narrower than 105.
  EXPECT_EQ(w->width(), std::max(105, width));
  EXPECT_EQ(w->CellText(1, ColumnTable.ColVel - 1), "2950");
  SaveSnapshot(w, "summary_burst_new_window");
}

TEST_F(SummaryWindow, CloseReleasesTheButtonAndKeepsThePosition) {
  Setup(kNormal);
  TFormShowSmry* w = Open();
  w->move(40, 50);
  const QPoint at = w->pos();
  // Closing must uncheck the summary button without going through a click: the click counter stays
  // 0. The position is saved to Settings.
  main->buttonClicks = 0;
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(SummaryOpen);
  EXPECT_FALSE(main->sbnSummary->isChecked());
  EXPECT_EQ(main->buttonClicks, 0);
  EXPECT_EQ(Settings.SummaryFrmLeft, at.x());
  EXPECT_EQ(Settings.SummaryFrmTop, at.y());
}

TEST_F(SummaryWindow, FollowsTheShotsOfARunningTestAndTheGroupsOfAReport) {
  const TMeasurementFlags f = Only({&F::RoundNumber, &F::InstrumentalVelocity, &F::ProofDifference});
  Setup(f);
  CurrentTest.Gun.VelCrctn = 0;
  TFormShowSmry* w = Open();
  w->ClearSummary();
  const double velocities[] = {2800.4, 2810.6, 2795.2};
  // Each pass adds one shot and recomputes, so High (row 3) must track the largest velocity so
  // far: 2800 after one shot, then 2811.
  for (int n = 1; n <= 3; ++n) {
    // As the test loop does after each shot: the statistics, then the window filled.
    ShotCount = n;
    CurrentTest.ShotCount = static_cast<std::int16_t>(n);
    ShotTable[n].ResetValues();
    ShotTable[n].Velocity = velocities[n - 1];
    ShotTable[n].ProofDiff = n - 2;
    ComputeGroupStatistics();
    w->FillSummary();
    EXPECT_EQ(w->CellText(3, ColumnTable.ColVel - 1).toStdString(),
              FormatFixed(*std::max_element(velocities, velocities + n), 0));
  }
  // The average (2800.4 + 2810.6 + 2795.2) / 3 = 2802.07 shows "2802". The proof values -1, 0 and
  // 1 average to "0".
  EXPECT_EQ(w->CellText(1, ColumnTable.ColVel - 1), "2802");
  EXPECT_EQ(w->CellText(1, ColumnTable.ColVel), "0");
  // A report run loads another group: laid out and filled anew.
  CurrentTest.TestName = "Second group";
  Setup(Only({&F::RoundNumber, &F::InstrumentalVelocity}));
  w->LayoutSummary();
  w->FillSummary();
  EXPECT_EQ(w->windowTitle(), "Summary for test:  Second group");
  EXPECT_EQ(w->Grid()->columnCount(), 2);
}

}  // namespace

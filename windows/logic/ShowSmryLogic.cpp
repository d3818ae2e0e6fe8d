/*
 * Works out the summary window's column layout, target panel and headings from the shot grid's
 * column table, then fills the statistics cell texts from the results table. PlanSummaryLayout
 * picks one of three layouts: a normal test, a burst test, or a burst test with an epoch column.
 * FillSummaryValues writes through a Writer, which drops any cell outside the summary grid's
 * ColumnCount. A burst test gets only velocity, proof difference and rate cells. Any other test
 * gets one column per measured quantity.
 */
#include "ShowSmryLogic.h"

#include <algorithm>
#include <cmath>

#include "DateTexts.h"
#include "NumberText.h"
#include "ShownStatistics.h"
#include "Statistics.h"

namespace {

// Elements of Measured.
constexpr int kTarget = 14, kBurst = 18;

constexpr StatisticsOutput kWindow = StatisticsOutput::SummaryWindow;

struct Writer {
  const SummaryInput& in;
  SummaryValues& out;
  ShownUnits units;

  bool Column(int col) const { return col >= 0 && col < in.ColumnCount; }

  // A column outside 0 .. ColumnCount - 1 is skipped silently, so a stale column index writes
  // nothing.
  void Cell(int row, int col, std::string text) const {
    if (Column(col)) out.Cells[{row, col}] = std::move(text);
  }

  // The five entries of the quantity into column col, "----" for those without a value.
  void Quantity(const ShownQuantity& q, int col) const {
    if (!Column(col)) return;
    const TResultsTable& r = *in.Results;
    for (int i = ResAverage; i <= ResSpread; ++i) {
      std::string text = kMissingValue;
      if (!ShowsNoValue(q, kWindow, r, i)) {
        const double v = ShownEntry(q, kWindow, r, i, units);
        text = q.clock ? FormatDateTime("hh:nn:ss", v)
                       : FormatFloatFixed(v, q.width, units.Decimals(q.decimals));
      }
      // Entry i goes to row i + 1, below the title row.
      Cell(i + 1, col, std::move(text));
    }
  }
};

Writer WriterFor(const SummaryInput& in, SummaryValues& out) {
  ShownUnits u;
  u.CvrtDist1 = in.CvrtDist1;
  u.CvrtDist3to5 = in.CvrtDist3to5;
  u.CvrtPress = in.CvrtPress;
  u.VelocityDecimals = in.VelocityDecimals;
  u.BCDecimals = in.BCDecimals;
  u.TargetDecimals = in.TargetDecimals;
  return {in, out, u};
}

}  // namespace

// Copies only the first 30 flags, the size of MeasuredFlags.
MeasuredFlags MeasuredOf(const TTestRecord& rec) {
  MeasuredFlags m{};
  for (int i = 0; i < 30; ++i) m[static_cast<std::size_t>(i)] = rec.Measured[i];
  return m;
}

SummaryLayoutPlan PlanSummaryLayout(const TColumnTable& t, const MeasuredFlags& measured,
                                    int firstColumnWidth) {
  SummaryLayoutPlan p;
  const int count = std::clamp(t.ColumnCount, 0, kMaxColumns);
  auto column = [&](int k) { return SummaryColumn{t.ColumnWidth(k), k > 1 ? t.Title(k) : std::string()}; };
  if (!measured[kBurst]) {
    for (int k = 1; k <= count; ++k) p.Columns.push_back(column(k));
    p.VelColumn = t.ColVel;
  } else if (t.ColEpoch <= 0) {
    // Column 0 keeps its current width, and table column 1 is not used. Summary column k - 1 takes
    // table column k.
    p.Columns.assign(static_cast<std::size_t>(count), SummaryColumn{});
    if (count > 0) p.Columns[0].Width = firstColumnWidth;
    for (int k = 2; k <= count; ++k) p.Columns[static_cast<std::size_t>(k - 1)] = column(k);
    p.VelColumn = t.ColVel;
    p.RateColumn = t.ColRate;
  } else {
    // The epoch column is left out, so the velocity and rate columns are read one lower than the
    // table's.
    for (int k = 1; k <= count; ++k)
      if (k != t.ColEpoch) p.Columns.push_back(column(k));
    p.VelColumn = t.ColVel - 1;
    p.RateColumn = t.ColRate - 1;
  }
  if (measured[kTarget]) {
    // The summary column of the vertical coordinate is ColVert - 1; the target values start there.
    const int vert = std::clamp(t.ColVert - 1, 0, static_cast<int>(p.Columns.size()));
    int x = 0;
    for (int c = 0; c < vert; ++c) x += p.Columns[static_cast<std::size_t>(c)].Width;
    p.TargetPanel = true;
    p.TargetX = std::max(92, x);
    p.ClientHeight = 203;
  }
  int width = 0;
  for (const SummaryColumn& c : p.Columns) width += c.Width;
  p.ClientWidth = std::max(105, width);
  // Group headings are added only for a non-burst test.
  if (!measured[kBurst])
    for (int g = 1; g <= std::clamp(t.GroupCount, 0, kMaxGroups); ++g)
      p.Headings.push_back(
          {t.GroupX[static_cast<std::size_t>(g)], 1, t.GroupText[static_cast<std::size_t>(g)]});
  return p;
}

void FillVelocityValues(const SummaryInput& in, SummaryValues& out) {
  // VelColumn is 1-based, so 0 means there is no velocity column. The velocity goes into grid
  // column VelColumn - 1, and its proof difference goes one to the right.
  if (in.VelColumn < 1) return;
  const Writer w = WriterFor(in, out);
  w.Quantity(ShownQuantityOf(StatQuantity::Velocity), in.VelColumn - 1);
  const ShownQuantity& proof = ShownQuantityOf(StatQuantity::Proof);
  if (in.Measured[static_cast<std::size_t>(proof.measured)]) w.Quantity(proof, in.VelColumn);
}

SummaryValues FillSummaryValues(const SummaryInput& in) {
  SummaryValues out;
  // Without results or a column table, no cells are filled.
  if (!in.Results || !in.Table) return out;
  const Writer w = WriterFor(in, out);
  const TColumnTable& t = *in.Table;
  const auto& m = in.Measured;
  if (m[kBurst]) {
    FillVelocityValues(in, out);
    w.Quantity(ShownQuantityOf(StatQuantity::Rate), in.RateColumn - 1);
    return out;
  }
  // Each measured quantity under its shot-grid column, which is one to the right of the
  // summary's; the velocity and its proof difference by the summary's own velocity column.
  for (const ShownQuantity& q : kShownQuantities) {
    if (q.measured <= 0 || !m[static_cast<std::size_t>(q.measured)]) continue;
    switch (q.quantity) {
      // Rate is not shown for a non-burst test. Proof is already written by FillVelocityValues.
      case StatQuantity::Rate:
      case StatQuantity::Proof:
        break;
      case StatQuantity::Velocity:
        FillVelocityValues(in, out);
        break;
      default:
        w.Quantity(q, ColumnOf(q.quantity, t) - 1);
        break;
    }
  }
  if (m[kTarget]) {
    const int d = in.TargetDecimals;
    // Converted by CvrtDist3to5 and formatted seven characters wide.
    out.GroupSize = FormatFloatFixed((*in.Results)[ResGroupSize] * in.CvrtDist3to5, 7, d);
    out.RadialSD = FormatFloatFixed((*in.Results)[ResRadialSD] * in.CvrtDist3to5, 7, d);
  }
  return out;
}

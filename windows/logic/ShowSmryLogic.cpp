#include "ShowSmryLogic.h"

#include <algorithm>
#include <cmath>

#include "DateTexts.h"
#include "NumberText.h"
#include "Statistics.h"

namespace {

// Elements of Measured.
constexpr int kPeakA = 1, kTimeA = 2, kRiseA = 3, kAreaA = 4, kPeakB = 6, kTimeB = 7, kRiseB = 8, kAreaB = 9,
              kVelocity = 10, kProof = 11, kTimeFired = 13, kTarget = 14, kTimeOfFlight = 15, kBC = 16,
              kDownrange = 17, kBurst = 18;

// When a stored entry counts as missing.
enum class Missing { BelowZero, NoSignedValue };

bool IsMissing(double v, Missing rule) {
  if (std::isnan(v)) return true;
  return rule == Missing::BelowZero ? v < 0 : !HasSignedValue(v);
}

struct Writer {
  const SummaryInput& in;
  SummaryValues& out;

  bool Column(int col) const { return col >= 0 && col < in.ColumnCount; }

  void Cell(int row, int col, std::string text) const {
    if (Column(col)) out.Cells[{row, col}] = std::move(text);
  }

  // Entry i of the quantity at base, × factor, as shown with fixed p and d decimals: the ES is
  // the difference of the high and the low as they are shown.
  std::string Text(int base, int i, double factor, int p, int d) const {
    const double v = (*in.Results)[static_cast<std::size_t>(base + i)];
    return FormatFloatFixed(i == ResSpread ? ShownSpread(*in.Results, base, factor, p, d) : v * factor, p, d);
  }

  // The five entries from `base` into column col: value × factor, fixed p with d decimals.
  void Quantity(int base, int col, double factor, int p, int d, Missing rule = Missing::BelowZero) const {
    if (!Column(col)) return;
    for (int i = 0; i < 5; ++i) {
      const double v = (*in.Results)[static_cast<std::size_t>(base + i)];
      Cell(i + 1, col, IsMissing(v, rule) ? kMissingValue : Text(base, i, factor, p, d));
    }
  }
};

}  // namespace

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
    p.Columns.assign(static_cast<std::size_t>(count), SummaryColumn{});
    if (count > 0) p.Columns[0].Width = firstColumnWidth;
    for (int k = 2; k <= count; ++k) p.Columns[static_cast<std::size_t>(k - 1)] = column(k);
    p.VelColumn = t.ColVel;
    p.RateColumn = t.ColRate;
  } else {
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
  if (!measured[kBurst])
    for (int g = 1; g <= std::clamp(t.GroupCount, 0, kMaxGroups); ++g)
      p.Headings.push_back(
          {t.GroupX[static_cast<std::size_t>(g)], 1, t.GroupText[static_cast<std::size_t>(g)]});
  return p;
}

void FillVelocityValues(const SummaryInput& in, SummaryValues& out) {
  if (in.VelColumn < 1) return;
  const Writer w{in, out};
  const int d = in.VelocityDecimals;
  w.Quantity(ResVelocity, in.VelColumn - 1, in.CvrtDist1, 8, d);
  if (in.Measured[kProof]) {
    const int col = in.VelColumn;
    if (!w.Column(col)) return;
    for (int i = 0; i < 5; ++i) {
      const double v = (*in.Results)[static_cast<std::size_t>(ResProof + i)];
      const bool spread = i == ResDeviation || i == ResSpread;
      const bool missing = IsMissing(v, spread ? Missing::BelowZero : Missing::NoSignedValue);
      w.Cell(i + 1, col, missing ? kMissingValue : w.Text(ResProof, i, in.CvrtDist1, 8, d));
    }
  }
}

SummaryValues FillSummaryValues(const SummaryInput& in) {
  SummaryValues out;
  if (!in.Results || !in.Table) return out;
  const Writer w{in, out};
  const TColumnTable& t = *in.Table;
  const auto& m = in.Measured;
  if (m[kBurst]) {
    FillVelocityValues(in, out);
    w.Quantity(ResRate, in.RateColumn - 1, 1, 7, 0);
    return out;
  }
  if (m[kTimeFired] && w.Column(t.ColTime - 1)) {
    for (int i = 0; i < 5; ++i) {
      const double v = (*in.Results)[static_cast<std::size_t>(ResTime + i)];
      w.Cell(i + 1, t.ColTime - 1,
             IsMissing(v, Missing::BelowZero) ? kMissingValue : FormatDateTime("hh:nn:ss", v));
    }
  }
  if (m[kBC]) w.Quantity(ResBC, t.ColBC - 1, 1, 7, in.BCDecimals);
  if (m[kDownrange]) w.Quantity(ResDownrangeVel, t.ColVelT - 1, in.CvrtDist1, 8, in.VelocityDecimals);
  if (m[kVelocity]) FillVelocityValues(in, out);
  struct Pressure {
    int flag, base, col;
    double factor;
  };
  const Pressure pressures[] = {
      {kPeakA, ResPeakA, t.ColPeakA, in.CvrtPress},
      {kAreaA, ResAreaA, t.ColAreaA, 1},
      {kRiseA, ResRiseA, t.ColRiseA, 1},
      {kTimeA, ResTimeA, t.ColTimeA, 1},
      {kPeakB, ResPeakB, t.ColPeakB, in.CvrtPress},
      {kAreaB, ResAreaB, t.ColAreaB, 1},
      {kRiseB, ResRiseB, t.ColRiseB, 1},
      {kTimeB, ResTimeB, t.ColTimeB, 1},
  };
  for (const Pressure& p : pressures)
    if (m[static_cast<std::size_t>(p.flag)]) w.Quantity(p.base, p.col - 1, p.factor, 7, 0);
  if (m[kTarget]) {
    const int d = in.TargetDecimals;
    w.Quantity(ResHorz, t.ColVert - 2, in.CvrtDist3to5, 7, d, Missing::NoSignedValue);
    w.Quantity(ResVert, t.ColVert - 1, in.CvrtDist3to5, 7, d, Missing::NoSignedValue);
    out.GroupSize = FormatFloatFixed((*in.Results)[ResGroupSize] * in.CvrtDist3to5, 7, d);
    out.RadialSD = FormatFloatFixed((*in.Results)[ResRadialSD] * in.CvrtDist3to5, 7, d);
  }
  if (m[kTimeOfFlight]) w.Quantity(ResTimeOfFlight, t.ColTOF - 1, 1000000, 9, 0);
  return out;
}

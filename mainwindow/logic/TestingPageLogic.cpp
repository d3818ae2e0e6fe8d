/*
 * Builds the testing page's display data from the program's globals. ShotRowCells reads ShotTable,
 * MeasurementFlags and ColumnTable into text cells through RowWriter, which drops any column the
 * table lacks. The curve, layout, scroll and arrow functions are pixel arithmetic on the positions
 * they are given. SetSmallTargetGeometry instead writes the small target's globals. Nothing here
 * draws; callers place the results on widgets.
 */
#include "TestingPageLogic.h"

#include <algorithm>
#include <cmath>

#include "DateTexts.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "Units.h"

namespace {

constexpr const char* kNone = "----";

// nearbyint uses the current rounding mode, by default half to even, so 2.5 gives 2 and 3.5 gives
// 4.
int Rounded(double v) {
  return static_cast<int>(std::nearbyint(v));
}

class RowWriter {
 public:
  // Cells for columns the table lacks are dropped here, so callers can put every enabled quantity
  // without checking.
  void Put(int column, std::string text) {
    if (ColumnTable.HasColumn(column)) cells.push_back({column, std::move(text)});
  }
  // A value that passes its test but is no finite number (a garbled record) shows "----" too.
  void Value(int column, bool valid, double v, int decimals) {
    Put(column, valid && std::isfinite(v) ? FormatFixed(v, decimals) : kNone);
  }
  std::vector<TRowCell> cells;
};

double VelocityCorrection() {
  const double c = CurrentTest.Gun.VelCrctn;
  // A NaN or infinite correction counts as 0, so it cannot turn a valid velocity into "----".
  return std::isfinite(c) ? c : 0.0;
}

void PressureCells(RowWriter& w, const TShotResultRecord& s, bool peak, bool time, bool rise, bool area,
                   const TColumnTable& t, bool channelA) {
  const double pk = channelA ? s.PeakA : s.PeakB;
  const double tm = channelA ? s.TimeA : s.TimeB;
  const double rs = channelA ? s.RiseA : s.RiseB;
  const double ar = channelA ? s.AreaA : s.AreaB;
  // Cells go out in the order rise, area, peak, time, not in column order. The returned vector
  // keeps that push order.
  if (rise) w.Value(channelA ? t.ColRiseA : t.ColRiseB, rs > 0, rs, 0);
  if (area) w.Value(channelA ? t.ColAreaA : t.ColAreaB, ar > 0, ar * Units.CvrtArea, 0);
  if (peak) w.Value(channelA ? t.ColPeakA : t.ColPeakB, pk > 0, pk * Units.CvrtPress, 0);
  if (time) w.Value(channelA ? t.ColTimeA : t.ColTimeB, tm > 0, tm, 0);
}

}  // namespace

std::vector<TRowCell> ShotRowCells(int n) {
  RowWriter w;
  // ShotTable is indexed from 1 here; an index out of range gives no cells.
  if (n < 1 || n > kShotTableSize) return w.cells;
  const TShotResultRecord& s = ShotTable[n];
  const TMeasurementFlags& f = MeasurementFlags;
  const TColumnTable& t = ColumnTable;
  const int velDecimals = VelocityDPFormat;

  if (f.RoundNumber) w.Put(t.ColRnd, " " + std::to_string(n));
  if (f.TimeOfDayFired) w.Put(t.ColTime, FormatDateTime("hh:nn:ss", s.TimeFired));
  if (f.BurstRateOfFire) {
    if (s.RateOfFire > 0)
      w.Value(t.ColRate, true, s.RateOfFire, 0);
    else
      w.Put(t.ColRate, n == 1 ? "xxx" : kNone);
    if (f.BurstInstVelocity)
      w.Value(t.ColVel, s.Velocity > 0, (s.Velocity + VelocityCorrection()) * Units.CvrtDist1, velDecimals);
    if (f.BurstEpochTime) w.Value(t.ColEpoch, s.EpochTime >= 0, s.EpochTime, 6);
    // Burst rows stop here, so the normal-test cells below never appear, even when their flags are
    // set.
    return w.cells;
  }

  bool velocityShown = false;
  if (f.InstrumentalVelocity) {
    velocityShown = s.Velocity > 0;
    w.Value(t.ColVel, velocityShown, (s.Velocity + VelocityCorrection()) * Units.CvrtDist1, velDecimals);
    if (f.ProofDifference)
      w.Value(t.ColPrf, HasSignedValue(s.ProofDiff) && velocityShown, s.ProofDiff * Units.CvrtDist1,
              velDecimals);
  }
  if (f.BallisticCoefficient) w.Value(t.ColBC, s.BC > 0, s.BC, ParamDPFormat[kParamBC]);
  PressureCells(w, s, f.PeakPressA, f.TimeToPeakA, f.RiseTimeA, f.AreaUnderCurveA, t, true);
  PressureCells(w, s, f.PeakPressB, f.TimeToPeakB, f.RiseTimeB, f.AreaUnderCurveB, t, false);
  if (f.DownrangeVelocity) {
    // MissingMics covers only normal shots; beyond kMaxNormalShots there is no suffix.
    const std::string mics = n <= kMaxNormalShots ? MissingMics[n] : std::string();
    const double shown = s.DownrangeVel * Units.CvrtDist1;
    // Unlike the muzzle velocity, 0 passes. The text is the number followed directly by the
    // missing-mic string.
    if (s.DownrangeVel >= 0 && std::isfinite(shown))
      w.Put(t.ColVelT, FormatFixed(shown, velDecimals) + mics);
    else
      w.Put(t.ColVelT, mics.empty() ? kNone : mics);
  }
  // Seconds shown as microseconds: 0.0012 s gives 1200.
  if (f.TimeOfFlight) w.Value(t.ColTOF, s.TimeOfFlight > 0, s.TimeOfFlight * 1000000.0, 0);
  // Horizontal goes in the column left of ColVert, so ColVert must be at least 2.
  if (f.TargetCoordinates && t.ColVert > 1) {
    const int decimals = ParamDPFormat[kParamTarget];
    w.Value(t.ColVert - 1, HasSignedValue(s.TargetX), s.TargetX * Units.CvrtDist3to5, decimals);
    w.Value(t.ColVert, HasSignedValue(s.TargetY), s.TargetY * Units.CvrtDist3to5, decimals);
  }
  return w.cells;
}

int CurveBaseline(int n, int gridTop, int rowHeight, int stripTop) {
  // For example, n = 2, grid top 40, row height 20 and strip top 10 give 40 + 60 - 5 - 10 = 85.
  return gridTop + (n + 1) * rowHeight - 5 - stripTop;
}

std::vector<TPixel> ShotCurvePoints(int n, bool channelA, int baseline) {
  std::vector<TPixel> points;
  if (n < 1 || n > kMaxNormalShots) return points;
  const TPressureSamples& samples = channelA ? PressSamplesA : PressSamplesB;
  // One baseline point plus one point per plotted sample.
  points.reserve(101);
  points.push_back({5, baseline});
  for (int i = 1; i <= 100; ++i) {
    // Samples are indexed [sample][shot], using samples 0, 4, ..., 396. A larger value moves the
    // point up, since screen y grows downward.
    const double v = samples[(i - 1) * 4][n - 1];
    points.push_back({i + 5, baseline - Rounded(v * CurveStripScale)});
  }
  return points;
}

TCurveColors CurveColorsOf(int n) {
  // An omitted shot gets the background colour for both channels, so its curves do not stand out
  // from the strip.
  if (n >= 1 && n <= kShotTableSize && CurrentTest.Omitted[n - 1]) return {BackgroundColor, BackgroundColor};
  return {CurveColorA, CurveColorB};
}

int TestingGridLeft(int gridWidth, bool pressureCurves) {
  // A grid 400 wide gives 250 with curves and (758 - 400) / 2 = 179 without.
  int left = pressureCurves ? 650 - gridWidth : (758 - gridWidth) / 2;
  return std::max(0, left);
}

int MuzToScr1TestLabelLeft(int width) {
  return (103 - width) / 2 + 89;
}
int Scr1ToScr3TestLabelLeft(int width) {
  return (91 - width) / 2 + 192;
}

int ScrollPositionForRow(int row, int rowHeight, int gridTop, int position, int viewHeight) {
  if (row <= 1) return 0;
  // For example, row 10, row height 20 and grid top 30 give c = 270. At position 300, 270 - 30 <
  // 300, so the page scrolls to 210. At position 0 with a view 200 high, 200 < 270, so it scrolls
  // to 70.
  const int c = rowHeight * (row + 2) + gridTop;
  if (c - Rounded(1.5 * rowHeight) < position) return std::max(0, c - 3 * rowHeight);
  if (position + viewHeight < c) return std::max(0, c - viewHeight);
  return position;
}

void SetSmallTargetGeometry(double trgtSize) {
  TargetCenterX = 73;
  TargetCenterY = 73;
  // The centre is set even when the size is rejected; only the scales keep their old values.
  if (!(trgtSize > 0) || !std::isfinite(trgtSize)) return;
  TargetHalfSize = trgtSize / 2;
  TargetDiagScale = 1.4142136 / trgtSize;
  TargetPixelScale = 145 / trgtSize;
}

// The three posts and the joining line come first, then one stroke per head row at each end.
std::vector<TArrowLine> DownrangeArrow(int pageLeft, int pageTop, int panelLeft, int panelTop) {
  std::vector<TArrowLine> lines = {
      {pageLeft + 238, pageTop, pageLeft + 238, 4, 2},
      {panelLeft + 72, panelTop - 3, panelLeft + 72, 4, 2},
      {pageLeft + 241, 10, panelLeft + 70, 10, 1},
  };
  // The head strokes narrow toward each post: the left head's widest stroke is at +244 and its
  // narrowest at +242, nearer the post at +238. The right head's widest is at +66 and its
  // narrowest at +68, nearer the post at +72.
  const int heads[3][2] = {{7, 14}, {8, 13}, {9, 12}};
  for (int i = 0; i < 3; ++i) {
    lines.push_back({pageLeft + 244 - i, heads[i][0], pageLeft + 244 - i, heads[i][1], 1});
    lines.push_back({panelLeft + 66 + i, heads[i][0], panelLeft + 66 + i, heads[i][1], 1});
  }
  return lines;
}

int Scr2ToTrgtTestLabelLeft(int pageLeft, int panelLeft, int width) {
  const int a = pageLeft + 238, b = panelLeft + 72;
  // The midpoint of the two posts, by integer division, less half the label's width.
  return (a + b) / 2 - width / 2;
}

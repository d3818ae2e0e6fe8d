/*
 * Pure computations behind the pressure window. FindCurvePeak gives the peak counts that go into
 * RoundInput, PlanRound picks the channel with the higher psi peak as the common scale and builds
 * the label, and CurvePoints turns samples into pixels using the plan's ScaleA or ScaleB and the
 * grid from PressureGridLayout. No state is shared between calls.
 */
#include "PressureLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NumberText.h"

namespace {

// Halves to even, in floating point (no conversion of a value that might not fit).
double RoundValue(double v) {
  return std::nearbyint(v);
}

bool Usable(double pressVolt) {
  return std::isfinite(pressVolt) && pressVolt > 0;
}

// A channel's peak in psi for the comparison; a value that is no number counts as none.
double PeakPsi(int counts, double pressVolt) {
  // An infinite or NaN calibration gives a non-finite product, counted as 0, so it cannot win the
  // channel comparison.
  const double v = RoundValue(counts * pressVolt);
  return std::isfinite(v) ? v : 0;
}

}  // namespace

PressureGrid PressureGridLayout(int width, int height, int step) {
  PressureGrid g;
  g.Step = step;
  if (step < 1 || width < 1 || height < 1) return g;
  g.Columns = width / step;
  // Example: width 410, step 40 gives 10 columns and a margin of 5, with vertical lines at x = 5,
  // 45, ... 405.
  g.LeftMargin = (width - g.Columns * step) / 2;
  for (int i = 0; i <= g.Columns; ++i) {
    const int x = g.LeftMargin + i * step;
    g.Lines.push_back({x, 0, x, height - 1});
  }
  g.Rows = height / step;
  g.TopMargin = (height - g.Rows * step) / 2;
  for (int i = 0; i <= g.Rows; ++i) {
    const int y = g.TopMargin + i * step;
    g.Lines.push_back({0, y, width - 1, y});
  }
  g.BaseLine = g.TopMargin + g.Rows * step;
  return g;
}

CurvePeak FindCurvePeak(std::span<const std::int16_t> s) {
  CurvePeak p;
  const int n = static_cast<int>(s.size());
  for (int k = 1; k <= n; ++k) {
    // With >= the last of equal maxima wins; since Counts starts at 0, all-negative samples leave
    // Sample at 0.
    if (s[k - 1] >= p.Counts) {
      p.Counts = s[k - 1];
      p.Sample = k;
    }
  }
  const int at = p.Sample;
  // at from 3 to 398 with 400 samples keeps at - 2 and at + 2 inside 1 .. 400.
  if (at < 3 || at > 398 || n < 400) return p;
  auto v = [&](int k) { return static_cast<double>(s[k - 1]); };
  double y1, y2, y3, y4;
  // The four points are chosen so the peak and its higher neighbour form the inner pair.
  if (v(at + 1) > v(at - 1)) {
    y1 = v(at - 1), y2 = v(at), y3 = v(at + 1), y4 = v(at + 2);
  } else {
    y1 = v(at - 2), y2 = v(at - 1), y3 = v(at), y4 = v(at + 1);
  }
  p.Refined = RefineParabolaPeak(y1, y2, y3, y4, p.Counts);
  return p;
}

bool RefineParabolaPeak(double y1, double y2, double y3, double y4, int& peak) {
  if (!(y1 <= 0.99 * y2 && y4 <= 0.99 * y3)) return false;
  const double denominator = 16 * (y1 - y2 - y3 + y4);
  if (denominator == 0) return false;
  const double d = y1 + 3 * y2 - 5 * y3 + y4;
  const double vertex = RoundValue(y2 - d * d / denominator);
  // Checked before the cast, since converting an out-of-range double to int is undefined.
  if (!std::isfinite(vertex) || std::fabs(vertex) > std::numeric_limits<int>::max()) return false;
  peak = static_cast<int>(vertex);
  return true;
}

double VoltsPerDivisionRaw(int top, int gridStep) {
  // Example: top 190 counts, grid step 40 gives (40 / 400) / (190 / 190) = 0.1. PlanRound only
  // calls this with top of at least 1.
  return (gridStep / 400.0) / (190.0 / top);
}

double VoltsPerDivision(int top, int gridStep) {
  static constexpr double kLadder[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};
  const double v = VoltsPerDivisionRaw(top, gridStep);
  for (double rung : kLadder)
    if (rung > v) return rung;
  return 10;
}

int MicrosecondsPerSample(int timeBase) {
  if (timeBase == 10) return 10;
  if (timeBase == 15) return 20;
  return 5;
}

RoundPlan PlanRound(const RoundInput& in) {
  RoundPlan p;
  const std::string round = " Round:  " + std::to_string(in.Round);
  if (in.Round < 1 || in.Round > in.ShotCount) return p;
  if (in.Omitted) {
    p.What = RoundPlan::Omitted;
    p.Label = round + "  omited";
    return p;
  }
  // On equal psi peaks channel A sets the scale.
  p.ScaleOnA = PeakPsi(in.PeakA, in.PressVoltA) >= PeakPsi(in.PeakB, in.PressVoltB);
  p.Top = p.ScaleOnA ? in.PeakA : in.PeakB;
  const double pressVolt = p.ScaleOnA ? in.PressVoltA : in.PressVoltB;
  if (p.Top < 1 || !Usable(pressVolt) || in.GridStep < 1) {
    p.What = RoundPlan::NoData;
    p.Label = round + "  no pressure data";
    return p;
  }
  p.What = RoundPlan::Curves;
  p.Volts = VoltsPerDivision(p.Top, in.GridStep);
  p.PixelsPerPsi = (in.GridStep / 400.0 / p.Volts) / pressVolt;
  const double pressurePerDivision = pressVolt * p.Volts * in.CvrtPress;
  const int timePerDivision = in.GridStep * MicrosecondsPerSample(in.TimeBase);
  p.Label = round + "        " + in.LabelPress + "/Div.: " + FormatFloatNumber(pressurePerDivision, 15, 0) +
            "         \xB5s/Div.:  " + std::to_string(timePerDivision);
  p.DrawA = in.CurveA;
  p.DrawB = in.CurveB;
  p.ScaleA = p.PixelsPerPsi * in.PressVoltA;
  p.ScaleB = p.PixelsPerPsi * in.PressVoltB;
  return p;
}

std::vector<PixelPoint> CurvePoints(std::span<const std::int16_t> samples, double scale,
                                    const PressureGrid& grid, int width, int height) {
  std::vector<PixelPoint> pts;
  if (width < 1 || height < 1) return pts;
  const bool finite = std::isfinite(scale);
  // The clamp is done in double before the cast, so off-image values cannot overflow int.
  auto clampX = [&](double x) { return static_cast<int>(std::clamp(x, 0.0, width - 1.0)); };
  auto clampY = [&](double y) { return static_cast<int>(std::clamp(y, 0.0, height - 1.0)); };
  pts.reserve(samples.size() + 1);
  pts.push_back({clampX(grid.LeftMargin), clampY(grid.BaseLine)});
  for (std::size_t k = 1; k <= samples.size(); ++k) {
    // A non-finite scale draws the curve flat on the base line.
    const double h = finite ? RoundValue(samples[k - 1] * scale) : 0;
    pts.push_back({clampX(grid.LeftMargin + static_cast<double>(k) - 1), clampY(grid.BaseLine - h)});
  }
  return pts;
}

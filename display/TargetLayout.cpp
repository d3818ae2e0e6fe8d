/*
 * Pure geometry for the small target and the magnified target window, with no widget access.
 * ComputeHitExtents reduces the shots to extents and a mean. GroupOutlineBounds uses those extents
 * for the outline on the small target, and ComputeMagnifiedView uses them for the zoomed view.
 * PlanMagnifiedTarget combines the view, each valid shot's pixel, the group-centre mark, the grid
 * step and the grid lines into one plan. Round is the shared pixel rounding for all of them.
 */
#include "TargetLayout.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"

namespace {

// Whole pixels: nearest, halves to even; values far outside any image are held at ±1e6 first, so
// that a garbled coordinate cannot overflow the conversion.
int Round(double v) {
  // Casting NaN to int is undefined, so NaN is mapped to 0 before the clamp.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -1e6, 1e6);
  // Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

}  // namespace

bool IsHitOnTarget(float x, float y, double halfSize) {
  // E.g. halfSize 3 gives a limit of 2.75; the test is strict, so a hit at exactly 2.75 is off the
  // target.
  const float limit = static_cast<float>(halfSize - 0.25);
  return IsHit(x, y) && std::fabs(x) < limit && std::fabs(y) < limit;
}

PixelPoint SmallTargetPixel(double x, double y, const SmallTargetGeometry& g) {
  // Rows are subtracted because y grows upward; with centre 73 and scale 10, the point (1, 1) maps
  // to (83, 63).
  return {g.CenterX + Round(x * g.PixelScale), g.CenterY - Round(y * g.PixelScale)};
}

std::vector<PixelBox> HitMarkBoxes(PixelPoint p, int holeSizeSetting) {
  const int x = p.X, y = p.Y;
  // Negative settings also get the single pixel.
  if (holeSizeSetting < 1) return {{x, y, x, y}};
  if (holeSizeSetting == 1) return {{x - 1, y, x + 1, y}, {x, y - 1, x, y + 1}};
  if (holeSizeSetting == 2) return {{x - 1, y - 1, x + 1, y + 1}};
  // The two boxes overlap in the central 3 × 3 pixels.
  return {{x - 2, y - 1, x + 2, y + 1}, {x - 1, y - 2, x + 1, y + 2}};
}

HitExtents ComputeHitExtents(std::span<const TargetHit> shots) {
  HitExtents e;
  double sumX = 0, sumY = 0;
  for (const TargetHit& h : shots) {
    // Skipped shots do not count, so Count can be smaller than shots.size().
    if (!IsValidHit(h)) continue;
    ++e.Count;
    if (h.X < e.MinX) e.MinX = h.X;
    if (h.X > e.MaxX) e.MaxX = h.X;
    if (h.Y < e.MinY) e.MinY = h.Y;
    if (h.Y > e.MaxY) e.MaxY = h.Y;
    sumX += h.X;
    sumY += h.Y;
  }
  // With no valid hit the centre stays 0, which avoids dividing by zero.
  if (e.Count > 0) {
    e.CenterX = sumX / e.Count;
    e.CenterY = sumY / e.Count;
  }
  return e;
}

OutlineBounds GroupOutlineBounds(const HitExtents& e, double holeSize, int viewWidth, int viewHeight) {
  OutlineBounds b;
  if (e.Count == 0) {
    // With no valid hit the outline is a 1.5 inch square on the target centre.
    b = {-0.75f, 0.75f, -0.75f, 0.75f};
  } else {
    // A single hit has no spread, so it gets a fixed margin; e.g. hits from -1 to 1 with hole 0.31
    // give -1.93 .. 1.93.
    const double margin = e.Count == 1 ? 0.75 : 3 * holeSize;
    b.MinX = static_cast<float>(e.MinX - margin);
    b.MaxX = static_cast<float>(e.MaxX + margin);
    b.MinY = static_cast<float>(e.MinY - margin);
    b.MaxY = static_cast<float>(e.MaxY + margin);
  }
  // Sizes below 1 are raised to 1 so the aspect ratio never divides by zero.
  const double w = std::max(1, viewWidth), h = std::max(1, viewHeight);
  const double sx = b.MaxX - b.MinX, sy = b.MaxY - b.MinY;
  // The short side is widened equally on both ends until sx:sy equals w:h; e.g. sx 2, sy 3, view
  // 300 × 200 gives d 1.25 and sx 4.5.
  if (sy * w / h > sx) {
    const double d = (sy * w / h - sx) / 2;
    b.MinX = static_cast<float>(b.MinX - d);
    b.MaxX = static_cast<float>(b.MaxX + d);
  } else if (sx * h / w > sy) {
    const double d = (sx * h / w - sy) / 2;
    b.MinY = static_cast<float>(b.MinY - d);
    b.MaxY = static_cast<float>(b.MaxY + d);
  }
  return b;
}

PixelBox OutlineCorners(const OutlineBounds& b, const SmallTargetGeometry& g) {
  const double s = g.PixelScale;
  // Each corner is moved one pixel outward; the Y terms are subtracted because rows grow downward,
  // so MinY gives the lower, larger row.
  return {g.CenterX + Round(b.MinX * s) - 1, g.CenterY - Round(b.MinY * s) + 1,
          g.CenterX + Round(b.MaxX * s) + 1, g.CenterY - Round(b.MaxY * s) - 1};
}

double ChooseGridStep(double extent, double cvrt, double invCvrt) {
  static constexpr double kLadder[] = {0.25, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9};
  const double width = extent * cvrt;
  // A non-finite width falls back to the smallest rung.
  if (!std::isfinite(width)) return kLadder[0] * invCvrt;
  // The step aims at about seven grid lines across; e.g. a width of 20 gives r ≈ 2.86 and so the
  // rung 3.
  const double r = width / 7;
  for (double rung : kLadder)
    if (rung > r) return rung * invCvrt;
  // 5k for the smallest k from 2 with 5k above r; k goes no further than a fifth of the width,
  // which always leaves room for it.
  const double limit = std::trunc(width / 5);
  // E.g. a width of 200 gives r ≈ 28.6 and k = 6, so the step is 30, within the limit of 40.
  double k = std::max(2.0, std::floor(r / 5) + 1);
  if (k > limit) k = std::max(2.0, limit);
  return 5 * k * invCvrt;
}

MagnifiedView ComputeMagnifiedView(const HitExtents& e, double holeSize, int width, int height) {
  MagnifiedView v;
  const double h = holeSize;
  // Both spans get two hole sizes of margin on each side and are at least six hole sizes, so a
  // single hit still gets a view of nonzero size.
  v.SpanX = static_cast<float>((e.MaxX - e.MinX) + 4 * h);
  v.SpanY = static_cast<float>((e.MaxY - e.MinY) + 4 * h);
  const float least = static_cast<float>(6 * h);
  if (v.SpanX < least) v.SpanX = least;
  if (v.SpanY < least) v.SpanY = least;
  const double w = std::max(1, width), ht = std::max(1, height);
  // The smaller scale makes both spans fit, which leaves spare room along the other axis.
  v.Scale = std::min(w / v.SpanX, ht / v.SpanY);
  // Left and Top put the midpoint of the extents at the image centre; Top adds because y grows
  // upward.
  v.Left = (e.MaxX + e.MinX) / 2 - (w / v.Scale) / 2;
  v.Top = (e.MaxY + e.MinY) / 2 + (ht / v.Scale) / 2;
  v.ShapeSize = std::max(5, Round(h * v.Scale));
  return v;
}

PixelPoint MagnifiedPixel(const MagnifiedView& v, double x, double y) {
  return {Round((x - v.Left) * v.Scale), Round((v.Top - y) * v.Scale)};
}

PixelPoint ShapeOrigin(int imageLeft, int imageTop, int x, int y, int shapeSize) {
  // With halves to even, a size of 5 gives a half of 2 and a size of 7 gives a half of 4.
  const int half = Round(shapeSize / 2.0);
  return {imageLeft + x - half, imageTop + y - half};
}

TargetGrid MagnifiedGrid(int width, int height, double step, double scale) {
  TargetGrid g;
  const double pitch = step * scale;
  // One direction: false when it reached the cap.
  auto direction = [&](int half, bool vertical) {
    int offset = 0;
    int i = 0;
    while (offset < half) {
      // Offset 0 draws the centre line twice at the same place; a non-finite pitch keeps the
      // offset at 0, so the loop runs until it hits the cap.
      offset = std::isfinite(pitch) ? Round(i * pitch) : 0;
      // Lines within one pixel of the image edge are not drawn.
      if (half - offset > 1) {
        for (int at : {half - offset, half + offset}) {
          if (vertical)
            g.Lines.push_back({at, 1, at, height - 1});
          else
            g.Lines.push_back({1, at, width - 1, at});
        }
      }
      ++i;
      // The cap is tested before the loop condition, so a direction whose offset for i = 20
      // reaches half still counts as capped.
      if (i > 20) return false;
    }
    return true;
  };
  // The || stops early, so when the vertical lines are capped no horizontal lines are computed.
  g.Capped = !direction(width / 2, true) || !direction(height / 2, false);
  return g;
}

MagnifiedPlan PlanMagnifiedTarget(std::span<const TargetHit> shots, const HitExtents& extents,
                                  const MagnifiedInput& in) {
  MagnifiedPlan p;
  // Hole sizes below 0.15 and NaN both become 0.15.
  p.HoleSize = in.HoleSize < 0.15 || std::isnan(in.HoleSize) ? 0.15 : in.HoleSize;
  p.View = ComputeMagnifiedView(extents, p.HoleSize, in.Width, in.Height);
  for (std::size_t i = 0; i < shots.size(); ++i)
    if (IsValidHit(shots[i]))
      p.Shots.push_back({static_cast<int>(i) + 1, MagnifiedPixel(p.View, shots[i].X, shots[i].Y)});
  // The centre mark appears only when at least two hits are valid.
  if (p.Shots.size() >= 2) {
    p.CenterShown = true;
    const PixelPoint c = MagnifiedPixel(p.View, extents.CenterX, extents.CenterY);
    // The label is placed at the centre pixel converted to panel coordinates, moved 6 pixels left
    // and 9 up.
    p.CenterLabel = {c.X + in.Left - 6, c.Y + in.Top - 9};
    p.CenterHint = "Center of group\r\nHorz: " + FormatFloatFixed(extents.CenterX * in.Cvrt, 7, 2) + "\r\n" +
                   " Vert: " + FormatFloatFixed(extents.CenterY * in.Cvrt, 7, 2);
  }
  // The visible width in inches is the image width divided by the pixels per inch.
  p.GridStep = ChooseGridStep(std::max(1, in.Width) / p.View.Scale, in.Cvrt, in.InvCvrt);
  p.Grid = MagnifiedGrid(in.Width, in.Height, p.GridStep, p.View.Scale);
  if (!p.Grid.Capped) {
    p.GridLabelSet = true;
    const double shown = p.GridStep * in.Cvrt;
    // Steps of 1 or more in display units get one decimal and smaller ones get two, e.g. 0.25.
    p.GridLabel = FormatFloatFixed(shown, 6, shown >= 1.0 ? 1 : 2);
  }
  return p;
}

std::string GroupValueText(double valueInches, double cvrt) {
  const double v = valueInches * cvrt;
  // The two-decimal format is kept only below 9.995, so values that would round up to 10 are shown
  // with one decimal.
  return FormatFloatFixed(v, 15, v < 9.995 ? 2 : 1);
}

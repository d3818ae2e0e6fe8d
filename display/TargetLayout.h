// Geometry of the two target views, without widgets: where a hit lies on the small target of the
// testing page and which pixels its mark covers, the extents and centre of the valid hits, the
// outline of the group's area, the zoomed view of the target window (scale, shot positions,
// group-centre mark, grid) and the grid-step rule that the report's target plot uses too.
//
// Coordinates are impact coordinates in inches, x to the right and y upwards from the target
// centre; pixel rows grow downwards. Whole pixels are rounded to the nearest, halves to even.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "PrjConst.h"

// One shot as the target views see it.
struct TargetHit {
  double X = -99999;  // in; -99999 = no impact
  double Y = -99999;
  bool Omitted = false;
};

// A hit counts for the extents, the centre and the magnified view when its shot is not omitted
// and its impact is a hit (IsHit: both coordinates).
inline bool IsValidHit(const TargetHit& h) {
  return !h.Omitted && IsHit(h.X, h.Y);
}

// True for a hit (IsHit) whose |x| and |y| are below halfSize - 0.25, the limit computed in single
// precision.
bool IsHitOnTarget(float x, float y, double halfSize);

struct PixelPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// An inclusive box of pixels: X1..X2, Y1..Y2.
struct PixelBox {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const PixelBox&) const = default;
};

// The small target of the testing page: its centre pixel and its pixels per inch.
struct SmallTargetGeometry {
  int CenterX = 73;
  int CenterY = 73;
  double PixelScale = 0;  // 145 / TrgtSize
  double HalfSize = 0;    // TrgtSize / 2, in
};

// Column CenterX + Round(x × scale), row CenterY - Round(y × scale).
PixelPoint SmallTargetPixel(double x, double y, const SmallTargetGeometry& g);

// The pixels of a hit mark at (X, Y) for the setting TargetHoleSize:
//   below 1: the pixel itself;
//   1: a plus of three pixels each way;
//   2: a 3 × 3 square;
//   3 or more: a blob 5 pixels across with cut corners, X-2..X+2 by Y-1..Y+1 and X-1..X+1 by
//   Y-2..Y+2 (21 pixels, centred on the hit like the smaller marks).
std::vector<PixelBox> HitMarkBoxes(PixelPoint at, int holeSizeSetting);

// Extents and mean of the valid hits; 99999 / -99999 and a centre of 0 when there is none.
struct HitExtents {
  double MinX = 99999, MaxX = -99999;
  double MinY = 99999, MaxY = -99999;
  double CenterX = 0, CenterY = 0;
  int Count = 0;
};
HitExtents ComputeHitExtents(std::span<const TargetHit> shots);

// The area outlined around the group on the small target, in inches (single precision): ±0.75
// around the centre without a valid hit, the hit ± 0.75 for one, the extents widened by three
// hole sizes for more; then widened to the proportions of the magnified image (width × height).
struct OutlineBounds {
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};
OutlineBounds GroupOutlineBounds(const HitExtents& e, double holeSize, int viewWidth, int viewHeight);

// The outline's corner pixels on the small target: X1 left, X2 right, Y1 the lower (larger) row,
// Y2 the upper one; each one pixel outside the bounds.
PixelBox OutlineCorners(const OutlineBounds& b, const SmallTargetGeometry& g);

// A round grid step in inches for a view `extent` inches wide, chosen in display units (factor
// cvrt from inches, inverse invCvrt back): the first rung of 0.25, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5,
// 6, 7, 8, 9 above a seventh of the extent, or the first multiple of 5 from 10 above it.
double ChooseGridStep(double extent, double cvrt, double invCvrt);

// The zoomed view of the target window: its scale, the target point at its left and top edges and
// the size of the shot shapes.
struct MagnifiedView {
  float SpanX = 0, SpanY = 0;  // in
  double Scale = 0;            // pixels per inch
  double Left = 0;             // x of the view's left edge, in
  double Top = 0;              // y of its top edge, in
  int ShapeSize = 5;           // pixels, at least 5
};
// extents: the hit extents the small target's outline left (or the report's plot).
MagnifiedView ComputeMagnifiedView(const HitExtents& extents, double holeSize, int width, int height);
// Pixel (Round((x - Left) × m), Round((Top - y) × m)).
PixelPoint MagnifiedPixel(const MagnifiedView& v, double x, double y);

// The top left corner of a shape of the given size centred on the pixel (x, y) of the image
// that lies at (imageLeft, imageTop) in the panel.
PixelPoint ShapeOrigin(int imageLeft, int imageTop, int x, int y, int shapeSize);

struct GridSegment {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // a line from (X1, Y1) to (X2, Y2), end point left out
  bool operator==(const GridSegment&) const = default;
};
struct TargetGrid {
  std::vector<GridSegment> Lines;
  // The vertical or the horizontal lines reached their 21st offset: the drawing ends there,
  // without the lines that would follow and without the grid-size label.
  bool Capped = false;
};
// Lines centred on the image (width × height) at offsets Round(i × step × scale), i = 0 .. 20, in
// each direction, while the offset is below half the image.
TargetGrid MagnifiedGrid(int width, int height, double step, double scale);

// Everything DrawMagnifiedTarget puts into the target window.
struct ShotPlacement {
  int Shot = 0;  // 1 .. ShotCount; only shots 1 .. 20 have a shape
  PixelPoint At;
};
struct MagnifiedPlan {
  double HoleSize = 0;  // in, at least 0.15
  MagnifiedView View;
  std::vector<ShotPlacement> Shots;
  bool CenterShown = false;
  PixelPoint CenterLabel;  // left and top of the "X" in the panel
  std::string CenterHint;  // "Center of group\r\nHorz: ..." in display units
  double GridStep = 0;     // in
  TargetGrid Grid;
  bool GridLabelSet = false;
  std::string GridLabel;  // the step in display units
};
struct MagnifiedInput {
  int Width = 300, Height = 300;  // of the image
  int Left = 2, Top = 2;          // of the image in its panel
  double HoleSize = 0.31;         // in
  double Cvrt = 1, InvCvrt = 1;   // inches to the display unit of target values and back
};
MagnifiedPlan PlanMagnifiedTarget(std::span<const TargetHit> shots, const HitExtents& extents,
                                  const MagnifiedInput& in);

// The group-size, radial-SD and mean-radius texts of the target window: 1 decimal, or 2 when the
// display value is below 9.995.
std::string GroupValueText(double valueInches, double cvrt);

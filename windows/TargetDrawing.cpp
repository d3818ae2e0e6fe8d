/*
 * Draws the main window's small target and the target window's magnified view from the 1-based
 * shot table. Geometry comes from separate planning functions (HitMarkBoxes, GroupOutlineBounds,
 * PlanMagnifiedTarget, ShapeOrigin), and these routines turn their boxes, segments and placements
 * into Canvas calls and widget moves. RedrawTargetViews is the full pass: clear both images, draw
 * each non-omitted hit, store the hit extents, outline the group, lay out the magnified view and
 * refresh the value labels. HighlightTargetShot only recolours shapes. Work on the target window
 * is skipped unless TargetOpen is set.
 */
#include "TargetDrawing.h"

#include <algorithm>

#include "AcousticTarget.h"
#include "Cp1252.h"
#include "FormHelpers.h"
#include "PrjConst.h"
#include "Target.h"

namespace {

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kBlue = 0x0000FF;
constexpr Rgb kRed = 0xFF0000;
constexpr Rgb kSilver = 0xC0C0C0;

// The window the routines draw into: the target window while it is open.
TFormTarget* OpenTarget() {
  // FormTarget may exist while hidden, so TargetOpen decides.
  return TargetOpen ? FormTarget : nullptr;
}

int ShotsInTable() {
  // Loops use ShotTable[1..count] and Omitted[n-1], so the count is kept within 0..kShotTableSize;
  // a negative ShotCount gives 0.
  return std::clamp(ShotCount, 0, kShotTableSize);
}

// Four lines back to the start, with both corners included.
void ClosedOutline(Canvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y1);
  c.LineTo(x2, y2);
  c.LineTo(x1, y2);
  c.LineTo(x1, y1);
}

}  // namespace

void DrawHitMark(QImage& image, PixelPoint at, int holeSizeSetting) {
  Canvas c(image);
  c.brushColor = kBlack;
  // The boxes are inclusive, hence the +1 on the far edges.
  for (const PixelBox& b : HitMarkBoxes(at, holeSizeSetting)) c.FillRect(b.X1, b.Y1, b.X2 + 1, b.Y2 + 1);
}

void DrawHit(QImage& image, double x, double y, const SmallTargetGeometry& g, int holeSizeSetting) {
  // Hits off the target are not drawn.
  if (!IsHitOnTarget(static_cast<float>(x), static_cast<float>(y), g.HalfSize)) return;
  DrawHitMark(image, SmallTargetPixel(x, y, g), holeSizeSetting);
}

void DrawGroupOutline(QImage& image, const PixelBox& k) {
  Canvas c(image);
  c.penColor = kBlue;
  c.penStyle = PenStyle::Dot;
  ClosedOutline(c, k.X1, k.Y1, k.X2, k.Y2);
}

void DrawTargetGrid(QImage& image, const TargetGrid& grid) {
  Canvas c(image);
  c.penColor = kSilver;
  for (const GridSegment& s : grid.Lines) {
    c.MoveTo(s.X1, s.Y1);
    c.LineTo(s.X2, s.Y2);
  }
}

void ClearSmallTargetImage(QImage& image, const SmallTargetGeometry& g, Rgb background) {
  Canvas c(image);
  c.Clear(background);
  c.brushColor = kRed;
  // A red square from centre-72 to centre+73 with a white inside 2 pixels smaller, leaving a red
  // frame. For example, a centre of 80 gives red 8..153 and white 10..151.
  const int l = g.CenterX - 72, t = g.CenterY - 72, r = g.CenterX + 73, b = g.CenterY + 73;
  c.FillRect(l, t, r, b);
  c.brushColor = kWhite;
  c.FillRect(l + 2, t + 2, r - 2, b - 2);
}

void ClearMagnifiedImage(QImage& image) {
  Canvas c(image);
  c.Clear(kWhite);
  c.penColor = kBlue;
  c.penStyle = PenStyle::Dot;
  // The dotted frame runs on the outermost pixel rows and columns.
  ClosedOutline(c, 0, 0, image.width() - 1, image.height() - 1);
}

SmallTargetGeometry CurrentSmallTarget() {
  return {TargetCenterX, TargetCenterY, TargetPixelScale, TargetHalfSize};
}

std::vector<TargetHit> CurrentTargetHits() {
  std::vector<TargetHit> hits;
  const int count = ShotsInTable();
  hits.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n)
    hits.push_back(
        {ShotTable[n].TargetX, ShotTable[n].TargetY, static_cast<bool>(CurrentTest.Omitted[n - 1])});
  return hits;
}

bool IsHitOnTarget(float x, float y) {
  return IsHitOnTarget(x, y, TargetHalfSize);
}

void DrawHit(QImage& smallTarget, double x, double y) {
  DrawHit(smallTarget, x, y, CurrentSmallTarget(), Settings.TargetHoleSize);
}

void DrawTestTarget(QImage& smallTarget) {
  TFormTarget* w = OpenTarget();
  // The outline bounds depend on the magnified image's size, so nothing is drawn without the
  // target window or without shots.
  if (!w || ShotCount <= 0) return;
  const std::vector<TargetHit> hits = CurrentTargetHits();
  const HitExtents e = ComputeHitExtents(hits);
  // Stored in globals because DrawMagnifiedTarget reads them back, so this must run first.
  HitMinX = e.MinX;
  HitMaxX = e.MaxX;
  HitMinY = e.MinY;
  HitMaxY = e.MaxY;
  GroupCenterX = e.CenterX;
  GroupCenterY = e.CenterY;
  const OutlineBounds b = GroupOutlineBounds(e, CurrentTest.Gun.HoleSize, w->ImageWidth(), w->ImageHeight());
  DrawGroupOutline(smallTarget, OutlineCorners(b, CurrentSmallTarget()));
}

void DrawMagnifiedTarget() {
  TFormTarget* w = OpenTarget();
  if (!w) return;
  MagnifiedInput in;
  in.Width = w->ImageWidth();
  in.Height = w->ImageHeight();
  in.Left = w->ImageLeft();
  in.Top = w->ImageTop();
  in.HoleSize = CurrentTest.Gun.HoleSize;
  in.Cvrt = Units.CvrtDist3to5;
  in.InvCvrt = Units.InvCvrtDist3to5;
  HitExtents e;
  e.MinX = HitMinX;
  e.MaxX = HitMaxX;
  e.MinY = HitMinY;
  e.MaxY = HitMaxY;
  e.CenterX = GroupCenterX;
  e.CenterY = GroupCenterY;
  const MagnifiedPlan plan = PlanMagnifiedTarget(CurrentTargetHits(), e, in);
  // The plan may adjust the hole size, and the test takes its value.
  if (plan.HoleSize != in.HoleSize) CurrentTest.Gun.HoleSize = plan.HoleSize;
  // All twenty shapes are resized, hidden or not, so later placements use the same size.
  for (int n = 1; n <= 20; ++n)
    if (ShotShape* s = w->Shape(n)) s->resize(plan.View.ShapeSize, plan.View.ShapeSize);
  for (const ShotPlacement& s : plan.Shots) PlaceShotShape(s.Shot, s.At.X, s.At.Y, kBlack, true);
  QLabel* mark = w->CenterMark();
  if (plan.CenterShown) {
    mark->move(plan.CenterLabel.X, plan.CenterLabel.Y);
    mark->setToolTip(WidgetText(plan.CenterHint));
    mark->show();
    // Raised above the shot shapes placed just before.
    mark->raise();
  } else {
    mark->hide();
  }
  // The grid is drawn over the cleared image; ImageChanged makes the view show it.
  DrawTargetGrid(w->Image(), plan.Grid);
  w->ImageChanged();
  if (plan.GridLabelSet) w->GridSizeLabel()->setText(FromCp1252(plan.GridLabel));
}

double ChooseGridStep(double extent) {
  return ChooseGridStep(extent, Units.CvrtDist3to5, Units.InvCvrtDist3to5);
}

void PlaceShotShape(int n, int x, int y, Rgb color, bool visible) {
  TFormTarget* w = OpenTarget();
  if (!w) return;
  ShotShape* s = w->Shape(n);
  if (!s) return;
  s->setVisible(visible);
  s->SetFillColor(color);
  // A negative x keeps the current position and changes only visibility and colour;
  // RedrawTargetViews uses this to hide every shape.
  if (x >= 0) {
    const PixelPoint o = ShapeOrigin(w->ImageLeft(), w->ImageTop(), x, y, s->width());
    s->move(o.X, o.Y);
  }
}

void RedrawTargetViews(QImage& smallTarget) {
  if (TFormTarget* w = OpenTarget()) {
    ClearMagnifiedImage(w->Image());
    w->ImageChanged();
    for (int n = 1; n <= 20; ++n) PlaceShotShape(n, -1, 0, kBlack, false);
  }
  ClearSmallTargetImage(smallTarget, CurrentSmallTarget(), BackgroundColor);
  const int count = ShotsInTable();
  for (int n = 1; n <= count; ++n)
    if (!CurrentTest.Omitted[n - 1]) DrawHit(smallTarget, ShotTable[n].TargetX, ShotTable[n].TargetY);
  DrawTestTarget(smallTarget);
  DrawMagnifiedTarget();
  // The group results are computed only after both views are drawn; the labels below read them
  // from Results.
  ComputeTargetGroup();
  if (TFormTarget* w = OpenTarget()) {
    const double f = Units.CvrtDist3to5;
    w->GroupSizeLabel()->setText(FromCp1252(GroupValueText(Results[ResGroupSize], f)));
    w->RadialSDLabel()->setText(FromCp1252(GroupValueText(Results[ResRadialSD], f)));
    w->MeanRadiusLabel()->setText(FromCp1252(GroupValueText(Results[ResMeanRadius], f)));
  }
}

void HighlightTargetShot(int n) {
  // Nothing happens without target coordinates or for a number above ShotCount. A number of 0 or
  // below only removes the old highlight and records n.
  if (!MeasurementFlags.TargetCoordinates || n > ShotCount) return;
  const int count = ShotsInTable();
  const int previous = HighlightedShot;
  if (previous >= 1 && previous <= count && IsHit(ShotTable[previous]))
    PlaceShotShape(previous, -1, 0, kBlack, !CurrentTest.Omitted[previous - 1]);
  if (n >= 1 && n <= count && IsHit(ShotTable[n]))
    PlaceShotShape(n, -1, 0, kHighlightColor, !CurrentTest.Omitted[n - 1]);
  HighlightedShot = n;
}

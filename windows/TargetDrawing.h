// Drawing the impacts on the two target views: the small target of the testing page (an image
// the main window owns and passes in, 145 pixels for the whole target) and the magnified view of
// the target window. The geometry is TargetLayout's; these routines put it on the images and the
// target window's shapes.
//
// The main window calls:
//   - DrawHit (image, x, y) for each new hit of the test loop and of a replay;
//   - RedrawTargetViews (image) from its RedrawTarget (shots added or omitted, the target window
//     opened or resized, the hole size changed): both views cleared and drawn anew, the group
//     geometry computed and the group labels of the target window written;
//   - HighlightTargetShot (n) from its HighlightShot;
//   - PlaceShotShape for anything else it does to a shape.
#pragma once

#include <QImage>
#include <vector>

#include "Canvas.h"
#include "TargetLayout.h"

// ---- On explicit images and geometry ----

// The mark of a hit at (X, Y) in black (TargetLayout's HitMarkBoxes).
void DrawHitMark(QImage& image, PixelPoint at, int holeSizeSetting);
// One hit at (x, y) inches on a small target, when it lies on the target.
void DrawHit(QImage& image, double x, double y, const SmallTargetGeometry& g, int holeSizeSetting);
// The group outline through the corners: blue, dotted, no fill.
void DrawGroupOutline(QImage& image, const PixelBox& corners);
// The grid lines of the magnified view, silver.
void DrawTargetGrid(QImage& image, const TargetGrid& grid);
// The small target cleared: the background colour, and the target's square (145 pixels around
// the centre) white inside a red border 2 pixels wide.
void ClearSmallTargetImage(QImage& image, const SmallTargetGeometry& g, Rgb background);
// The magnified image cleared: white inside a blue dotted frame.
void ClearMagnifiedImage(QImage& image);

// ---- On the program-wide state ----

// TargetCenterX, TargetCenterY, TargetPixelScale, TargetHalfSize.
SmallTargetGeometry CurrentSmallTarget();
// Shots 1 .. ShotCount of ShotTable with their omit flags in CurrentTest.
std::vector<TargetHit> CurrentTargetHits();

// IsHitOnTarget against TargetHalfSize.
bool IsHitOnTarget(float x, float y);
// One hit mark on the small target in the form of Settings.TargetHoleSize.
void DrawHit(QImage& smallTarget, double x, double y);
// With the target window open and shots present: HitMinX .. HitMaxY, GroupCenterX/Y from the
// valid hits, and the group's outline on the small target.
void DrawTestTarget(QImage& smallTarget);
// With the target window open: the hole size raised to 0.15 in CurrentTest, the view scaled to
// the extents, the shapes placed, the centre mark, the grid and the grid-size label.
void DrawMagnifiedTarget();
// ChooseGridStep in the display unit of target values.
double ChooseGridStep(double extent);
// With the target window open: shape n (1 .. 20) shown or hidden and filled; centred on (x, y)
// of the magnified image when x is 0 or more. Any other n does nothing.
void PlaceShotShape(int n, int x, int y, Rgb color, bool visible);

// The body of the main window's RedrawTarget.
void RedrawTargetViews(QImage& smallTarget);
// The body of the main window's HighlightShot: with target coordinates measured and n at most
// ShotCount, the shape of HighlightedShot black again and that of shot n lime.
void HighlightTargetShot(int n);

inline constexpr Rgb kHighlightColor = 0x00FF00;  // lime

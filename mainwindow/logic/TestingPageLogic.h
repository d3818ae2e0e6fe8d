// What the testing page shows, apart from its widgets: the texts of a shot's grid row, the
// thumbnail curves of the curve strip, where the grid and the distance labels go, how far the
// page scrolls to keep a row in view, the small target's geometry and the downrange arrow.
#pragma once

#include <string>
#include <vector>

#include "PrjConst.h"

// One cell of a grid row: its column (1-based, as in ColumnTable) and text.
struct TRowCell {
  int column = 0;
  std::string text;
  bool operator==(const TRowCell&) const = default;
};

// The cells of shot n's row from ShotTable, MeasurementFlags, ColumnTable, the gun's velocity
// correction, MissingMics and the unit factors. A value that fails its test shows "----"; a burst
// row has the round, time, rate, velocity and epoch cells only. Columns that do not exist are
// left out.
std::vector<TRowCell> ShotRowCells(int n);

struct TPixel {
  int x = 0, y = 0;
  bool operator==(const TPixel&) const = default;
};

// The baseline of row n's curves in the curve strip: grid top + (n + 1) row heights - 5, less
// the strip's own top.
int CurveBaseline(int n, int gridTop, int rowHeight, int stripTop);
// The thumbnail of channel A (or B) of shot n: from (5, baseline) through (i + 5, baseline -
// Round(sample x CurveStripScale)) for i = 1..100, every fourth filtered sample.
std::vector<TPixel> ShotCurvePoints(int n, bool channelA, int baseline);
// The colours shot n's curves are drawn in: the curve colours, or BackgroundColor for both when
// the shot is omitted.
struct TCurveColors {
  TColor a = 0, b = 0;
};
TCurveColors CurveColorsOf(int n);

// The grid's left edge: against the curve strip at 650 with pressure curves, else centred on
// 758 pixels; never below 0.
int TestingGridLeft(int gridWidth, bool pressureCurves);
// The left of a distance label `width` wide centred on its span: the muzzle-to-screen-1 labels
// at (103 - width) div 2 + 89, the screen-1-to-screen-3 labels at (91 - width) div 2 + 192.
int MuzToScr1TestLabelLeft(int width);
int Scr1ToScr3TestLabelLeft(int width);

// The scroll position that keeps row `row` in view, or `position` when it already is: row 1 or
// less at the top; otherwise with c = row height x (row + 2) + grid top, up to max(0, c - 3 row
// heights) when c - Round(1.5 row heights) is above the view, down to max(0, c - view height)
// when c is below it.
int ScrollPositionForRow(int row, int rowHeight, int gridTop, int position, int viewHeight);

// The small target of the testing page: image 145 pixels, centre 73, from the target size (in);
// a size that is no positive number leaves the geometry as it was.
void SetSmallTargetGeometry(double trgtSize);

// The downrange arrow on the page background from the equipment page's corner to the target
// panel's corner: lines (x1, y1) -> (x2, y2) with their pen widths.
struct TArrowLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int width = 1;
};
std::vector<TArrowLine> DownrangeArrow(int pageLeft, int pageTop, int panelLeft, int panelTop);
// Where the small target's panel stands: its top 3 pixels below the equipment page's (14), so that
// its post is as long as the screens' and the arrow's line and heads (y 7..13) run above the panel
// up to its post, none of them under it.
inline constexpr int kTestTargetPanelLeft = 626;
inline constexpr int kTestTargetPanelTop = 17;
// The left of the screen-2-to-target label centred between the two arrow posts.
int Scr2ToTrgtTestLabelLeft(int pageLeft, int panelLeft, int width);
// The label's top: below the arrow's line and its heads, clear of both.
inline constexpr int kScr2ToTrgtTestLabelTop = 15;

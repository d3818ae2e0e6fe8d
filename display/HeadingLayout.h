// The columns of the testing grid, the printed shot table and the spreadsheet: which quantities
// have a column, in which order, with which titles and group headings, laid out on the printout
// heading of 760 pixels, into the heading records and the column table of the program-wide state
// (PrjConst.h).
//
// Text widths come from a measuring function, so the layout is the same with any renderer that
// measures like the testing grid's font.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "PrjConst.h"

inline constexpr int kHeadingWidth = 760;     // width of the printout heading, pixels
inline constexpr int kCurveStripWidth = 115;  // room of the pressure-curve strip
inline constexpr int kMinColumnSpacing = 15;
inline constexpr int kMaxColumnSpacing = 25;
inline constexpr int kTitleRow = 22;  // y of the column titles on the sample headings
inline constexpr int kGroupRow = 1;   // y of the group headings

// Column kinds from left to right.
enum ColumnKind {
  KindRnd = 0,
  KindTime = 1,
  KindVel = 2,
  KindPrf = 3,
  KindTOF = 4,
  KindVelT = 5,
  KindBC = 6,
  KindHorz = 7,
  KindVert = 8,
  KindPeakA = 9,
  KindTimeA = 10,
  KindRiseA = 11,
  KindAreaA = 12,
  KindPeakB = 13,
  KindTimeB = 14,
  KindRiseB = 15,
  KindAreaB = 16,
  KindEpoch = 17,
  KindBurstVel = 18,
  KindRate = 19,
};

// Shot limit of the current group: 400 for a burst test, else 20.
extern int MaxShots;

inline constexpr int kMaxShotsNormal = 20;
inline constexpr int kMaxShotsBurst = 400;
int MaxShotsFor(const TMeasurementFlags& flags);

// Whether the flags show the column of a kind.
bool ColumnKindShown(const TMeasurementFlags& flags, int kind);

using TextWidthFn = std::function<int(const std::string& text)>;

// Lays out the columns of the flags on the 760-pixel heading, measuring text with `width`;
// labelDist0 is the short distance label of the time-of-flight group. True when the heading
// fits; then `margin` receives the x at which the heading starts on the sample images. When it
// does not fit the layout is left cleared (Valid false) and `margin` untouched.
bool BuildHeadingLayout(THeadingRecord& layout, const TMeasurementFlags& flags, const TextWidthFn& width,
                        const std::string& labelDist0, int& margin);
// The same on MeasurementFlags and Units.LabelDist0, writing ColumnTable.Margin on success.
bool BuildHeadingLayout(THeadingRecord& layout, const TextWidthFn& width);

// A text of the sample heading: drawn at (x, y) on both heading images.
struct THeadingText {
  int x = 0;
  int y = 0;
  std::string text;
  bool operator==(const THeadingText&) const = default;
};

// The column table of a valid layout (margin = where the heading starts on the images), and the
// texts of the sample heading when `texts` is given.
TColumnTable ColumnTableFromLayout(const THeadingRecord& layout, int margin,
                                   std::vector<THeadingText>* texts = nullptr);

// The column table of the current selection: MaxShots from MeasurementFlags, HeadingLayout
// built on `width`; when it fits, ColumnTable is replaced whole and the sample heading's texts
// are returned in `texts`. When it does not fit, ColumnTable keeps its previous contents (a
// complete table of an earlier selection) and false is returned.
bool BuildColumnTable(const TextWidthFn& width, std::vector<THeadingText>* texts);

// The invariants every reader relies on: columns 1..ColumnCount within bounds, every column field
// 0 or a column of its kind, the horizontal impact just before ColVert, growing x positions,
// groups in column order.
bool ColumnTableConsistent(const TColumnTable& table);

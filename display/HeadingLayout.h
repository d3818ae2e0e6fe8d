// The columns of the testing grid, the printed shot table and the spreadsheet: which quantities
// have a column, in which order, with which titles and group headings, laid out on the printout
// heading of 760 pixels. THeadingRecord is the pixel layout of one selection; TColumnTable
// (ColumnTable) numbers its columns from 1 and says which column holds each quantity.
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
inline constexpr int kColumnKinds = 21;  // kinds 0..20; kind 20 is never shown
inline constexpr int kMaxColumns = 20;
inline constexpr int kMaxGroups = 6;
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

struct THeadingRecord {
  bool Valid = false;  // built and fits
  std::array<bool, kColumnKinds> GroupUsed{};
  std::array<std::string, kColumnKinds> GroupText{};
  std::array<int, kColumnKinds> GroupLeft{};
  std::array<int, kColumnKinds> GroupRight{};
  std::array<bool, kColumnKinds> ColumnUsed{};
  std::array<std::string, kColumnKinds> ColumnTitle{};
  std::array<int, kColumnKinds> ColumnLeft{};
  std::array<int, kColumnKinds> ColumnRight{};

  bool operator==(const THeadingRecord&) const = default;
};

// Arrays keep the 1-based numbering of columns and groups: entry 0 is never written.
struct TColumnTable {
  int Margin = 0;                            // x of the sample heading on the images
  std::array<int, kMaxGroups + 1> GroupX{};  // left x of group g, from the layout origin
  std::array<std::string, kMaxGroups + 1> GroupText{};
  std::array<int, kMaxGroups + 1> GroupColumn{};  // first column under group g
  std::array<int, kMaxColumns + 2> ColumnX{};     // left x of column c; [ColumnCount + 1] the right edge
  std::array<std::string, kMaxColumns + 1> ColumnTitle{};
  int GroupCount = 0;
  int ColumnCount = 0;
  // Column of each quantity, 0 = not shown. The horizontal impact is the column before ColVert.
  int ColVel = 0, ColTOF = 0;
  int TOFGroup = 0;  // group heading over the time-of-flight column, 0 = none
  int ColVelT = 0, ColBC = 0, ColVert = 0, ColEpoch = 0, ColRate = 0;
  int ColRnd = 0, ColTime = 0, ColPrf = 0;
  int ColPeakA = 0, ColTimeA = 0, ColRiseA = 0, ColAreaA = 0;
  int ColPeakB = 0, ColTimeB = 0, ColRiseB = 0, ColAreaB = 0;

  bool operator==(const TColumnTable&) const = default;

  // Column c (1..ColumnCount) exists; every reader checks a column number with this.
  bool HasColumn(int c) const { return c >= 1 && c <= ColumnCount; }
  // Width of column c in pixels; 0 for a column that does not exist.
  int ColumnWidth(int c) const { return HasColumn(c) ? ColumnX[c + 1] - ColumnX[c] : 0; }
  // Title of column c; empty for a column that does not exist.
  std::string Title(int c) const { return HasColumn(c) ? ColumnTitle[c] : std::string(); }
};

// Layout of the current selection, scratch layout of the fit test, and the column table.
extern THeadingRecord HeadingLayout;
extern THeadingRecord HeadingScratch;
extern TColumnTable ColumnTable;
// Shot limit of the current group: 400 for a burst test, else 20.
extern int MaxShots;

inline constexpr int kMaxShotsNormal = 20;
inline constexpr int kMaxShotsBurst = 400;
int MaxShotsFor(const TMeasurementFlags& flags);

// Title and width sample of a column kind (kinds 0..19).
const char* ColumnKindTitle(int kind);
const char* ColumnKindSample(int kind);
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

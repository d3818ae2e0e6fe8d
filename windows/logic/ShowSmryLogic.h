// What the summary window shows, without widgets: its columns lined up with the shot grid's
// (ColumnTable) for a normal test, a burst test and a burst test with an epoch column, the place
// of the target values, the heading strip's texts, and the texts of the statistics cells.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HeadingLayout.h"
#include "PrjConst.h"

inline constexpr int kSummaryRows = 6;  // row 0 the titles, rows 1 .. 5 Avg, SD, High, Low, ES
inline constexpr int kNewColumnWidth = 64;

// Elements of TTestRecord.Measured that the summary reads.
using MeasuredFlags = std::array<bool, 30>;
MeasuredFlags MeasuredOf(const TTestRecord& rec);

struct SummaryColumn {
  int Width = kNewColumnWidth;
  std::string Title;  // empty for column 0 (the row labels)
};

struct SummaryLayoutPlan {
  std::vector<SummaryColumn> Columns;
  int VelColumn = 0;                   // SummaryVelColumn: 1-based, as in ColumnTable
  std::optional<int> RateColumn;       // SummaryRateColumn, set by the burst layouts only
  bool TargetPanel = false;            // the bottom panel with group size and radial SD
  int TargetX = 0;                     // where the vertical-coordinate column starts, at least 92
  int ClientHeight = 163;              // 203 with the target panel
  int ClientWidth = 105;               // the sum of the column widths, at least 105
  std::vector<THeadingText> Headings;  // group headings of a normal test, at (GroupX, 1)
};

// firstColumnWidth: the width column 0 has now (kNewColumnWidth in a new window); a burst test
// without an epoch column keeps it.
SummaryLayoutPlan PlanSummaryLayout(const TColumnTable& table, const MeasuredFlags& measured,
                                    int firstColumnWidth = kNewColumnWidth);

struct SummaryInput {
  const TResultsTable* Results = nullptr;
  MeasuredFlags Measured{};
  const TColumnTable* Table = nullptr;
  int VelColumn = 0, RateColumn = 0;  // SummaryVelColumn, SummaryRateColumn
  int ColumnCount = 0;                // columns of the summary grid
  double CvrtDist1 = 1, CvrtDist3to5 = 1, CvrtPress = 1;
  int VelocityDecimals = 0;  // VelocityDPFormat
  int BCDecimals = 2;        // ParamDPFormat[kParamBC]
  int TargetDecimals = 2;    // ParamDPFormat[kParamTarget]
};

struct SummaryValues {
  std::map<std::pair<int, int>, std::string> Cells;  // (row 1 .. 5, column) -> text
  std::optional<std::string> GroupSize, RadialSD;
};

inline constexpr const char* kMissingValue = "----";

// The cells of every measured quantity from Results; a missing value is "----".
SummaryValues FillSummaryValues(const SummaryInput& in);
// The velocity and proof-difference cells alone (part of FillSummaryValues).
void FillVelocityValues(const SummaryInput& in, SummaryValues& out);

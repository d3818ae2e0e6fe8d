// The columns and group headings a report prints for a group: the column titles in order, the
// column number of every quantity (0 = not shown), the group headings with their first column.
// They are those of the main window's column table for the same selection, without its pixel
// positions, and are built for each group from its own record: the report lays them out on its
// page, the workbook has no width limit.
#pragma once

#include <array>
#include <string>

#include "PrjConst.h"

struct ReportColumnTable {
  int ColumnCount = 0;
  std::array<std::string, 21> ColumnTitle{};  // 1..20
  int GroupCount = 0;
  std::array<std::string, 7> GroupText{};  // 1..6
  std::array<int, 7> GroupColumn{};        // 1..6
  int TOFGroup = 0;
  int ColVel = 0, ColTOF = 0, ColVelT = 0, ColBC = 0, ColVert = 0, ColEpoch = 0, ColRate = 0;
  int ColRnd = 0, ColTime = 0, ColPrf = 0;
  int ColPeakA = 0, ColTimeA = 0, ColRiseA = 0, ColAreaA = 0;
  int ColPeakB = 0, ColTimeB = 0, ColRiseB = 0, ColAreaB = 0;
};

// The columns of the flags in their fixed order, with the group headings (time of flight "123 "
// and the distance label, "Muzzle", "Target", "Pressure" for each channel with two details or
// more), undecorated.
ReportColumnTable ReportColumnsFromFlags(const TMeasurementFlags& f, const std::string& labelDist0);

// The columns of the group in CurrentTest, built from its own record: what its report and its
// workbook's sheets show, whatever the column table of the main window holds.
ReportColumnTable CurrentReportColumns();

struct TColumnTable;
// The columns of a main window's column table (a count beyond the table's is cut).
ReportColumnTable ReportColumnsFrom(const TColumnTable& table);

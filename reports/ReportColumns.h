// The columns and group headings a report prints for a group: the column titles in order, the
// column number of every quantity (0 = not shown), the group headings with their first column.
// The report takes them from the main window's column table of the group; ReportColumnsFromFlags
// gives the same list straight from a group's measurement flags.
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

// The column table the report prints now: the main window's (when one is registered), else the
// one of the group's flags.
ReportColumnTable CurrentReportColumns();

// The report's columns of the group shown, and those of the main window's column table.
#include "HeadingLayout.h"
#include "PrjConst.h"
#include "ReportColumns.h"
#include "Units.h"

// The columns come from the flags in CurrentTest's own record and from the distance label of the
// current units.
ReportColumnTable CurrentReportColumns() {
  return ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
}

ReportColumnTable ReportColumnsFrom(const TColumnTable& c) {
  ReportColumnTable t;
  // Both counts are clamped to 0..kMaxColumns and 0..kMaxGroups. All title and group slots are
  // copied whatever the counts are.
  t.ColumnCount = c.ColumnCount < 0 ? 0 : (c.ColumnCount > kMaxColumns ? kMaxColumns : c.ColumnCount);
  for (int i = 1; i <= kMaxColumns; ++i)
    t.ColumnTitle[static_cast<std::size_t>(i)] = c.ColumnTitle[static_cast<std::size_t>(i)];
  t.GroupCount = c.GroupCount < 0 ? 0 : (c.GroupCount > kMaxGroups ? kMaxGroups : c.GroupCount);
  // Group slots are copied from index 0, the unused slot included.
  for (int g = 0; g <= kMaxGroups; ++g) {
    t.GroupText[static_cast<std::size_t>(g)] = c.GroupText[static_cast<std::size_t>(g)];
    t.GroupColumn[static_cast<std::size_t>(g)] = c.GroupColumn[static_cast<std::size_t>(g)];
  }
  t.TOFGroup = c.TOFGroup;
  t.ColVel = c.ColVel;
  t.ColTOF = c.ColTOF;
  t.ColVelT = c.ColVelT;
  t.ColBC = c.ColBC;
  t.ColVert = c.ColVert;
  t.ColEpoch = c.ColEpoch;
  t.ColRate = c.ColRate;
  t.ColRnd = c.ColRnd;
  t.ColTime = c.ColTime;
  t.ColPrf = c.ColPrf;
  t.ColPeakA = c.ColPeakA;
  t.ColTimeA = c.ColTimeA;
  t.ColRiseA = c.ColRiseA;
  t.ColAreaA = c.ColAreaA;
  t.ColPeakB = c.ColPeakB;
  t.ColTimeB = c.ColTimeB;
  t.ColRiseB = c.ColRiseB;
  t.ColAreaB = c.ColAreaB;
  return t;
}

// The contents of the export's sheets, as pure functions of the group's record, its shot table,
// its statistics, the column table and the main window's field texts. No Qt here: the export
// (SpreadsheetExport.h) gathers the inputs and writes the contents into a workbook.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PrjConst.h"
#include "ProgramSettings.h"
#include "Records.h"

class XlsSheet;

// One sheet's cells and column widths, in the order they are written.
struct SheetContent {
  struct Cell {
    int row = 0;
    int col = 0;
    bool isText = true;
    std::u16string text;
    double number = 0;
    bool bold = false;
  };
  std::vector<Cell> cells;
  std::vector<std::pair<int, int>> widths;  // column, pixels

  void Text(int row, int col, std::u16string text, bool bold) {
    cells.push_back({row, col, true, std::move(text), 0, bold});
  }
  // A value that is no finite number (a garbled record) has no number for the workbook, which
  // refuses it: its cell holds the report's "----" as a text instead, so that the rest of the
  // group's workbook is still written.
  void Number(int row, int col, double value, bool bold) {
    if (!std::isfinite(value))
      cells.push_back({row, col, true, u"----", 0, bold});
    else
      cells.push_back({row, col, false, {}, value, bold});
  }
  void Width(int col, int pixels) { widths.emplace_back(col, pixels); }

  // The cell at (row, col), or null; for tests.
  const Cell* Find(int row, int col) const;
};

// Writes the content into the sheet: every cell with its value and its bold switch, then the
// widths. Errors of the workbook (XlsError) pass on.
void WriteSheetContent(const SheetContent& content, XlsSheet& sheet);

// The columns of the testing grid as the export needs them: 1-based column numbers of every
// quantity (0 = not shown) and the titles of columns 1..ColumnCount.
struct ExportColumns {
  int ColumnCount = 0;
  std::array<std::u16string, 21> ColumnTitle;  // [1..20]
  int ColRnd = 0, ColTime = 0, ColVel = 0, ColPrf = 0, ColTOF = 0, ColVelT = 0, ColBC = 0, ColVert = 0;
  int ColPeakA = 0, ColTimeA = 0, ColRiseA = 0, ColAreaA = 0, ColPeakB = 0, ColTimeB = 0, ColRiseB = 0,
      ColAreaB = 0;
  int ColEpoch = 0, ColRate = 0;
};

// Display units and number formats of the data and summary sheets.
struct ExportFormats {
  int VelocityDecimals = 0;  // Settings' VelocityDPFormat
  int BCDecimals = 3;        // ParamDPFormat[kParamBC]
  int TargetDecimals = 2;    // ParamDPFormat[kParamTarget]
  double CvrtDist1 = 1;      // ft and ft/s to the display unit
  double CvrtDist3to5 = 1;   // in
  double CvrtPress = 1;      // psi
  double CvrtArea = 1;
  std::u16string LabelDist0 = u"ft";
};

// What the export of a group writes, from the settings and the record.
struct ExportPlan {
  bool standard = false;       // data and summary sheets (the standard report kinds)
  bool rawSheets = false;      // the raw time sheet
  bool pressureSheet = false;  // the raw pressure sheet, with pressure transducers
  std::string file;            // export folder + safe test name + " Group " + group + ".xls" / " Raw.xls"
  std::vector<std::u16string> sheetNames;  // in workbook order, "Test Setup" first
};
ExportPlan PlanExport(const TProgramSettings& settings, const TTestRecord& test);

// Windows-1252 record and settings text as UTF-16.
std::u16string Cp1252ToUtf16(std::string_view text);

// ---- The sheets ----

// The main window's texts by component name: a label's or button's caption, an edit's text, a
// combo box's selected item, a memo's lines joined by "\n". Empty for a name the window lacks.
using FieldTexts = std::function<std::u16string(std::string_view name)>;

struct SetupFolders {
  std::u16string TestFile;
  std::u16string ReportFolder;
  std::u16string ExportFolder;
  bool AutoReport = false;  // "Auto Generate Report": the "Report Folder:" row
  bool AutoExport = false;  // "Auto Export Test": the "Export Folder:" row
};

// "Test Setup": three blocks of label, value and unit columns from row 1 down.
SheetContent SetupSheetContent(const FieldTexts& field, const SetupFolders& folders);

// "Test Data": group headings in row 1, titles in row 2, shot n in row n + 2. shots[n] and
// missingMics[n] are shot n (index 0 unused; missingMics holds shots 1..20).
SheetContent DataSheetContent(const TTestRecord& test, const TShotResultRecord* shots,
                              const std::string* missingMics, const ExportColumns& columns,
                              const ExportFormats& formats);

// "Test Summary": the data sheet's columns without the round number and the epoch time,
// statistics rows "Avg" .. "ES" in rows 3..7.
SheetContent SummarySheetContent(const TTestRecord& test, const TResultsTable& results,
                                 const ExportColumns& columns, const ExportFormats& formats);

// "Raw Time Data": the screen and microphone times in microseconds.
SheetContent RawTimeSheetContent(const TTestRecord& test);

// "Raw Pressure Data": the 400 raw samples of every shot and channel.
SheetContent RawPressureSheetContent(const TTestRecord& test);

// Shots of the record, limited to what its arrays hold: 20 for a normal test; a burst up to
// `burstLimit` rounds.
int ExportShotCount(const TTestRecord& test, int burstLimit);

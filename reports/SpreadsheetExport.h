// The spreadsheet export of the group in CurrentTest: one Excel 97-2003 workbook in the export
// folder with the setup sheet (from the main window's captions and fields), the data and
// summary sheets (standard report kinds) and the raw time and pressure sheets (raw kind, or
// standard with "add raw"). Called by the report and export run once per group, after the run
// has loaded the group, shown it in the main window and, for the standard kinds, computed
// ShotTable and Results.
#pragma once

#include <string>

#include "ExportSheets.h"

class XlsSheet;

struct ExportResult {
  bool ok = false;
  std::string file;    // the workbook written, or the one that could not be written
  std::string reason;  // why it failed
};

// Writes the workbook of the group in CurrentTest with the columns of its own record (all of
// them: a sheet has no width limit). Never throws: a failure comes back with the file and the
// reason, and the old file of that name is left as it was.
ExportResult ExportGroup();
// The same with the given columns.
ExportResult ExportGroupWith(const ExportColumns& columns);

struct TColumnTable;
struct ReportColumnTable;
// The columns of a report's or a main window's column table; column numbers outside
// 1..ColumnCount count as not shown.
ExportColumns ExportColumnsFrom(const ReportColumnTable& table);
ExportColumns ExportColumnsFrom(const TColumnTable& table);

// The sheets, from the program state and the main window.
void WriteSetupSheet(XlsSheet& sheet);
void WriteDataSheet(XlsSheet& sheet, const ExportColumns& columns);
void WriteSummarySheet(XlsSheet& sheet, const ExportColumns& columns);
void WriteRawTimeSheet(XlsSheet& sheet);
void WriteRawPressureSheet(XlsSheet& sheet);

// The number formats and display units in effect (VelocityDPFormat, ParamDPFormat, Units).
ExportFormats CurrentExportFormats();

// The failure as the run reports it: the file and the reason.
std::string ExportFailureText(const ExportResult& result);
// Shows the failure in an error box that asks "Cancel any remaining printouts?" (Yes, No);
// true when the operator answers Yes.
bool AskCancelAfterExportFailure(const ExportResult& result);

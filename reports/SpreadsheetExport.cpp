/*
 * Builds and saves the spreadsheet workbook of the group in CurrentTest from the program's
 * globals. PlanExport decides which sheets exist and their names, then each Write*Sheet call fills
 * the next sheet in that same order. Column tables are clamped into ExportColumns before use. A
 * failure during planning, writing or saving comes back as the file and the reason instead of
 * leaving the function.
 */
#include "SpreadsheetExport.h"

#include <exception>
#include <string>

#include "FileNames.h"
#include "HeadingLayout.h"
#include "MainFormAccess.h"
#include "PrjConst.h"
#include "ReportColumns.h"
#include "Units.h"
#include "UserInterface.h"
#include "XlsWorkbook.h"

// The globals are read at call time, so every sheet writer uses the formats and units in effect
// when the export runs.
ExportFormats CurrentExportFormats() {
  ExportFormats f;
  f.VelocityDecimals = VelocityDPFormat;
  f.BCDecimals = ParamDPFormat[kParamBC];
  f.TargetDecimals = ParamDPFormat[kParamTarget];
  f.CvrtDist1 = Units.CvrtDist1;
  f.CvrtDist3to5 = Units.CvrtDist3to5;
  f.CvrtPress = Units.CvrtPress;
  f.CvrtArea = Units.CvrtArea;
  f.LabelDist0 = Cp1252ToUtf16(Units.LabelDist0);
  return f;
}

void WriteSetupSheet(XlsSheet& sheet) {
  SetupFolders folders;
  folders.TestFile = Cp1252ToUtf16(Settings.TestFile);
  folders.ReportFolder = Cp1252ToUtf16(Settings.AutoReportFolder);
  folders.ExportFolder = Cp1252ToUtf16(Settings.AutoExportFolder);
  folders.AutoReport = Settings.AutoGenerateReport;
  folders.AutoExport = Settings.AutoExportTest;
  // Each field text is fetched by name from the main window only when the setup content asks for
  // it, then turned into UTF-16 for the sheet.
  const FieldTexts fields = [](std::string_view name) {
    return MainFormFieldText(std::string(name).c_str()).toStdU16String();
  };
  WriteSheetContent(SetupSheetContent(fields, folders), sheet);
}

void WriteDataSheet(XlsSheet& sheet, const ExportColumns& columns) {
  WriteSheetContent(DataSheetContent(CurrentTest, ShotTable, MissingMics, columns, CurrentExportFormats()),
                    sheet);
}

void WriteSummarySheet(XlsSheet& sheet, const ExportColumns& columns) {
  WriteSheetContent(SummarySheetContent(CurrentTest, Results, columns, CurrentExportFormats()), sheet);
}

void WriteRawTimeSheet(XlsSheet& sheet) {
  WriteSheetContent(RawTimeSheetContent(CurrentTest), sheet);
}

void WriteRawPressureSheet(XlsSheet& sheet) {
  WriteSheetContent(RawPressureSheetContent(CurrentTest), sheet);
}

ExportColumns ExportColumnsFrom(const ReportColumnTable& table) {
  ExportColumns k;
  // Clamped to 0..kMaxColumns. For example, a count of -3 gives 0, so the title loop below runs no
  // times.
  k.ColumnCount =
      table.ColumnCount < 0 ? 0 : (table.ColumnCount > kMaxColumns ? kMaxColumns : table.ColumnCount);
  for (int c = 1; c <= k.ColumnCount; ++c)
    k.ColumnTitle[static_cast<std::size_t>(c)] =
        Cp1252ToUtf16(table.ColumnTitle[static_cast<std::size_t>(c)]);
  // A column number outside 1..ColumnCount becomes 0, meaning not shown. For example, with 5
  // columns a ColVel of 7 becomes 0.
  auto col = [&](int c) { return c >= 1 && c <= k.ColumnCount ? c : 0; };
  k.ColRnd = col(table.ColRnd);
  k.ColTime = col(table.ColTime);
  k.ColVel = col(table.ColVel);
  k.ColPrf = col(table.ColPrf);
  k.ColTOF = col(table.ColTOF);
  k.ColVelT = col(table.ColVelT);
  k.ColBC = col(table.ColBC);
  k.ColVert = col(table.ColVert);
  k.ColPeakA = col(table.ColPeakA);
  k.ColTimeA = col(table.ColTimeA);
  k.ColRiseA = col(table.ColRiseA);
  k.ColAreaA = col(table.ColAreaA);
  k.ColPeakB = col(table.ColPeakB);
  k.ColTimeB = col(table.ColTimeB);
  k.ColRiseB = col(table.ColRiseB);
  k.ColAreaB = col(table.ColAreaB);
  k.ColEpoch = col(table.ColEpoch);
  k.ColRate = col(table.ColRate);
  return k;
}

ExportColumns ExportColumnsFrom(const TColumnTable& table) {
  return ExportColumnsFrom(ReportColumnsFrom(table));
}

ExportResult ExportGroup() {
  return ExportGroupWith(ExportColumnsFrom(CurrentReportColumns()));
}

ExportResult ExportGroupWith(const ExportColumns& columns) {
  ExportResult result;
  try {
    const ExportPlan plan = PlanExport(Settings, CurrentTest);
    // Set before anything can fail, so a failed result still names the planned workbook.
    result.file = plan.file;
    XlsWorkbook book;
    book.Sheet(0).Rename(plan.sheetNames.front());
    for (std::size_t i = 1; i < plan.sheetNames.size(); ++i) book.AddSheet(plan.sheetNames[i]);

    // The index moves on only for sheets that are written. The write order must therefore match
    // plan.sheetNames: setup, then data and summary for the standard kinds, then raw time, then
    // pressure.
    int sheet = 0;
    WriteSetupSheet(book.Sheet(sheet++));
    if (plan.standard) {
      WriteDataSheet(book.Sheet(sheet++), columns);
      WriteSummarySheet(book.Sheet(sheet++), columns);
    }
    if (plan.rawSheets) WriteRawTimeSheet(book.Sheet(sheet++));
    if (plan.pressureSheet) WriteRawPressureSheet(book.Sheet(sheet++));

    // An old workbook of that name is replaced whole, or the first name_1 .. name_99 that can
    // be written is taken.
    result.file = book.Save(plan.file, 99);
    result.ok = true;
  } catch (const std::exception& e) {
    result.ok = false;
    result.reason = e.what();
  } catch (...) {
    result.ok = false;
    result.reason = "an unknown error";
  }
  return result;
}

std::string ExportFailureText(const ExportResult& result) {
  return "Could not write the workbook\r\n" + FileNameAsMessageText(result.file) + "\r\n" + result.reason;
}

bool AskCancelAfterExportFailure(const ExportResult& result) {
  return UI().ShowMessage(ExportFailureText(result) + "\r\n\r\nCancel any remaining printouts?",
                          MsgKind::Error, MsgButtons::YesNo) == MsgResult::Yes;
}

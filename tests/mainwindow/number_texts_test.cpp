// The same digits on the screen, on paper and in the workbook: values that end in exactly .5 (a
// pressure area is a sum times 0.125) and values that round to zero, through the testing grid's
// cell texts, the summary's, the report's and the export's data sheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExportNumbers.h"
#include "ExportSheets.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "MainWindowState.h"
#include "NumberText.h"
#include "PrjConst.h"
#include "RecordTransfer.h"
#include "ReportFormat.h"
#include "SpreadsheetExport.h"
#include "TestingPageLogic.h"
#include "Units.h"

namespace {

class NumberTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetMainWindowState();
    LocaleDecimalChar = '.';
    Units.CvrtDist1 = Units.CvrtDist3to5 = Units.CvrtPress = Units.CvrtArea = 1;
    VelocityDPFormat = 0;
    ParamDPFormat[kParamBC] = 3;
    ParamDPFormat[kParamTarget] = 2;
    TMeasurementFlags f = TMeasurementFlags::Defaults();  // velocity and proof difference
    f.EquipPressXducers = f.EquipAcousticTarget = true;
    f.PeakPressA = f.AreaUnderCurveA = true;
    f.TargetCoordinates = f.BallisticCoefficient = true;
    MeasurementFlags = f;
    ASSERT_TRUE(
        BuildColumnTable([](const std::string& t) { return static_cast<int>(t.size()) * 6; }, nullptr));
    ClearTestRecord();
    FlagsToRecord(f, CurrentTest);
    CurrentTest.ShotCount = 1;
    ShotPresent[1] = true;
  }
  void TearDown() override {
    ResetProgramState();
    ResetMainWindowState();
  }
};

std::string GridCell(int column) {
  for (const TRowCell& c : ShotRowCells(1))
    if (c.column == column) return c.text;
  return "(none)";
}

// The number the workbook's data sheet holds for shot 1 in the column.
double ExportCell(int column) {
  const std::string mics[kMaxNormalShots + 1];
  const SheetContent s =
      DataSheetContent(CurrentTest, ShotTable, mics, ExportColumnsFrom(ColumnTable), CurrentExportFormats());
  const SheetContent::Cell* c = s.Find(3, column - 1);
  if (!c || c->isText) return -12345;
  return c->number;
}

}  // namespace

TEST_F(NumberTextsTest, HalvesAndZerosShowTheSameDigitsInTheGridTheSummaryTheReportAndTheWorkbook) {
  const TColumnTable& t = ColumnTable;
  TShotResultRecord& s = ShotTable[1];
  struct Case {
    const char* what;
    std::function<void(double)> set;
    int column;
    double value;
    int precision, decimals;  // of the report, the summary and the workbook
    const char* text;
  };
  const int bc = ParamDPFormat[kParamBC], target = ParamDPFormat[kParamTarget];
  const Case cases[] = {
      // Pressure areas: sums x 0.125, so one in eight ends in .5.
      {"area", [&](double v) { s.AreaA = v; }, t.ColAreaA, 16840.5, 7, 0, "16841"},
      {"area", [&](double v) { s.AreaA = v; }, t.ColAreaA, 16841.5, 7, 0, "16842"},
      {"area", [&](double v) { s.AreaA = v; }, t.ColAreaA, 2.5, 7, 0, "3"},
      {"area", [&](double v) { s.AreaA = v; }, t.ColAreaA, 0.5, 7, 0, "1"},
      {"area", [&](double v) { s.AreaA = v; }, t.ColAreaA, 16840.375, 7, 0, "16840"},
      {"peak", [&](double v) { s.PeakA = v; }, t.ColPeakA, 45678.5, 7, 0, "45679"},
      {"velocity", [&](double v) { s.Velocity = v; }, t.ColVel, 2850.5, 8, 0, "2851"},
      {"velocity", [&](double v) { s.Velocity = v; }, t.ColVel, 2849.5, 8, 0, "2850"},
      // Proof differences: a half below zero goes away from zero; one that rounds to zero is "0".
      {"proof", [&](double v) { s.ProofDiff = v; }, t.ColPrf, -2.5, 8, 0, "-3"},
      {"proof", [&](double v) { s.ProofDiff = v; }, t.ColPrf, -0.5, 8, 0, "-1"},
      {"proof", [&](double v) { s.ProofDiff = v; }, t.ColPrf, -0.4, 8, 0, "0"},
      {"proof", [&](double v) { s.ProofDiff = v; }, t.ColPrf, -0.0625, 8, 0, "0"},
      {"proof", [&](double v) { s.ProofDiff = v; }, t.ColPrf, 0.5, 8, 0, "1"},
      {"BC", [&](double v) { s.BC = v; }, t.ColBC, 0.0625, 7, bc, "0.063"},
      {"BC", [&](double v) { s.BC = v; }, t.ColBC, 0.4375, 7, bc, "0.438"},
      {"vert", [&](double v) { s.TargetY = v; }, t.ColVert, 1.125, 7, target, "1.13"},
      {"vert", [&](double v) { s.TargetY = v; }, t.ColVert, -1.125, 7, target, "-1.13"},
      {"vert", [&](double v) { s.TargetY = v; }, t.ColVert, -0.004, 7, target, "0.00"},
      {"horz", [&](double v) { s.TargetX = v; }, t.ColVert - 1, -0.375, 7, target, "-0.38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
    ASSERT_GT(c.column, 0);
    s.ResetValues();
    s.Velocity = 2800;  // the proof difference is shown with a velocity
    s.ProofDiff = 1;
    s.PeakA = s.AreaA = 100;
    s.BC = 0.4;
    s.TargetX = s.TargetY = 1;
    c.set(c.value);
    EXPECT_EQ(GridCell(c.column), c.text) << "grid";
    EXPECT_EQ(FormatFloatFixed(c.value, c.precision, c.decimals), c.text) << "summary";
    EXPECT_EQ(FormatFixedP(c.value, c.precision, c.decimals), c.text) << "report";
    EXPECT_EQ(ExportCell(c.column), ExactTextToDouble(c.text, -1)) << "workbook";
  }
}

// The rule itself: exact halves away from zero, a value just below a half down, never "-0"; in
// fixed notation for every precision, and in the report's exponent form too.
TEST_F(NumberTextsTest, TheOneRoundingRule) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  };
  const Case cases[] = {{0.5, 0, "1"},
                        {1.5, 0, "2"},
                        {2.5, 0, "3"},
                        {-2.5, 0, "-3"},
                        {0.125, 2, "0.13"},
                        {-0.125, 2, "-0.13"},
                        {2.675, 2, "2.67"},
                        {1.0005, 3, "1.000"},
                        {-0.4, 0, "0"},
                        {-0.0, 0, "0"},
                        {-0.004, 2, "0.00"},
                        {9.995, 2, "9.99"},
                        {99.5, 0, "100"},
                        {-99.5, 0, "-100"},
                        {1e20, 0, "100000000000000000000"},
                        {1234.5678, 6, "1234.567800"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.x, c.decimals), c.text) << c.x;
    EXPECT_EQ(FixedText(c.x, 18, c.decimals), c.x == 1e20 ? "1.00000000000000000E+20" : c.text) << c.x;
  }
  // 123456785 to 8 digits: the mantissa's half goes up as well.
  EXPECT_EQ(FormatFixedP(123456785, 8, 0), "1.2345679E+08");
  EXPECT_EQ(FixedText(123456785, 8, 0), "1.2345679E+8");
  EXPECT_EQ(FormatFloatFixed(123456785, 8, 0), "1.2345679E8");
  // The statistics' decimals rounding follows the same rule.
  EXPECT_FLOAT_EQ(RoundDecimals(0.125, 2), 0.13f);
  EXPECT_FLOAT_EQ(RoundDecimals(-2.5, 0), -3.0f);
}

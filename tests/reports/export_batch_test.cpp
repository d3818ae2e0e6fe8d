// The export from the report and export run: a workbook per group into the export folder, and a
// failed workbook shown with its file and reason while the run goes on with the next group.
#include <gtest/gtest.h>

#include <filesystem>

#include "Helpers.h"
#include "ReportTestSupport.h"
#include "RptCtrl.h"
#include "XlsTestSupport.h"

namespace fs = std::filesystem;
using xlstest::ReadSheets;
using xlstest::ReadWorkbookStream;

namespace {

class ExportRun : public ReportStateTest {
 protected:
  void SetUp() override {
    ReportStateTest::SetUp();
    Settings.AutoExportFolder = tmp_ / "export/";
    Settings.AddRawToStdExcel = false;
    fs::create_directories(Settings.AutoExportFolder);
  }

  int VelocityGroup(const std::string& name, int group, int shots) {
    NewGroup(name, group, [](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
    for (int n = 1; n <= shots; ++n) Screens(n, 0, 0.0018 + n * 0.00001, 0.004 + n * 0.00002);
    CurrentTest.ShotCount = static_cast<std::int16_t>(shots);
    return Store();
  }
  void ExportCommand(std::initializer_list<int> records) {
    SelectionList.clear();
    for (int r : records) SelectionList.push_back({"", r});
    PrintRequest = AutoReportRequest = TitleRequest = false;
    AutoExportRequest = true;
    ShowReportWindow();
  }
  std::vector<xlstest::ReadSheet> Workbook(const std::string& name) {
    auto stream = ReadWorkbookStream(Settings.AutoExportFolder + name);
    EXPECT_TRUE(stream.has_value()) << name;
    return stream ? ReadSheets(*stream) : std::vector<xlstest::ReadSheet>{};
  }
  // The workbooks in the export folder (its files).
  std::set<std::string> ExportFiles() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(Settings.AutoExportFolder))
      if (e.is_regular_file()) out.insert(e.path().filename().string());
    return out;
  }
  std::set<std::string> ExportFolder() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(Settings.AutoExportFolder))
      out.insert(e.path().filename().string());
    return out;
  }

  GuiScriptedInterface ui;
  ScriptedReportOutput output;
  StandInMainForm mainForm;
};

}  // namespace

TEST_F(ExportRun, ExportCommandWritesAWorkbookPerGroup) {
  const int a = VelocityGroup("Lot A/12", 7, 3), b = VelocityGroup("Lot A/12", 8, 2);
  ExportCommand({a, b});
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(output.events.empty());
  EXPECT_EQ(ExportFolder(), (std::set<std::string>{"Lot_AS12 Group 7.xls", "Lot_AS12 Group 8.xls"}));
  auto sheets = Workbook("Lot_AS12 Group 8.xls");
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].name, u"Test Setup");
  EXPECT_EQ(sheets[1].name, u"Test Data");
  EXPECT_EQ(sheets[2].name, u"Test Summary");
  // The group's own shots, computed by the run: Rnd, Vel13, Prf; two rows.
  EXPECT_EQ(sheets[1].texts.at({2, 1}), u"Vel13");
  EXPECT_EQ(sheets[1].numbers.at({4, 0}), 2);
  EXPECT_EQ(sheets[1].numbers.count({5, 0}), 0u);
  EXPECT_EQ(sheets[1].numbers.at({3, 1}), std::round(ShotTable[1].Velocity));
  EXPECT_EQ(sheets[0].texts.at({11, 6}), u"Case Lot");  // the main window's caption
}

TEST_F(ExportRun, FailedWorkbookIsShownAndTheRunGoesOn) {
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  const int a = VelocityGroup("Lot B", 1, 3);
  const int b = VelocityGroup("Lot B", 2, 2);
  const int c = VelocityGroup("Lot B", 3, 2);
  // Group 2's workbook cannot be put in place: its name and every variant are taken by folders.
  for (int k = 0; k <= 99; ++k)
    fs::create_directory(Settings.AutoExportFolder + "Lot_B Group 2 Raw" +
                         (k ? "_" + std::to_string(k) : "") + ".xls");

  ui.answers = {MsgResult::No};
  ExportCommand({a, b, c});
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::YesNo);
  const std::string& text = ui.shown[0].text;
  EXPECT_EQ(
      text.rfind("Could not write the workbook\r\n" + Settings.AutoExportFolder + "Lot_B Group 2 Raw.xls\r\n",
                 0),
      0u)
      << text;
  EXPECT_NE(text.find("cannot put the file in place"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\nCancel any remaining printouts?"), std::string::npos) << text;
  EXPECT_EQ(ExportFiles(), (std::set<std::string>{"Lot_B Group 1 Raw.xls", "Lot_B Group 3 Raw.xls"}));

  // Yes: the groups after the failed one are left.
  for (const std::string& f : ExportFiles()) fs::remove(Settings.AutoExportFolder + f);
  ui.shown.clear();
  ui.answers = {MsgResult::Yes};
  ExportCommand({b, a, c});
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(ExportFiles().empty());
}

// A printout with export of two groups whose second selection does not fit the heading: the
// main window keeps the first group's column table, but neither the report nor the workbook of
// the second group takes it. Its report is refused with the batch's question, its workbook has
// every column of its own record, and a third group after it prints with its own columns.
TEST_F(ExportRun, EachGroupHasItsOwnColumnsAndOneThatDoesNotFitIsNotPrinted) {
  const int narrow = VelocityGroup("Lot W", 1, 3);
  NewGroup("Lot W", 2, SelectEveryColumn);
  for (int n = 1; n <= 2; ++n) Screens(n, 0, 0.0018, 0.004);
  CurrentTest.ShotCount = 2;
  const int wide = Store();
  NewGroup("Lot W", 3, [](TMeasurementFlags& f) {
    f.EquipPressXducers = true;
    f.InstrumentalVelocity = f.PressCurveA = f.PeakPressA = true;
  });
  for (int n = 1; n <= 2; ++n) Screens(n, 0, 0.0018, 0.004);
  CurrentTest.ShotCount = 2;
  const int pressure = Store();

  SelectionList = {{"", narrow}, {"", wide}, {"", pressure}};
  PrintRequest = AutoExportRequest = true;
  AutoReportRequest = TitleRequest = false;
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::No};
  ShowReportWindow();

  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(ui.shown[0].text,
            "Could not print the report of Lot W Group 2\r\nits measurements do not fit in the width of "
            "the report's heading\r\n\r\nCancel any remaining printouts?");
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer", "printer"}));
  ASSERT_EQ(output.documents.size(), 2u);
  EXPECT_NE(output.documents[1].PageText(0).find("\nPeakA\n"), std::string::npos);
  EXPECT_EQ(output.documents[1].PageText(0).find("\nPrf\n"), std::string::npos);

  auto titles = [&](const std::string& file) {
    std::vector<std::u16string> out;
    const auto sheets = Workbook(file);
    if (sheets.size() < 2) return out;
    for (int c = 0; sheets[1].texts.count({2, c}); ++c) out.push_back(sheets[1].texts.at({2, c}));
    return out;
  };
  EXPECT_EQ(titles("Lot_W Group 1.xls"), (std::vector<std::u16string>{u"Rnd", u"Vel13", u"Prf"}));
  EXPECT_EQ(titles("Lot_W Group 2.xls"),
            (std::vector<std::u16string>{u"Rnd", u"Time", u"Vel13", u"Prf", u"TOF2T", u"Vel-T", u"BC",
                                         u"Horz", u"Vert", u"PeakA", u"TimeA", u"RiseA", u"AreaA", u"PeakB",
                                         u"TimeB", u"RiseB", u"AreaB"}));
  EXPECT_EQ(titles("Lot_W Group 3.xls"), (std::vector<std::u16string>{u"Rnd", u"Vel13", u"PeakA"}));
}

// A garbled record: a channel time that is no number. The group's workbook is written all the
// same, the time's cell showing the report's dashes.
TEST_F(ExportRun, AGarbledValueDoesNotLoseTheGroupsWorkbook) {
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  NewGroup("Lot G", 2, [](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  CurrentTest.ShotCount = 2;
  Screens(1, 0, 0.0018, 0.004);
  Screens(2, 0, 0.0018, 0.004);
  CurrentTest.Normal.Channels[2][1] = std::numeric_limits<double>::infinity();
  const int garbled = Store();
  ExportCommand({garbled});
  EXPECT_TRUE(ui.shown.empty());
  auto sheets = Workbook("Lot_G Group 2 Raw.xls");
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1].name, u"Raw Time Data");
  EXPECT_EQ(sheets[1].numbers.at({2, 0}), 1);
  EXPECT_NEAR(sheets[1].numbers.at({2, 3}), 4000, 1e-6);  // shot 1, screen 3, microseconds
  EXPECT_EQ(sheets[1].texts.at({3, 3}), u"----");         // shot 2, screen 3
  EXPECT_EQ(sheets[1].numbers.count({3, 3}), 0u);
}

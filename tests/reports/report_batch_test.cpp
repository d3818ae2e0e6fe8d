// The report window and its batch: the automatic report of a group, manual printouts with their
// destinations, the large-sample summary, the questions that cancel or skip, the missing logo,
// output that cannot be written, and the counts a group is computed with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "Cp1252.h"
#include "DragTables.h"
#include "GroupRecompute.h"
#include "Helpers.h"
#include "ReportFormat.h"
#include "ReportPainter.h"
#include "ReportTestSupport.h"
#include "RptCtrl.h"

namespace {

// The message of the drag-table loader for a table that is not there.
std::string FileErrorTextOfG99() {
  FileErrorState = 0;
  LoadDragTable("G99");
  return FileErrorText;
}

class ReportBatch : public ReportStateTest {
 protected:
  void SetUp() override {
    ReportStateTest::SetUp();
    Settings.AutoReportFolder = tmp_ / "reports/";
    std::filesystem::create_directories(Settings.AutoReportFolder);
    SetExportGroupHandler([this] {
      ++exports;
      if (exportFails) throw std::runtime_error("the workbook could not be saved");
    });
  }
  void TearDown() override {
    SetExportGroupHandler(nullptr);
    ReportStateTest::TearDown();
  }

  // A pressure group of n shots whose peaks rise with the shot number, stored.
  int PressureGroup(const std::string& name, int group, int shots, int base) {
    NewGroup(name, group, [](TMeasurementFlags& f) {
      f.EquipPressXducers = true;
      f.InstrumentalVelocity = f.PressCurveA = f.PeakPressA = true;
    });
    CurrentTest.Gun.PressVoltA = 10000;
    for (int n = 1; n <= shots; ++n) {
      Screens(n, 0, 0.0018, 0.004);
      Curve(n, base + 500 * n, false);
    }
    CurrentTest.ShotCount = static_cast<std::int16_t>(shots);
    return Store();
  }
  GuiScriptedInterface ui;
  ScriptedReportOutput output;
  StandInMainForm mainForm;
  int exports = 0;
  bool exportFails = false;
};

TEST_F(ReportBatch, AutomaticRunWritesTheGroupsPdfIntoTheReportFolder) {
  Settings.AutoGenerateReport = true;
  VelocityGroup("Lot A/12", 7, 5);
  RunAutoReportExport(Settings.TestFile, "Lot A/12", 7);
  EXPECT_FALSE(AutoReportRequest);
  const std::string pdf = Settings.AutoReportFolder + "Lot_AS12 Group 7.pdf";
  ASSERT_EQ(output.events, (std::vector<std::string>{"file " + pdf}));
  ASSERT_TRUE(FileExists(pdf));
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf)});
  EXPECT_NE(info.find("Lot A/12 Group 7"), std::string::npos) << info;
  EXPECT_NE(info.find("Brantmoor Quellon"), std::string::npos) << info;
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(mainForm.editsEnabled);
  EXPECT_EQ(exports, 0);

  // The raw-data kind: " Raw.pdf", and the export when it is switched on.
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  Settings.AutoExportTest = true;
  RunAutoReportExport(Settings.TestFile, "Lot A/12", 7);
  EXPECT_TRUE(FileExists(Settings.AutoReportFolder + "Lot_AS12 Group 7 Raw.pdf"));
  EXPECT_EQ(exports, 1);
  const std::string text = RunTool(
      "pdftotext", {QString::fromStdString(Settings.AutoReportFolder + "Lot_AS12 Group 7 Raw.pdf"), "-"});
  EXPECT_NE(text.find("Time data is in microseconds"), std::string::npos);
}

TEST_F(ReportBatch, ManualPrintoutWithPreviewAllOffAsksOnceThenPrints) {
  const int a = VelocityGroup("Lot B", 1, 3), b = VelocityGroup("Lot B", 2, 4),
            c = VelocityGroup("Lot B", 3, 2);
  Select({a, b, c});
  output.answers.push_back({true, ReportDestination::Printer, ""});
  Manual();
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer", "printer", "printer"}));
  ASSERT_EQ(output.setups.size(), 1u);
  EXPECT_FALSE(output.setups[0] & ReportSetups::AllowDestFile);
  EXPECT_TRUE(output.setups[0] & ReportSetups::AllowSetup);
  EXPECT_NE(output.documents[2].PageText(0).find("Lot B"), std::string::npos);
}

// The copies chosen for the first report hold for every report of the run, the summary too.
TEST_F(ReportBatch, EveryReportOfARunPrintsTheCopiesChosen) {
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  const int a = VelocityGroup("Lot N", 1, 3), b = VelocityGroup("Lot N", 2, 3);
  Select({a, b});
  output.answers.push_back({true, ReportDestination::Printer, "", 3});
  Manual();
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer", "printer", "printer"}));
  EXPECT_EQ(output.printedCopies, (std::vector<int>{3, 3, 3}));
}

TEST_F(ReportBatch, ManualPrintoutWithPreviewAllOnAsksEveryTimeAndOffersTheFile) {
  Settings.PreviewAll = true;
  const int a = VelocityGroup("Lot C", 1, 3), b = VelocityGroup("Lot C", 2, 3);
  Select({a, b});
  output.answers = {{true, ReportDestination::Preview, ""}, {true, ReportDestination::Preview, ""}};
  Manual();
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "preview", "dialog", "preview"}));
  for (unsigned s : output.setups) EXPECT_TRUE(s & ReportSetups::AllowDestFile);
}

TEST_F(ReportBatch, CancelledSetupDialogAffectsOnlyThatReport) {
  const int a = VelocityGroup("Lot D", 1, 3), b = VelocityGroup("Lot D", 2, 3);
  Select({a, b});
  output.answers = {{false, ReportDestination::Printer, ""}};
  Manual();
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer"}));
}

TEST_F(ReportBatch, LargeSampleGivesNReportsAndTheSummaryOverTheGroupsTaken) {
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  std::vector<int> records;
  for (int g = 1; g <= 5; ++g) records.push_back(PressureGroup("Summary Lot", g, 3 + g % 3, 4000 + 100 * g));
  SelectionList.clear();
  for (int i = 0; i < 5; ++i) {
    SelectionList.push_back({"", records[static_cast<std::size_t>(i)]});
    if (i == 2) SelectionList.push_back({"", 999});  // unreadable: skipped with No
  }
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::No};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Could not load record 999\r\nof test file " + Settings.TestFile +
                                  "\r\n\r\nCancel any remaining printouts?");
  // Five reports and the summary; the summary counts the five groups it took, not the six items.
  ASSERT_EQ(output.documents.size(), 6u);
  const ReportDocument& summary = output.documents.back();
  const std::string text = summary.PageText(0);
  EXPECT_NE(text.find("5 Tests Included in Summary"), std::string::npos) << text;
  EXPECT_NE(text.find("Summary Lot |5"), std::string::npos);
  EXPECT_NE(text.find("Instrument Velocity"), std::string::npos);
  EXPECT_NE(text.find("Pressure PeakA"), std::string::npos);
  EXPECT_EQ(text.find("Target Horz"), std::string::npos);  // no target counter
  // The summary over five groups as a PDF for a person to look at.
  QDir().mkpath(QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports");
  PdfInformation info{"Summary Lot Group 5", "Brantmoor Quellon", "", "", "", ""};
  const QString pdf = QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports/summary_five_groups.pdf";
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(RenderReportPdf(summary, info));
  f.close();
  RunTool("pdftoppm",
          {"-png", "-r", "60", pdf, QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports/summary_five_groups"});
  EXPECT_NE(RunTool("pdftotext", {pdf, "-"}).find("Tests Included in Summary"), std::string::npos);

  // The automatic report of the same groups: five files and no summary.
  output.events.clear();
  output.documents.clear();
  ui.answers = {MsgResult::No};
  Settings.AutoGenerateReport = true;
  PrintRequest = false;
  AutoReportRequest = true;
  ShowReportWindow();
  AutoReportRequest = false;
  EXPECT_EQ(output.documents.size(), 5u);
  for (const auto& e : output.events) EXPECT_EQ(e.rfind("file ", 0), 0u) << e;
}

// A group whose report is refused (its measurements do not fit the heading, answered No) is not
// in the summary: neither in its list nor in its statistics. With no other group the run prints
// nothing, and no summary goes to a printer nobody chose.
TEST_F(ReportBatch, ARefusedGroupIsNotInTheSummary) {
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  Settings.PreviewAll = false;
  NewGroup("Lot F", 1, SelectEveryColumn);
  for (int n = 1; n <= 2; ++n) Screens(n, 0, 0.0018, 0.004);
  CurrentTest.ShotCount = 2;
  const int wide = Store();
  const int narrow = VelocityGroup("Lot F", 2, 3);
  const std::string refused =
      "Could not print the report of Lot F Group 1\r\nits measurements do not fit in the width of the "
      "report's heading\r\n\r\nCancel any remaining printouts?";

  Select({wide});
  ui.answers = {MsgResult::No};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, refused);
  EXPECT_TRUE(output.events.empty()) << output.events[0];

  ui.shown.clear();
  output.events.clear();
  Select({wide, narrow});
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::No};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, refused);
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer", "printer"}));
  ASSERT_EQ(output.documents.size(), 2u);
  const std::string text = output.documents.back().PageText(0);
  EXPECT_NE(text.find("1 Tests Included in Summary"), std::string::npos) << text;
  EXPECT_NE(text.find("Lot F |2"), std::string::npos);
  EXPECT_EQ(text.find("Lot F |1"), std::string::npos);
  EXPECT_EQ(text.find("Target Horz"), std::string::npos);  // only the refused group had a target
  EXPECT_EQ(text.find("Pressure PeakB"), std::string::npos);
}

// The summary covers the groups printed: one whose setup dialog is cancelled, or whose printout
// fails, is in neither the summary's list nor its statistics; the later reports and the summary
// still go out as the batch goes on.
TEST_F(ReportBatch, ACancelledOrFailedGroupIsNotInTheSummary) {
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  const int three = VelocityGroup("Lot S", 1, 3), five = VelocityGroup("Lot S", 2, 5);
  // The summary's line of a quantity: its label, then the count of values and the statistics.
  auto summaryLine = [](const ReportDocument& doc, const std::string& label) {
    const std::string text = doc.PageText(0);
    const auto at = text.find(label + "\n");
    if (at == std::string::npos) return std::string();
    std::string line;
    std::size_t from = at + label.size() + 1;
    for (int k = 0; k < 6; ++k) {  // count, Avg, SD, High, Low, ES
      const auto end = text.find('\n', from);
      line += (k ? " " : "") + text.substr(from, end - from);
      from = end + 1;
    }
    return line;
  };

  // Group 2 alone: what the summary must read when group 1 is left out.
  Select({five});
  output.answers = {{true, ReportDestination::Printer, ""}};
  Manual();
  ASSERT_EQ(output.documents.size(), 2u);
  const std::string alone = summaryLine(output.documents.back(), "Instrument Velocity");
  ASSERT_EQ(alone.substr(0, 2), "5 ") << alone;

  struct Case {
    const char* what;
    bool previewAll, printerFails;
    std::deque<ScriptedReportOutput::Answer> answers;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // Cancel in "Output Options": group 2 and the summary go straight to the printer.
      {"cancelled",
       false,
       false,
       {{false, ReportDestination::Printer, ""}},
       {"dialog", "printer", "printer"}},
      // The printer fails group 1 (No: go on); group 2 and the summary are previewed.
      {"failed",
       true,
       true,
       {{true, ReportDestination::Printer, ""},
        {true, ReportDestination::Preview, ""},
        {true, ReportDestination::Preview, ""}},
       {"dialog", "printer", "dialog", "preview", "dialog", "preview"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.PreviewAll = c.previewAll;
    output.printerFails = c.printerFails;
    output.answers = c.answers;
    output.events.clear();
    output.documents.clear();
    ui.shown.clear();
    ui.answers = {MsgResult::No};
    Select({three, five});
    Manual();
    EXPECT_EQ(output.events, c.events);
    ASSERT_FALSE(output.documents.empty());
    const ReportDocument& summary = output.documents.back();
    const std::string text = summary.PageText(0);
    EXPECT_NE(text.find("1 Tests Included in Summary"), std::string::npos) << text;
    EXPECT_NE(text.find("Lot S |2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Lot S |1"), std::string::npos) << text;
    EXPECT_EQ(summaryLine(summary, "Instrument Velocity"), alone) << text;
  }
}

TEST_F(ReportBatch, YesAtTheQuestionStopsAtThatGroup) {
  const int a = VelocityGroup("Lot E", 1, 3), b = VelocityGroup("Lot E", 2, 3);
  // The drag table of the second group is missing: the drag-table error with the question.
  NewGroup("Lot E", 3, [](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  CurrentTest.Load.DragTable = "G99";
  CurrentTest.ShotCount = 1;
  const int bad = Store();
  Select({a, bad, b});
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::Yes};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, FileErrorTextOfG99() + "\r\n\r\nCancel any remaining printouts?");
  EXPECT_NE(ui.shown[0].text.find("\r\n\r\nCancel any remaining printouts?"), std::string::npos);
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer"}));  // group b never ran

  output.events.clear();
  ui.shown.clear();
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::No};
  Manual();
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer", "printer"}));
}

TEST_F(ReportBatch, FailuresOfAGroupAreCaughtShownAndAsked) {
  const int a = VelocityGroup("Lot F", 1, 3), b = VelocityGroup("Lot F", 2, 3);
  Select({a, b});
  output.printerFails = true;
  output.answers.push_back({true, ReportDestination::Printer, ""});
  ui.answers = {MsgResult::No, MsgResult::Yes};
  Manual();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text,
            "Could not print the report of Lot F Group 1 on the printer Scripted\r\nthe printer is out of "
            "paper\r\n\r\n"
            "Cancel any remaining printouts?");
  EXPECT_EQ(output.events.size(), 3u);

  // A failing export: the reason and the question, the window still closes by its timer.
  output.printerFails = false;
  output.events.clear();
  ui.shown.clear();
  exportFails = true;
  Settings.AutoGenerateReport = true;
  Settings.AutoExportTest = true;
  ui.answers = {MsgResult::No, MsgResult::No};
  RunAutoReportExport(Settings.TestFile, "Lot F", 2);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("the workbook could not be saved"), std::string::npos);
  EXPECT_TRUE(FileExists(Settings.AutoReportFolder + "Lot_F Group 2.pdf"));
}

TEST_F(ReportBatch, AutomaticRunWritesTheReportAndTheWorkbook) {
  SetExportGroupHandler(nullptr);  // the export itself
  Settings.AutoGenerateReport = Settings.AutoExportTest = true;
  Settings.AutoExportFolder = tmp_ / "export/";
  std::filesystem::create_directories(Settings.AutoExportFolder);
  VelocityGroup("Lot M", 3, 4);
  RunAutoReportExport(Settings.TestFile, "Lot M", 3);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(FileExists(Settings.AutoReportFolder + "Lot_M Group 3.pdf"));
  int workbooks = 0;
  for (const auto& e : std::filesystem::directory_iterator(Settings.AutoExportFolder))
    if (e.path().extension() == ".xls") ++workbooks;
  EXPECT_EQ(workbooks, 1);
}

// A test name with characters beyond ASCII: the record holds it in Windows-1252, the files named
// after it (reports and workbooks of both kinds) bear it in UTF-8, made file-name safe.
TEST_F(ReportBatch, FilesNamedAfterARecordHaveUtf8Names) {
  SetExportGroupHandler(nullptr);  // the export itself
  Settings.AutoGenerateReport = Settings.AutoExportTest = true;
  Settings.AutoExportFolder = tmp_ / "export/";
  std::filesystem::create_directories(Settings.AutoExportFolder);
  const QString typed = QStringLiteral("Prüfung 5.56 – €/µ");
  const std::string name = ToCp1252(typed);
  ASSERT_EQ(name,
            "Pr\xFC"
            "fung 5.56 \x96 \x80/\xB5");
  VelocityGroup(name, 7, 3);
  RunAutoReportExport(Settings.TestFile, name, 7);
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  RunAutoReportExport(Settings.TestFile, name, 7);
  EXPECT_TRUE(ui.shown.empty());

  // The names on disk: the UTF-8 bytes of the characters, read back through the file system's
  // decoding as the same characters.
  auto names = [](const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string bytes = e.path().filename().string();
      EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(bytes)).toUtf8().toStdString(), bytes);
      out.insert(bytes);
    }
    return out;
  };
  const std::string safe = QStringLiteral("Prüfung_5D56_–_€Sµ Group 7").toUtf8().toStdString();
  ASSERT_EQ(safe,
            "Pr\xC3\xBC"
            "fung_5D56_\xE2\x80\x93_\xE2\x82\xACS\xC2\xB5 Group 7");
  EXPECT_EQ(names(Settings.AutoReportFolder), (std::set<std::string>{safe + ".pdf", safe + " Raw.pdf"}));
  EXPECT_EQ(names(Settings.AutoExportFolder), (std::set<std::string>{safe + ".xls", safe + " Raw.xls"}));
}

TEST_F(ReportBatch, MissingLogoStopsTheRunWithItsMessage) {
  TempFolder empty;
  VelocityGroup("Lot G", 1, 3);
  ProgramFolder = empty.path();
  Settings.AutoExportTest = true;
  ui.answers = {MsgResult::Ok};
  Settings.AutoGenerateReport = false;
  SelectionList = {{"", 1}};
  AutoExportRequest = true;
  ShowReportWindow();
  AutoExportRequest = false;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "     <<< REPORT ABORTED >>>\r\n\r\nLogo file missing: " + empty.path() + "BWLogo.bmp");
  EXPECT_EQ(exports, 0);
  EXPECT_TRUE(output.events.empty());
  EXPECT_EQ(mainForm.shows, 0);
}

TEST_F(ReportBatch, UnwritableFolderGivesAnErrorBoxAndKeepsTheOldFile) {
  Settings.AutoGenerateReport = true;
  VelocityGroup("Lot H", 4, 3);
  const std::string pdf = Settings.AutoReportFolder + "Lot_H Group 4.pdf";
  WriteFileBytes(pdf, "old report");
  ::chmod(Settings.AutoReportFolder.c_str(), 0555);
  // Root writes into any folder: a file size limit makes the write fail all the same.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  if (::geteuid() == 0) {
    rlimit small = old;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ui.answers = {MsgResult::No};
  RunAutoReportExport(Settings.TestFile, "Lot H", 4);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  ::chmod(Settings.AutoReportFolder.c_str(), 0755);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text.rfind("Could not write the report file " + pdf + "\r\n", 0), 0u)
      << ui.shown[0].text;
  EXPECT_EQ(ReadFileBytes(pdf), "old report");
  for (const auto& e : std::filesystem::directory_iterator(Settings.AutoReportFolder))
    EXPECT_EQ(e.path().filename().string().rfind(".report_", 0), std::string::npos) << e.path();
}

TEST_F(ReportBatch, ANameThatCannotBeReplacedGetsTheNumberedName) {
  Settings.AutoGenerateReport = true;
  VelocityGroup("Lot I", 1, 3);
  std::filesystem::create_directories(Settings.AutoReportFolder + "Lot_I Group 1.pdf");
  RunAutoReportExport(Settings.TestFile, "Lot I", 1);
  EXPECT_TRUE(FileExists(Settings.AutoReportFolder + "Lot_I Group 1_1.pdf"));
  EXPECT_TRUE(ui.shown.empty());
  // An old report of the same name is replaced whole.
  VelocityGroup("Lot I", 2, 3);
  WriteFileBytes(Settings.AutoReportFolder + "Lot_I Group 2.pdf", "old");
  RunAutoReportExport(Settings.TestFile, "Lot I", 2);
  EXPECT_EQ(ReadFileBytes(Settings.AutoReportFolder + "Lot_I Group 2.pdf").rfind("%PDF", 0), 0u);
}

TEST_F(ReportBatch, AFiveShotGroupAfterATwoShotGroupHasItsOwnPeaks) {
  const int two = PressureGroup("Lot J", 1, 2, 6000);
  const int five = PressureGroup("Lot J", 2, 5, 3000);
  // The peaks of the five-shot group computed alone.
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, five));
  FileErrorState = 0;
  RecomputeCurrentGroup();
  double expected[6];
  for (int n = 1; n <= 5; ++n) expected[n] = ShotTable[n].PeakA;

  ShotCount = 0;
  Select({two, five});
  output.answers.push_back({true, ReportDestination::Printer, ""});
  Manual();
  // The record was shown with its own count, and the shots computed from its own curves.
  EXPECT_EQ(mainForm.shotCountWhenShown, (std::vector<int>{2, 5}));
  for (int n = 1; n <= 5; ++n) EXPECT_DOUBLE_EQ(ShotTable[n].PeakA, expected[n]) << n;
  const std::string page = output.documents.back().PageText(0);
  EXPECT_NE(page.find(FormatFixedP(expected[5], 7, 0)), std::string::npos);
}

TEST_F(ReportBatch, RawReportUsesTheRecordsOwnShotCount) {
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  const int r = VelocityGroup("Lot K", 1, 6);
  ShotCount = 0;  // left by an earlier group
  Select({r});
  output.answers.push_back({true, ReportDestination::Printer, ""});
  Manual();
  ASSERT_EQ(output.documents.size(), 1u);
  const std::string page = output.documents[0].PageText(0);
  EXPECT_NE(page.find("\n6\n"), std::string::npos) << page;
  EXPECT_EQ(page.find("\n7\n"), std::string::npos);
}

TEST_F(ReportBatch, TitleDialogStoresTheTitle) {
  Settings.TitleReport = "Old title";
  TitleRequest = true;
  TFormRptCtrl form;
  TitleRequest = false;
  QLineEdit* edit = Child<QLineEdit>(&form, "EditReportTitle");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Old title");
  EXPECT_EQ(form.windowTitle(), "Report Options");
  EXPECT_EQ(form.size(), QSize(500, 100));
  form.show();
  QApplication::processEvents();
  SaveSnapshot(&form, "report_title_dialog");
  QTest::mouseClick(Child<QPushButton>(&form, "bbnClear"), Qt::LeftButton);
  QTest::keyClicks(edit, "Acceptance Lot 12");
  QTest::mouseClick(Child<QPushButton>(&form, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(Settings.TitleReport, "Acceptance Lot 12");
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ReportBatch, ACloseRequestDuringTheBatchCancelsTheRemainingGroups) {
  // The window manager's close box while the second group is loaded: the window stays up until
  // the batch has stopped; that group, the third and the summary page are not printed.
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  const int a = VelocityGroup("Lot M", 1, 3), b = VelocityGroup("Lot M", 2, 3),
            c = VelocityGroup("Lot M", 3, 3);
  Select({a, b, c});
  PrintRequest = true;
  TFormRptCtrl form;
  QListWidget* list = Child<QListWidget>(&form, "ListBoxStatus");
  bool closed = false, hiddenInBatch = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &form, [&] {
    if (closed) {
      hiddenInBatch = hiddenInBatch || !form.isVisible();
    } else if (list->count() == 2) {
      closed = true;
      EXPECT_FALSE(form.close());
    }
  });
  watch.start(0);
  output.answers.push_back({true, ReportDestination::Printer, ""});
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  watch.stop();
  PrintRequest = false;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(hiddenInBatch);
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "printer"}));
  EXPECT_EQ(list->count(), 2);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ReportBatch, StatusWindowListsTheGroupsAndClosesItself) {
  const int a = VelocityGroup("Lot L", 1, 3), b = VelocityGroup("Lot L", 2, 3);
  Select({a, b});
  PrintRequest = true;
  TFormRptCtrl form;
  EXPECT_EQ(form.windowTitle(), "Printout Status");
  EXPECT_EQ(form.size(), QSize(350, 200));
  output.answers.push_back({true, ReportDestination::Printer, ""});
  form.exec();  // the batch runs inside, and the timer closes the window
  PrintRequest = false;
  QListWidget* list = Child<QListWidget>(&form, "ListBoxStatus");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text().toStdString().substr(0, 5), "Lot L");
  EXPECT_TRUE(list->item(1)->text().endsWith(" |2"));
  form.show();
  QApplication::processEvents();
  SaveSnapshot(&form, "report_status_window");
  form.hide();
}

}  // namespace

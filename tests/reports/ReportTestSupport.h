// Support of the report tests: a fixed text metric, a canvas that records the calls the page
// code makes, fixture groups written to a test file, the shipped settings, a scripted report
// output and a stand-in main form. No report test sees the machine's printers (PrintServer.h).
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "FixtureGroups.h"
#include "GuiTestSupport.h"
#include "HeadingLayout.h"
#include "MainFormStandIn.h"
#include "PressureAnalysis.h"
#include "PrintServer.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "ReportCanvas.h"
#include "ReportDocument.h"
#include "ReportEngine.h"
#include "ReportQtOutput.h"
#include "RptCtrl.h"
#include "Settings.h"
#include "Statistics.h"
#include "TempFolder.h"
#include "Units.h"

// Every character 0.05 in wide at 10 points (bold 10 % wider), scaled with the size; ascent 0.7,
// descent 0.2 and line height 1.15 of the size.
class FixedTestMetric : public ReportTextMetric {
 public:
  double TextWidth(const std::string& text, const ReportFont& f) const override {
    return static_cast<double>(text.size()) * CharWidth(f);
  }
  double Ascent(const ReportFont& f) const override { return 0.7 * f.size / 72; }
  double Descent(const ReportFont& f) const override { return 0.2 * f.size / 72; }
  double LineHeight(const ReportFont& f) const override { return 1.15 * f.size / 72; }
  static double CharWidth(const ReportFont& f) { return 0.05 * f.size / 10 * (f.bold ? 1.1 : 1.0); }
};

// A measure of n characters = n x w.
inline auto CharMeasure(double w) {
  return [w](const std::string& s) { return static_cast<double>(s.size()) * w; };
}

// The canvas with every call of the page code written down.
class RecordingCanvas : public ReportCanvas {
 public:
  using ReportCanvas::ReportCanvas;
  std::vector<std::string> calls;

  void SetFont(const std::string& name, double points) override {
    calls.push_back("SetFont " + name + " " + Num(points));
    ReportCanvas::SetFont(name, points);
  }
  void SetBold(bool on) override {
    calls.push_back(on ? "Bold" : "Plain");
    ReportCanvas::SetBold(on);
  }
  void ClearTabs() override {
    calls.push_back("ClearTabs");
    ReportCanvas::ClearTabs();
  }
  void SetTab(double p, TabJustify j, double w, int m, int l, int s) override {
    calls.push_back("SetTab " + Num(p) + " " +
                    (j == TabJustify::Left    ? "L"
                     : j == TabJustify::Right ? "R"
                                              : "C") +
                    " " + Num(w));
    ReportCanvas::SetTab(p, j, w, m, l, s);
  }
  void Print(const std::string& t) override {
    calls.push_back("Print " + t);
    ReportCanvas::Print(t);
  }
  void NewLine() override {
    calls.push_back("NewLine");
    ReportCanvas::NewLine();
  }
  void PrintCenter(const std::string& t, double x) override {
    calls.push_back("PrintCenter " + t + " " + Num(x));
    ReportCanvas::PrintCenter(t, x);
  }
  void SetLinePos(double y) override {
    calls.push_back("SetLinePos " + Num(y));
    ReportCanvas::SetLinePos(y);
  }
  void NewPage() override {
    calls.push_back("NewPage");
    ReportCanvas::NewPage();
  }
  bool Called(const std::string& call) const {
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }
  static std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
  }
};

// The shipped settings and English units, a standard report of colour off, the logo folder.
class ReportStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetTestSummaryState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    Settings.UseEnglishUnits = true;
    ReadMeasurementUnits();
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
    DefaultPressFilter = 1;
    Settings.StandardReport = true;
    Settings.LargeSampleReport = Settings.RawDataReport = false;
    Settings.AllowReportTitle = false;
    Settings.AutoGenerateReport = Settings.AutoExportTest = false;
    Settings.ColorPrint = false;
    Settings.UseAltFont = false;
    Settings.TestFile = tmp_ / "TestData.qln";
    Settings.DateFormat = "mm/dd/yyyy";
  }
  void TearDown() override {
    ResetProgramState();
    ResetTestSummaryState();
  }

  // Every column a group of the screens, the target and both pressure channels can have.
  static void SelectEveryColumn(TMeasurementFlags& f) {
    f.EquipAcousticTarget = f.EquipPressXducers = f.EquipXducerAB = true;
    f.TimeOfDayFired = f.InstrumentalVelocity = f.ProofDifference = true;
    f.TimeOfFlight = f.DownrangeVelocity = f.BallisticCoefficient = f.TargetCoordinates = true;
    f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
    f.PressCurveB = f.PeakPressB = f.TimeToPeakB = f.RiseTimeB = f.AreaUnderCurveB = true;
  }

  // A fresh group in CurrentTest (NewScreensGroup) with its record IDs, gun, load, operator and
  // date.
  static void NewGroup(const std::string& name, int group, void (*select)(TMeasurementFlags&)) {
    NewScreensGroup(select);
    CurrentTest.FileID = kTestFileID;
    CurrentTest.Gun.FileID = kGunFileID;
    CurrentTest.Load.FileID = kLoadFileID;
    CurrentTest.TestName = name;
    CurrentTest.Group = static_cast<std::int16_t>(group);
    CurrentTest.Gun.GunName = "Proof Barrel 7";
    CurrentTest.Gun.MfgModel = "Brantmoor M2";
    CurrentTest.Gun.Caliber = ".308 Win";
    CurrentTest.Gun.HoleSize = 0.31;
    CurrentTest.Load.LoadName = "Ball M80";
    CurrentTest.Load.BullMfg = "Sierra";
    CurrentTest.Load.BullWgt = 147;
    CurrentTest.Load.BC = 0.45;
    CurrentTest.Load.Powder = "WC846";
    CurrentTest.Load.PowderWgt = 46;
    CurrentTest.Operator = "J. Smith";
    CurrentTest.TestBay = "Bay 3";
    CurrentTest.TestDate = 46000.5;  // 2025-12-09 12:00
  }
  // A pressure curve: from sample 81 up to `top` counts at 111, then down to 0 at 261.
  static void Curve(int n, int top, bool channelB) {
    for (int s = 81; s <= 261; ++s) {
      const double up = s <= 111 ? (s - 81) / 30.0 : (261 - s) / 150.0;
      auto v = static_cast<std::int16_t>(std::lround(top * up * up * (3 - 2 * up)));
      if (channelB)
        CurrentTest.Normal.RawPressB[s - 1][n - 1] = v;
      else
        CurrentTest.Normal.RawPressA[s - 1][n - 1] = v;
    }
    CurrentTest.Normal.ThresholdTime[n - 1] = 1200;
  }
  // The five hits of the acoustic-target fixture (2800 .. 2790 ft/s, impacts around the centre).
  static void TargetShots() {
    struct Shot {
      double t3, mics[4];
    };
    const Shot shots[] = {
        {0.0035714285714285713,
         {0.11415383646515594, 0.11415383646515594, 0.11415383646515594, 0.11415383646515594}},
        {0.0035971223021582736,
         {0.1151557148462346, 0.11504905623677852, 0.11480086741350716, 0.11493203307737614}},
        {0.0035460992907801418,
         {0.11301155038549193, 0.11334489937289607, 0.11367645379981478, 0.11343616685302108}},
        {0.0035587188612099642,
         {0.11388144310373965, 0.11431687514240302, 0.11388144310373965, 0.11317689926539168}},
        {0.0035842293906810036,
         {0.1148980031267814, 0.11423601358050617, 0.11435976409476642, 0.11496957267720423}},
    };
    for (int n = 1; n <= 5; ++n) {
      const Shot& s = shots[n - 1];
      Screens(n, 0, s.t3 * 0.45, s.t3);
      for (int m = 0; m < 4; ++m) CurrentTest.Normal.Channels[3 + m][n - 1] = s.mics[m];
    }
  }
  // Appends CurrentTest to the test file; its record number.
  int Store() {
    EXPECT_TRUE(WriteTestRecord(Settings.TestFile, 0)) << FileErrorState;
    return FoundRecord;
  }
  void Select(std::initializer_list<int> records) {
    SelectionList.clear();
    for (int r : records) SelectionList.push_back({"", r});
  }
  // The manual printout of the selection, through the report window.
  void Manual() {
    PrintRequest = true;
    AutoReportRequest = AutoExportRequest = TitleRequest = false;
    ShowReportWindow();
  }
  // A velocity group of n shots, stored; its record number.
  int VelocityGroup(const std::string& name, int group, int shots) {
    NewGroup(name, group, [](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
    for (int n = 1; n <= shots; ++n) Screens(n, 0, 0.0018 + n * 0.00001, 0.004 + n * 0.00002);
    CurrentTest.ShotCount = static_cast<std::int16_t>(shots);
    return Store();
  }

  TempFolder tmp_;
};

// The program's Qt output, installed for the test's life; tests override what they write down.
class ForwardingQtOutput : public ReportOutput {
 public:
  ForwardingQtOutput() { SetReportOutput(this); }
  ~ForwardingQtOutput() override { SetReportOutput(nullptr); }
  ForwardingQtOutput(const ForwardingQtOutput&) = delete;
  ForwardingQtOutput& operator=(const ForwardingQtOutput&) = delete;

  bool Setup(ReportSystem& s, ReportDestination& d, std::string& f, int& c) override {
    return Qt().Setup(s, d, f, c);
  }
  void PrinterPaper(ReportSystem& s, double& w, double& h) override { Qt().PrinterPaper(s, w, h); }
  void Preview(ReportSystem& s, const ReportDocument& doc) override { Qt().Preview(s, doc); }
  ReportRunResult Print(ReportSystem& s, const ReportDocument& doc, int copies) override {
    return Qt().Print(s, doc, copies);
  }
  ReportRunResult WriteFile(ReportSystem& s, const ReportDocument& doc, const std::string& f) override {
    return Qt().WriteFile(s, doc, f);
  }
  void Status(ReportSystem& s, const std::string& text) override { Qt().Status(s, text); }
  void EndStatus(ReportSystem& s) override { Qt().EndStatus(s); }

 protected:
  static ReportOutput& Qt() { return QtReportOutput(); }
};

// Output of the report runs written down: the setup dialog answers from a script, the printer
// only counts, files are written for real as PDF.
class ScriptedReportOutput : public ReportOutput {
 public:
  ScriptedReportOutput() { SetReportOutput(this); }
  ~ScriptedReportOutput() override { SetReportOutput(nullptr); }
  ScriptedReportOutput(const ScriptedReportOutput&) = delete;
  ScriptedReportOutput& operator=(const ScriptedReportOutput&) = delete;

  struct Answer {
    bool ok = true;
    ReportDestination destination = ReportDestination::Printer;
    std::string file;
    int copies = 1;
  };
  std::deque<Answer> answers;
  std::vector<std::string> events;  // "dialog", "preview", "printer", "file <name>"
  std::vector<int> printedCopies;   // the copies of each print
  std::vector<unsigned> setups;     // SystemSetups at each dialog
  std::vector<ReportDocument> documents;
  bool printerFails = false;

  bool Setup(ReportSystem& s, ReportDestination& d, std::string& file, int& copies) override {
    events.push_back("dialog");
    setups.push_back(s.SystemSetups);
    Answer a = answers.empty() ? Answer{} : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (!a.ok) return false;
    d = a.destination;
    if (!a.file.empty()) file = a.file;
    copies = a.copies;
    return true;
  }
  void PrinterPaper(ReportSystem&, double& w, double& h) override {
    w = 8.5;
    h = 11;
  }
  void Preview(ReportSystem&, const ReportDocument& doc) override {
    events.push_back("preview");
    documents.push_back(doc);
  }
  ReportRunResult Print(ReportSystem&, const ReportDocument& doc, int copies) override {
    events.push_back("printer");
    documents.push_back(doc);
    printedCopies.push_back(copies);
    ReportRunResult r;
    r.destination = ReportDestination::Printer;
    r.printer = "Scripted";
    if (printerFails) {
      r.status = ReportRunResult::Failed;
      r.reason = "the printer is out of paper";
    }
    return r;
  }
  ReportRunResult WriteFile(ReportSystem& s, const ReportDocument& doc, const std::string& file) override {
    events.push_back("file " + file);
    documents.push_back(doc);
    return QtReportOutput().WriteFile(s, doc, file);
  }
};

// The main form as the report window sees it: the two load labels, and the record shown; the
// fields the export's setup sheet reads are there, empty.
class StandInMainForm : public MainFormStandIn {
 public:
  StandInMainForm() {
    label12 = new QLabel(QStringLiteral("Case Lot"), &form);
    label12->setObjectName(QStringLiteral("LabelLoad12"));
    label13 = new QLabel(QStringLiteral("Crimp"), &form);
    label13->setObjectName(QStringLiteral("LabelLoad13"));
    std::vector<const char*> empty = {"sbnDragTable", "cbPressFilterA", "cbPressFilterB", "MemoLoadNote"};
    for (const auto& field : export_fixtures::LabelCaptions()) empty.push_back(field.first);
    for (const auto& field : export_fixtures::FieldValues()) empty.push_back(field.first);
    for (const char* name : empty) (new QLabel(&form))->setObjectName(QString::fromLatin1(name));
  }
  void RefreshSetup() override {
    ++refreshes;
    BuildColumnTable([](const std::string& s) { return static_cast<int>(s.size()) * 7; }, nullptr);
  }
  // As the window does: the flags, and the curves of shots 1 .. ShotCount filtered.
  void ShowTestRecord() override {
    ++shows;
    shotCountWhenShown.push_back(ShotCount);
    MeasurementFlags = FlagsFromRecord(CurrentTest);
    PressFilterA = PressFilterB = DefaultPressFilter;
    if (!MeasurementFlags.BurstRateOfFire)
      for (int n = 1; n <= ShotCount && n <= kMaxNormalShots; ++n) {
        ApplyPressureFilter(n, true);
        ApplyPressureFilter(n, false);
      }
  }
  void EnableSetupEdits(bool e) override { editsEnabled = e; }

  QLabel* label12 = nullptr;
  QLabel* label13 = nullptr;
  int refreshes = 0, shows = 0;
  bool editsEnabled = true;
  std::vector<int> shotCountWhenShown;
};

// Runs a command and returns its standard output.
inline std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return p.readAllStandardOutput().toStdString();
}

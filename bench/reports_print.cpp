// A run of the report window over several groups and the summary, printed through the program's
// Qt output on a private print server (tests/reports/PrintServer.h): on a printer that takes 30 s
// a job against one that prints at once. The run waits only for the print system to take each
// job and answer about it, so the slow printer's run takes about as long as the fast one's; the
// counter slow_over_fast is the ratio of the two run times. Without a print server here (not
// root, cups-daemon missing) the benchmark says so and skips.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPrinter>
#include <stdexcept>
#include <string>

#include "../tests/reports/PrintServer.h"
#include "../tests/support/FixtureGroups.h"
#include "PrintJobs.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "ReportQtOutput.h"
#include "RptCtrl.h"
#include "Settings.h"
#include "Statistics.h"
#include "TempFolder.h"
#include "Units.h"
#include "UserInterface.h"

namespace {

constexpr int kGroups = 6;

// The boxes of the run, counted (a good run has none).
class CountingInterface : public NullUserInterface {
 public:
  MsgResult ShowMessage(std::string_view, MsgKind, MsgButtons) override {
    ++boxes;
    return MsgResult::No;
  }
  int boxes = 0;
};

// The program's Qt output with "Output Options" answered: the printer `queue`, one copy.
class PrinterOutput : public ReportOutput {
 public:
  explicit PrinterOutput(std::string queue) : queue_(std::move(queue)) { SetReportOutput(this); }
  ~PrinterOutput() override { SetReportOutput(nullptr); }
  PrinterOutput(const PrinterOutput&) = delete;
  PrinterOutput& operator=(const PrinterOutput&) = delete;

  bool Setup(ReportSystem& s, ReportDestination& d, std::string&, int& copies) override {
    s.Printer().setPrinterName(QString::fromStdString(queue_));
    d = ReportDestination::Printer;
    copies = 1;
    return true;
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

 private:
  static ReportOutput& Qt() { return QtReportOutput(); }
  std::string queue_;
};

// The shipped settings, a large-sample run (the groups and the summary) and kGroups velocity
// groups in a test file of the folder.
void PrepareGroups(const TempFolder& folder) {
  ResetProgramState();
  ResetTestSummaryState();
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  ReadSettings();
  Settings.UseEnglishUnits = true;
  ReadMeasurementUnits();
  ReadOpenMode = kReadOpenMode;
  WriteOpenMode = kWriteOpenMode;
  DefaultPressFilter = 1;
  Settings.StandardReport = Settings.RawDataReport = false;
  Settings.LargeSampleReport = true;
  Settings.PreviewAll = false;
  Settings.AllowReportTitle = Settings.AutoGenerateReport = Settings.AutoExportTest = false;
  Settings.TestFile = folder / "TestData.qln";
  SelectionList.clear();
  for (int group = 1; group <= kGroups; ++group) {
    NewScreensGroup([](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
    CurrentTest.FileID = kTestFileID;
    CurrentTest.Gun.FileID = kGunFileID;
    CurrentTest.Load.FileID = kLoadFileID;
    CurrentTest.TestName = "Bench Lot";
    CurrentTest.Group = static_cast<std::int16_t>(group);
    for (int n = 1; n <= 5; ++n) Screens(n, 0, 0.0018 + n * 0.00001, 0.004 + n * 0.00002);
    CurrentTest.ShotCount = 5;
    if (!WriteTestRecord(Settings.TestFile, 0))
      throw std::runtime_error("the bench's test file cannot be written");
    SelectionList.push_back({"", FoundRecord});
  }
}

// One manual printout of the selection on the queue; its time in seconds.
double RunOn(const std::string& queue) {
  PrinterOutput output(queue);
  PrintRequest = true;
  AutoReportRequest = AutoExportRequest = TitleRequest = false;
  QElapsedTimer run;
  run.start();
  ShowReportWindow();
  return static_cast<double>(run.nsecsElapsed()) / 1e9;
}

void BM_RunOnASlowPrinterAgainstAFastOne(benchmark::State& state) {
  PrivatePrintServer server;
  if (!server.Start("Fast:Letter Slow:Letter:slow:30")) {
    state.SkipWithError(("no private print server here: " + server.why).c_str());
    return;
  }
  TempFolder folder;
  PrepareGroups(folder);
  CountingInterface ui;
  SetUserInterface(&ui);
  double fast = 0, slow = 0;
  for (auto _ : state) {
    const double f = RunOn("Fast");
    const double s = RunOn("Slow");
    fast += f;
    slow += s;
    state.SetIterationTime(f + s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fast_s"] = fast / n;
  state.counters["slow_s"] = slow / n;
  state.counters["slow_over_fast"] = fast > 0 ? slow / fast : 0;
  state.counters["boxes"] = ui.boxes;
  // The slow printer's jobs end with the server; the follower lets them go.
  server.Tool("cancel", {"-a"});
  PrintJobFollower::Instance().TakeFailures();
  server.Stop();
  PrintJobFollower::Instance().TakeFailures();
  SetUserInterface(nullptr);
}
BENCHMARK(BM_RunOnASlowPrinterAgainstAFastOne)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

#include "RptCtrl.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "Cp1252.h"
#include "FileNames.h"
#include "GroupRecompute.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "MainFormAccess.h"
#include "PrintJobs.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "ReportColumns.h"
#include "ReportFiles.h"
#include "ReportQtOutput.h"
#include "ShotCalculation.h"
#include "SpreadsheetExport.h"
#include "Statistics.h"
#include "UserInterface.h"

namespace {

ExportGroupHandler& ExportHandler() {
  static ExportGroupHandler handler;
  return handler;
}

std::string GroupTitle() {
  return TrimText(CurrentTest.TestName.text()) + " Group " +
         std::to_string(static_cast<int>(CurrentTest.Group));
}

// The columns of the summary table, each with its counter and the values of its rows (the group
// columns also keep the target shots of the row).
using SummaryValue = double TTestSummaryRecord::*;
struct SummaryColumn {
  int TTestSummaryCounts::*count;
  std::vector<SummaryValue> values;
};
const std::vector<SummaryColumn>& SummaryColumns() {
  using R = TTestSummaryRecord;
  using C = TTestSummaryCounts;
  static const std::vector<SummaryColumn> columns = {
      {&C::Time, {&R::Time}},
      {&C::Velocity, {&R::Velocity}},
      {&C::Proof, {&R::Proof}},
      {&C::Rate, {&R::RateOfFire}},
      {&C::BC, {&R::BC}},
      {&C::DownrangeVel, {&R::DownrangeVel}},
      {&C::PeakA, {&R::PeakA}},
      {&C::PeakB, {&R::PeakB}},
      {&C::AreaA, {&R::AreaA}},
      {&C::AreaB, {&R::AreaB}},
      {&C::RiseA, {&R::RiseA}},
      {&C::RiseB, {&R::RiseB}},
      {&C::TimeA, {&R::TimeA}},
      {&C::TimeB, {&R::TimeB}},
      {&C::Target, {&R::TargetX, &R::TargetY}},
      {&C::TimeOfFlight, {&R::TimeOfFlight}},
      {&C::Groups, {&R::RadialSD, &R::GroupSize, &R::MeanRadius}},
  };
  return columns;
}

}  // namespace

// What one group added to the run's summary table: the rows of each column it filled, and the
// counters of those rows.
struct SummaryPart {
  std::vector<TTestSummaryRecord> rows;
  TTestSummaryCounts counts;
};

namespace {

// Adds the group in CurrentTest to the summary table as AddGroupToTestSummary does; what it
// added on its own.
SummaryPart AddGroupToSummary() {
  const TTestSummaryCounts counts = TestSummaryCounts;
  std::vector<TTestSummaryRecord> table(std::begin(TestSummaryTable), std::end(TestSummaryTable));
  ClearTestSummary();
  AddGroupToTestSummary();
  SummaryPart part;
  part.counts = TestSummaryCounts;
  int rows = part.counts.Total;
  for (const SummaryColumn& c : SummaryColumns()) rows = std::max(rows, part.counts.*c.count);
  part.rows.assign(TestSummaryTable + 1, TestSummaryTable + 1 + rows);
  std::copy(table.begin(), table.end(), TestSummaryTable);
  TestSummaryCounts = counts;
  AddGroupToTestSummary();
  return part;
}

// The summary table of these groups alone, as the run would have filled it with them.
void RebuildSummary(const std::vector<const SummaryPart*>& parts) {
  ClearTestSummary();
  TTestSummaryCounts& c = TestSummaryCounts;
  for (const SummaryPart* part : parts) {
    c.Total = std::min(kTestSummaryRows, c.Total + part->counts.Total);
    for (const SummaryColumn& column : SummaryColumns())
      for (int row = 1; row <= part->counts.*column.count && c.*column.count < kTestSummaryRows; ++row) {
        const TTestSummaryRecord& from = part->rows[static_cast<std::size_t>(row - 1)];
        TTestSummaryRecord& to = TestSummaryTable[++(c.*column.count)];
        for (SummaryValue v : column.values) to.*v = from.*v;
        if (column.count == &TTestSummaryCounts::Groups) to.TargetShots = from.TargetShots;
      }
  }
}

}  // namespace

void SetExportGroupHandler(ExportGroupHandler handler) {
  ExportHandler() = std::move(handler);
}

TFormRptCtrl::TFormRptCtrl(QWidget* parent) : BusyDialog(parent) {
  setObjectName(QStringLiteral("FormRptCtrl"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(15);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  notebook_ = new QStackedWidget(this);
  notebook_->setObjectName(QStringLiteral("NotebookMain"));
  layout->addWidget(notebook_);

  auto* page0 = new QWidget(notebook_);
  page0->setObjectName(QStringLiteral("Print Report"));
  auto* l0 = new QVBoxLayout(page0);
  label1_ = new QLabel(page0);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont bold = font;
  bold.setBold(true);
  label1_->setFont(bold);
  listBoxStatus_ = new QListWidget(page0);
  listBoxStatus_->setObjectName(QStringLiteral("ListBoxStatus"));
  panelBottom0_ = new QFrame(page0);
  panelBottom0_->setObjectName(QStringLiteral("PanelBottom0"));
  panelBottom0_->setFixedHeight(12);
  l0->addWidget(label1_);
  l0->addWidget(listBoxStatus_);
  l0->addWidget(panelBottom0_);
  notebook_->addWidget(page0);

  auto* page1 = new QWidget(notebook_);
  page1->setObjectName(QStringLiteral("Report Options"));
  auto* l1 = new QVBoxLayout(page1);
  label2_ = new QLabel(QStringLiteral("Enter Report Title"), page1);
  label2_->setObjectName(QStringLiteral("Label2"));
  QFont titleFont = font;
  titleFont.setPixelSize(17);
  titleFont.setBold(true);
  label2_->setFont(titleFont);
  label2_->setAutoFillBackground(true);
  label2_->setStyleSheet(QStringLiteral("color: white; background-color: #800000;"));
  label2_->setAlignment(Qt::AlignCenter);
  editReportTitle_ = new QLineEdit(page1);
  editReportTitle_->setObjectName(QStringLiteral("EditReportTitle"));
  editReportTitle_->setMaxLength(70);
  auto* buttons = new QHBoxLayout;
  bbnOK_ = new QPushButton(QStringLiteral("OK"), page1);
  bbnOK_->setObjectName(QStringLiteral("bbnOK"));
  bbnOK_->setDefault(true);
  bbnClear_ = new QPushButton(QStringLiteral("Clear"), page1);
  bbnClear_->setObjectName(QStringLiteral("bbnClear"));
  bbnCancel_ = new QPushButton(QStringLiteral("Cancel"), page1);
  bbnCancel_->setObjectName(QStringLiteral("bbnCancel"));
  buttons->addStretch();
  buttons->addWidget(bbnOK_);
  buttons->addWidget(bbnClear_);
  buttons->addWidget(bbnCancel_);
  l1->addWidget(label2_);
  l1->addWidget(editReportTitle_);
  l1->addLayout(buttons);
  notebook_->addWidget(page1);
  connect(bbnOK_, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  connect(bbnClear_, &QPushButton::clicked, this, [this] { bbnClearClick(); });
  connect(bbnCancel_, &QPushButton::clicked, this, [this] { bbnCancelClick(); });

  timerAutoClose_ = new QTimer(this);
  timerAutoClose_->setObjectName(QStringLiteral("TimerAutoClose"));
  timerAutoClose_->setInterval(250);
  connect(timerAutoClose_, &QTimer::timeout, this, [this] { TimerAutoCloseTimer(); });

  // The reports of the program go through the Qt dialogs, printer and PDF writer.
  UseQtReportOutput();
  reportSystem_.DialogParent = this;
  reportSystem_.TitleSetup = "Output Options";
  reportSystem_.TitleStatus = "Report Status";
  reportSystem_.TitlePreview = "Report Preview";
  reportSystem_.PreviewWidth = 700;
  reportSystem_.PreviewHeight = 500;
  reportSystem_.PreviewZoom = 100;
  reportSystem_.LastPage = 99;

  // FormCreate
  timerAutoClose_->stop();
  activated_ = false;
  listBoxStatus_->clear();
  if (TitleRequest) {
    setFixedSize(500, 100);
    setWindowTitle(QStringLiteral("Report Options"));
    notebook_->setCurrentIndex(1);
    editReportTitle_->setText(FromCp1252(Settings.TitleReport));
  } else {
    setFixedSize(350, 200);
    notebook_->setCurrentIndex(0);
    const bool printing = PrintRequest || AutoReportRequest;
    if (printing && !AutoExportRequest)
      setWindowTitle(QStringLiteral("Printout Status"));
    else if (printing && AutoExportRequest)
      setWindowTitle(QStringLiteral("Printout and Export Status"));
    else if (AutoExportRequest)
      setWindowTitle(QStringLiteral("Export Status"));
  }
}

TFormRptCtrl::~TFormRptCtrl() = default;

void TFormRptCtrl::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!activated_) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormRptCtrl::FormActivate() {
  if (activated_) return;
  activated_ = true;
  if (QScreen* s = screen()) {
    const QRect r = s->availableGeometry();
    move(r.center().x() - width() / 2, r.center().y() - height() / 2 + 100);
  } else {
    move(x(), y() + 100);
  }
  if (TitleRequest) {
    editReportTitle_->setFocus();
    return;
  }
  if (PrintRequest || AutoReportRequest || AutoExportRequest) {
    // A close request during the batch cancels the remaining groups; the window closes after.
    Work work(*this);
    RunBatch();
  } else {
    timerAutoClose_->start();
  }
}

void TFormRptCtrl::bbnOKClick() {
  Settings.TitleReport = ToCp1252(editReportTitle_->text());
  close();
}

void TFormRptCtrl::bbnClearClick() {
  editReportTitle_->clear();
  editReportTitle_->setFocus();
}

void TFormRptCtrl::bbnCancelClick() {
  close();
}

void TFormRptCtrl::TimerAutoCloseTimer() {
  timerAutoClose_->stop();
  close();
}

bool TFormRptCtrl::AskCancel(const std::string& text) {
  return UI().ShowMessage(text + "\r\n\r\n" + "Cancel any remaining printouts?", MsgKind::Error,
                          MsgButtons::YesNo) == MsgResult::Yes;
}

bool TFormRptCtrl::ExportGroup() {
  if (ExportHandler()) {
    ExportHandler()();
    return true;
  }
  const ExportResult r = ::ExportGroup();
  return r.ok || !AskCancelAfterExportFailure(r);
}

// ---- The batch ----

void TFormRptCtrl::RunBatch() {
  // The print system's failures of this run's jobs come to the run while it goes on.
  const PrintJobFollower::Hold jobFailures;
  PrintJobFollower& follower = PrintJobFollower::Instance();
  cancelRemaining_ = false;
  std::optional<PrintFailure> summaryFailure;
  std::vector<PrintFailure> endFailures;
  try {
    Results[ResRadialSD] = 0;
    Results[ResGroupSize] = 0;
    Results[ResMeanRadius] = 0;
    const std::string logoFile = ProgramFolder + (Settings.ColorPrint ? "ClrLogo.bmp" : "BWLogo.bmp");
    if (!FileExists(logoFile)) {
      UI().ShowMessage("     <<< REPORT ABORTED >>>\r\n\r\nLogo file missing: " + logoFile, MsgKind::Error,
                       MsgButtons::Ok);
      timerAutoClose_->start();
      return;
    }
    logo_ = LoadReportImage(logoFile);
    if (!logo_) {
      UI().ShowMessage("     <<< REPORT ABORTED >>>\r\n\r\nLogo file unreadable: " + logoFile, MsgKind::Error,
                       MsgButtons::Ok);
      timerAutoClose_->start();
      return;
    }
    if (Settings.LargeSampleReport) ClearTestSummary();
    firstReport_ = true;
    noPrinterShown_ = false;
    pages_.SummaryPage = false;
    summaryItems_.clear();
    summaryReports_.clear();
    summaryParts_.clear();

    const TSelectionList items = SelectionList;
    const int count = static_cast<int>(items.size());
    for (int i = 0; i < count; ++i)
      if (!RunGroup(i, count, items[static_cast<std::size_t>(i)])) break;

    // The groups whose job failed and was told during the run are not in the summary, nor are
    // those found failed now; these are told with the others at the end.
    if (Settings.LargeSampleReport && PrintRequest && !summaryItems_.empty() &&
        summaryReports_.size() == summaryItems_.size()) {
      endFailures = follower.TakeFailures();
      const std::vector<std::string>& failed = follower.FailedInRun();
      std::vector<std::string> items;
      std::vector<const SummaryPart*> parts;
      for (std::size_t i = 0; i < summaryItems_.size(); ++i)
        if (std::find(failed.begin(), failed.end(), summaryReports_[i]) == failed.end()) {
          items.push_back(summaryItems_[i]);
          parts.push_back(&summaryParts_[i]);
        }
      if (items.size() != summaryItems_.size()) {
        summaryItems_ = items;
        RebuildSummary(parts);
      }
    }
    if (Settings.LargeSampleReport && PrintRequest && !SelectionList.empty() && !summaryItems_.empty() &&
        !CloseRequested()) {
      try {
        ComputeTestSummaryStatistics();
        pages_.SummaryPage = true;
        pages_.PageNumber = 1;  // the summary may take several pages, as a burst group before it
        // Straight to the printer chosen for a report before it; with none started, the summary
        // asks as a first report does.
        const ReportRunResult r = RunReport(firstReport_);
        firstReport_ = false;
        // A summary that did not print is told with the run's other reports that did not.
        if (FailureToShow(r)) {
          if (r.destination == ReportDestination::File)
            UI().ShowMessage(FailureText(r, "the summary report"), MsgKind::Error, MsgButtons::Ok);
          else
            summaryFailure = PrintFailure{"the summary report", r.noPrinter ? "" : r.printer, r.reason};
        }
      } catch (const std::exception& e) {
        UI().ShowMessage(std::string("Could not print the summary report: ") + e.what(), MsgKind::Error,
                         MsgButtons::Ok);
      }
      pages_.SummaryPage = false;
    }
  } catch (const std::exception& e) {
    UI().ShowMessage(std::string("The report run stopped: ") + e.what(), MsgKind::Error, MsgButtons::Ok);
  }
  // The reports that did not print since they went to the printer, with the summary, in one box:
  // a job that failed or is gone from the print system. Those whose print server does not answer
  // now may yet print: they are told as not known yet, and followed on. Those still going are
  // told when they fail; a printer this run sent reports to that is stopped or holds them is told
  // with the reports that wait there, once for each of its states.
  std::vector<PrintFailure> failures = endFailures;
  for (const PrintFailure& f : follower.TakeFailures()) failures.push_back(f);
  if (summaryFailure) failures.push_back(*summaryFailure);
  if (!failures.empty()) UI().ShowMessage(PrintFailuresText(failures), MsgKind::Error, MsgButtons::Ok);
  const std::vector<PrintFailure> notKnown = follower.TakeUnanswered();
  if (!notKnown.empty()) UI().ShowMessage(NotKnownYetText(notKnown), MsgKind::Warning, MsgButtons::Ok);
  for (const StoppedPrinter& stopped : follower.PrintersToTell(true))
    UI().ShowMessage(StoppedPrinterText(stopped), MsgKind::Warning, MsgButtons::Ok);
  timerAutoClose_->start();
}

std::string TFormRptCtrl::FailureText(const ReportRunResult& r, const std::string& report) {
  if (r.destination == ReportDestination::File)
    return "Could not write the report file " + FileNameAsMessageText(r.file) + "\r\n" + r.reason;
  if (r.notKnown) return NotKnownYetText({PrintFailure{report, r.printer, r.reason}});
  return "Could not print " + report + (r.noPrinter ? "" : " on the printer " + r.printer) + "\r\n" +
         r.reason;
}

bool TFormRptCtrl::FailureToShow(const ReportRunResult& r) {
  if (r.status != ReportRunResult::Failed) return false;
  // Without any printer the operator hears it once a batch; the later printouts fail quietly.
  if (!r.noPrinter) return true;
  if (noPrinterShown_) return false;
  noPrinterShown_ = true;
  return true;
}

bool TFormRptCtrl::ReportFailed(const ReportRunResult& r) {
  return FailureToShow(r) && AskCancel(FailureText(r, "the report of " + GroupTitle()));
}

bool TFormRptCtrl::RunGroup(int i, int count, const TSelectionItem& item) {
  if (!ReadTestRecord(Settings.TestFile, item.record)) {
    return !AskCancel("Could not load record " + std::to_string(item.record) + "\r\n" + "of test file " +
                      Settings.TestFile);
  }
  try {
    // The count of this group first: showing the record filters the curves of 1 .. ShotCount.
    ShotCount = ClampShotCount(CurrentTest.ShotCount, CurrentTest);
    // Whether the group's selection fits the heading: the main window lays it out anew (and keeps
    // its previous column table when it does not fit).
    bool columnsFit = true;
    if (MainFormAccess* m = MainForm()) {
      m->ShowTestRecord();
      m->RefreshSetup();
      m->EnableSetupEdits(false);
      columnsFit = HeadingLayout.Valid;
    } else {
      MeasurementFlags = FlagsFromRecord(CurrentTest);
    }
    const TMeasurementFlags flags = FlagsFromRecord(CurrentTest);
    const double size = CurrentTest.TrgtSize;
    if (flags.TargetCoordinates && size > 0) {
      TargetHalfSize = size / 2;
      TargetDiagScale = 1.4142136 / size;
    }
    label1_->setText(QStringLiteral("Printing report %1 of %2").arg(i + 1).arg(count));
    const std::string statusItem =
        CurrentTest.TestName.text() + " |" + std::to_string(static_cast<int>(CurrentTest.Group));
    listBoxStatus_->addItem(FromCp1252(statusItem));
    QCoreApplication::processEvents();
    if (CloseRequested()) return false;

    const bool autoFile = Settings.AutoGenerateReport;
    auto reportFile = [](const char* suffix) {
      return GroupOutputFileName(Settings.AutoReportFolder, CurrentTest.TestName.text(),
                                 static_cast<int>(CurrentTest.Group), suffix);
    };
    pages_.LabelLoad12Caption = ToCp1252(MainFormFieldText(MainFormField::LoadLabel12));
    pages_.LabelLoad13Caption = ToCp1252(MainFormFieldText(MainFormField::LoadLabel13));

    if (Settings.StandardReport || Settings.LargeSampleReport) {
      if (autoFile) outputFile_ = reportFile(".pdf");
      FileErrorState = 0;
      const GroupRecomputeResult rc = RecomputeCurrentGroup();
      if (!rc.DragTableLoaded) return !AskCancel(FileErrorText);
      if (ShotCount == 0) return true;
      pages_.PageNumber = 1;
      const bool measured =
          flags.InstrumentalVelocity || flags.BurstInstVelocity || flags.PressCurveA || flags.BurstRateOfFire;
      if (!measured) return true;
      const bool printing = PrintRequest || AutoReportRequest;
      if (printing && !columnsFit) {
        // Never with another group's columns; the workbook below has room for all of them. A
        // group whose report is refused is not in the summary either.
        if (AskCancel("Could not print the report of " + GroupTitle() +
                      "\r\nits measurements do not fit in the width of the report's heading"))
          return false;
      } else {
        // The summary holds the groups whose report went out: one cancelled or failed is in
        // neither its list nor its statistics. The report leaves the group's shots and results
        // as they were computed.
        bool reported = true;
        if (printing) {
          const ReportRunResult r = RunReport(firstReport_);
          firstReport_ = false;
          if (cancelRemaining_ || ReportFailed(r)) return false;
          reported = r.status == ReportRunResult::Done;
        }
        if (reported) {
          if (Settings.LargeSampleReport && printing) {
            summaryParts_.push_back(AddGroupToSummary());
            summaryItems_.push_back(statusItem);
            summaryReports_.push_back("the report of " + GroupTitle());
          } else {
            AddGroupToTestSummary();
            if (Settings.LargeSampleReport) summaryItems_.push_back(statusItem);
          }
        }
      }
      if (AutoExportRequest && !ExportGroup()) return false;
    } else {
      // Raw data: no drag table and no shot calculation, but the count of this record.
      if (PrintRequest || AutoReportRequest) {
        if (autoFile) outputFile_ = reportFile(" Raw.pdf");
        pages_.PageNumber = 1;
        const ReportRunResult r = RunReport(firstReport_);
        firstReport_ = false;
        if (cancelRemaining_ || ReportFailed(r)) return false;
      }
      if (AutoExportRequest && !ExportGroup()) return false;
    }
  } catch (const std::exception& e) {
    return !AskCancel("Could not complete the report of " + GroupTitle() + " (record " +
                      std::to_string(item.record) + " of " + Settings.TestFile + ")\r\n" + e.what());
  }
  return true;
}

ReportRunResult TFormRptCtrl::RunReport(bool firstOfRun) {
  ReportSystem& rs = reportSystem_;
  rs.NativeOutput = true;
  rs.PdfInfo = PdfInformation{};
  rs.PdfInfo.Title = GroupTitle();
  rs.PdfInfo.Creator = kReportCreator;
  using namespace ReportSetups;
  const unsigned manual = AllowSetup | AllowCopies | AllowDestPreview | AllowDestPrinter | AllowPrinterSetup;
  if (AutoReportRequest && Settings.AutoGenerateReport) {
    rs.DefaultDest = ReportDestination::File;
    rs.NativeOutput = false;
    // The file is written beside its name and renamed into place; a name that cannot be
    // replaced gives way to the numbered names.
    rs.OutputFileName = outputFile_;
    rs.SystemSetups = AllowCopies | AllowCollate | AllowDuplex;
  } else {
    if (firstOfRun) {
      rs.DefaultDest = ReportDestination::Preview;
      rs.SystemSetups = Settings.PreviewAll ? manual | AllowDestFile : manual;
    } else if (Settings.PreviewAll) {
      rs.SystemSetups = manual | AllowDestFile;
      rs.DefaultDest = ReportDestination::Preview;
    } else {
      rs.SystemSetups = 0;
      rs.DefaultDest = ReportDestination::Printer;
    }
    rs.PreviewMaximized = Settings.PreviewMaximized;
  }
  rs.PrinterTitle = "Print Report";
  rs.ReportName = pages_.SummaryPage ? "the summary report" : "the report of " + GroupTitle();
  rs.OnPrintFailure = [this](const std::string& text) {
    const bool cancel = AskCancel(text);
    if (cancel) cancelRemaining_ = true;
    return cancel;
  };
  pages_.Logo = logo_;
  pages_.SummaryItems = summaryItems_;
  pages_.Columns = CurrentReportColumns();
  // Every layout of the run starts at page 1, also one for other paper from the preview.
  rs.OnBeforePrint = [this](ReportCanvas& c) {
    pages_.PageNumber = 1;
    pages_.ReportSystem1BeforePrint(c);
  };
  rs.OnNewPage = [this](ReportCanvas& c) { pages_.ReportSystem1NewPage(c); };
  ReportRunResult r = rs.Execute();
  runs_.push_back(r);
  return r;
}

// ---- Callers ----

void ShowReportWindow(QWidget* parent) {
  TFormRptCtrl form(parent);
  form.exec();
}

void RunAutoReportExport(const std::string& file, const std::string& name, int group, QWidget* parent) {
  SelectionList.clear();
  try {
    if (FindTestRecord(file, name, group)) {
      SelectionList.push_back({TrimText(name) + "|" + std::to_string(group), FoundRecord});
      PrintRequest = false;
      TitleRequest = false;
      AutoExportRequest = Settings.AutoExportTest;
      AutoReportRequest = Settings.AutoGenerateReport;
      ShowReportWindow(parent);
    }
  } catch (...) {
    AutoReportRequest = false;
    throw;
  }
  AutoReportRequest = false;
}

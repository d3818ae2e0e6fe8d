// Printing on a real print system: the report batch prints through the Qt output to a private
// CUPS server whose queues keep each job. The jobs arrive with the pages, paper and copies
// chosen and the texts of the program's own PDF; a queue that refuses jobs, a queue removed
// after Printer Setup and a system without any printer are failures of the group with the
// batch's error box; a paused queue keeps the job until it is resumed. Every job is followed
// until the print system is done with it: a printer that fails its jobs (at once, or later on a
// slow printer, also after the run) is told with the report, the printer and the reason, and the
// run asks before it sends another report there. A job is known by its identity, so a queue added
// again or a fresh server under the same socket does not hide the reports it never printed; a
// printer that holds the jobs or is stopped is told once a state, by the run that sent it a
// report; reports of a server that does not answer are not known yet, and followed on until it
// does; a group whose job failed before the summary is not in it. The preview shows the paper it
// prints on, and its print dialog's pages, order and copies are those printed; on other paper
// (also of another height only) it shows the report laid out again before pages are chosen.
// Without a print server here the tests that need one say so and skip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

#include "PrintJobs.h"
#include "PrintQueue.h"
#include "PrintServer.h"
#include "ReportDialogs.h"
#include "ReportPainter.h"
#include "ReportTestSupport.h"
#include "RptCtrl.h"
#include "USBUnit.h"

namespace {

// Runs `act` on the window of that objectName once it is shown; fails the test after the time.
void WhenShown(const QString& name, std::function<void(QWidget*)> act, int timeoutMs = 60000) {
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  auto poll = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> self = poll;
  *poll = [=]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) {
        act(w);
        return;
      }
    if (elapsed->elapsed() > timeoutMs) {
      ADD_FAILURE() << "no window " << name.toStdString() << " opened";
      return;
    }
    if (auto next = self.lock()) QTimer::singleShot(5, [next] { (*next)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// The program's Qt output, with the document and result of every print written down.
class RecordingQtOutput : public ForwardingQtOutput {
 public:
  std::vector<ReportDocument> documents;
  std::vector<PdfInformation> info;
  std::vector<ReportRunResult> results;
  std::vector<ReportDocument> previews;

  void Preview(ReportSystem& s, const ReportDocument& doc) override {
    previews.push_back(doc);
    Qt().Preview(s, doc);
  }
  // Called after each print with the number of prints so far.
  std::function<void(std::size_t)> afterPrint;

  ReportRunResult Print(ReportSystem& s, const ReportDocument& doc, int copies) override {
    documents.push_back(doc);
    info.push_back(s.PdfInfo);
    results.push_back(Qt().Print(s, doc, copies));
    const ReportRunResult r = results.back();
    if (afterPrint) afterPrint(results.size());
    return r;
  }
};

std::string PdfInfoOf(const std::string& file) {
  return RunTool("pdfinfo", {QString::fromStdString(file)});
}

std::string PdfTextOf(const std::string& file) {
  return RunTool("pdftotext", {"-layout", QString::fromStdString(file), "-"});
}

int PdfPages(const std::string& info) {
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

std::string PdfPageSize(const std::string& info) {
  std::smatch m;
  return std::regex_search(info, m, std::regex("Page size:\\s+([0-9.]+ x [0-9.]+) pts")) ? m[1].str()
                                                                                         : std::string();
}

// The pages of a document, in that order (numbers from 1).
ReportDocument PagesOf(const ReportDocument& doc, const std::vector<int>& pages) {
  ReportDocument out;
  for (int p : pages) out.pages.push_back(doc.pages.at(static_cast<std::size_t>(p - 1)));
  return out;
}

// Chooses the queue in Qt's print dialog.
void ChooseQueue(QWidget* print, const char* queue) {
  auto* printers = Child<QComboBox>(print, "printers");
  ASSERT_GE(printers->findText(QString::fromLatin1(queue)), 0) << queue;
  printers->setCurrentIndex(printers->findText(QString::fromLatin1(queue)));
}

class PrintSystem : public ReportStateTest {
 protected:
  void TearDown() override {
    // Every job of the test has ended, or its server has gone with the test: none is followed on.
    EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
    ReportStateTest::TearDown();
  }
  // Answers "Output Options" with the preview and the copies.
  void AnswerWithPreview(int copies) {
    WhenShown(QStringLiteral("ReportSetupDialog"), [copies](QWidget* dlg) {
      Child<QRadioButton>(dlg, "rbtnPreview")->click();
      Child<QSpinBox>(dlg, "SpinCopies")->setValue(copies);
      QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
    });
  }
  // Print... of the preview; `act` sets up its print dialog, which is then accepted.
  static void PrintFromPreview(QWidget* preview, std::function<void(QWidget*)> act) {
    WhenShown(QStringLiteral("PrintDialog"), [act](QWidget* print) {
      if (act) act(print);
      static_cast<QDialog*>(print)->accept();
    });
    QTest::mouseClick(Child<QToolButton>(preview, "bbnPrint"), Qt::LeftButton);
  }
  // A burst of that many rounds, stored; its record number.
  int BurstGroup(const std::string& name, int group, int rounds) {
    NewGroup(name, group, [](TMeasurementFlags& f) {
      f.EquipThreeScreens = false;
      f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
    });
    for (int k = 1; k <= rounds; ++k) {
      CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
      CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + (k % 2 ? 4000 : 5000);
    }
    CurrentTest.ShotCount = static_cast<std::int16_t>(rounds);
    return Store();
  }
  // The job as the print system kept it, written out for a person to read.
  static void Describe(const KeptJob& j) {
    const std::string info = PdfInfoOf(j.pdf);
    std::cout << "[print server] job " << j.id << " queue " << j.queue << " copies " << j.copies << " media "
              << j.Option("media") << " pages " << PdfPages(info) << " page size " << PdfPageSize(info)
              << " pt"
              << (j.Option("multiple-document-handling").empty()
                      ? ""
                      : " " + j.Option("multiple-document-handling"))
              << "\n";
  }
  // Answers "Output Options" with the printer and the copies; `first` acts on the dialog before.
  void AnswerWithPrinter(int copies, std::function<void(QWidget*)> first = {}) {
    WhenShown(QStringLiteral("ReportSetupDialog"), [this, copies, first](QWidget* dlg) {
      printerLabel = Child<QLabel>(dlg, "LabelPrinter")->text().toStdString();
      if (first) first(dlg);
      Child<QRadioButton>(dlg, "rbtnPrinter")->click();
      Child<QSpinBox>(dlg, "SpinCopies")->setValue(copies);
      QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
    });
  }
  // Waits until the server has kept n jobs; the jobs.
  std::vector<KeptJob> KeptJobs(std::size_t n) {
    WaitFor([&] { return server.Jobs().size() >= n; }, 60000);
    return server.Jobs();
  }
  // The job's PDF has the pages and texts of the program's own PDF of that document (or of
  // those of its pages, in that order).
  void ExpectSameAsProgramPdf(const KeptJob& job, std::size_t run, const std::vector<int>& pages = {}) {
    SCOPED_TRACE("job " + std::to_string(job.id));
    ASSERT_LT(run, output.documents.size());
    const ReportDocument doc = pages.empty() ? output.documents[run] : PagesOf(output.documents[run], pages);
    const std::string own = tmp_ / ("own" + std::to_string(run) + ".pdf");
    WriteFileBytes(own, RenderReportPdf(doc, output.info[run]).toStdString());
    EXPECT_EQ(PdfPages(PdfInfoOf(job.pdf)), static_cast<int>(doc.pages.size()));
    const std::string text = PdfTextOf(job.pdf);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, PdfTextOf(own));
  }

  GuiScriptedInterface ui;
  RecordingQtOutput output;
  StandInMainForm mainForm;
  PrivatePrintServer server;
  std::string printerLabel;  // LabelPrinter of the first "Output Options"
};

// Two groups and the summary with 3 copies chosen, straight from "Output Options" (Printer
// Setup never opened): three jobs of the default Letter queue, each asking for 3 copies of its
// pages once, on Letter paper, with the texts of the program's own PDF.
TEST_F(PrintSystem, RunOfTwoGroupsAndTheSummaryArrivesWithPaperAndCopies) {
  START_PRINT_SERVER_OR_SKIP(server);
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  const int a = VelocityGroup("Lot P", 1, 3);
  // A burst of 150 rounds, whose report takes several pages.
  NewGroup("Lot P", 2, [](TMeasurementFlags& f) {
    f.EquipThreeScreens = false;
    f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  });
  for (int k = 1; k <= 150; ++k) {
    CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
    CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + (k % 2 ? 4000 : 5000);
  }
  CurrentTest.ShotCount = 150;
  const int b = Store();
  Select({a, b});
  AnswerWithPrinter(3);
  Manual();
  EXPECT_EQ(printerLabel, "Keep");
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.results.size(), 3u);
  for (const ReportRunResult& r : output.results) {
    EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
    EXPECT_GT(r.job, 0);
  }
  const std::vector<KeptJob> jobs = KeptJobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  std::cout << "[print server] lpstat -W all -o:\n" << server.Tool("lpstat", {"-W", "all", "-o"});
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const KeptJob& j = jobs[i];
    const std::string info = PdfInfoOf(j.pdf);
    std::cout << "[print server] job " << j.id << " queue " << j.queue << " title \"" << j.title
              << "\" copies " << j.copies << " media " << j.Option("media") << " pages " << PdfPages(info)
              << " page size " << PdfPageSize(info) << " pt\n";
    EXPECT_EQ(j.id, output.results[i].job);
    EXPECT_EQ(j.queue, "Keep");
    EXPECT_EQ(j.title, "Print Report");
    EXPECT_EQ(j.copies, 3);
    EXPECT_EQ(j.Option("media"), "Letter");
    EXPECT_EQ(PdfPageSize(info), "612 x 792");
    ExpectSameAsProgramPdf(j, i);
  }
  EXPECT_GT(output.documents[1].pages.size(), 1u);
  EXPECT_NE(PdfTextOf(jobs[2].pdf).find("2 Tests Included in Summary"), std::string::npos);
  // The first job as the print system got it, for a person to look at.
  QDir().mkpath(QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports");
  const QString kept = QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports/print_server_job.pdf";
  QFile::remove(kept);
  QFile::copy(QString::fromStdString(jobs[0].pdf), kept);
  EXPECT_DOUBLE_EQ(output.documents[0].pages.front().width, 8.5);
}

// The report is laid out on the paper of the queue it goes to: an A4 default queue gets A4.
TEST_F(PrintSystem, LayoutFollowsTheDefaultPaperOfTheQueue) {
  START_PRINT_SERVER_OR_SKIP(server, "KeepA4:A4 Keep:Letter");
  Select({VelocityGroup("Lot Q", 1, 3)});
  AnswerWithPrinter(1);
  Manual();
  EXPECT_EQ(printerLabel, "KeepA4");
  const std::vector<KeptJob> jobs = KeptJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "KeepA4");
  EXPECT_EQ(jobs[0].Option("media"), "A4");
  EXPECT_EQ(PdfPageSize(PdfInfoOf(jobs[0].pdf)), "595 x 842");
  ASSERT_EQ(output.documents.size(), 1u);
  EXPECT_NEAR(output.documents[0].pages.front().width, 595.0 / 72, 0.01);
  EXPECT_NEAR(output.documents[0].pages.front().height, 842.0 / 72, 0.01);
}

// Copies set in Printer Setup show in "Output Options" and are asked for once: the job asks
// for 2 copies of the report's pages, not 2 x 2.
TEST_F(PrintSystem, CopiesOfPrinterSetupAreAskedForOnce) {
  START_PRINT_SERVER_OR_SKIP(server);
  Select({VelocityGroup("Lot R", 1, 3)});
  int copiesShown = 0;
  WhenShown(QStringLiteral("ReportSetupDialog"), [&](QWidget* dlg) {
    Child<QSpinBox>(dlg, "SpinCopies")->setValue(1);
    WhenShown(QStringLiteral("PrintDialog"), [](QWidget* print) {
      // A setup for reports not drawn yet offers no choice of pages.
      EXPECT_TRUE(Child<QWidget>(print, "gbPrintRange")->isHidden());
      for (QSpinBox* box : print->findChildren<QSpinBox*>())
        if (box->objectName() == "copies") box->setValue(2);
      static_cast<QDialog*>(print)->accept();
    });
    QTest::mouseClick(Child<QPushButton>(dlg, "bbnPrinterSetup"), Qt::LeftButton);
    copiesShown = Child<QSpinBox>(dlg, "SpinCopies")->value();
    Child<QRadioButton>(dlg, "rbtnPrinter")->click();
    QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
  });
  Manual();
  EXPECT_EQ(copiesShown, 2);
  const std::vector<KeptJob> jobs = KeptJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].copies, 2);
  ExpectSameAsProgramPdf(jobs[0], 0);
}

// A queue that refuses jobs: each group's print fails with the error box (group, printer,
// reason, question); Yes at the second stops the run. Nothing is queued.
TEST_F(PrintSystem, QueueRejectingJobsFailsEachGroupWithTheErrorBox) {
  START_PRINT_SERVER_OR_SKIP(server);
  server.Tool("cupsreject", {"-r", "Out of toner", "Keep"});
  Select({VelocityGroup("Lot S", 1, 3), VelocityGroup("Lot S", 2, 3), VelocityGroup("Lot S", 3, 3)});
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::Yes};
  Manual();
  ASSERT_EQ(ui.shown.size(), 2u);
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  EXPECT_EQ(ui.shown[0].text,
            "Could not print the report of Lot S Group 1 on the printer Keep\r\n"
            "the printer does not accept jobs: Out of toner\r\n\r\nCancel any remaining printouts?");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[1].text.rfind("Could not print the report of Lot S Group 2 on the printer Keep\r\n", 0),
            0u);
  EXPECT_EQ(output.results.size(), 2u);  // the third group never ran
  QTest::qWait(200);
  EXPECT_TRUE(server.Jobs().empty());
  EXPECT_EQ(server.Tool("lpstat", {"-W", "all", "-o"}), "");
}

// The printer chosen in Printer Setup is removed before OK: the print fails with the box.
TEST_F(PrintSystem, QueueRemovedAfterPrinterSetupFailsWithTheErrorBox) {
  START_PRINT_SERVER_OR_SKIP(server);
  Select({VelocityGroup("Lot T", 1, 3)});
  AnswerWithPrinter(1, [this](QWidget* dlg) {
    WhenShown(QStringLiteral("PrintDialog"), [](QWidget* print) { static_cast<QDialog*>(print)->accept(); });
    QTest::mouseClick(Child<QPushButton>(dlg, "bbnPrinterSetup"), Qt::LeftButton);
    server.Tool("lpadmin", {"-x", "Keep"});
  });
  ui.answers = {MsgResult::Yes};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  std::cout << "[print server] box: " << ui.shown[0].text << "\n";
  EXPECT_EQ(ui.shown[0].text,
            "Could not print the report of Lot T Group 1 on the printer Keep\r\n"
            "the print system does not know this printer (removed or renamed?)\r\n\r\n"
            "Cancel any remaining printouts?");
  EXPECT_TRUE(server.Jobs().empty());
}

// No print queue at all (a print server without queues, or none): "(no printer)" in "Output
// Options", and one error box for the whole run, whatever the answer.
TEST_F(PrintSystem, NoPrinterAtAllIsReportedOnceARun) {
  for (const bool withServer : {false, true}) {
    SCOPED_TRACE(withServer ? "print server without queues" : "no print server");
    PrivatePrintServer empty;
    if (withServer && !empty.Start("")) {
      std::cout << "[print server] not started, only the case without one: " << empty.why << "\n";
      continue;
    }
    ui.shown.clear();
    output.results.clear();
    Settings.StandardReport = false;
    Settings.LargeSampleReport = true;
    Select({VelocityGroup("Lot U", 1, 3), VelocityGroup("Lot U", 2, 3)});
    AnswerWithPrinter(2);
    ui.answers = {MsgResult::No};
    Manual();
    EXPECT_EQ(printerLabel, "(no printer)");
    ASSERT_EQ(ui.shown.size(), 1u);
    std::cout << "[print server] box (" << (withServer ? "server without queues" : "no server")
              << "): " << ui.shown[0].text << "\n";
    EXPECT_EQ(ui.shown[0].text,
              "Could not print the report of Lot U Group 1\r\nno printer is installed\r\n\r\n"
              "Cancel any remaining printouts?");
    // Both groups tried, and failed; no summary, as no group was printed.
    ASSERT_EQ(output.results.size(), 2u);
    for (const ReportRunResult& r : output.results) EXPECT_TRUE(r.noPrinter);
  }
}

// A paused queue takes the jobs and keeps them waiting: the prints are done, and once the run
// ends one box says that the printer is stopped, with the print system's reason ("Paused" when
// it gave none) and how many reports wait there; once the queue is resumed the jobs complete with
// the reports.
TEST_F(PrintSystem, AStoppedPrinterIsToldOnceARunWithItsReasonAndTheReportsThatWaitThere) {
  START_PRINT_SERVER_OR_SKIP(server);
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  struct Case {
    const char* reason;  // of cupsdisable -r; null: none
    const char* told;
  };
  const Case cases[] = {{nullptr, "Paused"}, {"paper jam", "paper jam"}};
  int group = 0;
  std::size_t kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    ui.shown.clear();
    output.results.clear();
    output.documents.clear();
    output.info.clear();
    if (c.reason)
      server.Tool("cupsdisable", {"-r", c.reason, "Keep"});
    else
      server.Tool("cupsdisable", {"Keep"});
    const int first = ++group, second = ++group;
    Select({VelocityGroup("Lot V", first, 3), VelocityGroup("Lot V", second, 3)});
    AnswerWithPrinter(1);
    ui.answers = {MsgResult::Ok};
    Manual();
    ASSERT_EQ(output.results.size(), 3u);  // two groups and the summary
    for (const ReportRunResult& r : output.results) {
      EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
      EXPECT_EQ(QueryPrintJob("Keep", r.job).state, PrintJobState::Pending);
    }
    for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, std::string("The printer Keep is stopped: ") + c.told +
                                    "\r\n3 reports wait there until it is resumed.");
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
    QTest::qWait(300);
    EXPECT_EQ(server.Jobs().size(), kept);
    server.Tool("cupsenable", {"Keep"});
    const std::vector<KeptJob> jobs = KeptJobs(kept + 3);
    ASSERT_EQ(jobs.size(), kept + 3);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(jobs[kept + i].id, output.results[i].job);
      ExpectSameAsProgramPdf(jobs[kept + i], i);
    }
    kept = jobs.size();
    EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
    EXPECT_EQ(ui.shown.size(), 1u);
  }
}

// The preview is laid out on the paper of the queue it prints on: with an A4 default queue,
// A4. Its Print... sends those pages with that paper, and a print from it on a queue of other
// paper (Letter) lays the report out again for that paper.
TEST_F(PrintSystem, PreviewShowsThePaperItPrintsOn) {
  START_PRINT_SERVER_OR_SKIP(server, "KeepA4:A4 Keep:Letter");
  Select({BurstGroup("Lot W", 1, 400)});
  AnswerWithPreview(1);
  WhenShown(QStringLiteral("ReportPreviewDialog"), [](QWidget* preview) {
    PrintFromPreview(preview, {});
    PrintFromPreview(preview, [](QWidget* print) { ChooseQueue(print, "Keep"); });
    QTest::mouseClick(Child<QToolButton>(preview, "bbnClose"), Qt::LeftButton);
  });
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.previews.size(), 1u);
  const ReportPage& shown = output.previews[0].pages.front();
  EXPECT_NEAR(shown.width, 595.0 / 72, 0.01);
  EXPECT_NEAR(shown.height, 842.0 / 72, 0.01);
  const std::vector<KeptJob> jobs = KeptJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  ASSERT_EQ(output.documents.size(), 2u);
  for (const KeptJob& j : jobs) Describe(j);
  std::cout << "[print server] preview: " << output.previews[0].pages.size() << " pages of " << shown.width
            << " x " << shown.height << " in\n";
  EXPECT_EQ(jobs[0].queue, "KeepA4");
  EXPECT_EQ(jobs[0].Option("media"), "A4");
  EXPECT_EQ(PdfPageSize(PdfInfoOf(jobs[0].pdf)), "595 x 842");
  EXPECT_EQ(output.documents[0].pages.size(), output.previews[0].pages.size());
  ExpectSameAsProgramPdf(jobs[0], 0);
  EXPECT_EQ(jobs[1].queue, "Keep");
  EXPECT_EQ(jobs[1].Option("media"), "Letter");
  EXPECT_EQ(PdfPageSize(PdfInfoOf(jobs[1].pdf)), "612 x 792");
  EXPECT_DOUBLE_EQ(output.documents[1].pages.front().width, 8.5);
  EXPECT_DOUBLE_EQ(output.documents[1].pages.front().height, 11);
  ExpectSameAsProgramPdf(jobs[1], 1);
}

// The pages and the order the preview's print dialog chose are those printed: "Pages from 2 to
// 3" with 3 copies is 3 x 2 pages, and the reverse order the pages from last to first. The range
// belongs to that print; the next dialog starts at every page.
TEST_F(PrintSystem, PreviewPrintsThePagesAndTheOrderOfItsPrintDialog) {
  START_PRINT_SERVER_OR_SKIP(server, "KeepA4:A4 Keep:Letter");
  Select({BurstGroup("Lot X", 1, 400)});
  AnswerWithPreview(1);
  bool allPagesAgain = false;
  WhenShown(QStringLiteral("ReportPreviewDialog"), [&](QWidget* preview) {
    PrintFromPreview(preview, [](QWidget* print) {
      Child<QRadioButton>(print, "printRange")->setChecked(true);
      Child<QSpinBox>(print, "from")->setValue(2);
      Child<QSpinBox>(print, "to")->setValue(3);
      Child<QSpinBox>(print, "copies")->setValue(3);
    });
    PrintFromPreview(preview, [&](QWidget* print) {
      allPagesAgain = Child<QRadioButton>(print, "printAll")->isChecked();
      Child<QCheckBox>(print, "reverse")->setChecked(true);
    });
    QTest::mouseClick(Child<QToolButton>(preview, "bbnClose"), Qt::LeftButton);
  });
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.previews.size(), 1u);
  const int n = static_cast<int>(output.previews[0].pages.size());
  ASSERT_GE(n, 3);
  const std::vector<KeptJob> jobs = KeptJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  for (const KeptJob& j : jobs) Describe(j);
  EXPECT_EQ(jobs[0].copies, 3);
  EXPECT_EQ(jobs[0].Option("media"), "A4");
  EXPECT_EQ(PdfPages(PdfInfoOf(jobs[0].pdf)), 2);
  EXPECT_TRUE(jobs[0].Option("page-ranges").empty());
  ExpectSameAsProgramPdf(jobs[0], 0, {2, 3});
  EXPECT_TRUE(allPagesAgain);
  std::vector<int> reversed;
  for (int p = n; p >= 1; --p) reversed.push_back(p);
  EXPECT_EQ(jobs[1].copies, 3);  // the copies of the run, now those of the first dialog
  ExpectSameAsProgramPdf(jobs[1], 1, reversed);
}

// One run prints every report in the copies it asks for once: the preview's print dialog starts
// at the copies of "Output Options", and what it says, copies and collation, the summary that
// goes straight to the printer afterwards prints too.
TEST_F(PrintSystem, APrintFromThePreviewAndTheSummaryPrintTheCopiesOfTheRun) {
  START_PRINT_SERVER_OR_SKIP(server);
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  Settings.PreviewAll = false;
  struct Case {
    int copies;    // set in the preview's print dialog, 0: as it starts
    bool collate;  // the dialog's collation, when copies are set
  };
  const Case cases[] = {{0, false}, {2, false}};
  std::size_t kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("copies set in the preview's print dialog: " + std::to_string(c.copies));
    Select({VelocityGroup("Lot Y", 1, 3)});
    AnswerWithPreview(3);
    int copiesShown = 0;
    WhenShown(QStringLiteral("ReportPreviewDialog"), [&](QWidget* preview) {
      PrintFromPreview(preview, [&](QWidget* print) {
        copiesShown = Child<QSpinBox>(print, "copies")->value();
        if (c.copies) {
          Child<QSpinBox>(print, "copies")->setValue(c.copies);
          Child<QCheckBox>(print, "collate")->setChecked(c.collate);
        }
      });
      QTest::mouseClick(Child<QToolButton>(preview, "bbnClose"), Qt::LeftButton);
    });
    Manual();
    EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
    EXPECT_EQ(copiesShown, 3);
    const std::vector<KeptJob> jobs = KeptJobs(kept + 2);
    ASSERT_EQ(jobs.size(), kept + 2);
    const KeptJob& group = jobs[kept];
    const KeptJob& summary = jobs[kept + 1];
    kept = jobs.size();
    Describe(group);
    Describe(summary);
    EXPECT_EQ(group.copies, c.copies ? c.copies : 3);
    EXPECT_EQ(summary.copies, group.copies);
    EXPECT_EQ(summary.Option("multiple-document-handling"), group.Option("multiple-document-handling"));
    if (c.copies) {
      EXPECT_EQ(group.Option("multiple-document-handling"),
                c.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    }
    EXPECT_NE(PdfTextOf(summary.pdf).find("1 Tests Included in Summary"), std::string::npos);
  }
}

// What the print system says of each job: its state, reasons and message, written out for a
// person to read, with the server's job list and page log.
void DescribeHistory(const PrivatePrintServer& server, const std::vector<std::pair<std::string, int>>& jobs) {
  for (const auto& [queue, job] : jobs) {
    const PrintJobStatus s = QueryPrintJob(queue, job);
    static const char* const names[] = {"unknown", "pending",   "held",    "processing",
                                        "stopped", "cancelled", "aborted", "completed"};
    std::cout << "[print server] job " << job << " on " << queue << ": " << names[static_cast<int>(s.state)]
              << " (" << s.reasons << ") " << s.message << "\n";
  }
  std::cout << "[print server] lpstat -W all -o:\n"
            << server.Tool("lpstat", {"-W", "all", "-o"}) << "[print server] page_log:\n"
            << server.Log("page_log");
}

std::string BoxText(const std::string& report, const std::string& printer, const std::string& reason,
                    bool question) {
  return "Could not print " + report + " on the printer " + printer + "\r\n" + reason +
         (question ? "\r\n\r\nCancel any remaining printouts?" : "");
}

// A printer that fails every job (its backend fails at once and the queue aborts the job): the
// print waits for the print system to do with the job, and its failure is told in the batch's
// error box with the report, the printer and the print system's reason, for a print straight
// from "Output Options" and for one from the preview's Print... The summary of a run whose only
// group did not print is not tried: it would hold no group. Nothing here waits for the job but
// the program.
TEST_F(PrintSystem, AJobThePrinterFailsIsToldWithTheReportThePrinterAndTheReason) {
  START_PRINT_SERVER_OR_SKIP(server, "Broken:Letter:fail Keep:Letter");
  const bool fromPreview[] = {false, true};
  int group = 0;
  for (const bool preview : fromPreview) {
    SCOPED_TRACE(preview ? "from the preview" : "straight from Output Options");
    ui.shown.clear();
    output.results.clear();
    Settings.StandardReport = preview;
    Settings.LargeSampleReport = !preview;
    Select({VelocityGroup("Lot F", ++group, 3)});
    if (preview) {
      AnswerWithPreview(1);
      WhenShown(QStringLiteral("ReportPreviewDialog"), [](QWidget* w) {
        PrintFromPreview(w, {});
        QTest::mouseClick(Child<QToolButton>(w, "bbnClose"), Qt::LeftButton);
      });
      ui.answers = {MsgResult::Yes};
    } else {
      AnswerWithPrinter(1);
      ui.answers = {MsgResult::No};
    }
    Manual();
    std::vector<std::pair<std::string, int>> jobs;
    for (const ReportRunResult& r : output.results) {
      EXPECT_EQ(r.status, ReportRunResult::Failed);
      EXPECT_GT(r.job, 0);
      EXPECT_EQ(QueryPrintJob("Broken", r.job).state, PrintJobState::Aborted);
      jobs.emplace_back("Broken", r.job);
    }
    DescribeHistory(server, jobs);
    for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
    ASSERT_EQ(output.results.size(), 1u);
    ASSERT_EQ(ui.shown.size(), 1u);
    const std::string group1 = "the report of Lot F Group " + std::to_string(group);
    auto aborted = [&](std::size_t run) {
      return "the print system aborted job " + std::to_string(output.results[run].job) +
             ": the printer cannot print";
    };
    EXPECT_EQ(ui.shown[0].text, BoxText(group1, "Broken", aborted(0), true));
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  }
  EXPECT_TRUE(server.Jobs().empty());
}

// A slow printer whose job fails only after the print stopped waiting for it: the next report of
// the run does not go to that printer before the operator has heard of the failure, with the
// question. Yes: the report does not go; No: it goes (and fails in its turn, told as well).
TEST_F(PrintSystem, AJobThatFailsLaterIsAskedAboutBeforeTheNextReportGoesToItsPrinter) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate");
  Settings.PreviewAll = true;  // each report asks "Output Options": the job fails before the second
  int group = 0;
  for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
    SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
    server.CloseGate("Slow");
    ui.shown.clear();
    output.results.clear();
    const int first = ++group, second = ++group;
    Select({VelocityGroup("Lot G", first, 3), VelocityGroup("Lot G", second, 3)});
    int firstJob = 0;
    WhenShown(QStringLiteral("ReportSetupDialog"), [&](QWidget* dlg) {
      Child<QRadioButton>(dlg, "rbtnPrinter")->click();
      QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
      WhenShown(QStringLiteral("ReportSetupDialog"), [&](QWidget* next) {
        // The first report's print is over and its job still at the printer; now it fails.
        if (output.results.size() == 1) firstJob = output.results[0].job;
        EXPECT_TRUE(
            WaitFor([&] { return QueryPrintJob("Slow", firstJob).state == PrintJobState::Processing; }));
        server.OpenGate("Slow", "fail");
        EXPECT_TRUE(WaitFor([&] { return QueryPrintJob("Slow", firstJob).state == PrintJobState::Aborted; }));
        EXPECT_TRUE(ui.shown.empty());
        Child<QRadioButton>(next, "rbtnPrinter")->click();
        QTest::mouseClick(Child<QPushButton>(next, "bbnOK"), Qt::LeftButton);
      });
    });
    ui.answers = {answer, MsgResult::No};
    Manual();
    for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
    ASSERT_EQ(output.results.size(), 2u);
    ASSERT_GT(firstJob, 0);
    EXPECT_EQ(output.results[0].status, ReportRunResult::Done);
    ASSERT_GE(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, BoxText("the report of Lot G Group " + std::to_string(first), "Slow",
                                        "the print system aborted job " + std::to_string(firstJob) +
                                            ": the printer cannot print",
                                        true));
    std::vector<std::pair<std::string, int>> jobs = {{"Slow", firstJob}};
    if (answer == MsgResult::Yes) {
      EXPECT_EQ(ui.shown.size(), 1u);
      EXPECT_EQ(output.results[1].status, ReportRunResult::Cancelled);
      EXPECT_EQ(output.results[1].job, 0);  // never went to the printer
    } else {
      // The second job fails at once at the open gate: as the print's failure, with the question,
      // or, on a busy machine, found once the print has stopped waiting for it and told then.
      const int secondJob = output.results[1].job;
      EXPECT_GT(secondJob, 0);
      jobs.emplace_back("Slow", secondJob);
      EXPECT_TRUE(WaitFor([&] { return ui.shown.size() >= 2; }));
      ASSERT_EQ(ui.shown.size(), 2u);
      const std::string failed = BoxText(
          "the report of Lot G Group " + std::to_string(second), "Slow",
          "the print system aborted job " + std::to_string(secondJob) + ": the printer cannot print", false);
      EXPECT_EQ(ui.shown[1].text.rfind(failed, 0), 0u) << ui.shown[1].text;
    }
    DescribeHistory(server, jobs);
  }
}

// A job still going when the run ends (a slow printer, a paused queue) is followed on. The print
// waited for it a while with the busy cursor, the window going on meanwhile, and did not wait for
// its end. Once the print system is done with it, a job that completed is not told; one that was
// aborted or cancelled is told then in a box with the report, the printer and the reason.
TEST_F(PrintSystem, AJobStillGoingWhenTheRunEndsIsFollowedUntilThePrintSystemEndsIt) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate Keep:Letter");
  struct Case {
    const char* name;
    const char* queue;
    const char* then;    // "keep" or "fail" at the gate, "cancel" the job
    const char* reason;  // the box's reason after the job's id; null: no box
  };
  const Case cases[] = {
      {"slow printer, the job completes", "Slow", "keep", nullptr},
      {"slow printer, the job fails", "Slow", "fail", ": the printer cannot print"},
      {"paused queue, the job is cancelled", "Keep", "cancel", ""},
  };
  int group = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool slow = std::string(c.queue) == "Slow";
    server.CloseGate("Slow");
    if (!slow) server.Tool("cupsdisable", {c.queue});
    ui.shown.clear();
    output.results.clear();
    Select({VelocityGroup("Lot K", ++group, 3)});
    AnswerWithPrinter(1, [&](QWidget* dlg) {
      WhenShown(QStringLiteral("PrintDialog"), [&](QWidget* print) {
        ChooseQueue(print, c.queue);
        static_cast<QDialog*>(print)->accept();
      });
      QTest::mouseClick(Child<QPushButton>(dlg, "bbnPrinterSetup"), Qt::LeftButton);
    });
    // The window goes on while the print waits: a timer of its keeps running, under the busy cursor.
    int busyTicks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      if (cursor && cursor->shape() == Qt::WaitCursor) ++busyTicks;
    });
    ticker.start();
    if (!slow) ui.answers = {MsgResult::Ok};
    Manual();
    ticker.stop();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(output.results.size(), 1u);
    EXPECT_EQ(output.results[0].status, ReportRunResult::Done);
    const int job = output.results[0].job;
    ASSERT_GT(job, 0);
    EXPECT_EQ(QueryPrintJob(c.queue, job).state, slow ? PrintJobState::Processing : PrintJobState::Pending);
    if (slow) {
      EXPECT_GE(busyTicks, 2);
    }
    if (slow) {
      EXPECT_TRUE(ui.shown.empty());
    } else {
      // The paused queue is told as the run ends, with the report that waits there.
      ASSERT_EQ(ui.shown.size(), 1u);
      EXPECT_EQ(ui.shown[0].text,
                "The printer Keep is stopped: Paused\r\n1 report waits there until it is resumed.");
      ui.shown.clear();
    }
    EXPECT_EQ(PrintJobFollower::Instance().Followed(), 1u);

    if (std::string(c.then) == "cancel")
      server.Tool("cancel", {QStringLiteral("%1-%2").arg(QString::fromLatin1(c.queue)).arg(job)});
    else
      server.OpenGate(c.queue, c.then);
    if (c.reason) {
      ui.answers = {MsgResult::Ok};
      if (slow) {
        // Found while the instrument link waits (a shot's transfer, say), the failure is told
        // once the link is done: a box would hold the wait until it is answered. Every message
        // is handled inside the link's waits here, the follower's rounds too.
        QElapsedTimer failing;
        failing.start();
        while (QueryPrintJob(c.queue, job).state != PrintJobState::Aborted && failing.elapsed() < 60000)
          LinkDelay(100);
        ASSERT_EQ(QueryPrintJob(c.queue, job).state, PrintJobState::Aborted);
        LinkDelay(3000);  // the follower's rounds come once a second
        EXPECT_TRUE(ui.shown.empty()) << "a box opened inside the link's wait";
        EXPECT_EQ(PrintJobFollower::Instance().Followed(), 0u) << "the failure was not found meanwhile";
      }
      EXPECT_TRUE(WaitFor([&] { return !ui.shown.empty(); }));
      ASSERT_EQ(ui.shown.size(), 1u);
      std::cout << "[print server] box after the run: " << ui.shown[0].text << "\n";
      EXPECT_EQ(ui.shown[0].text,
                BoxText("the report of Lot K Group " + std::to_string(group), c.queue,
                        std::string("the print system ") + (slow ? "aborted" : "cancelled") + " job " +
                            std::to_string(job) + c.reason,
                        false));
      EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
      EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
    } else {
      const std::vector<KeptJob> kept = KeptJobs(1);
      ASSERT_EQ(kept.size(), 1u);
      ExpectSameAsProgramPdf(kept[0], 0);
    }
    EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
    EXPECT_EQ(ui.shown.size(), c.reason ? 1u : 0u);
    DescribeHistory(server, {{c.queue, job}});
    if (!slow) server.Tool("cupsenable", {c.queue});
  }
}

// Pages chosen on the preview for a printer of other paper (an A4 preview of three pages, the
// Letter queue chosen with pages 2 to 3 in reverse) would be pages of a layout the operator never
// saw: nothing prints, the preview shows the report laid out for Letter and says so, and the
// pages chosen again on that layout, within its limits, are those printed.
TEST_F(PrintSystem, PagesChosenForOtherPaperAreChosenAgainOnTheReportLaidOutForIt) {
  START_PRINT_SERVER_OR_SKIP(server, "KeepA4:A4 Keep:Letter");
  Select({BurstGroup("Lot X", 2, 389)});
  AnswerWithPreview(1);
  ui.answers = {MsgResult::Ok};
  bool printedAtFirst = true;
  int limit = 0;
  ReportDocument relaid;
  auto pages2to3Reversed = [](QWidget* print) {
    Child<QRadioButton>(print, "printRange")->setChecked(true);
    Child<QSpinBox>(print, "from")->setValue(2);
    Child<QSpinBox>(print, "to")->setValue(3);
    Child<QCheckBox>(print, "reverse")->setChecked(true);
  };
  WhenShown(QStringLiteral("ReportPreviewDialog"), [&](QWidget* w) {
    auto* preview = static_cast<ReportPreviewDialog*>(w);
    SaveSnapshot(preview, "report_preview_a4");
    PrintFromPreview(preview, [&](QWidget* print) {
      ChooseQueue(print, "Keep");
      pages2to3Reversed(print);
    });
    printedAtFirst = !output.documents.empty() || !server.Jobs().empty();
    relaid = preview->Shown();
    SaveSnapshot(preview, "report_preview_laid_out_again_for_letter");
    PrintFromPreview(preview, [&](QWidget* print) {
      limit = Child<QSpinBox>(print, "to")->maximum();
      pages2to3Reversed(print);
    });
    QTest::mouseClick(Child<QToolButton>(preview, "bbnClose"), Qt::LeftButton);
  });
  Manual();
  ASSERT_EQ(output.previews.size(), 1u);
  const ReportDocument& a4 = output.previews[0];
  ASSERT_EQ(a4.pages.size(), 3u);
  EXPECT_NEAR(a4.pages.front().width, 595.0 / 72, 0.01);
  EXPECT_FALSE(printedAtFirst);
  ASSERT_EQ(ui.shown.size(), 1u);
  std::cout << "[print server] box: " << ui.shown[0].text << "\n";
  const int n = static_cast<int>(relaid.pages.size());
  ASSERT_GE(n, 3);
  EXPECT_DOUBLE_EQ(relaid.pages.front().width, 8.5);
  EXPECT_DOUBLE_EQ(relaid.pages.front().height, 11);
  EXPECT_EQ(ui.shown[0].text,
            "The paper of the printer Keep (US Letter, 8.5 x 11 in) is not that of the preview.\r\n"
            "The report has been laid out again for it and now has " +
                std::to_string(n) + " pages: choose the pages to print again.");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Information);
  EXPECT_EQ(limit, n);
  const std::vector<KeptJob> jobs = KeptJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  Describe(jobs[0]);
  EXPECT_EQ(jobs[0].queue, "Keep");
  EXPECT_EQ(jobs[0].Option("media"), "Letter");
  ASSERT_EQ(output.documents.size(), 1u);
  EXPECT_EQ(output.documents[0].pages.size(), relaid.pages.size());
  // The pages printed are pages 3 and 2 of the layout shown.
  ExpectSameAsProgramPdf(jobs[0], 0, {3, 2});
  const std::string shown = tmp_ / "shown.pdf";
  WriteFileBytes(shown, RenderReportPdf(PagesOf(relaid, {3, 2}), output.info[0]).toStdString());
  EXPECT_EQ(PdfTextOf(jobs[0].pdf), PdfTextOf(shown));
}

// A print from a Letter preview on a Legal queue, paper of the same width and only another
// height: the report is laid out again for Legal and printed whole on it, and the preview then
// shows that layout.
TEST_F(PrintSystem, APrintFromALetterPreviewOnLegalIsLaidOutForLegal) {
  START_PRINT_SERVER_OR_SKIP(server, "Keep:Letter KeepLegal:Legal");
  Select({BurstGroup("Lot L", 1, 389)});
  AnswerWithPreview(1);
  ReportDocument shownAfter;
  WhenShown(QStringLiteral("ReportPreviewDialog"), [&](QWidget* w) {
    PrintFromPreview(w, [](QWidget* print) { ChooseQueue(print, "KeepLegal"); });
    shownAfter = static_cast<ReportPreviewDialog*>(w)->Shown();
    QTest::mouseClick(Child<QToolButton>(w, "bbnClose"), Qt::LeftButton);
  });
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.previews.size(), 1u);
  EXPECT_DOUBLE_EQ(output.previews[0].pages.front().width, 8.5);
  EXPECT_DOUBLE_EQ(output.previews[0].pages.front().height, 11);
  const std::vector<KeptJob> jobs = KeptJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  Describe(jobs[0]);
  std::cout << "[print server] Letter preview: " << output.previews[0].pages.size() << " pages\n";
  EXPECT_EQ(jobs[0].queue, "KeepLegal");
  EXPECT_EQ(jobs[0].Option("media"), "Legal");
  EXPECT_EQ(PdfPageSize(PdfInfoOf(jobs[0].pdf)), "612 x 1008");
  ASSERT_EQ(output.documents.size(), 1u);
  EXPECT_DOUBLE_EQ(output.documents[0].pages.front().width, 8.5);
  EXPECT_DOUBLE_EQ(output.documents[0].pages.front().height, 14);
  EXPECT_LT(output.documents[0].pages.size(), output.previews[0].pages.size());
  ExpectSameAsProgramPdf(jobs[0], 0);
  EXPECT_EQ(shownAfter.pages.size(), output.documents[0].pages.size());
  ASSERT_FALSE(shownAfter.pages.empty());
  EXPECT_DOUBLE_EQ(shownAfter.pages.front().height, 14);
}

// What a box of the run says of reports that did not print, one line each after the first.
std::string ReportsNotPrinted(const std::vector<std::string>& lines) {
  std::string text = "Could not print " + std::to_string(lines.size()) + " reports:";
  for (const std::string& line : lines) text += "\r\n" + line;
  return text;
}

// The print server stops during a run, after it has taken the jobs of three groups (the first
// at its slow printer, the others waiting behind it): every report that did not print is named,
// and none that may yet print. The two groups after it fail each with the batch's question, the
// reason that the print server does not answer and the printer; the run ends with one box naming
// the summary, and one naming the three reports the server took, which may not have printed and
// are followed on. Back, the server prints them: nothing more is told.
TEST_F(PrintSystem, APrintServerThatStopsDuringARunHasEveryReportNotPrintedNamed) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate");
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  Select({VelocityGroup("Lot Z", 1, 3), VelocityGroup("Lot Z", 2, 3), VelocityGroup("Lot Z", 3, 3),
          VelocityGroup("Lot Z", 4, 3), VelocityGroup("Lot Z", 5, 3)});
  output.afterPrint = [this](std::size_t prints) {
    if (prints == 3) server.StopDaemon();
  };
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::No, MsgResult::Ok, MsgResult::Ok};
  Manual();
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_EQ(output.results.size(), 6u);  // five groups and the summary
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(output.results[i].status, ReportRunResult::Done) << output.results[i].reason;
    EXPECT_GT(output.results[i].job, 0);
  }
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(output.results[i].status, ReportRunResult::Failed);
    EXPECT_EQ(output.results[i].reason, "the print server does not answer");
  }
  ASSERT_EQ(ui.shown.size(), 4u);
  EXPECT_EQ(ui.shown[0].text,
            BoxText("the report of Lot Z Group 4", "Slow", "the print server does not answer", true));
  EXPECT_EQ(ui.shown[1].text,
            BoxText("the report of Lot Z Group 5", "Slow", "the print server does not answer", true));
  EXPECT_EQ(ui.shown[2].text,
            BoxText("the summary report", "Slow", "the print server does not answer", false));
  EXPECT_EQ(ui.shown[2].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[3].text,
            "The print server does not answer: 3 reports may not have printed; they are followed until the "
            "print server answers:\r\nthe report of Lot Z Group 1 on the printer Slow\r\nthe report of Lot Z "
            "Group 2 on the printer Slow\r\nthe report of Lot Z Group 3 on the printer Slow");
  EXPECT_EQ(ui.shown[3].kind, MsgKind::Warning);
  EXPECT_EQ(ui.shown[3].buttons, MsgButtons::Ok);
  EXPECT_EQ(PrintJobFollower::Instance().Followed(), 3u);

  server.OpenGate("Slow", "keep");
  ASSERT_TRUE(server.Start("Slow:Letter:gate"));
  EXPECT_EQ(KeptJobs(3).size(), 3u);
  EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
  EXPECT_EQ(ui.shown.size(), 4u);
}

// The queue is deleted during a run, after it has taken the jobs of three groups, which the
// print system purges with it: the next group fails with the batch's question, and the run ends
// with one box naming the three reports that went with the queue.
TEST_F(PrintSystem, AQueueDeletedDuringARunHasTheReportsItHadTakenNamed) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:slow:60 Keep:Letter");
  Select({VelocityGroup("Lot D", 1, 3), VelocityGroup("Lot D", 2, 3), VelocityGroup("Lot D", 3, 3),
          VelocityGroup("Lot D", 4, 3)});
  output.afterPrint = [this](std::size_t prints) {
    if (prints == 3) server.Tool("lpadmin", {"-x", "Slow"});
  };
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::Ok};
  Manual();
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_EQ(output.results.size(), 4u);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text,
            BoxText("the report of Lot D Group 4", "Slow",
                    "the print system does not know this printer (removed or renamed?)", true));
  std::vector<std::string> gone;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(output.results[i].status, ReportRunResult::Done) << output.results[i].reason;
    gone.push_back("the report of Lot D Group " + std::to_string(i + 1) + " on the printer Slow: job " +
                   std::to_string(output.results[i].job) +
                   " went with the printer: the print system does not know this printer any more (removed or "
                   "renamed?)");
  }
  // The job being printed is cancelled with the queue, and purged once its printer has stopped:
  // the run may still find it cancelled.
  const std::string cancelled =
      "the report of Lot D Group 1 on the printer Slow: the print system cancelled job " +
      std::to_string(output.results[0].job) + " (job-canceled-by-user)";
  const std::string told = ui.shown[1].text;
  if (told.find(cancelled) != std::string::npos) gone[0] = cancelled;
  EXPECT_EQ(told, ReportsNotPrinted(gone));
  EXPECT_EQ(ui.shown[1].kind, MsgKind::Error);
  EXPECT_EQ(PrintJobFollower::Instance().Followed(), 0u);
}

// A run on a printer that takes seconds a job goes on once the print system has taken each job
// and answered about it: when the run of three groups and the summary ends, the first job is still
// being printed and the others wait behind it. The four jobs cancelled together afterwards are
// told in one box that names each report.
TEST_F(PrintSystem, ARunOnASlowPrinterDoesNotWaitForItAndJobsCancelledTogetherAreToldInOneBox) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:slow:15");
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  Select({VelocityGroup("Lot C", 1, 3), VelocityGroup("Lot C", 2, 3), VelocityGroup("Lot C", 3, 3)});
  AnswerWithPrinter(1);
  QElapsedTimer run;
  run.start();
  Manual();
  const qint64 ms = run.elapsed();
  std::cout << "[print server] run of three groups and the summary on a printer of 15 s a job: " << ms
            << " ms\n";
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.results.size(), 4u);
  std::vector<int> jobs;
  for (const ReportRunResult& r : output.results) {
    EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
    jobs.push_back(r.job);
  }
  EXPECT_EQ(QueryPrintJob("Slow", jobs[0]).state, PrintJobState::Processing);
  for (std::size_t i = 1; i < jobs.size(); ++i)
    EXPECT_EQ(QueryPrintJob("Slow", jobs[i]).state, PrintJobState::Pending);
  EXPECT_EQ(PrintJobFollower::Instance().Followed(), 4u);

  // Cancelled together, and all of them ended before the follower asks again.
  ui.answers = {MsgResult::Ok};
  server.Tool("cancel", {"-a", "Slow"});
  QElapsedTimer cancelling;
  cancelling.start();
  auto allCancelled = [&] {
    for (int job : jobs)
      if (QueryPrintJob("Slow", job).state != PrintJobState::Cancelled) return false;
    return true;
  };
  while (!allCancelled() && cancelling.elapsed() < kGuiDeadlineMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(allCancelled());
  EXPECT_TRUE(WaitFor([&] { return !ui.shown.empty(); }));
  EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
  QTest::qWait(1500);  // a round of the follower after the last job left it
  ASSERT_EQ(ui.shown.size(), 1u);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    lines.push_back(
        (i < 3 ? "the report of Lot C Group " + std::to_string(i + 1) : std::string("the summary report")) +
        " on the printer Slow: the print system cancelled job " + std::to_string(jobs[i]) +
        (i == 0 ? " (job-canceled-by-user)" : ""));  // the first stopped while it was printed
  EXPECT_EQ(ui.shown[0].text, ReportsNotPrinted(lines));
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
}

// Landscape chosen for the printer (as its print dialog leaves it) on a queue whose default is
// landscape: the report is laid out and printed portrait, on the paper's portrait width and
// height, and the job asks for portrait, which the queue's filters would otherwise turn.
TEST_F(PrintSystem, ALandscapePrinterStillGetsTheReportPortrait) {
  START_PRINT_SERVER_OR_SKIP(server);
  server.Tool("lpadmin", {"-p", "Keep", "-o", "orientation-requested-default=4"});
  Select({VelocityGroup("Lot O", 1, 3)});
  AnswerWithPrinter(1, [](QWidget*) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TFormRptCtrl*>(w))
        form->ReportSystem1().Printer().setPageOrientation(QPageLayout::Landscape);
  });
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.documents.size(), 1u);
  EXPECT_DOUBLE_EQ(output.documents[0].pages.front().width, 8.5);
  EXPECT_DOUBLE_EQ(output.documents[0].pages.front().height, 11);
  const std::vector<KeptJob> jobs = KeptJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  Describe(jobs[0]);
  EXPECT_EQ(jobs[0].Option("orientation-requested"), "3") << jobs[0].options;
  EXPECT_EQ(PdfPageSize(PdfInfoOf(jobs[0].pdf)), "612 x 792");
  ExpectSameAsProgramPdf(jobs[0], 0);
}

// The queue is deleted and added again under the same name during a run, after it has taken the
// jobs of two groups, which the print system purges with the old queue: before the next report
// goes there the run asks about both, named; the reports after it print on the new queue.
TEST_F(PrintSystem, AQueueDeletedAndAddedAgainHasTheReportsItHadTakenNamed) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:slow:60 Keep:Letter");
  Select({VelocityGroup("Lot E", 1, 3), VelocityGroup("Lot E", 2, 3), VelocityGroup("Lot E", 3, 3),
          VelocityGroup("Lot E", 4, 3)});
  output.afterPrint = [this](std::size_t prints) {
    if (prints != 2) return;
    server.Tool("lpadmin", {"-x", "Slow"});
    server.AddQueues("Slow:Letter");
  };
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No};
  Manual();
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_EQ(output.results.size(), 4u);
  for (const ReportRunResult& r : output.results) EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
  ASSERT_EQ(ui.shown.size(), 1u);
  std::vector<std::string> gone;
  for (std::size_t i = 0; i < 2; ++i)
    gone.push_back("the report of Lot E Group " + std::to_string(i + 1) + " on the printer Slow: job " +
                   std::to_string(output.results[i].job) +
                   " is gone from the print system without having printed (its printer removed and added "
                   "again?)");
  // The job being printed may still be found cancelled, before it is purged.
  const std::string cancelled =
      "the report of Lot E Group 1 on the printer Slow: the print system cancelled job " +
      std::to_string(output.results[0].job) + " (job-canceled-by-user)";
  if (ui.shown[0].text.find(cancelled) != std::string::npos) gone[0] = cancelled;
  EXPECT_EQ(ui.shown[0].text, ReportsNotPrinted(gone) + "\r\n\r\nCancel any remaining printouts?");
  const std::vector<KeptJob> jobs = KeptJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, output.results[2].job);
  EXPECT_EQ(jobs[1].id, output.results[3].job);
}

// A printer whose backend takes the job and crashes: the print system holds the job ("Backend
// failed" on the printer, which stays idle and enabled) or stops the printer, by the queue's
// error policy. Either is told with the printer and its message, once, and the job is followed
// on until it is cancelled (told then too).
TEST_F(PrintSystem, APrinterWhoseBackendFailsIsToldWithItsMessage) {
  START_PRINT_SERVER_OR_SKIP(server,
                             "Keep:Letter Crash:Letter:crash CrashRetry:Letter:crash:retry-job "
                             "CrashStop:Letter:crash:stop-printer");
  struct Case {
    const char* queue;
    const char* told;
  };
  const Case cases[] = {
      {"Crash",
       "The printer Crash does not print: Backend failed\r\n1 report is held there until it prints again."},
      {"CrashRetry",
       "The printer CrashRetry does not print: Backend failed\r\n1 report is held there until it prints "
       "again."},
      {"CrashStop",
       "The printer CrashStop is stopped: Backend failed\r\n1 report waits there until it is resumed."},
  };
  int group = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    ui.shown.clear();
    output.results.clear();
    Select({VelocityGroup("Lot H", ++group, 3)});
    AnswerWithPrinter(1, [&](QWidget* dlg) {
      WhenShown(QStringLiteral("PrintDialog"), [&](QWidget* print) {
        ChooseQueue(print, c.queue);
        static_cast<QDialog*>(print)->accept();
      });
      QTest::mouseClick(Child<QPushButton>(dlg, "bbnPrinterSetup"), Qt::LeftButton);
    });
    ui.answers = {MsgResult::Ok, MsgResult::Ok};
    Manual();
    ASSERT_EQ(output.results.size(), 1u);
    EXPECT_EQ(output.results[0].status, ReportRunResult::Done) << output.results[0].reason;
    const int job = output.results[0].job;
    // At the run's end, or found by the follower soon after.
    EXPECT_TRUE(WaitFor([&] { return !ui.shown.empty(); }));
    QTest::qWait(1500);  // a round of the follower: nothing more
    DescribeHistory(server, {{c.queue, job}});
    for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, c.told);
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(PrintJobFollower::Instance().Followed(), 1u);
    server.Tool("cancel", {QStringLiteral("%1-%2").arg(QString::fromLatin1(c.queue)).arg(job)});
    EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].text.rfind(BoxText("the report of Lot H Group " + std::to_string(group), c.queue,
                                             "the print system cancelled job " + std::to_string(job), false),
                                     0),
              0u)
        << ui.shown[1].text;
  }
}

// The print server stops before the last report of a run and is started again after it: the
// reports it took are not known yet to have printed, and are told so; back, it prints them, and
// nothing is named as not printed that printed.
TEST_F(PrintSystem, AServerBackAfterTheRunHasItsReportsFollowedNotNamedAsLost) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate");
  Select({VelocityGroup("Lot B", 1, 3), VelocityGroup("Lot B", 2, 3), VelocityGroup("Lot B", 3, 3),
          VelocityGroup("Lot B", 4, 3), VelocityGroup("Lot B", 5, 3)});
  output.afterPrint = [this](std::size_t prints) {
    if (prints == 4) server.StopDaemon();
  };
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::Ok};
  Manual();
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text,
            BoxText("the report of Lot B Group 5", "Slow", "the print server does not answer", true));
  std::string notKnown =
      "The print server does not answer: 4 reports may not have printed; they are followed until the print "
      "server answers:";
  for (int g = 1; g <= 4; ++g)
    notKnown += "\r\nthe report of Lot B Group " + std::to_string(g) + " on the printer Slow";
  EXPECT_EQ(ui.shown[1].text, notKnown);
  EXPECT_EQ(ui.shown[1].kind, MsgKind::Warning);

  server.OpenGate("Slow", "keep");
  ASSERT_TRUE(server.Start("Slow:Letter:gate"));
  const std::vector<KeptJob> jobs = KeptJobs(4);
  ASSERT_EQ(jobs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(jobs[i].id, output.results[i].job);
  EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
  QTest::qWait(1500);
  EXPECT_EQ(ui.shown.size(), 2u);
}

// The print server stops after it has taken a report's job and before the first question about
// it: the report is not known to have printed. It is told so with the batch's question, left out
// of the summary, and followed on; the run ends with the summary that did not print and the
// first report, not known yet either. Back, the server prints both, and nothing more is told.
TEST_F(PrintSystem, AServerSilentAtTheFirstQuestionLeavesTheReportNotKnownAsPrinted) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate");
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  Select({VelocityGroup("Lot N", 1, 3), VelocityGroup("Lot N", 2, 4)});
  // Once the server has the second job's document, before the print asks about the job.
  bool stopped = false;
  QTimer watch;
  watch.setInterval(2);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!stopped && std::filesystem::exists(server.Folder() / "spool/d00002-001")) {
      stopped = true;
      server.StopDaemon();
    }
  });
  watch.start();
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::Ok, MsgResult::Ok};
  Manual();
  watch.stop();
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_TRUE(stopped);
  ASSERT_EQ(output.results.size(), 3u);
  EXPECT_EQ(output.results[0].status, ReportRunResult::Done);
  EXPECT_EQ(output.results[1].status, ReportRunResult::Failed);
  EXPECT_TRUE(output.results[1].notKnown);
  ASSERT_EQ(ui.shown.size(), 3u);
  auto notKnown = [](int group) {
    return "The print server does not answer: the report of Lot N Group " + std::to_string(group) +
           " on the printer Slow may not have printed; it is followed until the print server answers.";
  };
  EXPECT_EQ(ui.shown[0].text, notKnown(2) + "\r\n\r\nCancel any remaining printouts?");
  EXPECT_EQ(ui.shown[1].text,
            BoxText("the summary report", "Slow", "the print server does not answer", false));
  EXPECT_EQ(ui.shown[2].text, notKnown(1));
  EXPECT_EQ(ui.shown[2].kind, MsgKind::Warning);
  // The summary holds the first group alone.
  const std::string summary = tmp_ / "summary.pdf";
  WriteFileBytes(summary, RenderReportPdf(output.documents[2], output.info[2]).toStdString());
  const std::string text = PdfTextOf(summary);
  EXPECT_NE(text.find("1 Tests Included in Summary"), std::string::npos) << text;
  EXPECT_EQ(PrintJobFollower::Instance().Followed(), 2u);

  server.OpenGate("Slow", "keep");
  ASSERT_TRUE(server.Start("Slow:Letter:gate"));
  EXPECT_EQ(KeptJobs(2).size(), 2u);
  EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));
  QTest::qWait(1500);
  EXPECT_EQ(ui.shown.size(), 3u);
}

// A stopped printer is told by the run that sent it a report, once; the automatic reports of the
// groups completed after it go to PDF files and say nothing of it.
TEST_F(PrintSystem, AStoppedPrinterIsNotToldAgainByTheAutomaticReportsToPdf) {
  START_PRINT_SERVER_OR_SKIP(server);
  server.Tool("cupsdisable", {"-r", "out of paper", "Keep"});
  Select({VelocityGroup("Lot A", 1, 3)});
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::Ok, MsgResult::Ok, MsgResult::Ok};
  Manual();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "The printer Keep is stopped: out of paper\r\n1 report waits there until it is resumed.");
  Settings.AutoGenerateReport = true;
  Settings.AutoReportFolder = tmp_ / "auto/";
  std::filesystem::create_directories(Settings.AutoReportFolder);
  for (int g = 2; g <= 3; ++g) {
    VelocityGroup("Lot A", g, 3);
    RunAutoReportExport(Settings.TestFile, "Lot A", g);
    EXPECT_TRUE(
        std::filesystem::exists(Settings.AutoReportFolder + "Lot_A Group " + std::to_string(g) + ".pdf"));
  }
  QTest::qWait(1500);  // a round of the follower
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  EXPECT_EQ(ui.shown.size(), 1u);
  server.Tool("cupsenable", {"Keep"});
  EXPECT_EQ(KeptJobs(1).size(), 1u);
}

// A group whose job fails and is told before the summary is built (cancelled at a paused
// printer): the summary leaves it out, in its list and in its statistics, which are those of the
// run of the other groups alone.
TEST_F(PrintSystem, AGroupWhoseJobFailedBeforeTheSummaryIsLeftOutOfIt) {
  START_PRINT_SERVER_OR_SKIP(server);
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  server.Tool("cupsdisable", {"Keep"});
  const int g1 = VelocityGroup("Lot P", 1, 3), g2 = VelocityGroup("Lot P", 2, 4),
            g3 = VelocityGroup("Lot P", 3, 5), g4 = VelocityGroup("Lot P", 4, 6);
  Select({g1, g2, g3, g4});
  output.afterPrint = [this](std::size_t prints) {
    if (prints == 2) server.Tool("cancel", {QStringLiteral("Keep-%1").arg(output.results[1].job)});
  };
  AnswerWithPrinter(1);
  ui.answers = {MsgResult::No, MsgResult::Ok};
  Manual();
  output.afterPrint = {};
  for (const auto& box : ui.shown) std::cout << "[print server] box: " << box.text << "\n";
  ASSERT_EQ(output.results.size(), 5u);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text,
            BoxText("the report of Lot P Group 2", "Keep",
                    "the print system cancelled job " + std::to_string(output.results[1].job), true));
  server.Tool("cupsenable", {"Keep"});
  const std::vector<KeptJob> jobs = KeptJobs(4);
  ASSERT_EQ(jobs.size(), 4u);
  const std::string summary = PdfTextOf(jobs[3].pdf);
  EXPECT_NE(summary.find("3 Tests Included in Summary"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("|2"), std::string::npos) << summary;
  EXPECT_TRUE(WaitFor([] { return PrintJobFollower::Instance().Followed() == 0; }));

  // The same summary as a run of the three groups alone.
  ui.shown.clear();
  Select({g1, g3, g4});
  AnswerWithPrinter(1);
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  const std::vector<KeptJob> alone = KeptJobs(8);
  ASSERT_EQ(alone.size(), 8u);
  EXPECT_EQ(PdfTextOf(alone[7].pdf), summary);
}

// The print server is replaced by a fresh one under the same socket, whose job numbers start at
// 1 again and whose own jobs take the numbers of the reports: those are not taken for the
// reports' jobs, and the two reports, which never printed, are named.
TEST_F(PrintSystem, AFreshPrintServerUnderTheSameSocketHasTheReportsItNeverHadNamed) {
  START_PRINT_SERVER_OR_SKIP(server, "Slow:Letter:gate");
  Select({VelocityGroup("Lot J", 1, 3), VelocityGroup("Lot J", 2, 3)});
  AnswerWithPrinter(1);
  Manual();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  ASSERT_EQ(output.results.size(), 2u);
  EXPECT_EQ(PrintJobFollower::Instance().Followed(), 2u);
  ASSERT_TRUE(server.StartFresh("Slow:Letter:gate"));
  const std::string other = tmp_ / "other.pdf";
  WriteFileBytes(other, RenderReportPdf(output.documents[0], output.info[0]).toStdString());
  for (int k = 0; k < 2; ++k) server.Tool("lp", {"-d", "Slow", QString::fromStdString(other)});
  std::cout << "[print server] the fresh server's jobs:\n" << server.Tool("lpstat", {"-W", "all", "-o"});
  ui.answers = {MsgResult::Ok};
  EXPECT_TRUE(WaitFor([&] { return !ui.shown.empty(); }));
  ASSERT_EQ(ui.shown.size(), 1u);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 2; ++i)
    lines.push_back("the report of Lot J Group " + std::to_string(i + 1) + " on the printer Slow: job " +
                    std::to_string(output.results[i].job) +
                    " is gone: the print server has given its number to another job (a new print server?)");
  EXPECT_EQ(ui.shown[0].text, ReportsNotPrinted(lines));
  server.Tool("cancel", {"-a"});
}

}  // namespace

// The report engine on Qt: its status window while pages are drawn and printed, the "Output
// Options" dialog with the destinations a run allows, and the modal preview with its page
// buttons. A three-page report with one line per page stands for any report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "ReportDialogs.h"
#include "ReportEngine.h"
#include "ReportQtOutput.h"
#include "ReportTestSupport.h"
#include "TempFolder.h"

namespace {

// The status window on the screen now, or null.
ReportStatusWindow* VisibleStatusWindow() {
  // Every widget of the application is scanned and the first status window that is visible is
  // returned; a status window that still exists but is hidden counts as closed, which is how the
  // tests tell a closed window from a live one.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* s = qobject_cast<ReportStatusWindow*>(w); s && s->isVisible()) return s;
  return nullptr;
}

// Every status text passed on to the Qt output, which shows it.
class RecordingOutput : public ForwardingQtOutput {
 public:
  // Each status text in the order the engine sends it, recorded before the Qt output shows it.
  std::vector<std::string> texts;
  // The number of EndStatus calls; the tests only require at least one, not exactly one.
  int ends = 0;

  // Records and then forwards, so the real status window still appears as it would under the plain
  // Qt output, and the window checks stay valid.
  void Status(ReportSystem& s, const std::string& text) override {
    texts.push_back(text);
    Qt().Status(s, text);
  }
  void EndStatus(ReportSystem& s) override {
    ++ends;
    Qt().EndStatus(s);
  }
};

// Each test gets a fresh ReportSystem whose page event draws one line per page and asks for
// another page only below page 3, so a run that keeps these events makes exactly three pages.
class ReportEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQtReportOutput();  // as the report window makes it the program's
    rs.OnBeforePrint = [](ReportCanvas& c) { c.SetMargins(0, 0, 0, 0); };
    // At each page event the visible status window's title and text are appended to seen, or
    // "none" without one; the tests use this to check what was on the screen while page n was
    // drawn.
    rs.OnNewPage = [this](ReportCanvas& c) {
      ReportStatusWindow* s = VisibleStatusWindow();
      seen.push_back(s ? s->windowTitle().toStdString() + ": " + s->Text().toStdString() : "none");
      // The snapshot is taken on page 2, while the status window is up in the middle of the run.
      if (c.PageNumber() == 2 && s) SaveSnapshot(s, "report_engine_status");
      c.SetFont("Arial", 12);
      c.SetLinePos(1);
      c.PrintLn("Page " + std::to_string(c.PageNumber()));
      // Page 1 asks for page 2 and page 2 asks for page 3; page 3 asks for nothing, which ends the
      // report, so r.pages is 3.
      if (c.PageNumber() < 3) c.NewPage();
    };
  }

  TempFolder tmp;
  ReportSystem rs;
  std::vector<std::string> seen;  // the status window at each page event
};

TEST_F(ReportEngine, StatusWindowFollowsThePagesOfAFileAndCloses) {
  rs.DefaultDest = ReportDestination::File;
  rs.OutputFileName = tmp / "three.pdf";
  const ReportRunResult r = rs.Execute();
  EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
  EXPECT_EQ(r.pages, 3);
  EXPECT_TRUE(std::filesystem::exists(tmp / "three.pdf"));
  // The window is already up at the first page event, with "%p" in its text replaced by the page
  // number.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Report Status: Generating page 1", "Report Status: Generating page 2",
                                      "Report Status: Generating page 3"}));
  // Pending events are processed so that the window's closing has taken effect before the check
  // that no status window is visible.
  QApplication::processEvents();
  EXPECT_EQ(VisibleStatusWindow(), nullptr);
}

TEST_F(ReportEngine, PrintingCountsThePagesOfEveryCopy) {
  RecordingOutput out;
  // With the printer writing a PDF file, the printed pages can be counted afterwards with pdfinfo.
  rs.Printer().setOutputFormat(QPrinter::PdfFormat);
  rs.Printer().setOutputFileName(QString::fromStdString(tmp / "printed.pdf"));
  rs.DefaultDest = ReportDestination::Printer;
  rs.SystemSetups = ReportSetups::AllowSetup | ReportSetups::AllowCopies | ReportSetups::AllowDestPrinter;
  // The "Output Options" dialog is answered with two copies and OK.
  WhenModalShown([](QWidget* dlg) {
    Child<QSpinBox>(dlg, "SpinCopies")->setValue(2);
    QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
  });
  const ReportRunResult r = rs.Execute();
  EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
  // The pages are generated once and then printed once per copy: three generated pages, then pages
  // 1 to 3 twice, so the PDF holds 3 × 2 = 6 pages.
  EXPECT_EQ(out.texts,
            (std::vector<std::string>{"Generating page 1", "Generating page 2", "Generating page 3",
                                      "Printing page 1", "Printing page 2", "Printing page 3",
                                      "Printing page 1", "Printing page 2", "Printing page 3"}));
  EXPECT_GE(out.ends, 1);
  EXPECT_EQ(VisibleStatusWindow(), nullptr);
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(tmp / "printed.pdf")});
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
}

// The page event throws on page 2; Execute passes the exception on, yet the status window must be
// gone and no partial file may be left.
TEST_F(ReportEngine, AFailingPageEventStillClosesTheStatusWindow) {
  rs.DefaultDest = ReportDestination::File;
  rs.OutputFileName = tmp / "never.pdf";
  // This replaces the fixture's drawing event: page 1 only asks for page 2, where the throw
  // happens.
  rs.OnNewPage = [](ReportCanvas& c) {
    if (c.PageNumber() == 2) throw std::runtime_error("garbled group");
    c.NewPage();
  };
  EXPECT_THROW(rs.Execute(), std::runtime_error);
  QApplication::processEvents();
  EXPECT_EQ(VisibleStatusWindow(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(tmp / "never.pdf"));
}

// Each "%p" is replaced by the number; a '%' not followed by 'p' is left as it is.
TEST(ReportStatusText, ReplacesEveryPageMark) {
  EXPECT_EQ(ReportStatusText("Generating page %p", 12), "Generating page 12");
  EXPECT_EQ(ReportStatusText("%p of %p", 3), "3 of 3");
  EXPECT_EQ(ReportStatusText("100% done %", 1), "100% done %");
}

// Which controls the "Output Options" dialog has for a run's setup options.
TEST_F(ReportEngine, SetupDialogOffersOnlyTheAllowedDestinations) {
  using namespace ReportSetups;
  // The setup bits of a run and, for each control, whether the dialog must have it.
  struct Case {
    unsigned setups;
    bool printer, preview, file, copies, printerSetup;
  };
  // All manual options but the file destination; the first case has no file button, and the second
  // adds AllowDestFile and gets one.
  const unsigned manual = AllowSetup | AllowCopies | AllowDestPreview | AllowDestPrinter | AllowPrinterSetup;
  for (const Case& c : {Case{manual, true, true, false, true, true},
                        Case{manual | AllowDestFile, true, true, true, true, true},
                        Case{AllowSetup | AllowDestPreview, false, true, false, false, false}}) {
    SCOPED_TRACE(c.setups);
    rs.SystemSetups = c.setups;
    // Preview is given as the default destination, so in each case its button is checked and
    // Destination() returns Preview.
    ReportSetupDialog dlg(rs, ReportDestination::Preview, "");
    EXPECT_EQ(dlg.windowTitle(), "Output Options");
    EXPECT_EQ(dlg.findChild<QRadioButton*>("rbtnPrinter") != nullptr, c.printer);
    EXPECT_EQ(dlg.findChild<QRadioButton*>("rbtnPreview") != nullptr, c.preview);
    EXPECT_EQ(dlg.findChild<QRadioButton*>("rbtnFile") != nullptr, c.file);
    EXPECT_EQ(dlg.findChild<QSpinBox*>("SpinCopies") != nullptr, c.copies);
    EXPECT_EQ(dlg.findChild<QPushButton*>("bbnPrinterSetup") != nullptr, c.printerSetup);
    EXPECT_TRUE(Child<QRadioButton>(&dlg, "rbtnPreview")->isChecked());
    EXPECT_EQ(dlg.Destination(), ReportDestination::Preview);
  }
}

// Printer Setup opens Qt's print dialog as a setup dialog (caption, an OK button); without any
// printer the label reads "(no printer)" before and after.
TEST_F(ReportEngine, PrinterSetupIsASetupDialog) {
  using namespace ReportSetups;
  rs.SystemSetups = AllowSetup | AllowCopies | AllowDestPrinter | AllowPrinterSetup;
  ReportSetupDialog dlg(rs, ReportDestination::Printer, "");
  dlg.show();
  QLabel* label = Child<QLabel>(&dlg, "LabelPrinter");
  // Without a printer on the test machine the label reads "(no printer)".
  EXPECT_EQ(label->text(), "(no printer)");
  QString title, ok;
  WhenModalShown([&](QWidget* print) {
    title = print->windowTitle();
    if (auto* box = print->findChild<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) ok = b->text();
    SaveSnapshot(print, "report_printer_setup");
    // The print dialog is rejected, so the label must read the same afterwards.
    static_cast<QDialog*>(print)->reject();
  });
  QTest::mouseClick(Child<QPushButton>(&dlg, "bbnPrinterSetup"), Qt::LeftButton);
  EXPECT_EQ(title, "Printer Setup");
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(label->text(), "(no printer)");
}

TEST_F(ReportEngine, FileChosenInTheSetupDialogIsWritten) {
  rs.SystemSetups = ReportSetups::AllowSetup | ReportSetups::AllowDestPreview | ReportSetups::AllowDestFile;
  const std::string file = tmp / "chosen.pdf";
  WhenModalShown([&](QWidget* dlg) {
    QLineEdit* name = Child<QLineEdit>(dlg, "EditFileName");
    // The guard below rejects the dialog when the name stays disabled, so Execute returns and the
    // test reports a failure instead of waiting on a field that cannot take text.
    EXPECT_FALSE(name->isEnabled());  // only with the file destination
    Child<QRadioButton>(dlg, "rbtnFile")->click();
    if (!name->isEnabled()) {
      ADD_FAILURE() << "the file name stays disabled with the file destination";
      static_cast<QDialog*>(dlg)->reject();
      return;
    }
    name->setText(QString::fromStdString(file));
    dlg->show();
    SaveSnapshot(dlg, "report_engine_setup");
    QTest::mouseClick(Child<QPushButton>(dlg, "bbnOK"), Qt::LeftButton);
  });
  const ReportRunResult r = rs.Execute();
  EXPECT_EQ(r.status, ReportRunResult::Done) << r.reason;
  // The result carries the destination and path chosen in the dialog; OutputFileName was never set
  // in this test.
  EXPECT_EQ(r.destination, ReportDestination::File);
  EXPECT_EQ(r.file, file);
  EXPECT_NE(RunTool("pdfinfo", {QString::fromStdString(file)}).find("Pages:           3"), std::string::npos);
}

TEST_F(ReportEngine, CancelInTheSetupDialogDrawsNothing) {
  rs.SystemSetups = ReportSetups::AllowSetup | ReportSetups::AllowDestPreview | ReportSetups::AllowDestFile;
  rs.OutputFileName = tmp / "cancelled.pdf";
  WhenModalShown(
      [](QWidget* dlg) { QTest::mouseClick(Child<QPushButton>(dlg, "bbnCancel"), Qt::LeftButton); });
  // Cancel ends the run before any page event (seen stays empty), and the preset file is never
  // created.
  EXPECT_EQ(rs.Execute().status, ReportRunResult::Cancelled);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "cancelled.pdf"));
}

TEST_F(ReportEngine, PreviewShowsEveryPageAndStepsThroughThem) {
  rs.DefaultDest = ReportDestination::Preview;
  std::vector<QString> labels;
  int pageCount = 0;
  WhenModalShown([&](QWidget* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "Report Preview");
    // The status window is closed before the modal preview opens, so only the preview is on the
    // screen.
    EXPECT_EQ(VisibleStatusWindow(), nullptr);  // closed before the preview opens
    auto* view = Child<QPrintPreviewWidget>(dlg, "PreviewReport");
    QLabel* page = Child<QLabel>(dlg, "LabelPage");
    // The page count is read from the preview widget itself, independent of r.pages.
    pageCount = view->pageCount();
    labels.push_back(page->text().trimmed());
    // Next, Last, First: the label goes from page 1 to 2, then 3, then back to 1, each "of 3".
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnNext"), Qt::LeftButton);
    labels.push_back(page->text().trimmed());
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnLast"), Qt::LeftButton);
    labels.push_back(page->text().trimmed());
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnFirst"), Qt::LeftButton);
    labels.push_back(page->text().trimmed());
    SaveSnapshot(dlg, "report_engine_preview");
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnClose"), Qt::LeftButton);
  });
  const ReportRunResult r = rs.Execute();
  EXPECT_EQ(r.status, ReportRunResult::Done);
  EXPECT_EQ(r.pages, 3);
  EXPECT_EQ(pageCount, 3);
  EXPECT_EQ(labels, (std::vector<QString>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 1 of 3"}));
}

// Save... and Print... of the preview write the document shown: to a file chosen in the file
// dialog, and through the print dialog to the printer (a PDF printer here).
TEST_F(ReportEngine, PreviewSavesAndPrintsTheDocumentShown) {
  rs.DefaultDest = ReportDestination::Preview;
  rs.Printer().setOutputFormat(QPrinter::PdfFormat);
  rs.Printer().setOutputFileName(QString::fromStdString(tmp / "from_preview_printed.pdf"));
  const std::string saved = tmp / "from_preview.pdf";
  // Each WhenModalShown is registered just before the click that opens the modal dialog it
  // answers: first the file dialog of Save..., then the print dialog of Print...
  WhenModalShown([&](QWidget* dlg) {
    WhenModalShown([&](QWidget* files) {
      auto* fd = qobject_cast<QFileDialog*>(files);
      if (!fd) {
        ADD_FAILURE() << "no file dialog";
        static_cast<QDialog*>(files)->reject();
        return;
      }
      fd->selectFile(QString::fromStdString(saved));
      static_cast<QDialog*>(fd)->accept();  // the file dialog's own accept, which takes the name
    });
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnSave"), Qt::LeftButton);
    WhenModalShown([](QWidget* print) { static_cast<QDialog*>(print)->accept(); });
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnPrint"), Qt::LeftButton);
    EXPECT_EQ(VisibleStatusWindow(), nullptr);  // the printing status is gone, the preview stays
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnClose"), Qt::LeftButton);
  });
  EXPECT_EQ(rs.Execute().status, ReportRunResult::Done);
  // Both outputs must hold the three pages of the document shown in the preview.
  for (const std::string& pdf : {saved, tmp / "from_preview_printed.pdf"}) {
    SCOPED_TRACE(pdf);
    EXPECT_NE(RunTool("pdfinfo", {QString::fromStdString(pdf)}).find("Pages:           3"),
              std::string::npos);
  }
}

// Save... names the file a PDF: ".pdf" is added to a name that does not end so, and a file of
// the completed name is replaced only when the operator says so.
TEST_F(ReportEngine, PreviewSaveAddsThePdfExtension) {
  rs.DefaultDest = ReportDestination::Preview;
  // A file "kept.pdf" with the bytes "old" exists beforehand, so saving as "kept" raises the
  // replace question.
  WriteFileBytes(tmp / "kept.pdf", "old");
  struct Case {
    const char* typed;
    const char* written;
  };
  const Case cases[] = {
      {"plain", "plain.pdf"}, {"Lot 5.56", "Lot 5.56.pdf"}, {"upper.PDF", "upper.PDF"}, {"kept", "kept.pdf"}};
  WhenModalShown([&](QWidget* dlg) {
    for (const Case& c : cases) {
      WhenModalShown([&](QWidget* files) {
        auto* fd = qobject_cast<QFileDialog*>(files);
        ASSERT_NE(fd, nullptr);
        fd->selectFile(QString::fromStdString(tmp / c.typed));
        if (std::string(c.typed) == "kept")  // "kept.pdf" exists: the question, answered No
          WhenModalShown([](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(mb, nullptr);
            EXPECT_TRUE(mb->text().startsWith("kept.pdf already exists.")) << mb->text().toStdString();
            mb->button(QMessageBox::No)->click();
          });
        static_cast<QDialog*>(fd)->accept();
      });
      // Each pass of the loop registers its file dialog answer and then clicks Save..., so the
      // four saves run one after another inside the one preview.
      QTest::mouseClick(Child<QToolButton>(dlg, "bbnSave"), Qt::LeftButton);
    }
    QTest::mouseClick(Child<QToolButton>(dlg, "bbnClose"), Qt::LeftButton);
  });
  EXPECT_EQ(rs.Execute().status, ReportRunResult::Done);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The typed name exists on disk only when it is the name written: "upper.PDF" does, while
    // "plain" exists only as "plain.pdf".
    EXPECT_EQ(std::filesystem::exists(tmp / c.typed), std::string(c.typed) == c.written);
    // "kept" was refused, so no new PDF is looked for; its old contents are checked below.
    if (std::string(c.typed) != "kept") {
      EXPECT_EQ(ReadFileBytes(tmp / c.written).rfind("%PDF", 0), 0u);
    }
  }
  // Answering No leaves the existing file's bytes untouched.
  EXPECT_EQ(ReadFileBytes(tmp / "kept.pdf"), "old");
}

}  // namespace

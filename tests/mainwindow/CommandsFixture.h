// The main window's commands under test: the window started on a fixture program folder (the
// shipped settings, units, drag tables, humidity table and logos), stored groups, templates, guns
// and loads written into its data files, and helpers that act on the modal windows the commands
// open (the record browser, the file dialogs, the report window) from inside their loops.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataDir.h"
#include "FileConvert.h"
#include "Helpers.h"
#include "MainCommands.h"
#include "MainFormFixture.h"
#include "RecordFiles.h"
#include "RecordListing.h"
#include "RecordTransfer.h"
#include "ReportEngine.h"
#include "ReportQtOutput.h"
#include "RptCtrl.h"
#include "TestingPage.h"

// Report output of the tests: the setup dialog answers a file (one name after the other),
// printing only counts, files are written for real as PDF.
class FileReportOutput : public ReportOutput {
 public:
  FileReportOutput() { SetReportOutput(this); }
  ~FileReportOutput() override { SetReportOutput(nullptr); }
  FileReportOutput(const FileReportOutput&) = delete;
  FileReportOutput& operator=(const FileReportOutput&) = delete;

  std::deque<std::string> files;    // the names the setup dialog answers
  std::vector<std::string> events;  // "dialog", "preview", "printer", "file <name>"

  bool Setup(ReportSystem&, ReportDestination& d, std::string& file, int& copies) override {
    events.push_back("dialog");
    if (files.empty()) return false;
    d = ReportDestination::File;
    file = files.front();
    files.pop_front();
    copies = 1;
    return true;
  }
  void PrinterPaper(ReportSystem&, double& w, double& h) override {
    w = 8.5;
    h = 11;
  }
  void Preview(ReportSystem&, const ReportDocument&) override { events.push_back("preview"); }
  ReportRunResult Print(ReportSystem&, const ReportDocument&, int) override {
    events.push_back("printer");
    ReportRunResult r;
    r.destination = ReportDestination::Printer;
    return r;
  }
  ReportRunResult WriteFile(ReportSystem& s, const ReportDocument& doc, const std::string& file) override {
    events.push_back("file " + file);
    return QtReportOutput().WriteFile(s, doc, file);
  }
};

class CommandsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // Every modal window of these tests is acted on by the test itself.
    ui.allowUnexpectedBoxes = false;
    // As the program registers them.
    TPrjMainForm::SetFileConverter(&RunOldFileConverter);
    SetAutoReportExportRunner(&AutoReportExport);
  }
  void TearDown() override {
    MainFormTest::TearDown();
    TPrjMainForm::SetFileConverter(nullptr);
    SetAutoReportExportRunner(nullptr);
  }
  static void AutoReportExport(QWidget* parent, const std::string& file, const std::string& name, int group) {
    RunAutoReportExport(file, name, group, parent);
  }

  // The fixture program folder with `replace` applied to the settings, and the window started on
  // it.
  void StartOn(const std::vector<std::pair<std::string, std::string>>& replace = {}) {
    CopySettings(replace);
    for (const char* name : {"G1.dct", "G2.dct", "G5.dct", "G6.dct", "G7.dct", "G8.dct", "wdtable.tsr",
                             "BWLogo.bmp", "ClrLogo.bmp"})
      CopyDataFile(name);
    Start();
    commands = MainCommands();
    ASSERT_NE(commands, nullptr);
  }

  // A stored group of the window's setup with `shots` velocity shots; its record number.
  int StoreGroup(const std::string& name, int group, int shots, const std::string& file = {}) {
    const TTestRecord keep = CurrentTest;
    form->FieldsToTestRecord();
    CurrentTest.TestName.assign(name);
    CurrentTest.Group = static_cast<std::int16_t>(group);
    for (int n = 1; n <= shots; ++n) {
      CurrentTest.Normal.Channels[0][n - 1] = 0;
      CurrentTest.Normal.Channels[1][n - 1] = 0.0018 + n * 0.00001;
      CurrentTest.Normal.Channels[2][n - 1] = 0.004 + n * 0.00002;
      CurrentTest.RefSource[n - 1] = 4;
    }
    CurrentTest.ShotCount = static_cast<std::int16_t>(shots);
    EXPECT_TRUE(WriteTestRecord(file.empty() ? Settings.TestFile : file, 0)) << FileErrorState;
    const int record = FoundRecord;
    CurrentTest = keep;
    return record;
  }
  int StoreTemplate(const std::string& name, const std::string& operatorName = "Template Op") {
    const TTestRecord keep = CurrentTest;
    form->FieldsToTestRecord();
    CurrentTest.TestName.assign(name);
    CurrentTest.Group = 0;
    CurrentTest.Operator.assign(operatorName);
    CurrentTest.ShotCount = 0;
    EXPECT_TRUE(WriteTestRecord(Settings.TestFile, 0)) << FileErrorState;
    const int record = FoundRecord;
    CurrentTest = keep;
    return record;
  }
  // The stored test record n of the file into `out`.
  bool ReadStored(const std::string& file, int n, TTestRecord& out) {
    const TTestRecord keep = CurrentTest;
    const bool ok = ReadTestRecord(file, n);
    out = CurrentTest;
    CurrentTest = keep;
    return ok;
  }
  // The live records of a test file as "name|group".
  std::vector<std::string> StoredGroups(const std::string& file) {
    std::vector<std::string> out;
    const TTestRecord keep = CurrentTest;
    const int last = LastTestRecord(file);
    for (int n = 1; n <= last; ++n)
      if (ReadTestRecord(file, n) && CurrentTest.Deleted == 0)
        out.push_back(TrimText(CurrentTest.TestName.text()) + "|" + std::to_string(CurrentTest.Group));
    CurrentTest = keep;
    return out;
  }

  // ---- Modal windows

  // Runs `act` once `ready` holds (or after `timeoutMs`), polling from the event loop: a wait
  // inside a timer's handler would hold back the window's own timers.
  static void WhenReady(std::function<bool()> ready, std::function<void()> act,
                        int timeoutMs = kGuiDeadlineMs) {
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [=]() {
      if (ready() || elapsed->elapsed() > timeoutMs) {
        act();
        return;
      }
      if (auto next = self.lock()) QTimer::singleShot(5, [next] { (*next)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
  }

  // Acts on the record browser once its listing is shown.
  void OnBrowser(std::function<void(TDataDirForm&)> act) {
    WhenModalShown([act](QWidget* w) {
      QPointer<TDataDirForm> browser = qobject_cast<TDataDirForm*>(w);
      if (!browser) {
        ADD_FAILURE() << "not the browser: " << w->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        return;
      }
      WhenReady([browser] { return !browser || browser->ListingOk(); },
                [browser, act] {
                  if (browser) act(*browser);
                });
    });
  }
  // The browser's visible grid and OK button.
  static QTableWidget* BrowserGrid(TDataDirForm& b) {
    for (const char* name : {"sGridTestData", "sGridGunData", "sGridLoadData"}) {
      auto* g = b.findChild<QTableWidget*>(QString::fromLatin1(name));
      if (g && g->isVisible()) return g;
    }
    return nullptr;
  }
  static QPushButton* BrowserOK(TDataDirForm& b) {
    for (const char* name : {"bbnTestOK", "bbnGunOK", "bbnLoadOK"}) {
      auto* ok = b.findChild<QPushButton*>(QString::fromLatin1(name));
      if (ok && ok->isVisible()) return ok;
    }
    return nullptr;
  }
  // The grid row whose cell shows the name (templates, guns, loads) or the name and group.
  static int BrowserRow(TDataDirForm& b, const std::string& name, int group = -1) {
    QTableWidget* g = BrowserGrid(b);
    const QString wanted = QString::fromStdString(group < 0 ? name : TestNameCell(name, group));
    for (int r = 0; g && r < g->rowCount(); ++r)
      for (int c = 0; c < g->columnCount(); ++c)
        if (g->item(r, c) && g->item(r, c)->text().trimmed() == wanted.trimmed()) return r;
    return -1;
  }
  // Picks one record (single choice) and confirms.
  // What the grid lists, for a failure message.
  static std::string BrowserCells(TDataDirForm& b) {
    std::string out;
    QTableWidget* g = BrowserGrid(b);
    for (int r = 0; g && r < g->rowCount(); ++r) {
      for (int c = 0; c < g->columnCount(); ++c)
        out += "[" + (g->item(r, c) ? g->item(r, c)->text().toStdString() : "") + "]";
      out += "\n";
    }
    return out;
  }
  static void PickOne(TDataDirForm& b, const std::string& name, int group = -1) {
    const int r = BrowserRow(b, name, group);
    if (r < 0) {
      ADD_FAILURE() << "not listed: " << name << " " << group << "\n" << BrowserCells(b);
      CancelBrowser(b);
      return;
    }
    BrowserGrid(b)->selectRow(r);
    QTest::mouseClick(BrowserOK(b), Qt::LeftButton);
  }
  // Marks the records (several choices, "X") and confirms.
  static void MarkAndConfirm(TDataDirForm& b, const std::vector<std::pair<std::string, int>>& records) {
    QTableWidget* g = BrowserGrid(b);
    for (const auto& [name, group] : records) {
      const int r = BrowserRow(b, name, group);
      if (r < 0) {
        ADD_FAILURE() << "not listed: " << name << " " << group << "\n" << BrowserCells(b);
        CancelBrowser(b);
        return;
      }
      g->setCurrentCell(r, 1);
      g->selectRow(r);
      QTest::keyClick(g, Qt::Key_X);
      ASSERT_EQ(g->item(r, 0)->text(), "X");
    }
    QTest::mouseClick(BrowserOK(b), Qt::LeftButton);
  }
  static void CancelBrowser(TDataDirForm& b) {
    for (const char* name : {"bbnTestCancel", "bbnGunCancel", "bbnLoadCancel"}) {
      auto* c = b.findChild<QPushButton*>(QString::fromLatin1(name));
      if (c && c->isVisible()) {
        QTest::mouseClick(c, Qt::LeftButton);
        return;
      }
    }
  }

  // Answers the next file dialog with a file (empty: cancels it); `title` receives its title.
  void OnFileDialog(const std::string& file, QString* title = nullptr) {
    WhenModalShown([file, title](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) {
        ADD_FAILURE() << "not a file dialog: " << w->metaObject()->className();
        if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
        return;
      }
      if (title) *title = d->windowTitle();
      if (file.empty()) {
        d->reject();
        return;
      }
      // Typed into the name field, as the operator would (a shown dialog's selectFile leaves a
      // focused name field alone).
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      if (name)
        name->setText(QString::fromStdString(file));
      else
        d->selectFile(QString::fromStdString(file));
      static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept is protected
    });
  }

  // The texts of the boxes shown since the last call.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> out;
    for (const auto& s : ui.shown) out.push_back(s.text);
    ui.shown.clear();
    return out;
  }

  QAction* Action(const char* name) { return Child<QAction>(form.get(), name); }

  TMainCommands* commands = nullptr;
};

// The file and tools commands on the main window: Replay, Printout, Export, Copy with its
// refusals, Delete and Rename through the browser, and the current and new data files.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <filesystem>

#include "CommandsFixture.h"
#include "FileConvert.h"
#include "Helpers.h"
#include "MainWindowState.h"
#include "RenameTests.h"
#include "RptCtrl.h"

namespace {

namespace fs = std::filesystem;

// Adds a report folder and an export folder under the temporary folder to the commands fixture.
// Both paths end in "/", so the names FilesIn returns can be appended directly.
class FileCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    reports = folder / "reports/";
    exports = folder / "exports/";
  }
  // The window started with the automatic outputs as given (folders made when `made`).
  void StartWithOutputs(bool report, bool exportData, bool made = true) {
    // With made false, both folders are left absent, so the settings name folders that do not
    // exist.
    if (made) {
      fs::create_directories(reports);
      fs::create_directories(exports);
    }
    // The four settings keys take their booleans as the texts "True" and "False".
    StartOn({{"Auto Generate Report", report ? "True" : "False"},
             {"Auto Report Folder", reports},
             {"Auto Export Test", exportData ? "True" : "False"},
             {"Auto Export Folder", exports}});
  }
  static std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    // The error_code overload turns a missing folder into an empty list instead of throwing.
    // Sorting makes the comparisons independent of directory order.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // pdfinfo's page count of a PDF file, or -1 when it cannot read it.
  static int PdfPages(const std::string& file) {
    QProcess p;
    p.start("pdfinfo", {QString::fromStdString(file)});
    // Gives -1 when pdfinfo cannot run, takes longer than 20 s, exits non-zero, or prints no
    // "Pages:" line. Otherwise it returns the number after that label, e.g. "Pages:   3" gives 3.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return -1;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
      if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
  }
  // A workbook in the OLE2 container of Excel 97-2003.
  static bool IsCompoundFile(const std::string& file) {
    const std::string bytes = ReadFileBytes(file);
    // Requires more than 512 bytes and a first eight bytes equal to the fixed signature. A short
    // file fails on the size test before the compare.
    return bytes.size() > 512 && bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0;
  }

  std::string reports, exports;
};

TEST_F(FileCommandsTest, ReplayShowsTheStoredGroupAndMainDisplayLeavesIt) {
  StartOn();
  StoreGroup("Lot R", 1, 2);
  StoreGroup("Lot R", 2, 3);
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Lot R", 2); });
  QTest::mouseClick(C<QPushButton>("bbnReplayTest1"), Qt::LeftButton);
  EXPECT_TRUE(ReplayMode);
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);
  EXPECT_EQ(form->windowTitle(), "Quellon -- Testing Display");
  auto* grid = C<QTableWidget>("StringGridTesting");
  // Group 2 was stored with three shots, and rows 1 to 3 must each carry some non-blank text; row
  // 0 is not checked.
  ASSERT_EQ(grid->rowCount(), 4);
  for (int row = 1; row <= 3; ++row) {
    bool filled = false;
    for (int c = 0; c < grid->columnCount(); ++c)
      if (grid->item(row, c) && !grid->item(row, c)->text().trimmed().isEmpty()) filled = true;
    EXPECT_TRUE(filled) << "row " << row;
  }
  EXPECT_NE(C<QLabel>("LabelTestName")->text().indexOf("Lot R"), -1);
  // While replaying, the setup fields are disabled.
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
  SaveSnapshot(form.get(), "commands_replay");

  QTest::mouseClick(C<QPushButton>("bbnToMainScrn2"), Qt::LeftButton);
  EXPECT_FALSE(ReplayMode);
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kMainScreen);
  EXPECT_TRUE(ui.shown.empty());
  // A browser closed without a choice replays nothing.
  OnBrowser([](TDataDirForm& b) { CancelBrowser(b); });
  QTest::mouseClick(C<QPushButton>("bbnReplayTest1"), Qt::LeftButton);
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kMainScreen);
}

TEST_F(FileCommandsTest, PrintoutOfTwoGroupsWritesTwoReadableReports) {
  StartOn();
  // Only the standard report, with preview for all, so each group passes once through the output
  // dialog and then its file. That gives the alternating dialog/file events below.
  Settings.StandardReport = true;
  Settings.RawDataReport = Settings.LargeSampleReport = false;
  Settings.PreviewAll = true;
  StoreGroup("Lot P", 1, 3);
  StoreGroup("Lot P", 2, 4);
  FileReportOutput output;
  output.files = {folder / "printout 1.pdf", folder / "printout 2.pdf"};
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot P", 1}, {"Lot P", 2}}); });
  QTest::mouseClick(C<QPushButton>("bbnPrintout1"), Qt::LeftButton);
  EXPECT_TRUE(PrintRequest);
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "file " + folder / "printout 1.pdf", "dialog",
                                                     "file " + folder / "printout 2.pdf"}));
  EXPECT_GE(PdfPages(folder / "printout 1.pdf"), 1);
  EXPECT_GE(PdfPages(folder / "printout 2.pdf"), 1);
  // The last group stays loaded and shown.
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_TRUE(ui.shown.empty());

  // Nothing marked: nothing to print.
  ui.answers = {MsgResult::Ok};
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {}); });
  QTest::mouseClick(C<QPushButton>("bbnPrintout1"), Qt::LeftButton);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"No tests were selected for printing"}));
}

TEST_F(FileCommandsTest, ExportOfTwoGroupsWritesReportsAndWorkbooks) {
  StartWithOutputs(true, true);
  StoreGroup("Lot E", 1, 3);
  StoreGroup("Lot E", 2, 2);
  // The Tools button opens its popup menu. It is closed again before the export action is
  // triggered directly.
  QTest::mouseClick(C<QPushButton>("bbnTools1"), Qt::LeftButton);
  EXPECT_TRUE(form->Controls.PopupMenuTools->isVisible());
  form->Controls.PopupMenuTools->close();
  // No files are given: the automatic reports go to the report folder from the settings without a
  // dialog.
  FileReportOutput output;  // the automatic reports ask nothing
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot E", 1}, {"Lot E", 2}}); });
  Action("ExportReportsData")->trigger();
  EXPECT_TRUE(ui.shown.empty());
  // Report names are the test name made file-safe plus " Group N.pdf", one per marked group.
  const std::string safe = MakeFileNameSafe("Lot E");
  EXPECT_EQ(FilesIn(reports), (std::vector<std::string>{safe + " Group 1.pdf", safe + " Group 2.pdf"}));
  for (const std::string& f : FilesIn(reports)) EXPECT_GE(PdfPages(reports + f), 1) << f;
  const std::vector<std::string> books = FilesIn(exports);
  // Only the workbook count and container signature are checked, not their names.
  ASSERT_EQ(books.size(), 2u);
  for (const std::string& f : books) EXPECT_TRUE(IsCompoundFile(exports + f)) << f;
}

TEST_F(FileCommandsTest, ExportNeedsAnOutputWithItsFolder) {
  StartWithOutputs(false, false);
  ui.answers = {MsgResult::Ok};
  // With both outputs off, the command stops at its box before any browser, so no browser handler
  // is set.
  Action("ExportReportsData")->trigger();  // no browser at all
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"First select the Auto save report and/or the Auto export data "
                                      "options in the Setup menu"}));
  // The wizard's keys are read again before the command: a report folder that is gone.
  CopySettings({{"Auto Generate Report", "True"}, {"Auto Report Folder", folder / "gone/"}});
  ui.answers = {MsgResult::Ok};
  Action("ExportReportsData")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Auto save report is selected but the specified folder does "
                                      "not exist.\r\nFix using Auto save report option in the Setup "
                                      "menu."}));
  // Each CopySettings starts again from the shipped file, so the report setting from the step
  // before is gone and only the export folder is missing.
  CopySettings({{"Auto Export Test", "True"}, {"Auto Export Folder", folder / "gone/"}});
  ui.answers = {MsgResult::Ok};
  Action("ExportReportsData")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Auto export data is selected but the specified folder does "
                                      "not exist.\r\nFix using Auto export data option in the Setup "
                                      "menu."}));
}

TEST_F(FileCommandsTest, CopyIntoAnotherFileAndAgainOverwritesTheSameGroups) {
  StartOn();
  StoreGroup("Lot C", 1, 3);
  StoreGroup("Lot C", 2, 4);
  StoreGroup("Lot X", 1, 1);
  const std::string copy = folder / "copies.qln";
  // The copy question for two records, first naming the copy file set before the command, then
  // naming the chosen file.
  const std::string first = CopyQuestionText(2, Settings.CopyFile);
  const std::string question = CopyQuestionText(2, copy);
  QString title;
  // Sets the answers; inside the browser, optionally arms the file dialog with the copy file
  // before marking both Lot C groups.
  auto copyLotC = [&](std::deque<MsgResult> answers, bool chooseFile) {
    ui.answers = std::move(answers);
    OnBrowser([&, chooseFile](TDataDirForm& b) {
      if (chooseFile) OnFileDialog(copy, &title);
      MarkAndConfirm(b, {{"Lot C", 1}, {"Lot C", 2}});
    });
    Action("Copytests1")->trigger();
  };
  // While it copies, the caption counts the records under the busy cursor.
  const QString caption = form->windowTitle();
  std::vector<QString> progress;
  // Runs on each event pump of the scripted interface. It records only captions that differ from
  // the plain one, tagging those shown under the wait cursor.
  ui.onPump = [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    if (form->windowTitle() != caption)
      progress.push_back(form->windowTitle() +
                         (cursor && cursor->shape() == Qt::WaitCursor ? " (busy)" : ""));
  };
  // No: the file dialog; then Yes.
  const std::string before = CurrentTest.TestName.text();
  // No to the first question opens the file dialog, Yes accepts the question naming the chosen
  // file, and Ok closes the result box.
  copyLotC({MsgResult::No, MsgResult::Yes, MsgResult::Ok}, true);
  ui.onPump = nullptr;
  // Two progress captions are seen, before any record and after both, each under the busy cursor;
  // afterwards the plain caption returns.
  EXPECT_EQ(progress, (std::vector<QString>{caption + ":  Copying test records 0 of 2 (busy)",
                                            caption + ":  Copying test records 2 of 2 (busy)"}));
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(title, "Select File To Copy To");
  EXPECT_EQ(Settings.CopyFile, copy);
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{first, question, "2 of 2 test records copied to:\r\n\r\n" + copy}));
  EXPECT_EQ(StoredGroups(copy), (std::vector<std::string>{"Lot C|1", "Lot C|2"}));
  // Copying leaves the loaded test and the window's enabled state as they were.
  EXPECT_EQ(CurrentTest.TestName.text(), before);
  EXPECT_TRUE(form->isEnabled());

  // The copy file is now remembered, so no file dialog is used. Copying again still leaves just
  // the two groups in the copy rather than adding them a second time.
  copyLotC({MsgResult::Yes, MsgResult::Ok}, false);
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{question, "2 of 2 test records copied to:\r\n\r\n" + copy}));
  EXPECT_EQ(StoredGroups(copy), (std::vector<std::string>{"Lot C|1", "Lot C|2"}));
  // The source file keeps all three groups.
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot C|1", "Lot C|2", "Lot X|1"}));
}

TEST_F(FileCommandsTest, CopyRefusesTheCurrentFileInAnySpellingAndForeignFiles) {
  StartOn();
  const std::string kCopyToCurrent =
      "<<< Not a valid test file >>>\r\n\r\nCan't copy to the current\r\nQuellon test file.\r\nError No: "
      "0010";
  StoreGroup("Lot C", 1, 3);
  // A valid gun file serves as a copy target of the wrong kind.
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Gun, folder / "guns.qln"));
  const std::string original = Settings.CopyFile;
  const std::string testBytes = ReadFileBytes(Settings.TestFile);
  auto copyWith = [&](const std::string& chosen, std::deque<MsgResult> answers) {
    ui.answers = std::move(answers);
    OnBrowser([&](TDataDirForm& b) {
      OnFileDialog(chosen);
      MarkAndConfirm(b, {{"Lot C", 1}});
    });
    Action("Copytests1")->trigger();
  };
  // The current test file with other letter case, and through "..": 0010.
  fs::create_directories(folder / "sub");
  // Each spelling names the current test file through letter case, a ".." step or a "./" segment.
  // The second of the three boxes must be the 0010 refusal, and the remembered copy file must stay
  // unchanged.
  for (const std::string& spelling :
       {folder / "TESTDATA.qln", folder / "sub/../TestData.QLN", folder.path() + "./TestData.qln"}) {
    copyWith(spelling, {MsgResult::No, MsgResult::Ok, MsgResult::Cancel});
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 3u) << spelling;
    EXPECT_EQ(boxes[1], kCopyToCurrent) << spelling;
    EXPECT_EQ(Settings.CopyFile, original);
  }
  // A gun file: 0011.
  copyWith(folder / "guns.qln", {MsgResult::No, MsgResult::Ok, MsgResult::Cancel});
  EXPECT_EQ(TakeBoxes()[1],
            "<<< Not a valid test file >>>\r\n\r\nIf the \"copy to\" file exists, it\r\nmust be a valid "
            "Quellon test file.\r\nError No: 0011");
  EXPECT_EQ(Settings.CopyFile, original);

  // A copy file the settings already point at the current test file: refused at Yes as well.
  Settings.CopyFile = folder.path() + "/testdata.qln";
  ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Cancel};
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot C", 1}}); });
  Action("Copytests1")->trigger();
  EXPECT_EQ(TakeBoxes()[1], kCopyToCurrent);
  EXPECT_EQ(ReadFileBytes(Settings.TestFile), testBytes);

  // A foreign copy file from the settings: nothing written, 0012 with the reason.
  std::string foreign(kTestRecordSize, '\0');
  foreign[0] = 9;
  foreign.replace(1, 9, "GunQLNP10");
  WriteFileBytes(folder / "foreign.qln", foreign);
  // Both targets come from the settings. Each gives its own 0012 reason, and neither file is
  // changed.
  for (const auto& [file, reason] :
       {std::pair{folder / "foreign.qln", "The distination file is not a valid test file\r\nError No: 0012"},
        std::pair{folder / "guns.qln",
                  "<<< Error while doing record copy >>>\r\n\r\nDrive may be write protected or not "
                  "ready\r\nError No: 0012"}}) {
    Settings.CopyFile = file;
    const std::string bytes = ReadFileBytes(file);
    ui.answers = {MsgResult::Yes, MsgResult::Ok};
    OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot C", 1}}); });
    Action("Copytests1")->trigger();
    EXPECT_EQ(TakeBoxes()[1], reason);
    EXPECT_EQ(ReadFileBytes(file), bytes);
  }

  // Nothing marked.
  ui.answers = {MsgResult::Ok};
  // An empty marking ends at a single box, before any question about the copy file.
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {}); });
  Action("Copytests1")->trigger();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"No tests were selected to copy"}));
}

TEST_F(FileCommandsTest, DeleteAndRenameThroughTheBrowser) {
  StartOn();
  StoreGroup("Lot D", 1, 2);
  StoreGroup("Lot D", 2, 2);
  StoreTemplate("Tmpl D");
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot D", 1}}); });
  Action("DelTest")->trigger();
  // The template is listed as group 0, although the browser marks it by -1.
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Tmpl D|0", "Lot D|2"}));
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Tmpl D", -1}}); });
  Action("DelTemplates")->trigger();
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot D|2"}));

  // Guns and loads.
  form->FieldsToGunRecord();
  CurrentGun.GunName.assign("Old Gun");
  ASSERT_TRUE(WriteGunRecord(Settings.GunFile, 0));
  CurrentGun.GunName.assign("Kept Gun");
  ASSERT_TRUE(WriteGunRecord(Settings.GunFile, 0));
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Old Gun", -1}}); });
  Action("DelGun")->trigger();
  // Only the marked gun is removed from the gun file.
  EXPECT_FALSE(FindGunRecord(Settings.GunFile, "Old Gun"));
  EXPECT_TRUE(FindGunRecord(Settings.GunFile, "Kept Gun"));
  form->FieldsToLoadRecord();
  CurrentLoad.LoadName.assign("Old Load");
  ASSERT_TRUE(WriteLoadRecord(Settings.LoadFile, 0));
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Old Load", -1}}); });
  Action("DelLoad")->trigger();
  EXPECT_FALSE(FindLoadRecord(Settings.LoadFile, "Old Load"));
  EXPECT_TRUE(ui.shown.empty());

  // Rename: the browser's choice, then the rename dialog.
  ui.answers = {MsgResult::Close};
  OnBrowser([](TDataDirForm& b) {
    // Registered before PickOne, so it is in place when the rename dialog opens modally after the
    // browser.
    WhenModalShown([](QWidget* w) {
      // A QPointer, so if the dialog is gone before the delayed callbacks run, they see null and
      // do nothing.
      QPointer<TFormRename> rename = qobject_cast<TFormRename*>(w);
      if (!rename) {
        ADD_FAILURE() << "not the rename dialog";
        return;
      }
      // Once its first activation has shown the chosen test.
      WhenReady(
          [rename] { return !rename || !rename->findChild<QLineEdit*>("EditCurrName")->text().isEmpty(); },
          [rename] {
            if (!rename) return;
            rename->findChild<QLineEdit*>("EditNewName")->setText("Lot M");
            QTest::mouseClick(rename->findChild<QPushButton*>("bbnRename"), Qt::LeftButton);
          });
    });
    PickOne(b, "Lot D", 2);
  });
  Action("RenameTests")->trigger();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Renaming completed"}));
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot M|2"}));
}

TEST_F(FileCommandsTest, CurrentFileCommandsWithMissingInvalidAndValidFiles) {
  StartOn();
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Gun, folder / "valid guns.qln"));
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Load, folder / "valid loads.qln"));
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Test, folder / "valid tests.qln"));
  // 600 bytes with no valid file id, refused by all three commands.
  WriteFileBytes(folder / "garbage.qln", std::string(600, 'g'));
  struct Kind {
    const char* item;
    DataFileKind kind;
    const char* valid;
    const char* chooseTitle;
    const char* notValid;
  };
  for (const Kind& k :
       {Kind{"Currentgunfile1", DataFileKind::Gun, "valid guns.qln", "Select Current Gun Data File",
             "<<< Not a valid gun file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0017"},
        Kind{
            "Crrentloadfile1", DataFileKind::Load, "valid loads.qln", "Select Current Load Data File",
            "<<< Not a valid load file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0018"},
        Kind{"Currenttestfile1", DataFileKind::Test, "valid tests.qln", "Select Current Test Data File",
             "<<< Not a valid test file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: "
             "0019"}}) {
    // A reference to the setting the command changes, so each check reads it directly.
    std::string& setting = DataFileSetting(k.kind);
    // A name that does not exist yet is taken without a word; nothing is created.
    QString title;
    // A name that does not exist is taken as the setting, and no file is created.
    OnFileDialog(folder / "not yet.qln", &title);
    Action(k.item)->trigger();
    EXPECT_EQ(title, k.chooseTitle);
    EXPECT_EQ(setting, folder / "not yet.qln");
    EXPECT_FALSE(FileExists(setting));
    // Another file: the prior setting stays.
    ui.answers = {MsgResult::Ok};
    // The garbage file is refused with the kind's own message, and the setting stays at "not
    // yet.qln".
    OnFileDialog(folder / "garbage.qln");
    Action(k.item)->trigger();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{k.notValid}));
    EXPECT_EQ(setting, folder / "not yet.qln");
    // A file of its kind.
    OnFileDialog(folder / k.valid);
    Action(k.item)->trigger();
    EXPECT_EQ(setting, folder / k.valid);
    // Cancelled: nothing changes.
    OnFileDialog("");
    Action(k.item)->trigger();
    EXPECT_EQ(setting, folder / k.valid);
  }
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(FileCommandsTest, ATestFileOfTheOldFormatThatIsNotConvertedKeepsTheSetting) {
  StartOn();
  // A file one record long in the old format, with the test file id in its header.
  std::string old(kOldTestRecordSize, '\0');
  old[0] = 10;
  old.replace(1, 10, "TestQLNP10");
  WriteFileBytes(folder / "old.qln", old);
  const std::string before = Settings.TestFile;
  // Two Oks: one for the not-converted box, one for the not-valid refusal that follows it.
  ui.answers = {MsgResult::Ok, MsgResult::Ok};
  OnFileDialog(folder / "old.qln");
  // The converter asks; the operator declines.
  WhenModalShown([](QWidget* w) {
    auto* converter = qobject_cast<TfrmFileConvert*>(w);
    if (!converter) {
      ADD_FAILURE() << "not the converter: " << w->metaObject()->className();
      return;
    }
    QTest::mouseClick(converter->findChild<QPushButton*>("bbnCancel"), Qt::LeftButton);
  });
  Action("Currenttestfile1")->trigger();
  EXPECT_EQ(
      TakeBoxes(),
      (std::vector<std::string>{
          "<<< Test file not converted >>>",
          "<<< Not a valid test file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0019"}));
  EXPECT_EQ(Settings.TestFile, before);
  EXPECT_EQ(ReadFileBytes(folder / "old.qln"), old);
}

TEST_F(FileCommandsTest, NewFileCommandsCreateTheHeaderRecordAndRefuseExistingFiles) {
  StartOn();
  // Kept to show that creating new files leaves the window's gun buffer untouched.
  const TGunRecord gun = CurrentGun;
  struct Kind {
    const char* item;
    DataFileKind kind;
    const char* fileId;
    const char* newTitle;
    const char* exists;
  };
  for (const Kind& k :
       {Kind{"Newgunfile1", DataFileKind::Gun, "GunQLNP10", "Enter a New Gun Data File Name",
             "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the "
             "\"Current gun "
             "file\" option to\r\nchange to an existing gun file.\r\nError No: 0020"},
        Kind{"Newloadfile1", DataFileKind::Load, "LoadQLNP10", "Enter a New Load Data File Name",
             "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the "
             "\"Current load "
             "file\" option to\r\nchange to an existing load file.\r\nError No: 0021"},
        Kind{"Newtestfile1", DataFileKind::Test, "TestQLNP11", "Enter a New Test Data File Name",
             "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the "
             "\"Current test "
             "file\" option to\r\nchange to an existing test file.\r\nError No: 0022"}}) {
    std::string& setting = DataFileSetting(k.kind);
    // Each file is named after its kind's id, e.g. "new GunQLNP10.qln".
    const std::string file = folder / (std::string("new ") + k.fileId + ".qln");
    QString title;
    OnFileDialog(file, &title);
    Action(k.item)->trigger();
    EXPECT_EQ(title, k.newTitle);
    EXPECT_EQ(setting, file);
    EXPECT_EQ(ReadFileID(file), k.fileId);
    // Exactly one record of the kind: the new file holds only its header record.
    EXPECT_EQ(fs::file_size(file), k.kind == DataFileKind::Gun    ? kGunRecordSize
                                   : k.kind == DataFileKind::Load ? kLoadRecordSize
                                                                  : kTestRecordSize);
    // The header record is no record: nothing is listed.
    EXPECT_EQ(k.kind == DataFileKind::Gun    ? LastGunRecord(file)
              : k.kind == DataFileKind::Load ? LastLoadRecord(file)
                                             : LastTestRecord(file),
              0);
    // The same name again: refused, the file as it was.
    const std::string bytes = ReadFileBytes(file);
    // The setting is moved elsewhere first, so the refusal can be seen to keep that other value
    // rather than the file's name.
    setting = folder / "other.qln";
    ui.answers = {MsgResult::Ok};
    OnFileDialog(file);
    Action(k.item)->trigger();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{k.exists}));
    EXPECT_EQ(setting, folder / "other.qln");
    EXPECT_EQ(ReadFileBytes(file), bytes);
  }
  // The window's gun buffer is left as it was.
  EXPECT_EQ(CurrentGun.GunName.text(), gun.GunName.text());
}

}  // namespace

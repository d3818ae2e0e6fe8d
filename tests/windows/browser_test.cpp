// The record browser on the offscreen platform: its modes, marks and OK, the option pages, the
// file buttons, Goto, the size warning, the column widths, and snapshots of its pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "DataDir.h"
#include "FileConvert.h"
#include "Helpers.h"
#include "RecordFiles.h"
#include "browser_fixtures.h"

namespace {

using namespace records_test;

// Adds to the GUI fixture an in-memory list of test records and helpers that write the list out,
// open the browser in a chosen mode and reach its grid and buttons by object name. Rows passed to
// the helpers count from 1, as the Rec column does.
class BrowserTest : public GuiRecordsTest {
 protected:
  // Records are written in vector order, so tests[i] is record i + 1 of the file: tests[11] is
  // record 12 as the grid shows it.
  std::vector<std::unique_ptr<TTestRecord>> tests;

  // The date cycles through 1 to 28 January 2024, and the last argument counts up from 1 as
  // records are added. Each record also gets 10 shots, equipment 2 set, measured column 18 cleared
  // and the gun name "Rifle" that the gun-search tests look for.
  TTestRecord& AddTest(const std::string& name, int group, std::uint8_t deleted = 0) {
    tests.push_back(MakeTest(name, group, deleted,
                             EncodeDateTime(2024, 1, 1 + static_cast<int>(tests.size()) % 28),
                             static_cast<int>(tests.size()) + 1));
    // The reference stays valid across later AddTest calls because the vector holds unique_ptrs:
    // growing it moves the pointers, not the records.
    TTestRecord& r = *tests.back();
    r.Measured[18] = false;
    r.Equipment[2] = true;
    r.ShotCount = 10;
    r.Gun.GunName.assign("Rifle");
    r.Load.LoadName.assign("Load");
    return r;
  }
  // A test that clears tests and calls this again starts a new file from record 1.
  void WriteTests(const std::string& file) { WriteBytes(file, FileOf(tests)); }

  // The form reads DataDirMode and DataDirTemplates when it is built, so they are set first.
  // Showing, activating and pumping let the form fill its grid and show any opening box before the
  // test looks at it.
  std::unique_ptr<TDataDirForm> Open(int mode, bool templates = false) {
    DataDirMode = mode;
    DataDirTemplates = templates;
    auto form = std::make_unique<TDataDirForm>();
    form->show();
    QApplication::setActiveWindow(form.get());
    Pump();
    return form;
  }
  static QTableWidget* Grid(TDataDirForm* f, const char* name = "sGridTestData") {
    return Child<QTableWidget>(f, name);
  }
  // Converts the 1-based row to the widget's 0-based index; a cell with no item gives an empty
  // string instead of a null dereference.
  static QString Cell(QTableWidget* g, int row, int column) {
    QTableWidgetItem* item = g->item(row - 1, column);
    return item ? item->text() : QString();
  }
  // The single click selects the row before the double click marks or accepts it. Scrolling first
  // keeps the click point inside the viewport when the row lies below the visible part, as it can
  // with 101 rows.
  static void DoubleClickRow(QTableWidget* g, int row) {
    QTableWidgetItem* item = g->item(row - 1, 1);
    ASSERT_NE(item, nullptr);
    g->scrollToItem(item);
    const QPoint at = g->visualItemRect(item).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
  }
  static void Click(TDataDirForm* f, const char* button) {
    QTest::mouseClick(Child<QPushButton>(f, button), Qt::LeftButton);
  }
};

// With the sort on, the renamed records A (12), B (3) and C (101) head the grid above the "Z test"
// names. Rows 1 and 3 are marked by double clicks and row 2 by the X key, so all three marks come
// back sorted by record number and the file loses three records.
TEST_F(BrowserTest, DeleteModeSortsTheMarksAndCompactsTheFile) {
  for (int n = 1; n <= 101; ++n) AddTest("Z test " + std::to_string(n), n);
  tests[11]->TestName.assign("A");   // 12
  tests[2]->TestName.assign("B");    // 3
  tests[100]->TestName.assign("C");  // 101
  WriteTests(Settings.TestFile);
  Settings.DataDirSort = true;
  auto f = Open(5);
  QTableWidget* g = Grid(f.get());
  ASSERT_EQ(g->rowCount(), 101);
  EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "X");
  EXPECT_EQ(Cell(g, 1, 1), "12");
  EXPECT_EQ(Cell(g, 2, 1), "3");
  EXPECT_EQ(Cell(g, 3, 1), "101");
  SaveSnapshot(f.get(), "browser_delete_tests");
  DoubleClickRow(g, 1);
  // Row and column are 0-based here: this is grid row 2, which holds record 3.
  g->setCurrentCell(1, 1);
  QTest::keyClick(g, Qt::Key_X);
  DoubleClickRow(g, 3);
  EXPECT_EQ(Cell(g, 1, 0), "X");
  EXPECT_EQ(Cell(g, 2, 0), "X");
  Click(f.get(), "bbnTestOK");
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(PickResult, 0);
  ASSERT_EQ(SelectionList.size(), 3u);
  // The text is the record number right-aligned in five characters.
  EXPECT_EQ(SelectionList[0].text, "    3");
  EXPECT_EQ(SelectionList[1].text, "   12");
  EXPECT_EQ(SelectionList[2].text, "  101");
  EXPECT_EQ(SelectionList[0].record, 3);
  EXPECT_EQ(SelectionList[2].record, 101);
  // 3 and 12 took 100 and 99; the file ends after record 98.
  const Bytes after = ReadBytes(Settings.TestFile);
  // 101 records less the 3 marked. Records 99 and 100 fill the holes at 12 and 3, and record 101
  // simply drops off the end.
  ASSERT_EQ(after.size(), 98 * kTestRecordSize);
  EXPECT_TRUE(std::equal(after.begin() + 2 * kTestRecordSize, after.begin() + 3 * kTestRecordSize,
                         BytesOf(*tests[99]).begin()));
  EXPECT_TRUE(std::equal(after.begin() + 11 * kTestRecordSize, after.begin() + 12 * kTestRecordSize,
                         BytesOf(*tests[98]).begin()));
  EXPECT_TRUE(ui.shown.empty());
}

// The record with group 0 is the template and is left out of the copy list, so four rows remain.
// Marks on rows 4, 2 and 3, then 3 again, leave records 2 and 4, returned in record order with no
// text.
TEST_F(BrowserTest, CopyModeKeepsGridOrderAndAnEmptyDeleteStaysOpen) {
  for (int n = 1; n <= 4; ++n) AddTest("T" + std::to_string(n), n);
  AddTest("Template", 0);
  WriteTests(Settings.TestFile);
  auto f = Open(10);
  QTableWidget* g = Grid(f.get());
  ASSERT_EQ(g->rowCount(), 4);  // no template
  DoubleClickRow(g, 4);
  DoubleClickRow(g, 2);
  DoubleClickRow(g, 3);
  DoubleClickRow(g, 3);  // a second double click takes the mark away
  Click(f.get(), "bbnTestOK");
  ASSERT_EQ(SelectionList.size(), 2u);
  EXPECT_EQ(SelectionList[0].record, 2);
  EXPECT_EQ(SelectionList[1].record, 4);
  EXPECT_EQ(SelectionList[0].text, "");
  EXPECT_EQ(PickResult, 0);

  // Templates to delete: only the template is offered; OK with nothing marked stays open.
  auto d = Open(5, true);
  g = Grid(d.get());
  ASSERT_EQ(g->rowCount(), 1);
  EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Test Template Name");
  EXPECT_EQ(Cell(g, 1, 2), "Template");
  // The scripted interface answers the next box with this reply and records what it showed.
  ui.answers = {MsgResult::Ok};
  Click(d.get(), "bbnTestOK");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Nothing was selected for deletion");
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(Child<QPushButton>(d.get(), "bbnTestOK")->isEnabled());
  Click(d.get(), "bbnTestCancel");
  EXPECT_FALSE(d->isVisible());
  // Cancel gives PickResult 2, and the file keeps all five records because nothing was deleted.
  EXPECT_EQ(PickResult, 2);
  EXPECT_EQ(ReadBytes(Settings.TestFile).size(), 5 * kTestRecordSize);
}

// Modes 1 and 2 load a record into CurrentTest. Cancel must leave the caller's record in
// CurrentTest untouched.
TEST_F(BrowserTest, LoadModesReadTheChoiceAndCancelKeepsTheCallersRecord) {
  AddTest("First", 1);
  AddTest("Second", 2);
  WriteTests(Settings.TestFile);
  CurrentTest.TestName.assign("Caller's test");
  CurrentTest.ShotCount = 3;

  auto f = Open(1);
  QTableWidget* g = Grid(f.get());
  EXPECT_EQ(Child<QPushButton>(f.get(), "bbnTestOK")->text(), "&Load");
  EXPECT_EQ(f->windowTitle(), "Test file: " + QString::fromStdString(Settings.TestFile));
  Click(f.get(), "bbnTestCancel");
  EXPECT_EQ(PickResult, 2);
  EXPECT_EQ(CurrentTest.TestName.text(), "Caller's test");  // not the last record listed
  EXPECT_EQ(CurrentTest.ShotCount.get(), 3);

  f = Open(2);
  g = Grid(f.get());
  // This is 0-based again: the second row, "Second".
  g->setCurrentCell(1, 0);
  Click(f.get(), "bbnTestOK");
  EXPECT_EQ(PickResult, 0);
  EXPECT_EQ(CurrentTest.TestName.text(), "Second");
  // Comparing the whole structure shows that every field came from the file, including fields the
  // grid does not show.
  EXPECT_TRUE(std::memcmp(&CurrentTest, tests[1].get(), sizeof CurrentTest) == 0);

  // Rename mode: only the record number.
  CurrentTest.TestName.assign("Caller's test");
  f = Open(11);
  Grid(f.get())->setCurrentCell(0, 0);
  // In mode 11 the double click accepts the dialog and sets only RenameRecord; CurrentTest keeps
  // the caller's name.
  DoubleClickRow(Grid(f.get()), 1);  // a double click is OK
  EXPECT_EQ(PickResult, 0);
  EXPECT_EQ(RenameRecord, 1);
  EXPECT_EQ(CurrentTest.TestName.text(), "Caller's test");

  // Nothing to load.
  tests.clear();
  // The file's only record carries the deleted mark, so nothing live is listed and the heading
  // spans the grid at width 535.
  AddTest("Gone", 1, kDeletedMark);
  WriteTests(Settings.TestFile);
  f = Open(1);
  g = Grid(f.get());
  EXPECT_EQ(g->horizontalHeaderItem(0)->text(),
            "Test file empty or missing:  " + QString::fromStdString(Settings.TestFile));
  EXPECT_EQ(g->columnWidth(0), 535);
  SaveSnapshot(f.get(), "browser_empty_file");
  ui.answers = {MsgResult::Ok};
  Click(f.get(), "bbnTestOK");
  EXPECT_EQ(ui.shown.back().text, "Nothing to load");
  // With nothing to load, OK closes the form with PickResult 1 once the box is answered.
  EXPECT_EQ(PickResult, 1);
  EXPECT_FALSE(f->isVisible());
}

// An exclusive flock on the test file makes OK wait while events keep running through the scripted
// interface's onPump. The test tries to close the window from that pump and then releases the
// lock.
TEST_F(BrowserTest, ACloseRequestWhileOKWaitsForABusyFileLetsOKFinish) {
  AddTest("First", 1);
  AddTest("Second", 2);
  WriteTests(Settings.TestFile);
  auto f = Open(2);
  Grid(f.get())->setCurrentCell(1, 0);
  // Another program holds the file: OK waits for it with the events going, and the window
  // manager's close box is clicked meanwhile.
  const int holder = ::open(Settings.TestFile.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  bool asked = false, closeRefused = false;
  // Only the first pump acts. Closing the descriptor drops the flock, so the waiting OK can read
  // the record once the pump returns. The close attempted just before that must be refused and
  // must leave the window visible.
  ui.onPump = [&] {
    if (asked) return;
    asked = true;
    closeRefused = !f->close() && f->isVisible();
    ::close(holder);
  };
  Click(f.get(), "bbnTestOK");
  ui.onPump = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(PickResult, 0);  // the record OK read, not a Cancel
  EXPECT_EQ(CurrentTest.TestName.text(), "Second");
  EXPECT_FALSE(f->isVisible());
  // OK decides the outcome, not the refused close: the dialog ends Accepted with the record read.
  EXPECT_EQ(f->result(), QDialog::Accepted);
}

// The view page, index 4 of NotebookTestInfo, disables the grid while it is open. Cancel restores
// every box it changed and the grid's column count. OK with Operator checked adds a sixth column
// holding the record's operator name.
TEST_F(BrowserTest, CancelOnAnOptionPagePutsTheOptionsBack) {
  AddTest("A", 1).Operator.assign("Jo");
  WriteTests(Settings.TestFile);
  auto f = Open(1);
  QTableWidget* g = Grid(f.get());
  const int columns = g->columnCount();
  EXPECT_EQ(columns, 5);  // Rec, name, shots, measured, date
  Click(f.get(), "bbnTestView");
  auto* notebook = Child<QStackedWidget>(f.get(), "NotebookTestInfo");
  EXPECT_EQ(notebook->currentIndex(), 4);
  EXPECT_FALSE(g->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(f.get(), "rbnSortOff")->isChecked());
  SaveSnapshot(f.get(), "browser_view_options");
  Child<QCheckBox>(f.get(), "cboxTestOperator")->setChecked(true);
  Child<QCheckBox>(f.get(), "cboxTestBay")->setChecked(true);
  Child<QCheckBox>(f.get(), "cboxTestShots")->setChecked(false);
  Child<QRadioButton>(f.get(), "rbnSortTestDate")->setChecked(true);
  Click(f.get(), "bbnViewCancel");
  EXPECT_EQ(notebook->currentIndex(), 0);
  EXPECT_EQ(g->columnCount(), columns);
  EXPECT_FALSE(Child<QCheckBox>(f.get(), "cboxTestOperator")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(f.get(), "cboxTestBay")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(f.get(), "cboxTestShots")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(f.get(), "rbnSortTestDate")->isChecked());
  EXPECT_TRUE(g->isEnabled());

  // OK applies them.
  Click(f.get(), "bbnTestView");
  Child<QCheckBox>(f.get(), "cboxTestOperator")->setChecked(true);
  Click(f.get(), "bbnViewOK");
  EXPECT_EQ(g->columnCount(), columns + 1);
  EXPECT_EQ(g->horizontalHeaderItem(5)->text(), "Operator Name");
  EXPECT_EQ(Cell(g, 1, 5), "Jo");

  // The gun search page: its OK needs a name while the search is on; Cancel restores.
  f->findChild<QAction*>("optionGunName")->trigger();
  EXPECT_EQ(notebook->currentIndex(), 2);
  auto* box = Child<QCheckBox>(f.get(), "cboxSearchByGun");
  auto* ok = Child<QPushButton>(f.get(), "bbnSearchGunOK");
  auto* edit = Child<QLineEdit>(f.get(), "EditSearchGun");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_FALSE(edit->isEnabled());
  box->setChecked(true);
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(edit, "Pistol");
  EXPECT_TRUE(ok->isEnabled());
  SaveSnapshot(f.get(), "browser_search_gun");
  Click(f.get(), "bbnSearchGunCancel");
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(edit->text(), "");
  // Cancel cleared the box and the name, so the single record is still listed.
  EXPECT_EQ(g->rowCount(), 1);
  // ... and OK applies the search, shown in the status bar.
  f->findChild<QAction*>("optionGunName")->trigger();
  box->setChecked(true);
  QTest::keyClicks(edit, "Pistol");
  // Every record's gun is "Rifle", so a search for "Pistol" leaves no rows and the heading says
  // so.
  Click(f.get(), "bbnSearchGunOK");
  EXPECT_EQ(Child<QLabel>(f.get(), "StatusBarTestPanel1")->text(), "Search:  Gun name");
  EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "Test file empty or no tests to view");
  f->findChild<QAction*>("optionDateRange")->trigger();
  SaveSnapshot(f.get(), "browser_search_date");
  Click(f.get(), "bbnSearchDateOK");
  // Resetting the search clears the gun box and brings back record 1, shown as its name and group
  // joined by "  |".
  f->findChild<QAction*>("optionResetSearch")->trigger();
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(g->rowCount(), 1);
  EXPECT_EQ(Cell(g, 1, 1), "A  |1");
}

// A gun search stored in the settings is offered for reset as the form opens. Answering Yes clears
// it, so the record whose gun is "Other" is listed even though it doesn't match.
TEST_F(BrowserTest, AnActiveSearchIsOfferedForResetAndTheOptionsAreSavedAtTheEnd) {
  AddTest("A", 1).Gun.GunName.assign("Other");
  WriteTests(Settings.TestFile);
  Settings.DataDirGunChk = true;
  Settings.DataDirGunName = "rifle";
  ui.answers = {MsgResult::Yes};
  auto f = Open(1);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "A search condition is set.\r\n\r\nReset (clear) the search?");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Grid(f.get())->rowCount(), 1);
  Child<QCheckBox>(f.get(), "cboxTestBay")->setChecked(true);
  Click(f.get(), "bbnTestCancel");
  // The options go back into Settings only when the form is destroyed, so they are checked after
  // the reset. The gun check is off, its name is kept, the bay column is on and the start date is
  // unchanged.
  f.reset();
  EXPECT_FALSE(Settings.DataDirGunChk);
  EXPECT_EQ(Settings.DataDirGunName, "rifle");
  EXPECT_TRUE(Settings.DataDirTestBay);
  EXPECT_EQ(Settings.DataDirBgnDate, 45000);
}

// Goto takes the main window's test name, trimmed, and a group of 0 adds no group to the target.
// Letter case is ignored. From row 1 the search starts at the next row and wraps round to the top.
TEST_F(BrowserTest, GotoFindsAMatchInTheSelectedFirstRowToo) {
  AddTest("Alpha", 1);
  AddTest("Beta", 1);
  AddTest("Alpha", 2);
  WriteTests(Settings.TestFile);
  main.Field("EditTestName")->setText("  alpha ");
  main.Field("EditTestGroup")->setText("0");
  auto f = Open(1);
  QAction* go = f->findChild<QAction*>("GotoName");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "Goto: alpha");
  EXPECT_TRUE(go->isVisible());
  // SelectAll is hidden in this load mode.
  EXPECT_FALSE(f->findChild<QAction*>("SelectAll")->isVisible());
  QTableWidget* g = Grid(f.get());
  g->setCurrentCell(0, 0);
  go->trigger();  // row 2 is Beta, row 3 the next Alpha
  EXPECT_EQ(f->SelectedRow(), 3);
  go->trigger();  // round again from the top, to row 1
  EXPECT_EQ(f->SelectedRow(), 1);

  // The only match in the selected first row.
  tests.clear();
  AddTest("Alpha", 1);
  AddTest("Beta", 1);
  WriteTests(Settings.TestFile);
  f = Open(1);
  Grid(f.get())->setCurrentCell(0, 0);
  f->findChild<QAction*>("GotoName")->trigger();
  EXPECT_EQ(f->SelectedRow(), 1);
  EXPECT_TRUE(ui.shown.empty());

  // With a group the whole cell must match.
  main.Field("EditTestGroup")->setText("2");
  // A group of 2 makes the target "alpha  |2". Neither remaining record is in group 2, so Goto
  // shows a no-match box.
  f = Open(1);
  EXPECT_EQ(f->findChild<QAction*>("GotoName")->text(), "Goto: alpha  |2");
  ui.answers = {MsgResult::Ok};
  f->findChild<QAction*>("GotoName")->trigger();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "No match for: alpha  |2");
}

// Answers the converter dialog: convert, then close.
struct ConvertingInterface : NullUserInterface {
  // The dialog's clicks are scheduled before the converter starts, because RunOldFileConverter
  // runs its dialog modally. The clicks convert the file, then close the dialog.
  bool RunFileConverter(const std::string& file) override {
    WhenModalReady([](QWidget* dialog) {
      SaveSnapshot(dialog, "converter_ready");
      QTest::mouseClick(Child<QPushButton>(dialog, "bbnOK"), Qt::LeftButton);
      SaveSnapshot(dialog, "converter_done");
      QTest::mouseClick(Child<QPushButton>(dialog, "bbnCancel"), Qt::LeftButton);
    });
    return RunOldFileConverter(file);
  }
};

// The current file has one record and Other.qln has two. Old.qln is a single record carrying the
// old file ID, which the button must offer to convert.
TEST_F(BrowserTest, TheTestFileButtonSwitchesTheFileAndOffersTheConverter) {
  AddTest("Current", 1);
  WriteTests(Settings.TestFile);
  tests.clear();
  AddTest("Other", 1);
  AddTest("Other", 2);
  const std::string other = folder / "Other.qln";
  WriteTests(other);
  std::vector<std::unique_ptr<TOldTestRecord>> old;
  old.push_back(std::make_unique<TOldTestRecord>());
  old.back()->FileID.assign(kOldTestFileID);
  old.back()->TestName.assign("Old test");
  old.back()->Group = 4;
  const std::string oldFile = folder / "Old.qln";
  WriteBytes(oldFile, FileOf(old));

  auto f = Open(3);
  QString chosen;
  // ChooseFile is a replaceable static hook for the file dialog. The lambda returns whatever
  // chosen holds, and the hook is cleared at the end so later tests get the real dialog.
  TDataDirForm::ChooseFile() = [&](QWidget*, const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title, "Select test file");
    return chosen;
  };
  chosen = QString::fromStdString(other);
  Click(f.get(), "bbnTestFile");
  EXPECT_EQ(Settings.TestFile, other);
  // After a switch the caption reads "Test File:" with a capital F, unlike the "Test file:" of the
  // opening caption.
  EXPECT_EQ(f->windowTitle(), "Test File: " + chosen);
  EXPECT_EQ(Grid(f.get())->rowCount(), 2);

  // An old file whose conversion is declined: two boxes, the file stays.
  chosen = QString::fromStdString(oldFile);
  // The scripted converter declines. That gives the "not converted" box and then the invalid-file
  // box 0031, and Settings.TestFile stays on Other.qln.
  ui.converterResult = false;
  ui.answers = {MsgResult::Ok, MsgResult::Ok};
  Click(f.get(), "bbnTestFile");
  ASSERT_EQ(ui.converterRuns.size(), 1u);
  EXPECT_EQ(ui.converterRuns[0], oldFile);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, "<<< Test file not converted >>>");
  EXPECT_EQ(ui.shown[1].text, "<<< Not a valid test file >>>\r\n\r\n" + oldFile + "\r\nError No: 0031");
  EXPECT_EQ(Settings.TestFile, other);

  // Converted by the converter dialog: the browser lists it.
  ConvertingInterface converter;
  // hooks routes the converter call to ConvertingInterface, which drives the real converter
  // dialog. After conversion the file has the new ID, Old.qlb exists beside it and the grid lists
  // the old record.
  ui.hooks = &converter;
  ui.shown.clear();
  ui.answers = {MsgResult::Ok};  // "All test records were successfully converted ..."
  Click(f.get(), "bbnTestFile");
  ui.hooks = nullptr;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "All test records were successfully converted to the new format.");
  EXPECT_EQ(Settings.TestFile, oldFile);
  EXPECT_EQ(ReadFileID(oldFile), "TestQLNP11");
  EXPECT_TRUE(FileExists(folder / "Old.qlb"));
  EXPECT_EQ(Cell(Grid(f.get()), 1, 2), "Old test  |4");

  // Cancelled chooser: the file stays, the caption says which.
  chosen.clear();
  // An empty choice counts as a cancel: the test file stays Old.qln.
  Click(f.get(), "bbnTestFile");
  EXPECT_EQ(Settings.TestFile, oldFile);
  TDataDirForm::ChooseFile() = nullptr;
}

// Record 1 of the gun file is deleted and has no name; Rifle, carbine, Pistol and shotgun follow
// as records 2 to 5. The load file holds Fast and Slow. gunRecords[i] keeps the bytes of gun
// record i + 1 for the compaction check.
class NamePagesTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    std::vector<std::unique_ptr<TGunRecord>> guns;
    guns.push_back(MakeGun("", kDeletedMark, 1));
    for (const char* n : {"Rifle", "carbine", "Pistol", "shotgun"}) {
      guns.push_back(MakeGun(n, 0, static_cast<int>(guns.size()) + 1));
      guns.back()->MfgModel.assign("Maker");
      guns.back()->Caliber.assign(".308");
    }
    WriteBytes(Settings.GunFile, FileOf(guns));
    gunBytes = FileOf(guns);
    for (auto& g : guns) gunRecords.push_back(BytesOf(*g));
    std::vector<std::unique_ptr<TLoadRecord>> loads;
    for (const char* n : {"Fast", "Slow"}) {
      loads.push_back(MakeLoad(n, 0, static_cast<int>(loads.size()) + 7));
      loads.back()->BullStyle.assign("FMJ");
      loads.back()->Powder.assign("N140");
    }
    WriteBytes(Settings.LoadFile, FileOf(loads));
  }
  Bytes gunBytes;
  std::vector<Bytes> gunRecords;
};

// Mode 6 opens page 1 of NotebookMain with the four live guns; the deleted first record is not
// listed.
TEST_F(NamePagesTest, GunsAndLoadsAreLoadedAndDeleted) {
  main.Field("EditGunName")->setText("Pistol");
  auto f = Open(6);
  QTableWidget* g = Grid(f.get(), "sGridGunData");
  EXPECT_EQ(Child<QStackedWidget>(f.get(), "NotebookMain")->currentIndex(), 1);
  EXPECT_EQ(f->windowTitle(), "Gun file: " + QString::fromStdString(Settings.GunFile));
  ASSERT_EQ(g->rowCount(), 4);
  EXPECT_EQ(Cell(g, 1, 1), "Rifle");
  // Ticking the sort reorders the grid at once and without regard to case, so "carbine" comes
  // before "Pistol" and "Rifle".
  Child<QCheckBox>(f.get(), "cboxGunSort")->setChecked(true);
  EXPECT_EQ(Cell(g, 1, 1), "carbine");
  // Goto takes the main window's gun name, "Pistol".
  f->findChild<QAction*>("GotoName")->trigger();
  EXPECT_EQ(Cell(g, f->SelectedRow(), 1), "Pistol");
  SaveSnapshot(f.get(), "browser_guns");
  Click(f.get(), "bbnGunOK");
  EXPECT_EQ(PickResult, 0);
  EXPECT_EQ(CurrentGun.GunName.text(), "Pistol");
  // The sort box goes into Settings only when the form is destroyed.
  EXPECT_EQ(Settings.DataDirGunSort, false);  // saved when the form goes
  f.reset();
  EXPECT_TRUE(Settings.DataDirGunSort);

  // Delete guns 2 and 3 (Rifle, carbine): the last two live records take the places of the
  // header record and of Rifle.
  Settings.DataDirGunSort = false;
  f = Open(7);
  g = Grid(f.get(), "sGridGunData");
  EXPECT_EQ(Child<QPushButton>(f.get(), "bbnGunOK")->text(), "&Delete");
  // Select all followed by deselect all leaves no marks, so only the two double-clicked rows are
  // deleted.
  f->findChild<QAction*>("SelectAll")->trigger();
  f->findChild<QAction*>("DeselectAll")->trigger();
  DoubleClickRow(g, 1);
  DoubleClickRow(g, 2);
  Click(f.get(), "bbnGunOK");
  Bytes expected;
  // gunRecords[4] is shotgun and gunRecords[3] is Pistol. The file keeps just these two, in the
  // slots of the deleted first record and of Rifle.
  for (int n : {4, 3}) expected.insert(expected.end(), gunRecords[n].begin(), gunRecords[n].end());
  EXPECT_EQ(ReadBytes(Settings.GunFile), expected);

  // Loads.
  f = Open(8);
  g = Grid(f.get(), "sGridLoadData");
  EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Style");
  // Row 2, column 3 holds Slow's powder.
  EXPECT_EQ(Cell(g, 2, 3), "N140");
  SaveSnapshot(f.get(), "browser_loads");
  g->setCurrentCell(1, 0);
  Click(f.get(), "bbnLoadOK");
  EXPECT_EQ(CurrentLoad.LoadName.text(), "Slow");
  // Mode 9 with every load marked removes the load file altogether rather than leaving it empty.
  f = Open(9);
  f->findChild<QAction*>("SelectAll")->trigger();
  Click(f.get(), "bbnLoadOK");
  EXPECT_FALSE(FileExists(Settings.LoadFile));
}

// The chooser offers the load file as a gun file, which is refused with box 0032. The gun file
// setting and the caption stay as they were.
TEST_F(NamePagesTest, AForeignGunFileIsRefusedAndTheWidthsAreKept) {
  auto f = Open(6);
  TDataDirForm::ChooseFile() = [&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString(Settings.LoadFile);
  };
  const std::string gunFile = Settings.GunFile;
  ui.answers = {MsgResult::Ok};
  Click(f.get(), "bbnGunFile");
  TDataDirForm::ChooseFile() = nullptr;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "<<< Not a valid gun file >>>\r\n\r\n" + Settings.LoadFile + "\r\nError No: 0032");
  EXPECT_EQ(Settings.GunFile, gunFile);
  EXPECT_EQ(f->windowTitle(), "Gun File: " + QString::fromStdString(gunFile));

  // Column widths go back into the settings when the grid loses the focus.
  QTableWidget* g = Grid(f.get(), "sGridGunData");
  // Gun grid column 1 is stored in GridSetting[9] and column 0 in GridSetting[8]. The new width is
  // written only when the focus leaves the grid, hence the focus moves and pumps.
  g->setColumnWidth(1, 222);
  g->setFocus();
  Pump();
  Child<QPushButton>(f.get(), "bbnGunCancel")->setFocus();
  Pump();
  EXPECT_EQ(Settings.GridSetting[9], 222);
  EXPECT_EQ(Settings.GridSetting[8], 45);
}

// Gun names that differ only in case and outer spaces appear once in the picker, trimmed. Cancel
// leaves the search field as it was, and OK copies the chosen name into it.
TEST_F(BrowserTest, TheNamePickerFillsTheSearchField) {
  AddTest("A", 1).Gun.GunName.assign(" M1 Garand ");
  AddTest("B", 1).Gun.GunName.assign("m1 garand");
  AddTest("C", 1).Gun.GunName.assign("Mauser");
  WriteTests(Settings.TestFile);
  auto f = Open(1);
  f->findChild<QAction*>("optionGunName")->trigger();
  Child<QCheckBox>(f.get(), "cboxSearchByGun")->setChecked(true);
  auto* edit = Child<QLineEdit>(f.get(), "EditSearchGun");
  edit->setText("kept");
  WhenModalReady([](QWidget* picker) {
    auto* list = Child<QListWidget>(picker, "ListBoxNames");
    // " M1 Garand " and "m1 garand" collapse into one entry, and Mauser is the second.
    EXPECT_EQ(list->count(), 2);
    if (list->count() > 0) {
      EXPECT_EQ(list->item(0)->text(), "M1 Garand");
    }
    EXPECT_EQ(picker->windowTitle(), "Gun Names");
    SaveSnapshot(picker, "name_list");
    QTest::mouseClick(Child<QPushButton>(picker, "bbnCancel"), Qt::LeftButton);
  });
  Click(f.get(), "bbnSearchGunList");
  EXPECT_EQ(edit->text(), "kept");
  WhenModalReady([](QWidget* picker) {
    auto* list = Child<QListWidget>(picker, "ListBoxNames");
    list->setCurrentRow(1);
    QTest::mouseClick(Child<QPushButton>(picker, "bbnOK"), Qt::LeftButton);
  });
  Click(f.get(), "bbnSearchGunList");
  EXPECT_EQ(edit->text(), "Mauser");
  Click(f.get(), "bbnSearchGunOK");
  EXPECT_EQ(Cell(Grid(f.get()), 1, 1), "C  |1");
}

// Only each record's header is written, at its record offset, and ftruncate extends the file to
// 4000 full records without writing the rest. Mode 5 lists them all without the warning. Mode 3
// shows it and sets FileTooLargeShown, and that flag keeps a second mode-3 open from showing it
// again.
TEST_F(BrowserTest, TheSizeWarningComesOncePerRunAndNeverInTheDeleteMode) {
  // 4000 live tests: a sparse file holding only the record headers.
  const std::string file = Settings.TestFile;
  {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    auto header = MakeTest("Test", 1);
    for (int n = 0; n < 4000; ++n) {
      header->Group = static_cast<std::int16_t>(n + 1);
      ASSERT_EQ(::pwrite(fd, header.get(), kTestHeaderSize, static_cast<off_t>(n) * kTestRecordSize),
                static_cast<ssize_t>(kTestHeaderSize));
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(4000) * kTestRecordSize), 0);
    ::close(fd);
  }
  Settings.DataDirShots = Settings.DataDirEquip = Settings.DataDirDate = false;
  auto f = Open(5);
  EXPECT_EQ(Grid(f.get())->rowCount(), 4000);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(FileTooLargeShown);
  ui.answers = {MsgResult::Ok};
  f = Open(3);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "This test file is getting too large.\r\nStart a new test file soon.");
  EXPECT_TRUE(FileTooLargeShown);
  f = Open(3);
  EXPECT_EQ(ui.shown.size(), 1u);
}

}  // namespace

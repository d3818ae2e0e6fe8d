/*
 * Drives the folder wizard window through its widgets with QTest and checks both what it shows and
 * the exact bytes of the settings file it leaves. Each test gets a fresh temporary program folder
 * holding the settings file and three subfolders. It opens a TForm1 with a REPORT or EXPORT
 * argument, clicks the check box, Next, tree rows and the OK or Off buttons, then compares the
 * file with WizardSettingsText built for the expected key pair. Message boxes are recorded in the
 * fixture's `ui`, which answers them from its queued results, so refusals and errors are checked
 * without a real dialog. Snapshots of several pages are saved along the way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "GuiTestSupport.h"
#include "Main.h"
#include "TempFolder.h"
#include "WizardTestSupport.h"

namespace {

namespace fs = std::filesystem;
using PathmereMain::TForm1;

class PathmereForm : public ::testing::Test {
 protected:
  // Keeping the application alive when the last window closes matters because several tests close
  // or hide the form and later tests still need the event loop. The folders exist before the
  // settings text names them, and `original` keeps the exact bytes so a test can show that an
  // action wrote nothing.
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    fs::create_directory(reports);
    fs::create_directory(exports);
    fs::create_directory(other);
    WriteFileBytes(settings, WizardSettingsText(reports, exports));
    original = ReadFileBytes(settings);
  }

  // Passes one argument and the program folder where the settings file is looked up. EndRequested
  // must be false, because a wrong argument or a missing file ends construction with a box.
  // Processing events after show settles the layout and the first page before a test reads any
  // widget.
  std::unique_ptr<TForm1> Open(const char* argument) {
    auto form = std::make_unique<TForm1>(std::vector<std::string>{argument}, program.path());
    EXPECT_FALSE(form->EndRequested());
    form->show();
    QApplication::processEvents();
    return form;
  }

  // Page indexes as the tests use them: 0 is the report option page, 1 the export option page, 2
  // the folder page.
  static int Page(TForm1& form) { return Child<QStackedWidget>(&form, "Notebook1")->currentIndex(); }

  // The tree's row of that folder, in view.
  static QRect RowOf(TForm1& form, const std::string& folder) {
    // Scrolling first matters because a row outside the viewport has no visual rect where a click
    // could land; an index the model does not know gives an invalid rect, which ClickRow asserts
    // against.
    auto* tree = Child<QTreeView>(&form, "StShellTreeView1");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QModelIndex index = model->index(QString::fromStdString(folder));
    tree->scrollTo(index);
    return tree->visualRect(index);
  }

  static void ClickRow(TForm1& form, const std::string& folder) {
    QRect row = RowOf(form, folder);
    // An ASSERT in a void helper only leaves the helper; the calling test goes on but is marked
    // failed.
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(Child<QTreeView>(&form, "StShellTreeView1")->viewport(), Qt::LeftButton, {},
                      row.center());
  }

  // Lets the folder model fill the visible rows before a snapshot.
  static void LetTheTreeFill() {
    // qWait runs the event loop, letting QFileSystemModel's background directory loading deliver
    // its rows; 20 waits of 10 ms give it about 200 ms.
    for (int i = 0; i < 20; ++i) QTest::qWait(10);
  }

  GuiScriptedInterface ui;
  TempFolder program;
  // The file name the form looks for in its program folder; the error texts below name the same
  // file.
  std::string settings = program / "qlnparam.ini";
  std::string reports = program / "reports";  // stored without its trailing separator
  std::string exports = program / "exports";
  std::string other = program / "other";
  // Exact bytes after SetUp, compared against whenever an action must leave the file untouched.
  std::string original;
};

// WizardSettingsText defaults the report switch to "False", so the page opens unchecked with only
// Close enabled; checking the box swaps which button is enabled and rewrites the hint, and
// toggling alone writes nothing.
TEST_F(PathmereForm, ReportOptionPageFollowsItsCheckBox) {
  auto form = Open("REPORT");
  EXPECT_EQ(form->windowTitle(), "Auto Generate Report Option");
  EXPECT_EQ(form->size(), QSize(421, 376));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Page(*form), 0);
  auto* box = Child<QCheckBox>(form.get(), "CheckBoxReport");
  auto* next = Child<QPushButton>(form.get(), "bbnReportNext");
  auto* off = Child<QPushButton>(form.get(), "bbnReportOff");
  auto* hint = Child<QLabel>(form.get(), "lblReportNext");
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(off->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(hint->text(),
            "Click the Close button below to disable this option, or click the Auto Report Option box to "
            "enable it.");
  SaveSnapshot(form.get(), "pathmere_report_page_off");

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(
      hint->text(),
      "Click the Next button below to select the folder where report files will be saved, or click the Auto "
      "Report Option box to disable this option.");
  SaveSnapshot(form.get(), "pathmere_report_page_on");
  EXPECT_EQ(ReadFileBytes(settings), original);
}

// The stored export switch is "True" by default, so page 1 opens already checked, with Next
// enabled, without any click.
TEST_F(PathmereForm, ExportOptionPageStartsFromTheStoredSwitch) {
  auto form = Open("EXPORT");
  EXPECT_EQ(form->windowTitle(), "Auto Export Test Option");
  EXPECT_EQ(Page(*form), 1);
  EXPECT_TRUE(Child<QCheckBox>(form.get(), "CheckBoxExport")->isChecked());
  EXPECT_TRUE(Child<QPushButton>(form.get(), "bbnExportNext")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(form.get(), "bbnExportOff")->isEnabled());
  EXPECT_EQ(Child<QLabel>(form.get(), "lblExportNext")->text(),
            "Click the Next button below to select the folder where exported data files will be saved, or "
            "click the "
            "Auto Export Option box to disable this option.");
  SaveSnapshot(form.get(), "pathmere_export_page");
}

// Next shows the stored folder selected; OK writes it back with its trailing separator and the
// switch on, and nothing else of the file changes.
TEST_F(PathmereForm, OkWritesTheStoredFolderWithItsSeparator) {
  auto form = Open("REPORT");
  QTest::mouseClick(Child<QCheckBox>(form.get(), "CheckBoxReport"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  EXPECT_EQ(Page(*form), 2);
  EXPECT_EQ(Child<QLabel>(form.get(), "lblPathmere")->text(), "Select a folder for report files");
  // The edit shows the stored folder with "/" appended, while the tree selects the path without
  // it, since QFileSystemModel::filePath gives no trailing separator.
  EXPECT_EQ(Child<QLineEdit>(form.get(), "Edit1")->text().toStdString(), reports + "/");
  auto* tree = Child<QTreeView>(form.get(), "StShellTreeView1");
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  EXPECT_EQ(model->filePath(tree->currentIndex()).toStdString(), reports);
  LetTheTreeFill();
  SaveSnapshot(form.get(), "pathmere_folder_page");

  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnOK"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  // Only the report pair changes: the switch line becomes "Auto Generate Report= True", keeping
  // its blank after "=", and the folder gains "/"; the export keys, comments, CR LF ends and the
  // second section's keys stay byte for byte.
  EXPECT_EQ(ReadFileBytes(settings), WizardSettingsText(reports + "/", exports, "True"));
  // A successful write shows no message box at all.
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(PathmereForm, APickedFolderAndADoubleClick) {
  // Export flow: a single click fills the edit with the row's path without a separator and puts
  // the cursor at its end, and a double click on another row accepts like OK.
  auto form = Open("EXPORT");
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnExportNext"), Qt::LeftButton);
  EXPECT_EQ(Child<QLabel>(form.get(), "lblPathmere")->text(), "Select a folder for exported data files");
  ClickRow(*form, other);
  auto* edit = Child<QLineEdit>(form.get(), "Edit1");
  EXPECT_EQ(edit->text().toStdString(), other);
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
  EXPECT_EQ(form->SelectedFolder(), other);
  ClickRow(*form, reports);
  QTest::mouseDClick(Child<QTreeView>(form.get(), "StShellTreeView1")->viewport(), Qt::LeftButton, {},
                     RowOf(*form, reports).center());
  EXPECT_FALSE(form->isVisible());
  // The export folder is written as reports + "/" even though the edit showed the path without
  // one; the report keys stay as stored.
  EXPECT_EQ(ReadFileBytes(settings), WizardSettingsText(reports, reports + "/", "False", "True"));
}

// The folder field looks read-only (the window's colour, not white; no focus, so no focus frame)
// and takes no typed path: a click and keys leave it as the tree set it.
TEST_F(PathmereForm, TheFolderFieldLooksReadOnlyAndTakesNoTypedPath) {
  auto form = Open("REPORT");
  QTest::mouseClick(Child<QCheckBox>(form.get(), "CheckBoxReport"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  auto* edit = Child<QLineEdit>(form.get(), "Edit1");
  EXPECT_TRUE(edit->isReadOnly());
  // With no focus policy a mouse click gives the edit no focus, so typed keys never reach it.
  EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
  const QColor base = edit->palette().color(QPalette::Base);
  EXPECT_NE(base, QColor(Qt::white));
  EXPECT_EQ(base, form->palette().color(QPalette::Window));
  const QString before = edit->text();
  ASSERT_FALSE(before.isEmpty());
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_FALSE(edit->hasFocus());
  // Keys are sent both to the window and straight to the edit; neither may change the text the
  // tree set.
  QTest::keyClicks(form.get(), "/tmp");
  QTest::keyClicks(edit, "/tmp");
  EXPECT_EQ(edit->text(), before);
  // As shown: the field's inside in the window's colour.
  const QImage shown = edit->grab().toImage();
  // The pixel 4 px inside the right edge at mid height lies away from the frame and the text, so
  // it checks the painted background and not only the palette.
  EXPECT_EQ(QColor(shown.pixel(edit->width() - 4, edit->height() / 2)), base);
  SaveSnapshot(form.get(), "pathmere_folder_field");
}

// A text in the folder edit moves the tree's selection only when it names an existing folder with
// more than 2 characters: the root "/" leaves the stored folder selected.
TEST_F(PathmereForm, TheFolderEditSelectsOnlyALongEnoughExistingFolder) {
  auto form = Open("REPORT");
  QTest::mouseClick(Child<QCheckBox>(form.get(), "CheckBoxReport"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  auto* edit = Child<QLineEdit>(form.get(), "Edit1");
  auto* tree = Child<QTreeView>(form.get(), "StShellTreeView1");
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  auto current = [&] { return model->filePath(tree->currentIndex()).toStdString(); };
  ASSERT_EQ(current(), reports);
  // After trimming, "/" and "//" are existing folders of at most 2 characters and "" names
  // nothing, so each leaves the stored folder selected.
  for (const char* text : {"/", " // ", ""}) {
    edit->setText(text);
    EXPECT_EQ(current(), reports) << "'" << text << "'";
  }
  // Blanks around the text are trimmed before the existence check, so the padded path still
  // selects `other`.
  edit->setText(QString::fromStdString("  " + other + " "));
  EXPECT_EQ(current(), other);
  // A path that does not exist keeps the previous selection (`other`) instead of clearing it.
  edit->setText(QString::fromStdString(program / "gone"));
  EXPECT_EQ(current(), other);
}

// A stored folder that has gone: nothing selected, and OK refuses until one is picked.
TEST_F(PathmereForm, VanishedFolderIsRefusedUntilOneIsPicked) {
  // Removing the stored report folder before the form opens makes the folder page start with an
  // empty edit and no selection.
  fs::remove(reports);
  auto form = Open("REPORT");
  QTest::mouseClick(Child<QCheckBox>(form.get(), "CheckBoxReport"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  auto* tree = Child<QTreeView>(form.get(), "StShellTreeView1");
  EXPECT_TRUE(Child<QLineEdit>(form.get(), "Edit1")->text().isEmpty());
  EXPECT_FALSE(tree->selectionModel()->hasSelection());
  EXPECT_EQ(form->SelectedFolder(), "");
  LetTheTreeFill();
  SaveSnapshot(form.get(), "pathmere_folder_page_vanished");

  // One Cancel is queued because exactly one error box is expected from the refused OK.
  ui.answers = {MsgResult::Cancel};
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnOK"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The folder doesn't exit");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Cancel);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Page(*form), 2);
  EXPECT_EQ(ReadFileBytes(settings), original);  // no root folder, no switch

  ClickRow(*form, other);
  // Return triggers the default button, which on this page is OK, so picking `other` now writes
  // other + "/" with the switch "True".
  QTest::keyClick(form.get(), Qt::Key_Return);  // the default button
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ReadFileBytes(settings), WizardSettingsText(other + "/", exports, "True"));
}

// A folder picked and then removed before OK is refused the same way.
TEST_F(PathmereForm, FolderRemovedAfterThePickIsRefused) {
  auto form = Open("EXPORT");
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnExportNext"), Qt::LeftButton);
  ClickRow(*form, other);
  // The folder disappears after it was picked, so the existence check is made when OK is pressed,
  // not when the row is clicked.
  fs::remove(other);
  ui.answers = {MsgResult::Cancel};
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnOK"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The folder doesn't exit");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(ReadFileBytes(settings), original);
}

// The Off button writes the switch "False" and the program folder exactly as given, with no "/"
// appended, and leaves the other mode's pair alone.
TEST_F(PathmereForm, CloseWritesFalseAndTheProgramFolder) {
  struct Case {
    const char* argument;
    const char* off;
    std::string expected;
  };
  const Case cases[] = {
      {"REPORT", "bbnReportOff", WizardSettingsText(program.path(), exports, "False", "True")},
      {"EXPORT", "bbnExportOff", WizardSettingsText(reports, program.path(), "False", "False")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // The file is rewritten for each case because the previous case changed it.
    WriteFileBytes(settings, WizardSettingsText(reports, exports, "False", "True"));
    auto form = Open(c.argument);
    auto* box = Child<QCheckBox>(form.get(), c.argument[0] == 'R' ? "CheckBoxReport" : "CheckBoxExport");
    // Off is enabled only while the box is unchecked, so a stored "True" (the export case) is
    // unchecked first.
    if (box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(form.get(), c.off), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadFileBytes(settings), c.expected);
  }
}

// The file is read again when the keys are written: what Quellon wrote meanwhile stays.
TEST_F(PathmereForm, WritesIntoTheFileAsItIsThen) {
  auto form = Open("REPORT");
  std::string changed = original;
  // 21 is the length of "AutoOpenPressure=True"; the change is made after the form opened, so the
  // expected file shows the form reads the file again at write time.
  changed.replace(changed.find("AutoOpenPressure=True"), 21, "AutoOpenPressure=False");
  WriteFileBytes(settings, changed);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportOff"), Qt::LeftButton);
  std::string expected = WizardSettingsText(program.path(), exports);
  expected.replace(expected.find("AutoOpenPressure=True"), 21, "AutoOpenPressure=False");
  EXPECT_EQ(ReadFileBytes(settings), expected);
}

TEST_F(PathmereForm, BackEscapeAndTheTitleBarWriteNothing) {
  auto form = Open("REPORT");
  QTest::mouseClick(Child<QCheckBox>(form.get(), "CheckBoxReport"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnBack"), Qt::LeftButton);
  EXPECT_EQ(Page(*form), 0);
  QTest::keyClick(form.get(), Qt::Key_Escape);  // no cancel button on the option page
  EXPECT_TRUE(form->isVisible());
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportNext"), Qt::LeftButton);
  QTest::keyClick(form.get(), Qt::Key_Escape);  // Back is the folder page's cancel button
  EXPECT_EQ(Page(*form), 0);
  EXPECT_TRUE(form->isVisible());
  // Closing the window directly, as the title bar does, writes nothing, like Back and Escape
  // above.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ReadFileBytes(settings), original);
}

TEST_F(PathmereForm, WrongArgumentOrNoSettingsFileEndsWithItsBox) {
  struct Case {
    std::vector<std::string> arguments;
    bool withFile;
    const char* text;
  };
  const Case cases[] = {
      {{"report"}, true, "This dialog can't be launched directly"},
      {{}, true, "This dialog can't be launched directly"},
      {{"REPORT"}, false, "Could not find the \"qlnparam.ini\" file."},
      {{"EXPORT"}, false, "Could not find the \"qlnparam.ini\" file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.shown.clear();
    ui.answers = {MsgResult::Cancel};
    // Once removed the file stays gone, which is why the two missing-file cases come last.
    if (!c.withFile) fs::remove(settings);
    // Constructed without showing: the constructor itself shows the error box and sets
    // EndRequested.
    TForm1 form(c.arguments, program.path());
    EXPECT_TRUE(form.EndRequested());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, c.text);
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Cancel);
    // A failed start never creates the settings file.
    EXPECT_EQ(fs::exists(settings), c.withFile);
    if (c.withFile) {
      EXPECT_EQ(ReadFileBytes(settings), original);
    }
  }
}

TEST_F(PathmereForm, AWriteThatFailsKeepsTheWindowAndSaysSo) {
  auto form = Open("REPORT");
  // Removing the file after the form opened moves the failure to write time: Off shows the
  // not-found box, does not recreate the file, and the window stays.
  fs::remove(settings);
  ui.answers = {MsgResult::Cancel, MsgResult::Cancel};
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportOff"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Could not find the \"qlnparam.ini\" file.");
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_TRUE(form->isVisible());

  // A FIFO makes the path exist without being a regular file, so the write fails with a second,
  // different message and the window still stays.
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  QTest::mouseClick(Child<QPushButton>(form.get(), "bbnReportOff"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, "Could not write the \"qlnparam.ini\" file.");
  EXPECT_TRUE(form->isVisible());
}

}  // namespace

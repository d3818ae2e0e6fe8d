/*
 * Tests three dialogs: the test note editor, the optional load labels dialog, and the about box,
 * which can also close itself when run as a splash. Widgets are reached by object name through
 * Child and driven with QTest clicks and key presses. Every test starts from a reset program state
 * where the current test is "Load work", group 3, so the note's caption can be checked. The state
 * is reset again on teardown so the global records and settings do not carry into the next test.
 * Message boxes the dialogs raise are recorded in ui.shown and answered in order from ui.answers.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "About.h"
#include "GuiTestSupport.h"
#include "LoadOptn.h"
#include "PrjConst.h"
#include "TestNote.h"

namespace {

// Shared fixture: SetUp gives the note dialog a known test name and group, and TearDown clears
// whatever a test left in the globals.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    CurrentTest.TestName.assign("Load work");
    CurrentTest.Group = 3;
  }
  void TearDown() override { ResetProgramState(); }
  // Records each message box in ui.shown and answers it from the front of ui.answers; the cancel
  // test depends on both.
  GuiScriptedInterface ui;
};

TEST_F(DialogTest, TestNoteStoresEveryLineWithCrLf) {
  TFormTestNote note;
  note.show();
  // The caption is built from the name and group that SetUp put into CurrentTest.
  EXPECT_EQ(note.windowTitle(), "Test Note of:  Load work    Group:  3");
  EXPECT_EQ(note.size(), QSize(500, 175));
  auto* memo = Child<QPlainTextEdit>(&note, "MemoTest");
  QTest::keyClicks(memo, "One line");
  EXPECT_TRUE(note.NoteChanged());
  SaveSnapshot(&note, "dialog_test_note");
  // OK stores the memo with every line ended by CR LF, so the single typed line "One line" is
  // stored as "One line\r\n".
  QTest::mouseClick(Child<QPushButton>(&note, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(CurrentTest.Note.text(), "One line\r\n");
  EXPECT_EQ(note.result(), QDialog::Accepted);
}

TEST_F(DialogTest, TestNoteShowsTheLinesAndCutsAt255) {
  // The stored note is 200 'a', CR LF, then 52 'b', which is 254 characters, and the memo shows it
  // as two blocks.
  CurrentTest.Note.assign(std::string(200, 'a') + "\r\n" + std::string(52, 'b'));
  TFormTestNote note;
  note.show();
  auto* memo = Child<QPlainTextEdit>(&note, "MemoTest");
  EXPECT_EQ(memo->document()->blockCount(), 2);
  EXPECT_FALSE(note.NoteChanged());
  // 200 + 2 + 52 + 2 = 256 characters: the first 255 are kept.
  note.bbnOKClick();
  const std::string stored = CurrentTest.Note.text();
  ASSERT_EQ(stored.size(), 255u);
  EXPECT_EQ(stored.substr(200, 2), "\r\n");
  // After the 202 characters of 'a' and CR LF, the 'b's fill positions 202 to 253, so the tail
  // from 250 is four 'b's and the CR at 254; the final LF is cut.
  EXPECT_EQ(stored.substr(250), "bbbb\r");
}

TEST_F(DialogTest, TestNoteOkWithoutAChangeKeepsTheNote) {
  // Pressing OK when NoteChanged is false must write nothing back, so each note returns byte for
  // byte, including the empty note and notes with blank lines.
  for (const char* text : {"", "One line\r\n", "Gusty\r\n\r\n", "a\r\n\r\nb\r\n", "\r\n\r\n"}) {
    CurrentTest.Note.assign(text);
    TFormTestNote note;
    note.show();
    note.bbnOKClick();
    EXPECT_EQ(CurrentTest.Note.text(), text);
  }
}

TEST_F(DialogTest, TestNoteTypingStopsAtTheLimit) {
  TFormTestNote note;
  note.show();
  auto* memo = Child<QPlainTextEdit>(&note, "MemoTest");
  // The memo stops typing at 250 characters, so 10 of the 260 key clicks are dropped.
  QTest::keyClicks(memo, QString(260, 'x'));
  EXPECT_EQ(memo->toPlainText().size(), 250);
}

TEST_F(DialogTest, TestNoteCancel) {
  CurrentTest.Note.assign("kept\r\n");
  {
    TFormTestNote note;
    note.show();
    note.bbnCancelClick();  // nothing changed: no question
    EXPECT_EQ(note.result(), QDialog::Rejected);
    EXPECT_TRUE(ui.shown.empty());
  }
  TFormTestNote note;
  note.show();
  auto* memo = Child<QPlainTextEdit>(&note, "MemoTest");
  QTest::keyClicks(memo, "typed");
  // Answering No keeps the dialog open with the typed text still in the memo.
  ui.answers = {MsgResult::No};
  note.bbnCancelClick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Do you want to cancel your changes?");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_TRUE(note.isVisible());
  EXPECT_TRUE(memo->toPlainText().contains("typed"));
  // Answering Yes closes the dialog and leaves the stored note as it was before the typing.
  ui.answers = {MsgResult::Yes};
  note.bbnCancelClick();
  EXPECT_FALSE(note.isVisible());
  EXPECT_EQ(CurrentTest.Note.text(), "kept\r\n");
}

TEST_F(DialogTest, LoadLabelsAreStoredTrimmed) {
  Settings.LoadLabel12 = "Max Avg Press";
  Settings.LoadLabel13 = "Avg Velocity";
  TFormLoadOptions labels;
  labels.show();
  EXPECT_EQ(labels.windowTitle(), "Optional Labels");
  auto* e12 = Child<QLineEdit>(&labels, "EditLoadLabel12");
  auto* e13 = Child<QLineEdit>(&labels, "EditLoadLabel13");
  EXPECT_EQ(e12->text(), "Max Avg Press");
  // maxLength 13 cuts typed text, so "  Case length over thirteen" keeps its two blanks plus the
  // 11 characters of "Case length".
  EXPECT_EQ(e12->maxLength(), 13);
  SaveSnapshot(&labels, "dialog_load_labels");
  e12->clear();
  QTest::keyClicks(e12, "  Case length over thirteen");
  EXPECT_EQ(e12->text(), "  Case length");
  e13->setText(" Seating ");
  // OK stores both labels with leading and trailing blanks removed.
  QTest::mouseClick(Child<QPushButton>(&labels, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(Settings.LoadLabel12, "Case length");
  EXPECT_EQ(Settings.LoadLabel13, "Seating");
}

TEST_F(DialogTest, LoadLabelsCancelKeepsTheSettings) {
  Settings.LoadLabel12 = "Max Avg Press";
  TFormLoadOptions labels;
  labels.show();
  // The edit is changed but never stored, because Cancel returns before anything is written to
  // Settings.
  Child<QLineEdit>(&labels, "EditLoadLabel12")->setText("Other");
  QTest::mouseClick(Child<QPushButton>(&labels, "bbnCancel"), Qt::LeftButton);
  EXPECT_EQ(Settings.LoadLabel12, "Max Avg Press");
}

TEST_F(DialogTest, AboutBox) {
  // The window title comes from the global AboutCaption, not from a fixed string.
  AboutCaption = "Tessarine";
  TFormAbout about;
  about.show();
  EXPECT_EQ(about.windowTitle(), "Tessarine");
  EXPECT_EQ(about.size(), QSize(426, 327));
  auto* name = Child<QLabel>(&about, "Label1");
  EXPECT_EQ(name->text(), "Quellon");
  EXPECT_EQ(name->y(), 150);
  EXPECT_EQ(Child<QLabel>(&about, "Label2")->text(), "Version 1.2.6");
  EXPECT_EQ(Child<QPushButton>(&about, "bbnOK")->geometry(), QRect(173, 298, 80, 25));
  SaveSnapshot(&about, "dialog_about");
  QTest::mouseClick(Child<QPushButton>(&about, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(DialogTest, SplashClosesByItself) {
  TFormAbout splash;
  // SetAutoClose makes the dialog accept itself after its delay, so exec returns Accepted; the
  // 3000 ms reject only fires if the auto-close never happens.
  splash.SetAutoClose(10);
  QTimer::singleShot(3000, &splash, &QDialog::reject);  // a safety net only
  EXPECT_EQ(splash.exec(), QDialog::Accepted);
}

}  // namespace

/*
 * Checks the Qt side of the program: when an exit check runs as the focus moves, and how each set
 * of box buttons maps the pressed button to a MsgResult and converts the box text. It also checks
 * how ShellOpenDetached starts a program. The box tests answer through WhenModalShown, which acts
 * on the modal box once it is shown. The program test waits for a log file that the started script
 * writes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "ExitCheck.h"
#include "GuiTestSupport.h"
#include "QtUserInterface.h"
#include "TempFolder.h"

namespace {

TEST(ExitCheck, RunsWhenTheFocusMovesWithinTheWindowOnly) {
  QWidget w;
  auto* layout = new QVBoxLayout(&w);
  auto* a = new QLineEdit(&w);
  auto* b = new QLineEdit(&w);
  layout->addWidget(a);
  layout->addWidget(b);
  int exits = 0;
  InstallExitCheck(a, [&] { ++exits; });
  w.show();
  QApplication::setActiveWindow(&w);
  a->setFocus();
  QApplication::processEvents();
  b->setFocus(Qt::TabFocusReason);  // text unchanged: the check still runs
  QApplication::processEvents();
  EXPECT_EQ(exits, 1);
  a->setFocus();
  QApplication::processEvents();
  // Focus lost to a popup or to another window leaves the field without running its check, so the
  // count stays at one.
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(a, &popup);
  QFocusEvent other(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(a, &other);
  EXPECT_EQ(exits, 1);
}

TEST(QtBoxes, ButtonsAndAnswersOfEachSet) {
  QtUserInterface ui;
  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    MsgResult expected;
  };
  const Case cases[] = {
      {MsgButtons::Ok, QMessageBox::Ok, MsgResult::Ok},
      {MsgButtons::YesNo, QMessageBox::No, MsgResult::No},
      {MsgButtons::YesNoCancel, QMessageBox::Cancel, MsgResult::Cancel},
      {MsgButtons::AbortRetry, QMessageBox::Retry, MsgResult::Retry},
      {MsgButtons::OkCancel, QMessageBox::Cancel, MsgResult::Cancel},
      {MsgButtons::Cancel, QMessageBox::Cancel, MsgResult::Cancel},
      {MsgButtons::Close, QMessageBox::Close, MsgResult::Close},
  };
  for (const Case& c : cases) {
    QString shownText;
    WhenModalShown([&](QWidget* m) {
      auto* box = qobject_cast<QMessageBox*>(m);
      ASSERT_NE(box, nullptr);
      shownText = box->text();
      box->button(c.press)->click();
    });
    // The text goes in as code page 1252 bytes with a CR LF line break and is shown converted to
    // Unicode with a plain line feed.
    EXPECT_EQ(ui.ShowMessage("Line 1\r\nErr\xB0r No: 0024", MsgKind::Error, c.buttons), c.expected);
    EXPECT_EQ(shownText, QString::fromUtf8("Line 1\nErr°r No: 0024"));
  }
}

TEST(ShellOpen, StartsAProgramByPathWithItsArgumentsAndNoShell) {
  TempFolder dir;
  std::string script = dir / "stand-in";
  std::string log = dir / "args.txt";
  {
    std::ofstream out(script);
    // The log appears whole: the shell makes the file before printf writes into it.
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log << ".part' && mv '" << log << ".part' '" << log
        << "'\n";
  }
  // The owner's execute right lets the script be started by its path.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_TRUE(
      ShellOpenDetached(QString::fromStdString(script), "REPORT", QString::fromStdString(dir.path())));
  // The program runs detached, so the log is polled for rather than read at once.
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(log)); }));
  EXPECT_EQ(ReadFileBytes(log), "REPORT\n");
  // A path with no program behind it reports failure.
  EXPECT_FALSE(ShellOpenDetached(QString::fromStdString(dir / "missing"), "", ""));
}

}  // namespace

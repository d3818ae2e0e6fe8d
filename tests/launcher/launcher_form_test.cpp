#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "InstallerRun.h"
#include "LaunchMain.h"
#include "LauncherTestSupport.h"
#include "QtUserInterface.h"

namespace {

// The real boxes and starts of the program, with the beeps counted.
class CountingInterface : public QtUserInterface {
 public:
  CountingInterface() { SetUserInterface(this); }
  int beeps = 0;
  void Beep() override {
    ++beeps;
    QtUserInterface::Beep();
  }
};

class LauncherForm : public ::testing::Test {
 protected:
  void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }

  LaunchSetup WithDriver(bool driver) const {
    LaunchSetup s;
    s.programFolder = dir.path();
    s.driverInstalled = [driver] { return driver; };
    s.runInstaller = RunInstallerAndWait;
    return s;
  }

  // Shows the form and waits until it has closed itself.
  static bool RunsToItsClose(LaunchMain::TForm1& form, int timeoutMs = kGuiDeadlineMs) {
    form.show();
    for (int waited = 0; waited < timeoutMs && form.isVisible(); waited += 10) QTest::qWait(10);
    return !form.isVisible();
  }

  TempFolder dir;
  CountingInterface ui;
};

TEST_F(LauncherForm, DriverPresentStartsQuellonByPathAndClosesAlone) {
  WriteStandInProgram(dir.path(), "Quellon");
  LaunchMain::TForm1 form(WithDriver(true));
  EXPECT_TRUE(form.Started());
  auto* timer = Child<QTimer>(&form, "TimerClose");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 50);
  EXPECT_EQ(form.windowTitle(), "Launch Quellon");
  EXPECT_EQ(form.size(), QSize(445, 39));
  auto* image = Child<QLabel>(&form, "Image1");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixmap().size(), QSize(443, 38));
  form.show();
  SaveSnapshot(&form, "launcher_form");
  EXPECT_TRUE(RunsToItsClose(form));
  // Started from the program folder, with no arguments.
  EXPECT_EQ(StandInNote(dir.path(), "Quellon"), dir.path().substr(0, dir.path().size() - 1) + "\n\n");
  EXPECT_EQ(ui.beeps, 0);
}

TEST_F(LauncherForm, DriverMissingWaitsForTheInstallerAndShowsItsReason) {
  // The stand-in installer runs until the test lets it go, then fails as pkexec does without a
  // polkit agent.
  WriteStandInProgram(dir.path(), "Quellon");
  WriteScript(
      dir / "install-usb-driver.sh",
      ": > \"$0.running\"\nwhile [ ! -e \"$0.go\" ]; do sleep 0.02; done\n"
      "echo 'Root rights are needed: asking for them.'\n"
      "echo 'Error executing command as another user: No authentication agent found.' >&2\nexit 127\n");
  LaunchMain::TForm1 form(WithDriver(false));
  EXPECT_FALSE(form.Started());
  QString question, outcome;
  QStringList buttons;
  WhenModalShown([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    ASSERT_NE(box, nullptr);
    question = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    SaveSnapshot(box, "launcher_driver_question");
    WhenModalShown(
        [&](QWidget* next) {
          auto* failed = qobject_cast<QMessageBox*>(next);
          ASSERT_NE(failed, nullptr);
          outcome = failed->text();
          SaveSnapshot(failed, "launcher_installer_failed");
          failed->button(QMessageBox::Ok)->click();
        },
        10000);
    box->button(QMessageBox::Ok)->click();
  });
  // While the installer runs the launcher stays, and a close request is refused.
  bool closeRefused = false, visibleMeanwhile = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!QFile::exists(QString::fromStdString(dir / "install-usb-driver.sh.running"))) return;
    poll.stop();
    closeRefused = !form.close();
    visibleMeanwhile = form.isVisible();
    WriteFileBytes(dir / "install-usb-driver.sh.go", "");
  });
  poll.start(10);
  EXPECT_TRUE(RunsToItsClose(form, 10000));
  EXPECT_EQ(question, QString::fromStdString(DriverQuestionText()).replace("\r\n", "\n"));
  EXPECT_EQ(buttons.size(), 2);
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(visibleMeanwhile);
  EXPECT_EQ(outcome,
            "The USB driver installation failed (exit status 127):\n\n"
            "Error executing command as another user: No authentication agent found.");
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "Quellon.started")));
}

TEST_F(LauncherForm, QuellonMissingNamesItsPathAndBeeps) {
  LaunchMain::TForm1 form(WithDriver(true));
  EXPECT_FALSE(form.Started());
  EXPECT_EQ(ui.beeps, 1);  // the start at creation
  QString text;
  WhenModalShown([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    ASSERT_NE(box, nullptr);
    text = box->text();
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Cancel);
    SaveSnapshot(box, "launcher_quellon_missing");
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_TRUE(RunsToItsClose(form));
  EXPECT_EQ(text, "Unable to launch the Quellon program due to missing file: \n" +
                      QString::fromStdString(dir / "Quellon"));
  EXPECT_EQ(ui.beeps, 2);  // and the second try
}

}  // namespace

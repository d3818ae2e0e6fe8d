#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "GuiTestSupport.h"
#include "LaunchMain.h"
#include "LauncherTestSupport.h"
#include "QtUserInterface.h"

namespace {

// The real boxes and starts of the program, with the beeps counted.
class CountingInterface : public QtUserInterface {
 public:
  // Registers itself, so the launch code's boxes, starts and beeps go through this object.
  CountingInterface() { SetUserInterface(this); }
  int beeps = 0;
  // Counts and then calls the base, so the real beep still sounds.
  void Beep() override {
    ++beeps;
    QtUserInterface::Beep();
  }
};

class LauncherForm : public ::testing::Test {
 protected:
  // Keeps Qt from quitting the application when the form, as the last window, closes itself.
  void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }

  LaunchSetup WithDriver(bool driver) const {
    LaunchSetup s;
    s.programFolder = dir.path();
    s.driverInstalled = [driver] { return driver; };
    s.runInstaller = LaunchMain::RunInstallerAndWait;
    return s;
  }

  // Shows the form and waits until it has closed itself.
  static bool RunsToItsClose(LaunchMain::TForm1& form, int timeoutMs = kGuiDeadlineMs) {
    form.show();
    // Polls in 10 ms steps; qWait processes events, so the form's timers and the modal callbacks
    // can fire. The result is true only if the form hid before timeoutMs.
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
  // The form closes itself through this 50 ms timer once Quellon has started.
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
  // The script creates "$0.running" and loops until "$0.go" exists. It then prints one line to
  // standard output and the pkexec error to standard error, and exits with 127.
  WriteScript(
      dir / "install-usb-driver.sh",
      ": > \"$0.running\"\nwhile [ ! -e \"$0.go\" ]; do sleep 0.02; done\n"
      "echo 'Root rights are needed: asking for them.'\n"
      "echo 'Error executing command as another user: No authentication agent found.' >&2\nexit 127\n");
  LaunchMain::TForm1 form(WithDriver(false));
  EXPECT_FALSE(form.Started());
  QString question, outcome;
  QStringList buttons;
  // The second callback is registered before Ok is clicked, so the failure box that follows is
  // caught. Its 10000 ms deadline covers the installer's run.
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
  // Once the running marker exists, the form is asked to close (close returns false when refused)
  // and its visibility is recorded. Writing the go file then lets the script finish.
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
  // The failure box shows the exit status and only the standard error text, not the standard
  // output line.
  EXPECT_EQ(outcome,
            "The USB driver installation failed (exit status 127):\n\n"
            "Error executing command as another user: No authentication agent found.");
  // After a short wait, no Quellon.started file should exist: a failed installer must not lead on
  // to Quellon.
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

// The launcher's wait for stand-in installers: what they said, how they ended, the events
// going on meanwhile, and a second run refused while one is waited for.
TEST(InstallerRun, WaitsForTheInstallerAndKeepsWhatItSaid) {
  TempFolder dir;
  // A null output means the expected text is the working folder followed by "Done.".
  struct Case {
    const char* what;
    const char* body;  // nullptr: no file
    InstallerOutcome::Status status;
    int exitCode;
    const char* output;
    const char* errors;
  } cases[] = {
      {"fails with its reason", "echo 'Updating.'; echo 'E: no lists' >&2; exit 3\n",
       InstallerOutcome::Finished, 3, "Updating.\n", "E: no lists\n"},
      {"succeeds in its folder", "pwd; echo Done.\n", InstallerOutcome::Finished, 0, nullptr, ""},
      {"killed", "echo started; kill -9 $$\n", InstallerOutcome::Stopped, 0, "started\n", ""},
      {"reads no input", "read line || echo 'no input'\n", InstallerOutcome::Finished, 0, "no input\n", ""},
      {"missing", nullptr, InstallerOutcome::NotStarted, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One path serves every case; it is removed first so that the "missing" case finds no file.
    const std::string program = dir / "installer.sh";
    std::filesystem::remove(program);
    if (c.body) WriteScript(program, c.body);
    const InstallerOutcome r = LaunchMain::RunInstallerAndWait(program, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // pwd prints the folder without its trailing separator, which shows the script ran in dir.
    EXPECT_EQ(r.output, c.output ? c.output : dir.path().substr(0, dir.path().size() - 1) + "\nDone.\n");
    EXPECT_EQ(r.errors, c.errors);
  }
  // Not executable: not started.
  WriteFileBytes(dir / "plain.sh", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(LaunchMain::RunInstallerAndWait(dir / "plain.sh", dir.path()).status,
            InstallerOutcome::NotStarted);

  // The events go on during the wait; a run asked for meanwhile is refused at once.
  WriteScript(dir / "slow.sh", "sleep 0.3\n");
  int ticks = 0;
  InstallerOutcome inner;
  QTimer timer;
  // On the first tick, during the outer wait, the runner reports itself busy. The nested run
  // returns at once as Stopped with the "running already" message.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 1) {
      EXPECT_TRUE(LaunchMain::InstallerRunning());
      inner = LaunchMain::RunInstallerAndWait(dir / "slow.sh", dir.path());
    }
  });
  timer.start(20);
  const InstallerOutcome outer = LaunchMain::RunInstallerAndWait(dir / "slow.sh", dir.path());
  timer.stop();
  EXPECT_EQ(outer.status, InstallerOutcome::Finished);
  // A 20 ms timer must tick at least three times during the 0.3 s sleep, which shows events are
  // processed while the runner waits.
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(inner.status, InstallerOutcome::Stopped);
  EXPECT_EQ(inner.errors, "The USB driver installation is running already.");
  EXPECT_FALSE(LaunchMain::InstallerRunning());
}

}  // namespace

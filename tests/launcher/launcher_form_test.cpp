#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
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
    return s;
  }

  // Shows the form and waits until it has closed itself.
  static bool RunsToItsClose(LaunchMain::TForm1& form) {
    form.show();
    for (int waited = 0; waited < 5000 && form.isVisible(); waited += 10) QTest::qWait(10);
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

TEST_F(LauncherForm, DriverMissingAsksAndStartsTheInstallerOnly) {
  WriteStandInProgram(dir.path(), "Quellon");
  WriteStandInProgram(dir.path(), "install-usb-driver.sh");
  LaunchMain::TForm1 form(WithDriver(false));
  EXPECT_FALSE(form.Started());
  QString text;
  QStringList buttons;
  WhenModalShown([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    ASSERT_NE(box, nullptr);
    text = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    SaveSnapshot(box, "launcher_driver_question");
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_TRUE(RunsToItsClose(form));
  EXPECT_EQ(text, QString::fromStdString(DriverQuestionText()).replace("\r\n", "\n"));
  EXPECT_EQ(buttons.size(), 2);
  EXPECT_FALSE(StandInNote(dir.path(), "install-usb-driver.sh").empty());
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

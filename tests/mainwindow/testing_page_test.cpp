// A whole test on the main window: Begin Test, the connection dialog, shots from the simulated
// instrument into the grid, the curve strip and the small target, Main Display; a burst read by
// its panel; input held off while the link is busy; a group recovered after the process running
// it was killed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include "Canvas.h"
#include "Helpers.h"
#include "LinkClock.h"
#include "MainFormFixture.h"
#include "Pressure.h"
#include "ReadyUSBUnit.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "ShotCalculation.h"
#include "ShowSmry.h"
#include "SimulatedInstrument.h"
#include "SimulatedShot.h"
#include "Target.h"
#include "TestLoopSupport.h"
#include "TestingPage.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"
#include "WorkflowFormFixture.h"

namespace {

// A burst of `rounds` rounds at `rateRpm`, 2800 ft/s, screens 4 ft apart.
SimulatedShot BurstShot(int rounds, double rateRpm) {
  SimulatedShot burst;
  burst.kind = 'B';
  burst.burst = BurstRounds(rounds, rateRpm, 2800, 4, 1000);
  return burst;
}

// Puts a burst of `rounds` rounds at `rateRpm`, decoded from the instrument's data set, into the
// current test as its group.
void StoreDecodedBurst(int rounds, double rateRpm) {
  DecodeInputs in;
  in.burstMaxRate = Settings.BurstMaxExpRate;
  RawShot = DecodeDataSetFields(ShotDataSet('B', BurstShot(rounds, rateRpm), "102"), in);
  ASSERT_EQ(RawShot.BurstCount, rounds);
  ASSERT_TRUE(StoreRawShot(1));
  CurrentTest.ShotCount = rounds;
}

// Once the connection dialog is ready, `act` runs on it and Begin Test is clicked.
void BeginTestWhenReady(std::function<void(TfrmReadyUSB*)> act = nullptr) {
  WhenModalShown([act](QWidget* w) {
    auto* dlg = qobject_cast<TfrmReadyUSB*>(w);
    ASSERT_NE(dlg, nullptr) << "not the connection dialog: " << w->objectName().toStdString();
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, dlg, [dlg, act, poll] {
      if (!dlg->bbnBeginTest->isEnabled()) return;
      poll->stop();
      if (act) act(dlg);
      dlg->bbnBeginTest->click();
    });
    poll->start();
  });
}

class WorkflowFormTest : public WorkflowFormFixture {
 protected:
  // A velocity test begun through the connection dialog and armed for a shot, with the test
  // loop's timer stopped: the test itself then makes the waits and the shots.
  void BeginAVelocityTestArmed() {
    SetUpTest(TMeasurementFlags::Defaults());
    BeginTestWhenReady();
    Click("bbnBeginTest1");
    ASSERT_TRUE(WaitFor([&] { return TestState == 1 && !LinkBusy(); }));
    form->Controls.TimerTestLoop->stop();
  }
  TTestRecord StoredGroup(int record) {
    const TTestRecord current = CurrentTest;
    EXPECT_TRUE(ReadTestRecord(Settings.TestFile, record));
    TTestRecord r = CurrentTest;
    CurrentTest = current;
    return r;
  }
};

TEST_F(WorkflowFormTest, AWholeTestOnTheSimulatedInstrument) {
  SteadyLinkClock steady;  // the real clock, the shipped read timeouts
  UseSimulator(steady);
  sim->options.fireDelayMs = 300;
  Start();
  ASSERT_EQ(Settings.ReadTimeoutLong, 200);
  TMeasurementFlags flags = TMeasurementFlags::Defaults();
  flags.EquipPressXducers = flags.EquipXducerAB = flags.EquipAcousticTarget = true;
  flags.PressCurveA = flags.PeakPressA = flags.PressCurveB = flags.PeakPressB = true;
  flags.TargetCoordinates = flags.TimeOfFlight = true;
  SetUpTest(flags);
  ASSERT_EQ(EquipmentPicture, 3);
  ASSERT_GT(ColumnTable.ColVert, 0) << "the selection does not fit the heading";
  ASSERT_GT(ColumnTable.ColPeakB, 0);
  for (double x : {1.0, -2.0, 0.5}) sim->PlanShot(GoodShot(x, x / 2));
  sim->PlanShot(BadShot());

  QString title;
  BeginTestWhenReady([&](TfrmReadyUSB* dlg) {
    title = dlg->lblTitle->text();
    SaveSnapshot(dlg, "connection_dialog_test_start");
  });
  Click("bbnBeginTest1");
  EXPECT_EQ(title, "Pressure Outputs.  S/N: QL4711");
  ASSERT_TRUE(LinkConnected);
  EXPECT_EQ(form->windowTitle(), "Quellon -- Testing Display");
  EXPECT_EQ(C<QLabel>("LabelTestName")->text(), "Range test");
  EXPECT_EQ(C<QLabel>("LabelTestGroup")->text(), "1");

  // A click on Summary while the loop waits on the link reaches no handler inside the wait; the
  // summary opens once the link is done.
  bool clickedInWait = false, openedInWait = false;
  QObject::connect(C<QToolButton>("sbnSummary"), &QAbstractButton::clicked, form.get(),
                   [&] { openedInWait = openedInWait || LinkBusy(); });
  ui.onPump = [&] {
    if (clickedInWait || !LinkBusy() || ShotCount < 1) return;
    clickedInWait = true;
    QTest::mouseClick(C<QToolButton>("sbnSummary"), Qt::LeftButton);
  };
  ASSERT_TRUE(WaitFor([&] { return ShotCount == 4 && TestState == 1 && sim->armed(); }))
      << "shots: " << ShotCount;
  ui.onPump = nullptr;
  EXPECT_TRUE(clickedInWait);
  EXPECT_FALSE(openedInWait);
  EXPECT_TRUE(SummaryOpen);
  EXPECT_TRUE(TestRunning);
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);

  QTableWidget* grid = C<QTableWidget>("StringGridTesting");
  EXPECT_EQ(grid->rowCount(), 5);
  EXPECT_EQ(grid->item(1, ColumnTable.ColRnd - 1)->text(), " 1");
  EXPECT_EQ(grid->item(4, ColumnTable.ColVel - 1)->text().toStdString(), "----");
  EXPECT_EQ(grid->currentRow(), 4);
  EXPECT_TRUE(CurrentTest.Omitted[3]);
  EXPECT_TRUE(C<QLineEdit>("EditAutoOmit")->isVisible());
  EXPECT_EQ(C<QLabel>("LabelTestShots")->text(), "4");
  EXPECT_EQ(C<QLineEdit>("EditTestStatus3")->text(), "   Ready");
  EXPECT_TRUE(C<QWidget>("PanelTestTarget")->isVisible());
  // The curve strip holds row 1's curve A in its colour; the target its hits in black.
  const QImage& curves = C<CanvasView>("ImageTestingCurves")->Image();
  int curvePixels = 0;
  for (int y = 49 + kTestingRowHeight; y < 49 + 2 * kTestingRowHeight; ++y)
    for (int x = 0; x < 110; ++x) curvePixels += (curves.pixel(x, y) & 0xFFFFFF) == CurveColorA;
  EXPECT_GT(curvePixels, 100);
  const QImage& target = C<CanvasView>("ImageTestTarget")->Image();
  int black = 0;
  for (int y = 0; y < target.height(); ++y)
    for (int x = 0; x < target.width(); ++x) black += (target.pixel(x, y) & 0xFFFFFF) == 0;
  EXPECT_GT(black, 3);
  SaveSnapshot(form.get(), "testing_page_pressure_target");

  sim->written.clear();
  Click("bbnToMainScrn2");
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kMainScreen);
  EXPECT_EQ(sim->written, "X");  // disarmed
  EXPECT_FALSE(FileExists(TempFile));
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 1);
  const TTestRecord stored = StoredGroup(1);
  EXPECT_EQ(stored.TestName.text(), "Range test");
  EXPECT_EQ(stored.Group, 1);
  EXPECT_EQ(stored.ShotCount, 4);
  EXPECT_TRUE(stored.Omitted[3]);
  EXPECT_FALSE(stored.Omitted[0] || stored.Omitted[1] || stored.Omitted[2]);
  for (int n = 0; n < 3; ++n)
    EXPECT_NEAR(4.0 / (stored.Normal.Channels[2][n] - stored.Normal.Channels[0][n]), 2800, 1) << n;
  EXPECT_EQ(Text("EditTestGroup"), "1");
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(WorkflowFormTest, ABurstReadByItsPanel) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(BurstFlags());
  ASSERT_EQ(MaxShots, 400);
  // The burst data dialog first, then the connection dialog.
  WhenModalShown([](QWidget* w) {
    ASSERT_EQ(w->objectName(), "FormBurstDat");
    BeginTestWhenReady();
    QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  ASSERT_TRUE(WaitFor([&] { return TestState == 3; }));
  EXPECT_EQ(sim->armedLetter(), 'B');
  EXPECT_EQ(sim->armedOption(), 29);
  QWidget* panel = C<QWidget>("PanelReadBurst");
  EXPECT_TRUE(panel->isVisible());
  sim->PlanShot(BurstShot(25, 750));
  // While the window is locked (" Working") a click on the panel reads nothing; it reads the
  // burst once the window is given back.
  form->TestingPage()->Loop().SetStatusIndicator(kStatusWorking);
  ASSERT_TRUE(form->TestingPage()->WindowLocked());
  sim->written.clear();
  QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
  ASSERT_TRUE(WaitForPostedEvents());
  EXPECT_EQ(sim->written, "");
  EXPECT_TRUE(panel->isVisible());
  form->TestingPage()->Loop().SetStatusIndicator(kStatusReady);
  ASSERT_TRUE(WaitFor([&] { return !panel->isVisible(); }));
  EXPECT_EQ(ShotCount, 25);
  QTableWidget* grid = C<QTableWidget>("StringGridTesting");
  EXPECT_EQ(grid->rowCount(), 26);
  EXPECT_EQ(grid->item(1, ColumnTable.ColRate - 1)->text(), "xxx");
  EXPECT_EQ(grid->item(2, ColumnTable.ColRate - 1)->text(), "750");
  EXPECT_EQ(grid->y(), 25);
  EXPECT_EQ(grid->height(), 280);
  EXPECT_FALSE(form->Controls.TimerTestLoop->isActive());
  SaveSnapshot(form.get(), "testing_page_burst");
  Click("bbnToMainScrn2");
  EXPECT_EQ(StoredGroup(1).ShotCount, 25);
  EXPECT_TRUE(ui.shown.empty());
}

// After a burst has been read, "QLN Status" and Begin Test arm the instrument again: the GET BURST
// DATA panel is back, and the burst fired then is read by it.
TEST_F(WorkflowFormTest, QlnStatusAfterABurstArmsWithTheBurstPanel) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(BurstFlags());
  WhenModalShown([](QWidget* w) {
    ASSERT_EQ(w->objectName(), "FormBurstDat");
    BeginTestWhenReady();
    QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 3 && sim->armed(); }));
  QWidget* panel = C<QWidget>("PanelReadBurst");
  sim->PlanShot(BurstShot(25, 750));
  QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
  ASSERT_EQ(ShotCount, 25);
  ASSERT_FALSE(panel->isVisible());

  auto* on = C<QToolButton>("sbnBoxOn2");
  ASSERT_TRUE(on->isVisible());
  BeginTestWhenReady();
  QTest::mouseClick(on, Qt::LeftButton);
  ASSERT_TRUE(LinkConnected);
  ASSERT_TRUE(WaitFor([&] { return TestState == 3 && sim->armed() && !LinkBusy(); }));
  EXPECT_EQ(sim->armedLetter(), 'B');
  EXPECT_EQ(C<QLineEdit>("EditTestStatus4")->text(), "   Ready");
  SaveSnapshot(form.get(), "testing_page_burst_panel_after_qln_status");
  ASSERT_TRUE(panel->isVisible()) << "armed without the GET BURST DATA panel";

  sim->PlanShot(BurstShot(10, 600));
  QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
  EXPECT_EQ(ShotCount, 10);
  EXPECT_EQ(C<QLabel>("LabelTestShots")->text(), "10");
  Click("bbnToMainScrn2");
  EXPECT_EQ(StoredGroup(1).ShotCount, 10);
  EXPECT_TRUE(ui.shown.empty());
}

// A burst of fewer than 12 rounds is replayed in a grid of 13 rows: the rows without a round stay
// empty, also when the operator omits one of them after a longer burst was shown.
TEST_F(WorkflowFormTest, TheEmptyRowsOfAShortBurstStayEmpty) {
  Start();
  SetUpTest(BurstFlags());
  ClearTestRecord();
  form->FieldsToTestRecord();
  ASSERT_TRUE(CurrentTest.IsBurst());
  ASSERT_NO_FATAL_FAILURE(StoreDecodedBurst(25, 750));
  auto replay = [&] { form->TestingPage()->Loop().StartReplay(nullptr); };
  replay();
  ASSERT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);
  QTableWidget* grid = C<QTableWidget>("StringGridTesting");
  ASSERT_EQ(grid->rowCount(), 26);
  Click("bbnToMainScrn2");

  // The same group with 5 rounds.
  CurrentTest.ShotCount = 5;
  replay();
  ASSERT_EQ(grid->rowCount(), 13);
  EXPECT_EQ(grid->item(5, ColumnTable.ColRnd - 1)->text(), " 5");
  grid->setCurrentCell(8, 0);
  Click("bbnOmitRestore");
  for (int c = 0; c < grid->columnCount(); ++c)
    EXPECT_TRUE(!grid->item(8, c) || grid->item(8, c)->text().isEmpty())
        << "column " << c << ": " << grid->item(8, c)->text().toStdString();
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(WorkflowFormTest, AVelocityTestWithTheAutomaticReportAndSummary) {
  CopySettings({{"Auto Generate Report", "True"},
                {"Auto Report Folder", folder.path() + "reports"},
                {"AutoOpenSummary", "True"}});
  CopyDataFile("ClrLogo.bmp");
  CopyDataFile("BWLogo.bmp");
  std::filesystem::create_directories(folder / "reports");
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  int height = 0;
  BeginTestWhenReady([&](TfrmReadyUSB* dlg) { height = dlg->height(); });
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  EXPECT_EQ(height, 120);
  // The summary opened by itself with the test and follows its shots.
  ASSERT_TRUE(SummaryOpen);
  ASSERT_NE(form->SummaryWindow, nullptr);
  EXPECT_TRUE(C<QToolButton>("sbnSummary")->isChecked());
  for (double v : {2790.0, 2810.0}) {
    ASSERT_TRUE(WaitFor([&] { return TestState == 1 && sim->armed(); }));
    EXPECT_EQ(sim->armedLetter(), 'V');
    SimulatedShot s;
    s.velocity = v;
    const int before = ShotCount;
    sim->FireNow(s);
    ASSERT_TRUE(WaitFor([&] { return ShotCount == before + 1; }));
  }
  EXPECT_NEAR(Results[5], 2800, 1);  // the velocity average the summary shows
  // Main Display once the window is given back after the transfer.
  ASSERT_TRUE(WaitFor([&] { return TestState == 1 && !form->TestingPage()->WindowLocked(); }));
  Click("bbnToMainScrn2");
  // Appended, reported, and the summary closed again as it opened by itself.
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_TRUE(FileExists(folder / "reports/" + MakeFileNameSafe("Range test") + " Group 1.pdf"));
  EXPECT_FALSE(AutoReportRequest);
  EXPECT_FALSE(SummaryOpen);
  EXPECT_EQ(form->SummaryWindow, nullptr);
  EXPECT_FALSE(C<QToolButton>("sbnSummary")->isChecked());
  EXPECT_TRUE(ui.shown.empty());
}

// The result windows at the start and the end of tests: those that open by themselves close
// again at the end; one opened by hand stays, cleared; a test without their measurement closes
// them at its start.
TEST_F(WorkflowFormTest, TheResultWindowsAtTheStartAndEndOfTests) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  Settings.AutoOpenTarget = Settings.AutoOpenPressure = true;
  Settings.AutoOpenSummary = false;
  SetUpTest(FullFlags());
  auto* target = C<QToolButton>("sbnTarget");
  auto* pressure = C<QToolButton>("sbnPressure");
  auto* summary = C<QToolButton>("sbnSummary");
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  EXPECT_TRUE(TargetOpen && FormTarget && FormTarget->isVisible());
  EXPECT_TRUE(PressureOpen && FormPress && FormPress->isVisible());
  EXPECT_TRUE(target->isChecked() && pressure->isChecked());
  EXPECT_FALSE(SummaryOpen);
  // The summary opened by hand.
  Click("sbnSummary");
  ASSERT_TRUE(SummaryOpen && FormShowSmry);
  EXPECT_TRUE(summary->isChecked());
  sim->FireNow(GoodShot(1, 1));
  ASSERT_TRUE(
      WaitFor([&] { return ShotCount == 1 && TestState == 1 && !form->TestingPage()->WindowLocked(); }));
  EXPECT_FALSE(FormTarget->GroupSizeLabel()->text().isEmpty());
  Click("bbnToMainScrn2");
  EXPECT_FALSE(TargetOpen);
  EXPECT_EQ(FormTarget, nullptr);
  EXPECT_FALSE(PressureOpen);
  EXPECT_EQ(FormPress, nullptr);
  EXPECT_FALSE(target->isChecked() || pressure->isChecked());
  EXPECT_TRUE(SummaryOpen && FormShowSmry && FormShowSmry->isVisible());
  EXPECT_TRUE(summary->isChecked());

  // The target window opened by hand stays after the test, cleared; the next test's name is in
  // its caption.
  Settings.AutoOpenTarget = Settings.AutoOpenPressure = false;
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  EXPECT_FALSE(TargetOpen || PressureOpen);
  Click("sbnTarget");
  ASSERT_TRUE(TargetOpen && FormTarget);
  sim->FireNow(GoodShot(2, 2));
  ASSERT_TRUE(
      WaitFor([&] { return ShotCount == 1 && TestState == 1 && !form->TestingPage()->WindowLocked(); }));
  EXPECT_FALSE(FormTarget->GroupSizeLabel()->text().isEmpty());
  Click("bbnToMainScrn2");
  ASSERT_TRUE(TargetOpen && FormTarget && FormTarget->isVisible());
  EXPECT_TRUE(target->isChecked());
  EXPECT_TRUE(FormTarget->GroupSizeLabel()->text().isEmpty());
  C<QLineEdit>("EditTestName")->setText("Second test");
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  EXPECT_EQ(FormTarget->windowTitle(), "Target for test:  Second test");
  Click("bbnToMainScrn2");

  // A test without target coordinates and pressure curves closes the target window at its start.
  TMeasurementFlags velocity = TMeasurementFlags::Defaults();
  SetUpTest(velocity);
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  EXPECT_FALSE(TargetOpen);
  EXPECT_EQ(FormTarget, nullptr);
  EXPECT_FALSE(target->isChecked());
  EXPECT_FALSE(target->isEnabled());
  EXPECT_FALSE(pressure->isEnabled());
  Click("bbnToMainScrn2");
  EXPECT_TRUE(ui.shown.empty());
}

// Closing the main window frees its result windows, open or hidden by their close box, and leaves
// no pointer to them behind: a second main window in the same process opens its own.
TEST_F(WorkflowFormTest, ClosingTheMainWindowLeavesNoResultWindowBehind) {
  FakeLinkClock clock;
  for (int window = 1; window <= 2; ++window) {
    SCOPED_TRACE(window);
    UseSimulator(clock);
    Start();
    Settings.AutoOpenTarget = Settings.AutoOpenPressure = Settings.AutoOpenSummary = true;
    SetUpTest(FullFlags());
    BeginTestWhenReady();
    Click("bbnBeginTest1");
    ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
    ASSERT_TRUE(FormTarget && FormPress && FormShowSmry);
    FormPress->close();  // hidden, and no longer open
    form->close();
    EXPECT_EQ(FormShowSmry, nullptr);
    EXPECT_EQ(FormTarget, nullptr);
    form.reset();
    EXPECT_EQ(FormPress, nullptr);
    SetUsbDriver(nullptr);
    ResetLinkState();
    ResetMainWindowState();
  }
}

TEST_F(WorkflowFormTest, TimerSafetyLeavesTheWindowLockedDuringATransfer) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(FullFlags());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  TTestingPage* page = form->TestingPage();
  bool lockedAfterSafety = false;
  ui.onPump = [&] {
    if (!LinkBusy() || !page->WindowLocked() || lockedAfterSafety) return;
    QMetaObject::invokeMethod(form->Controls.TimerSafety, "timeout");
    lockedAfterSafety = page->WindowLocked() && !form->Controls.NotebookMain->isEnabled();
  };
  sim->FireNow(GoodShot());
  ASSERT_TRUE(WaitFor([&] { return ShotCount == 1 && TestState == 1; }));
  ui.onPump = nullptr;
  EXPECT_TRUE(lockedAfterSafety);
  EXPECT_TRUE(form->Controls.NotebookMain->isEnabled());
  EXPECT_FALSE(page->WindowLocked());
}

// The connection dialog's close box while it polls the instrument is Cancel: Begin Test ends
// without a connection, on the main display, and nothing is armed or fetched afterwards.
TEST_F(WorkflowFormTest, ClosingTheConnectionDialogIsCancel) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  int transfersAtClose = -1;
  WhenModalShown([&](QWidget* w) {
    auto* dlg = qobject_cast<TfrmReadyUSB*>(w);
    ASSERT_NE(dlg, nullptr);
    auto* poll = new QTimer(dlg);
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, dlg, [&, dlg, ticks]() mutable {
      if (transfersAtClose < 0) {
        if (!dlg->bbnBeginTest->isEnabled()) return;
        transfersAtClose = sim->transfers;
        dlg->close();
      } else if (++ticks == 300) {
        dlg->bbnAbort->click();  // a dialog that went on polling after the close
      }
    });
    poll->start(10);
  });
  Click("bbnBeginTest1");
  ASSERT_GE(transfersAtClose, 0);
  EXPECT_FALSE(LinkConnected);
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kMainScreen);
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(sim->transfers, transfersAtClose);
  EXPECT_FALSE(sim->armed());
}

// A click in the window while the loop waits for a shot is not lost: it is held while the wait
// runs and acts once the wait is over, never inside it.
TEST_F(WorkflowFormTest, AClickDuringTheWaitForAShotActsAfterTheWait) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(FullFlags());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  sim->FireNow(GoodShot());
  ASSERT_TRUE(WaitFor([&] { return ShotCount == 1 && TestState == 1; }));
  ASSERT_FALSE(CurrentTest.Omitted[0]);
  TTestingPage* page = form->TestingPage();
  bool clicked = false, toggledInsideTheWait = false;
  ui.onPump = [&] {
    if (!LinkBusy()) return;
    if (CurrentTest.Omitted[0]) toggledInsideTheWait = true;
    if (clicked || page->WindowLocked()) return;
    clicked = true;
    QTest::mouseClick(C<QAbstractButton>("bbnOmitRestore"), Qt::LeftButton);
  };
  ASSERT_TRUE(WaitFor([&] { return clicked && CurrentTest.Omitted[0]; }));
  ui.onPump = nullptr;
  EXPECT_FALSE(toggledInsideTheWait);
  EXPECT_TRUE(TestRunning);
  // Once only: the shot stays omitted through the next waits.
  ASSERT_TRUE(WaitFor([&] { return TestState == 1 && !LinkBusy(); }));
  int ticks = 0;
  QObject::connect(form->Controls.TimerTestLoop, &QTimer::timeout, form.get(), [&] { ++ticks; });
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3 && !LinkBusy(); }));
  ASSERT_TRUE(WaitForPostedEvents());
  EXPECT_TRUE(CurrentTest.Omitted[0]);
  EXPECT_TRUE(ui.shown.empty());
}

// Clicks as the platform delivers them: to the main window at window coordinates, the window
// then finding the widget under them.
void ClickInWindow(QWidget* window, QWidget* w, QPoint at) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, at));
}

// The buttons a test has no use for (Pressure and Target of a velocity test) look as they do in
// Ready while the window is locked for a shot's transfer: off, grey.
TEST_F(WorkflowFormTest, TheButtonsOffForATestLookOffWhileTheWindowWorks) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked(); }));
  auto* pressure = C<QAbstractButton>("sbnPressure");
  auto* target = C<QAbstractButton>("sbnTarget");
  ASSERT_FALSE(pressure->isEnabled());
  ASSERT_FALSE(target->isEnabled());
  const QImage pressureReady = pressure->grab().toImage(), targetReady = target->grab().toImage();
  QImage pressureWorking, targetWorking;
  ui.onPump = [&] {
    if (!pressureWorking.isNull() || !form->TestingPage()->WindowLocked()) return;
    QApplication::processEvents();  // what the lock asked to repaint
    pressureWorking = pressure->grab().toImage();
    targetWorking = target->grab().toImage();
    SaveSnapshot(form.get(), "testing_page_working_velocity_test");
  };
  sim->FireNow(GoodShot());
  ASSERT_TRUE(WaitFor([&] { return !pressureWorking.isNull() && ShotCount == 1 && TestState == 1; }));
  ui.onPump = nullptr;
  EXPECT_EQ(pressureWorking, pressureReady) << "Pressure drawn otherwise while the window works";
  EXPECT_EQ(targetWorking, targetReady) << "Target drawn otherwise while the window works";
  EXPECT_EQ(pressure->grab().toImage(), pressureReady);
}

// Input held in a wait while a box or dialog came up in it: a click made on the window before the
// box never acts behind it, whether the box is still up as the wait ends or was closed in it.
TEST_F(WorkflowFormTest, InputHeldBeforeABoxCameUpInTheWaitNeverActs) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  ASSERT_NO_FATAL_FAILURE(BeginAVelocityTestArmed());
  auto* summary = C<QAbstractButton>("sbnSummary");
  for (const bool closedInTheWait : {false, true}) {
    SCOPED_TRACE(closedInTheWait ? "the box closed in the wait" : "the box up as the wait ends");
    const bool wasOpen = SummaryOpen;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, "Quellon", "A box", QMessageBox::Ok,
                                             form.get());
    box->setWindowModality(Qt::ApplicationModal);
    {
      TLinkOperation wait(form->TestingPage()->Loop());
      QTest::mouseClick(summary, Qt::LeftButton);
      box->show();
      ASSERT_TRUE(WaitFor([&] { return box->isVisible(); }));
      if (closedInTheWait) box->close();
    }
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(SummaryOpen, wasOpen) << "the click acted behind the box";
    box.reset();
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(SummaryOpen, wasOpen) << "the click acted once the box was gone";
    // Input made afterwards acts as ever.
    QTest::mouseClick(summary, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return SummaryOpen != wasOpen; }));
  }
}

// A held click whose command begins a link operation of its own: what was held after it keeps
// its place before the input made during that operation.
TEST_F(WorkflowFormTest, HeldInputKeepsItsPlaceWhenACommandStartsAnotherLinkOperation) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  ASSERT_NO_FATAL_FAILURE(BeginAVelocityTestArmed());
  // Three buttons of the testing tool bar's own: the first works with the link, and the operator
  // clicks the third meanwhile.
  QWidget* bar = form->Controls.NotebookTools->currentWidget();
  std::vector<QPushButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString("Probe %1").arg(i), bar);
    b->setGeometry(100 + i * 70, 3, 60, 20);
    b->show();
    buttons.push_back(b);
  }
  std::string order;
  TTestLoop& loop = form->TestingPage()->Loop();
  QObject::connect(buttons[0], &QPushButton::clicked, form.get(), [&] {
    order += 'A';
    TLinkOperation wait(loop);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QApplication::processEvents();
  });
  QObject::connect(buttons[1], &QPushButton::clicked, form.get(), [&] { order += 'B'; });
  QObject::connect(buttons[2], &QPushButton::clicked, form.get(), [&] { order += 'C'; });
  {
    TLinkOperation wait(loop);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
  }
  ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }, 10000)) << order;
  EXPECT_EQ(order, "ABC");
}

// A click on a row made while the loop waits on the link, with a shot arriving in that wait that
// adds a row and scrolls the grid: the click never acts on the row that the scroll brings under
// the pointer. Row 3, omitted, is clicked and Omit/Restore pressed: row 3 ends restored, or the
// click is dropped; no other shot is omitted.
TEST_F(WorkflowFormTest, AClickHeldWhileAShotScrollsTheGridNeverActsOnAnotherRow) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  auto* grid = C<QTableWidget>("StringGridTesting");
  auto* scroll = C<QScrollArea>("ScrollBoxTesting");
  auto* omit = C<QAbstractButton>("bbnOmitRestore");
  // Shots until the next one scrolls the grid.
  while (scroll->verticalScrollBar()->value() == 0 && ShotCount < 18) {
    const int n = ShotCount + 1;
    sim->FireNow(GoodShot());
    ASSERT_TRUE(WaitFor([&] { return ShotCount == n && TestState == 1 && !LinkBusy(); })) << n;
  }
  const int shots = ShotCount;
  const int scrolled = scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0) << "the grid never scrolled";
  auto rowCentre = [&](int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); };
  ASSERT_TRUE(scroll->viewport()->rect().contains(grid->viewport()->mapTo(scroll->viewport(), rowCentre(3))));
  // Row 3 omitted by the operator.
  ClickInWindow(form.get(), grid->viewport(), rowCentre(3));
  ASSERT_EQ(grid->currentRow(), 3);
  ClickInWindow(form.get(), omit, omit->rect().center());
  ASSERT_TRUE(CurrentTest.Omitted[2]);
  for (int n = 1; n <= shots; ++n) ASSERT_EQ(CurrentTest.Omitted[n - 1], n == 3) << n;

  // During the wait for a shot: a click on row 3, Omit/Restore, and the shot comes in.
  TTestingPage* page = form->TestingPage();
  bool clicked = false;
  ui.onPump = [&] {
    if (clicked || !LinkBusy() || TestState != 1 || page->WindowLocked()) return;
    clicked = true;
    ClickInWindow(form.get(), grid->viewport(), rowCentre(3));
    ClickInWindow(form.get(), omit, omit->rect().center());
    sim->FireNow(GoodShot());
  };
  ASSERT_TRUE(WaitFor([&] { return clicked && ShotCount == shots + 1 && TestState == 1 && !LinkBusy(); }));
  ui.onPump = nullptr;
  ASSERT_GT(scroll->verticalScrollBar()->value(), scrolled) << "the shot did not scroll the grid";
  ASSERT_TRUE(WaitForPostedEvents());  // whatever the window still had to deliver
  for (int n = 1; n <= ShotCount; ++n) {
    if (n == 3) continue;
    EXPECT_FALSE(CurrentTest.Omitted[n - 1]) << "row " << n << " omitted by a click on row 3";
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Shot rows written during a link wait that leave the grid's row count, its selection and both
// scroll positions as they were: the first shot of a group, and a burst of fewer rounds than the
// grid has rows already (a second burst after "QLN Status"). A click on row 1 and Omit/Restore
// made in that wait, before the rows were there, omit nothing once the wait is over.
TEST_F(WorkflowFormTest, AClickHeldWhileRowsAreWrittenInPlaceOmitsNothing) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  auto* grid = C<QTableWidget>("StringGridTesting");
  auto* scroll = C<QScrollArea>("ScrollBoxTesting");
  auto* omit = C<QAbstractButton>("bbnOmitRestore");
  auto view = [&] {
    return std::vector<int>{form->ScreenShown(), grid->rowCount(), grid->currentRow(),
                            scroll->verticalScrollBar()->value(), grid->verticalScrollBar()->value()};
  };
  // The click and Omit/Restore while the link waits and `write` puts the rows in; the window as
  // the operator saw it is the window after the rows.
  auto clickWhileWriting = [&](const std::function<void()>& write) {
    ASSERT_EQ(C<QLineEdit>("EditTestStatus0")->text(), "   Ready");
    const std::vector<int> before = view();
    {
      TLinkOperation wait(form->TestingPage()->Loop());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                        grid->visualRect(grid->model()->index(1, 0)).center());
      QTest::mouseClick(omit, Qt::LeftButton);
      write();
    }
    EXPECT_EQ(view(), before) << "the rows changed the grid's rows, selection or scroll";
    ASSERT_TRUE(WaitForPostedEvents());
  };

  {
    SCOPED_TRACE("the first shot of a group");
    ASSERT_NO_FATAL_FAILURE(BeginAVelocityTestArmed());
    // Row 1, still empty, was clicked before the shot.
    ClickInWindow(form.get(), grid->viewport(), grid->visualRect(grid->model()->index(1, 0)).center());
    ASSERT_EQ(grid->currentRow(), 1);
    clickWhileWriting([&] {
      RawShot = DecodeDataSetFields(ShotDataSet(TestCommand[0], GoodShot(), "102"), DecodeInputs{});
      form->TestingPage()->Loop().ProcessShot();
      ASSERT_EQ(ShotCount, 1);
    });
    EXPECT_FALSE(CurrentTest.Omitted[0]) << "shot 1 omitted by a click made before its row was there";
    Click("bbnToMainScrn2");
  }
  {
    SCOPED_TRACE("a burst of 10 rounds after one of 25");
    SetUpTest(BurstFlags());
    WhenModalShown([](QWidget* w) {
      BeginTestWhenReady();
      QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
    });
    Click("bbnBeginTest1");
    ASSERT_TRUE(WaitFor([&] { return TestState == 3 && !LinkBusy(); }));
    sim->PlanShot(BurstShot(25, 750));
    QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
    ASSERT_EQ(ShotCount, 25);
    BeginTestWhenReady();
    Click("sbnBoxOn2");
    ASSERT_TRUE(WaitFor([&] { return TestState == 3 && !LinkBusy(); }));
    form->Controls.TimerTestLoop->stop();
    clickWhileWriting([&] {
      ASSERT_NO_FATAL_FAILURE(StoreDecodedBurst(10, 600));
      ShotCount = 10;
      for (int a = 1; a <= 10; ++a) {
        ComputeShot(a);
        form->TestingPage()->ShowShotRow(a);
      }
    });
    for (int a = 1; a <= 10; ++a) EXPECT_FALSE(CurrentTest.Omitted[a - 1]) << "round " << a << " omitted";
  }
  EXPECT_TRUE(ui.shown.empty());
}

// A click on Omit/Restore made while Main Display disarms the instrument: by the time the wait is
// over the window shows the main display, whose tool bar has other buttons at that place. None of
// them is pressed.
TEST_F(WorkflowFormTest, AClickHeldWhileThePageChangesPressesNothingOnTheNewPage) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  sim->FireNow(GoodShot());
  ASSERT_TRUE(WaitFor([&] { return ShotCount == 1 && TestState == 1 && !LinkBusy(); }));
  auto* omit = C<QAbstractButton>("bbnOmitRestore");
  const QPoint at = omit->mapTo(form.get(), omit->rect().center());
  std::vector<std::string> pressed;
  for (const char* name :
       {"bbnBeginTest1", "bbnSetup1", "bbnReplayTest1", "bbnPrintout1", "bbnTools1", "bbnOptions1"}) {
    QObject::connect(C<QAbstractButton>(name), &QAbstractButton::pressed,
                     [&pressed, name] { pressed.push_back(name); });
  }
  // Whatever such a press would open is closed again.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start(20);
  bool ending = false, clicked = false;
  ui.onPump = [&] {
    if (!ending || clicked || !LinkBusy() || form->TestingPage()->WindowLocked()) return;
    clicked = true;
    ClickInWindow(form.get(), form.get(), at);
  };
  ending = true;
  Click("bbnToMainScrn2");
  ui.onPump = nullptr;
  ASSERT_TRUE(clicked);
  ASSERT_EQ(form->ScreenShown(), TPrjMainForm::kMainScreen);
  ASSERT_TRUE(WaitForPostedEvents());  // whatever the window still had to deliver
  auto* under = qobject_cast<QAbstractButton*>(form->childAt(at));
  ASSERT_NE(under, nullptr) << "no button of the main display under the click";
  EXPECT_TRUE(pressed.empty()) << pressed.front() << " pressed by a click made on Omit/Restore";
  EXPECT_EQ(ShotCount, 1);
  EXPECT_FALSE(CurrentTest.Omitted[0]);
}

// The testing page's equipment picture for every equipment: the picture's elements lie within
// the page (nothing reaches its last column, nor its other edges), and the distance labels are
// centred by the page's rules and lie within it too.
// The grid's group headings stand whole over their columns, the last one too: a pressure test's
// "-----Pressure-----" ends inside the grid, as on the setup page's sample heading.
TEST_F(WorkflowFormTest, TheGridsGroupHeadingsStandWholeOverTheirColumns) {
  Start();
  TMeasurementFlags flags = TMeasurementFlags::Defaults();
  flags.EquipPressXducers = true;
  flags.PressCurveA = flags.PeakPressA = flags.TimeToPeakA = flags.RiseTimeA = true;
  SetUpTest(flags);
  form->ShowScreen(TPrjMainForm::kTestingScreen);
  form->TestingPage()->PrepareTestingPage();
  SaveSnapshot(form.get(), "testing_page_pressure_heading");
  const QImage& heading = C<CanvasView>("ImageTopOfShotGrid")->Image();
  bool pressure = false;
  for (int g = 1; g <= ColumnTable.GroupCount; ++g)
    pressure = pressure || ColumnTable.GroupText[g].find("Pressure") != std::string::npos;
  // Nothing of the text on the heading's last pixel column: it ends before the grid's edge.
  const QRgb background = heading.pixel(heading.width() - 1, heading.height() - 1);
  int inked = 0;
  for (int y = 0; y < heading.height(); ++y) inked += heading.pixel(heading.width() - 1, y) != background;
  EXPECT_EQ(inked, 0) << "the last group heading runs into the grid's right edge";
  EXPECT_TRUE(pressure);
}

TEST_F(WorkflowFormTest, TheEquipmentPicturesFitTheTestingPage) {
  Start();
  struct Case {
    int picture, page, width;
    bool screens, three, target;
  };
  const Case cases[] = {{0, 0, 120, false, false, false},
                        {1, 1, 285, true, true, false},
                        {3, 3, 285, true, true, true},
                        {5, 4, 285, true, false, false},
                        {7, 6, 285, true, false, true}};
  auto* book = C<QStackedWidget>("NotebookTestingEquip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    TMeasurementFlags flags = TMeasurementFlags::Defaults();
    flags.EquipPressXducers = true;
    flags.PeakPressA = true;
    flags.EquipMuzzleScreens = c.screens;
    flags.EquipThreeScreens = c.three;
    flags.EquipAcousticTarget = c.target;
    flags.InstrumentalVelocity = c.screens;
    flags.TargetCoordinates = c.target;
    SetUpTest(flags);
    ASSERT_EQ(EquipmentPicture, c.picture);
    form->ShowScreen(TPrjMainForm::kTestingScreen);
    form->TestingPage()->PrepareTestingPage();
    ASSERT_EQ(book->currentIndex(), c.page);
    ASSERT_EQ(book->width(), c.width);

    const QImage& image = C<CanvasView>(("ImageTestEquip" + std::to_string(c.page)).c_str())->Image();
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool edge = x == 0 || x == c.width - 1 || y == 0 || y == image.height() - 1;
        if (image.pixel(x, y) == background) continue;
        ++ink;
        EXPECT_FALSE(edge) << "an element reaches the page's edge at (" << x << ", " << y << ")";
      }
    EXPECT_GT(ink, 500) << "no picture";
    if (c.screens) {
      // Every screen's head stands whole on the page: ink on the head's row at each screen, and
      // on both sides of screen 3's post.
      const int head = 36;
      for (int x : c.three ? std::vector<int>{192, 238, 279} : std::vector<int>{192, 279})
        EXPECT_NE(image.pixel(x, head), background) << "screen at " << x;
      EXPECT_NE(image.pixel(276, head), background);
      EXPECT_NE(image.pixel(282, head), background);
      const QString n = QString::number(c.page);
      auto* m = Child<QLabel>(book->widget(c.page), ("LabelTest" + n + "MuzToScr1").toLatin1().constData());
      auto* s = Child<QLabel>(book->widget(c.page), ("LabelTest" + n + "Scr1ToScr3").toLatin1().constData());
      EXPECT_FALSE(m->text().isEmpty());
      EXPECT_FALSE(s->text().isEmpty());
      EXPECT_EQ(m->x(), (103 - m->width()) / 2 + 89);
      EXPECT_EQ(s->x(), (91 - s->width()) / 2 + 192);
      for (QLabel* l : {m, s}) {
        EXPECT_GE(l->x(), 0);
        EXPECT_LE(l->x() + l->width(), c.width) << l->objectName().toStdString();
        EXPECT_LE(l->y() + l->height(), image.height());
      }
    }
    SaveSnapshot(book, QString("testing_page_equipment_%1").arg(c.picture));
  }
}

// The range arrow from the screens to the small target, as the page shows it (the page grabbed
// with the target panel and the distance label over the background): both posts from the
// picture's top up to y 4, the line at y 10 whole up to panel left + 70 with both arrow heads, and
// the distance label clear of the line and its heads, centred between the two posts.
TEST_F(WorkflowFormTest, TheRangeArrowRunsToTheTargetWithItsLabelBesideTheLine) {
  Start();
  for (int picture : {3, 7}) {
    SCOPED_TRACE(picture);
    TMeasurementFlags flags = TMeasurementFlags::Defaults();
    flags.EquipAcousticTarget = flags.TargetCoordinates = true;
    flags.EquipThreeScreens = picture == 3;
    SetUpTest(flags);
    ASSERT_EQ(EquipmentPicture, picture);
    form->ShowScreen(TPrjMainForm::kTestingScreen);
    form->TestingPage()->PrepareTestingPage();
    QWidget* page = C<QWidget>("ImageTesting")->parentWidget();
    auto* book = C<QStackedWidget>("NotebookTestingEquip");
    auto* panel = C<QWidget>("PanelTestTarget");
    auto* label = C<QLabel>("LabelTest3Scr2ToTrgt");
    ASSERT_TRUE(panel->isVisible() && label->isVisible());
    ASSERT_EQ(panel->x(), 626);
    const QImage shown = page->grab().toImage();
    auto black = [&](int x, int y) { return (shown.pixel(x, y) & 0xFFFFFF) == 0; };
    const int left = book->x(), right = panel->x();
    for (int x = left + 241; x < right + 70; ++x) EXPECT_TRUE(black(x, 10)) << "line at x " << x;
    const int heads[3][2] = {{7, 14}, {8, 13}, {9, 12}};
    for (int i = 0; i < 3; ++i)
      for (int y = heads[i][0]; y < heads[i][1]; ++y) {
        EXPECT_TRUE(black(left + 244 - i, y)) << "screen head at " << left + 244 - i << ", " << y;
        EXPECT_TRUE(black(right + 66 + i, y)) << "target head at " << right + 66 + i << ", " << y;
      }
    for (int y = 4; y < book->y(); ++y) EXPECT_TRUE(black(left + 238, y)) << "screen post at y " << y;
    for (int y = 4; y < panel->y() - 3; ++y) EXPECT_TRUE(black(right + 72, y)) << "target post at y " << y;
    // The two posts alike: the target's as long as the screens'.
    EXPECT_EQ(panel->y() - 3, book->y());
    EXPECT_FALSE(label->geometry().intersects(QRect(left + 238, 4, right + 74 - left - 238, 10)))
        << "the label lies on the arrow";
    EXPECT_LE(label->geometry().bottom(), book->y() + book->height());
    EXPECT_LE(std::abs(label->geometry().center().x() - (left + 238 + right + 72) / 2), 1);
    SaveSnapshot(page, QString("testing_page_range_arrow_%1").arg(picture));
  }
}

// Every text a person sees in the windows: captions, edits, labels, grid cells, hints.
std::vector<std::string> VisibleTexts() {
  std::vector<std::string> out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
      const std::string where = w->objectName().toStdString() + ": ";
      if (!w->toolTip().isEmpty()) out.push_back(where + w->toolTip().toStdString());
      if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(where + l->text().toStdString());
      if (auto* e = qobject_cast<QLineEdit*>(w)) out.push_back(where + e->text().toStdString());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) out.push_back(where + b->text().toStdString());
      if (auto* t = qobject_cast<QTableWidget*>(w))
        for (int r = 0; r < t->rowCount(); ++r)
          for (int c = 0; c < t->columnCount(); ++c)
            if (t->item(r, c)) out.push_back(where + t->item(r, c)->text().toStdString());
    }
  }
  return out;
}

// A garbled record (setup values, the gun's and load's values and some raw times that are no
// number) replayed with the result windows open: nothing shows "nan" or "inf", the diagnosis
// window neither.
TEST_F(WorkflowFormTest, AGarbledRecordReplayedShowsNoNanOrInf) {
  Start();
  TMeasurementFlags flags = TMeasurementFlags::Defaults();
  flags.EquipPressXducers = flags.EquipXducerAB = flags.EquipAcousticTarget = true;
  flags.PressCurveA = flags.PeakPressA = flags.PressCurveB = flags.PeakPressB = true;
  flags.TargetCoordinates = flags.TimeOfFlight = true;
  SetUpTest(flags);
  ASSERT_EQ(EquipmentPicture, 3);
  Settings.AutoOpenSummary = Settings.AutoOpenTarget = Settings.AutoOpenPressure = true;
  const QRegularExpression noNumber("\\b(nan|inf)\\b", QRegularExpression::CaseInsensitiveOption);

  for (double g : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(g);
    ClearTestRecord();
    form->FieldsToTestRecord();
    form->FieldsToGunRecord();
    form->FieldsToLoadRecord();
    CurrentTest.Gun = CurrentGun;
    CurrentTest.Load = CurrentLoad;
    DecodeInputs in;
    in.pressure = true;
    const double impacts[3][2] = {{1, 0.5}, {-2, -1}, {0.5, 0.25}};
    for (int n = 1; n <= 3; ++n) {
      RawShot =
          DecodeDataSetFields(ShotDataSet('A', GoodShot(impacts[n - 1][0], impacts[n - 1][1]), "1.3"), in);
      ASSERT_TRUE(StoreRawShot(n));
    }
    CurrentTest.ShotCount = 3;
    for (LeDouble* v :
         {&CurrentTest.MuzlToScr1, &CurrentTest.Scr1ToScr3, &CurrentTest.MuzlToTrgt, &CurrentTest.TrgtSize,
          &CurrentTest.Temp, &CurrentTest.Humid, &CurrentTest.Alt, &CurrentTest.Baro,
          &CurrentTest.Gun.VelCrctn, &CurrentTest.Gun.HoleSize, &CurrentTest.Gun.PressVoltA,
          &CurrentTest.Gun.PCPressB, &CurrentTest.Load.BC, &CurrentTest.Load.BullWgt})
      *v = g;
    CurrentTest.Normal.Channels[4][1] = g;  // shot 2: microphone B
    CurrentTest.Normal.Channels[2][2] = g;  // shot 3: screen 3

    form->TestingPage()->Loop().StartReplay([&] {
      form->ShowTestRecord();
      form->RefreshSetup();
    });
    ASSERT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);
    ASSERT_TRUE(SummaryOpen && TargetOpen && PressureOpen);
    // The main window's fields show the dashes for the values that are no number (the distances
    // are put back to their defaults by the setup refresh).
    EXPECT_EQ(Text("EditHumidity"), "----");
    EXPECT_EQ(Text("EditBC"), "----");
    for (int n = 1; n <= 3; ++n) {
      form->SelectShot(n);
      QApplication::processEvents();
      for (const std::string& text : VisibleTexts())
        EXPECT_FALSE(noNumber.match(QString::fromStdString(text)).hasMatch()) << "shot " << n << ": " << text;
      std::string diagnosis;
      WhenModalShown([&](QWidget* w) {
        diagnosis = Child<QPlainTextEdit>(w, "MemoMain")->toPlainText().toStdString();
        w->close();
      });
      form->TestingPage()->StringGridTestingDblClick();
      EXPECT_FALSE(diagnosis.empty());
      EXPECT_FALSE(noNumber.match(QString::fromStdString(diagnosis)).hasMatch()) << diagnosis;
    }
    Click("bbnToMainScrn2");
    for (const std::string& text : VisibleTexts())
      EXPECT_FALSE(noNumber.match(QString::fromStdString(text)).hasMatch()) << text;
  }
}

// ---- Crash recovery: a process killed with a group in progress, the program started again.

// The child (tests/mainwindow/support/CrashRecoveryChild.cpp) runs a group of three shots and waits for the
// next one until it is killed.
TEST_F(WorkflowFormTest, AGroupOfAKilledProcessIsRecoveredAtTheNextStart) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QUELLON_CRASH_CHILD, {QString::fromStdString(folder.path())});
  ASSERT_TRUE(child.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return FileExists(folder / "ready") || child.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(FileExists(folder / "ready")) << "the child did not shoot";
  ASSERT_TRUE(FileExists(folder / "_tstdat_.tmp"));
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(FileExists(folder / "TestData.qln"));

  Start();  // the first activation recovers the group
  EXPECT_FALSE(FileExists(TempFile));
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 1);
  const TTestRecord r = StoredGroup(1);
  EXPECT_EQ(r.TestName.text(), "Crash test");
  EXPECT_EQ(r.Group, 1);
  ASSERT_EQ(r.ShotCount, 3);
  for (int n = 0; n < 3; ++n)
    EXPECT_NEAR(4.0 / (r.Normal.Channels[2][n] - r.Normal.Channels[0][n]), 2700 + 10 * n, 2) << n;
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace

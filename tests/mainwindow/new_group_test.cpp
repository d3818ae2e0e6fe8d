// New Group on the main window: the old group's page while the next group's connection dialog is
// open, the next group's page before its first shot, the summary's time-of-flight heading after
// the automatic report, and a burst test whose next start fails its screen-spacing check.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "Helpers.h"
#include "LinkClock.h"
#include "MainFormFixture.h"
#include "ReadyUSBUnit.h"
#include "RecordFiles.h"
#include "ShowSmry.h"
#include "SimulatedInstrument.h"
#include "SimulatedShot.h"
#include "TestLoopSupport.h"
#include "TestingPage.h"
#include "USBUnit.h"
#include "UsbDriver.h"
#include "WorkflowFormFixture.h"

namespace {

// Once the connection dialog is shown and ready, `act` runs on it and Begin Test is clicked; the
// modal windows before it (the report window of the automatic report) go their own way.
void BeginTestWhenReady(std::function<void(TfrmReadyUSB*)> act = nullptr) {
  auto* poll = new QTimer(qApp);
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  QObject::connect(poll, &QTimer::timeout, poll, [act, poll, elapsed] {
    auto* dlg = qobject_cast<TfrmReadyUSB*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || !dlg->bbnBeginTest->isEnabled()) {
      if (elapsed->elapsed() > kGuiDeadlineMs) {
        poll->stop();
        poll->deleteLater();
        ADD_FAILURE() << "no connection dialog";
      }
      return;
    }
    poll->stop();
    poll->deleteLater();
    if (act) act(dlg);
    dlg->bbnBeginTest->click();
  });
  poll->start(10);
}

// The burst data dialog with these entries confirmed.
void ConfirmBurstData(QWidget* w, const char* maxRate, const char* minVel) {
  ASSERT_EQ(w->objectName(), "FormBurstDat");
  w->findChild<QLineEdit*>("EditMaxRate")->setText(maxRate);
  w->findChild<QLineEdit*>("EditMinVel")->setText(minVel);
  QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
}

class NewGroupTest : public WorkflowFormFixture {
 protected:
  // A shot fired at the armed instrument, processed, and the window given back.
  void Shoot(const SimulatedShot& shot) {
    ASSERT_TRUE(WaitFor([&] { return TestState == 1 && sim->armed(); }));
    const int before = ShotCount;
    sim->FireNow(shot);
    ASSERT_TRUE(WaitFor(
        [&] { return ShotCount == before + 1 && TestState == 1 && !form->TestingPage()->WindowLocked(); }));
  }
  // Row `row` of the testing grid as the screen shows it.
  QImage RowImage(int row) {
    QTableWidget* grid = C<QTableWidget>("StringGridTesting");
    const QRect r = grid->visualRect(grid->model()->index(row, 0))
                        .united(grid->visualRect(grid->model()->index(row, grid->columnCount() - 1)));
    return grid->viewport()->grab(r).toImage();
  }

  FakeLinkClock clock;
};

// While New Group's connection dialog is open the old group's page is shown whole, its omitted
// row struck out as before; once the next group has begun, its page starts at the top with its
// headings in view, before its first shot.
TEST_F(NewGroupTest, TheOldPageStaysWholeAndTheNewOneStartsAtTheTop) {
  UseSimulator(clock);
  Start();
  SetUpTest(TMeasurementFlags::Defaults());
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  for (double v : {2790.0, 2800.0, 2810.0}) {
    SimulatedShot s;
    s.velocity = v;
    Shoot(s);
  }
  QTableWidget* grid = C<QTableWidget>("StringGridTesting");
  form->TestingPage()->SelectShot(2);
  Click("bbnOmitRestore");
  ASSERT_TRUE(CurrentTest.Omitted[1]);
  form->TestingPage()->SelectShot(3);
  QApplication::processEvents();
  const QImage omittedRow = RowImage(2);
  // The operator scrolled down the page.
  QScrollBar* bar = C<QScrollArea>("ScrollBoxTesting")->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());

  QImage rowDuringDialog;
  ui.answers.push_back(MsgResult::Yes);
  BeginTestWhenReady([&](TfrmReadyUSB*) {
    QApplication::processEvents();
    rowDuringDialog = RowImage(2);
    SaveSnapshot(form.get(), "new_group_old_page_during_dialog");
  });
  Click("sbnNewGroup");
  ASSERT_TRUE(LinkConnected);
  ASSERT_EQ(C<QLabel>("LabelTestGroup")->text(), "2");
  EXPECT_EQ(rowDuringDialog, omittedRow) << "the omitted row lost its look while the dialog was open";
  // Before the first shot of the new group: the top of the page, its headings in view.
  ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  EXPECT_EQ(ShotCount, 0);
  EXPECT_EQ(bar->value(), 0);
  QWidget* heading = C<QWidget>("ImageTopOfShotGrid");
  QWidget* viewport = C<QScrollArea>("ScrollBoxTesting")->viewport();
  const QRect shown = QRect(heading->mapTo(viewport, QPoint(0, 0)), heading->size());
  EXPECT_TRUE(viewport->rect().contains(shown)) << "the headings are out of view";
  EXPECT_TRUE(
      viewport->rect().contains(QRect(grid->mapTo(viewport, QPoint(0, 0)), QSize(grid->width(), 23))));
  SaveSnapshot(form.get(), "new_group_page_before_first_shot");
  Click("bbnToMainScrn2");
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_EQ(ui.shown.size(), 1u);  // the New Group question
}

// After the automatic report of New Group the summary's time-of-flight heading shows the
// distance from screen 2 to the target, as the grid's heading does, not the layout's placeholder.
TEST_F(NewGroupTest, TheSummaryShowsTheTargetDistanceAfterTheAutomaticReport) {
  CopySettings({{"Auto Generate Report", "True"},
                {"Auto Report Folder", folder.path() + "reports"},
                {"AutoOpenSummary", "True"}});
  CopyDataFile("ClrLogo.bmp");
  CopyDataFile("BWLogo.bmp");
  std::filesystem::create_directories(folder / "reports");
  UseSimulator(clock);
  Start();
  TMeasurementFlags flags = TMeasurementFlags::Defaults();
  flags.EquipAcousticTarget = true;
  flags.TargetCoordinates = flags.TimeOfFlight = true;
  SetUpTest(flags);
  ASSERT_EQ(EquipmentPicture, 3);
  ASSERT_GT(ColumnTable.TOFGroup, 0);
  const std::string distance = TrimText(C<QLabel>("LabelEquip3Scr2ToTrgt")->text().toStdString());
  ASSERT_EQ(distance.rfind("283", 0), 0u) << distance;  // 300 - 15 - 4 / 2
  auto summaryTofHeading = [&] {
    EXPECT_TRUE(SummaryOpen && FormShowSmry);
    if (!FormShowSmry) return std::string();
    const THeadingText* tof = nullptr;
    for (const THeadingText& h : FormShowSmry->HeadingTexts())
      if (h.x == ColumnTable.GroupX[ColumnTable.TOFGroup]) tof = &h;
    return tof ? tof->text : std::string("(none)");
  };

  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  EXPECT_EQ(summaryTofHeading(), distance);
  Shoot(GoodShot(1, 1));

  ui.answers.push_back(MsgResult::Yes);
  BeginTestWhenReady();
  Click("sbnNewGroup");
  ASSERT_TRUE(LinkConnected);
  ASSERT_TRUE(FileExists(folder / "reports/" + MakeFileNameSafe("Range test") + " Group 1.pdf"));
  EXPECT_EQ(ColumnTable.GroupText[ColumnTable.TOFGroup], distance);  // the grid's heading
  EXPECT_EQ(summaryTofHeading(), distance);
  Shoot(GoodShot(-1, 1));
  EXPECT_EQ(summaryTofHeading(), distance);
  SaveSnapshot(FormShowSmry, "summary_after_new_group_report");
  Click("bbnToMainScrn2");
}

// A burst test whose New Group start fails the screen-spacing check: the old group's page stays,
// the "QLN Status" button is the one that connects, and it makes the start with the burst data
// asked again, so that the next burst is read by its panel.
TEST_F(NewGroupTest, AFailedNewGroupOfABurstTestLeavesTheWayToTheNextBurst) {
  UseSimulator(clock);
  Start();
  SetUpTest(BurstFlags());
  WhenModalShown([](QWidget* w) {
    BeginTestWhenReady();
    ConfirmBurstData(w, "2000", "750");
  });
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  ASSERT_TRUE(WaitFor([&] { return TestState == 3; }));
  QWidget* panel = C<QWidget>("PanelReadBurst");
  ASSERT_TRUE(panel->isVisible());
  // The panel lies clear of the screens picture and within the window.
  QWidget* picture = C<QWidget>("NotebookTestingEquip");
  const QRect panelRect(panel->mapTo(form.get(), QPoint(0, 0)), panel->size());
  const QRect pictureRect(picture->mapTo(form.get(), QPoint(0, 0)), picture->size());
  EXPECT_FALSE(panelRect.intersects(pictureRect));
  EXPECT_TRUE(form->rect().contains(panelRect));
  for (const char* name : {"LabelTestName", "LabelTestGroup", "LabelTestShots"}) {
    QWidget* l = C<QWidget>(name);
    EXPECT_FALSE(panelRect.intersects(QRect(l->mapTo(form.get(), QPoint(0, 0)), l->size()))) << name;
  }
  SaveSnapshot(form.get(), "testing_page_burst_panel");

  SimulatedShot burst;
  burst.kind = 'B';
  burst.burst = BurstRounds(25, 750, 2800, 4, 1000);
  sim->PlanShot(burst);
  QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
  ASSERT_EQ(ShotCount, 25);

  // New Group, and burst data whose slowest round needs longer between the screens than the
  // rounds are apart.
  ui.answers.push_back(MsgResult::Yes);
  ui.answers.push_back(MsgResult::Ok);
  WhenModalShown([](QWidget* w) { ConfirmBurstData(w, "4000", "150"); });
  Click("sbnNewGroup");
  ASSERT_FALSE(LinkConnected);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_NE(ui.shown[1].text.find("the screen spacing must be less than 2.0 "), std::string::npos)
      << ui.shown[1].text;
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  // The old group's page, and the button that connects.
  EXPECT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);
  QToolButton* on = C<QToolButton>("sbnBoxOn2");
  QToolButton* off = C<QToolButton>("sbnBoxOff2");
  EXPECT_FALSE(on->isVisible());
  EXPECT_TRUE(off->isVisible());

  // "QLN Status": the burst data again, then the connection dialog.
  bool burstDataAsked = false;
  WhenModalShown([&](QWidget* w) {
    if (w->objectName() == "FormBurstDat") {
      burstDataAsked = true;
      BeginTestWhenReady();
      ConfirmBurstData(w, "2000", "750");
    } else if (auto* dlg = qobject_cast<TfrmReadyUSB*>(w)) {
      auto poll = std::make_shared<QTimer>();
      QObject::connect(poll.get(), &QTimer::timeout, dlg, [dlg, poll] {
        if (!dlg->bbnBeginTest->isEnabled()) return;
        poll->stop();
        dlg->bbnBeginTest->click();
      });
      poll->start(10);
    }
  });
  QTest::mouseClick(off->isVisible() ? off : on, Qt::LeftButton);
  EXPECT_TRUE(burstDataAsked);
  ASSERT_TRUE(LinkConnected);
  ASSERT_TRUE(WaitFor([&] { return TestState == 3 && sim->armed(); }));
  EXPECT_EQ(sim->armedLetter(), 'B');
  EXPECT_EQ(C<QLabel>("LabelTestGroup")->text(), "2");
  EXPECT_TRUE(C<QLineEdit>("EditTestStatus4")->isVisible());
  ASSERT_TRUE(panel->isVisible()) << "no GET BURST DATA panel";

  // The next burst is read.
  SimulatedShot next;
  next.kind = 'B';
  next.burst = BurstRounds(10, 600, 2800, 4, 1000);
  sim->PlanShot(next);
  QTest::mouseClick(C<QLabel>("StaticTextReadBurst"), Qt::LeftButton);
  EXPECT_EQ(ShotCount, 10);
  EXPECT_EQ(C<QLabel>("LabelTestShots")->text(), "10");
  Click("bbnToMainScrn2");
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 2);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 2));
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_EQ(CurrentTest.ShotCount, 10);
  EXPECT_EQ(ui.shown.size(), 2u);
}

}  // namespace

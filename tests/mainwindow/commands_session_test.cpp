// An operator's session on the simulated instrument: a template set up and stored, a test fired
// and stored, the group replayed, printed and copied, and the template loaded again, every step
// through the main window's commands.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "CommandsFixture.h"
#include "LinkClock.h"
#include "MainWindowState.h"
#include "ReadyUSBUnit.h"
#include "SimulatedInstrument.h"
#include "TestLoop.h"
#include "TestingPage.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

namespace {

class SessionTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
  }
  void TearDown() override {
    form.reset();
    SetUsbDriver(nullptr);
    SetLinkClock(nullptr);
    ResetLinkState();
    CommandsTest::TearDown();
  }
  // Begin Test of the connection dialog once it can be pressed.
  void BeginTestWhenReady() {
    WhenModalShown([](QWidget* w) {
      QPointer<TfrmReadyUSB> dlg = qobject_cast<TfrmReadyUSB*>(w);
      if (!dlg) {
        ADD_FAILURE() << "not the connection dialog: " << w->metaObject()->className();
        return;
      }
      WhenReady([dlg] { return !dlg || dlg->bbnBeginTest->isEnabled(); },
                [dlg] {
                  if (dlg) dlg->bbnBeginTest->click();
                },
                10000);
    });
  }
  void Click(const char* name) { QTest::mouseClick(C<QAbstractButton>(name), Qt::LeftButton); }

  FakeLinkClock clock;
  SimulatedInstrument* sim = nullptr;
};

TEST_F(SessionTest, FromTemplateToTestReplayPrintoutAndCopy) {
  StartOn();
  // A template set up and stored.
  Action("EditCurrent")->trigger();
  Click("bbnMeasurementsNext");
  C<QLineEdit>("EditTestName")->setText("Session Lot");
  C<QLineEdit>("EditMuzlToScr1")->setText("15.00");
  C<QLineEdit>("EditScr1ToScr3")->setText("4.00");
  ui.answers = {MsgResult::Ok};
  Click("bbnParamFinish");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Test record saved.\r\n\r\nNo errors reported."}));

  // The test on the simulated instrument: two shots, then Main Display stores the group.
  BeginTestWhenReady();
  Click("bbnBeginTest1");
  ASSERT_TRUE(LinkConnected);
  ASSERT_EQ(form->ScreenShown(), TPrjMainForm::kTestingScreen);
  for (double v : {2790.0, 2810.0}) {
    ASSERT_TRUE(WaitFor([&] { return TestState == 1 && sim->armed(); }));
    SimulatedShot s;
    s.velocity = v;
    const int before = ShotCount;
    sim->FireNow(s);
    ASSERT_TRUE(WaitFor([&] { return ShotCount == before + 1; }));
  }
  ASSERT_TRUE(WaitFor([&] { return TestState == 1 && !form->TestingPage()->WindowLocked(); }));
  Click("bbnToMainScrn2");
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Session Lot|0", "Session Lot|1"}));

  // Replayed from the record.
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Session Lot", 1); });
  Click("bbnReplayTest1");
  ASSERT_TRUE(ReplayMode);
  EXPECT_EQ(C<QTableWidget>("StringGridTesting")->rowCount(), 3);
  Click("bbnToMainScrn2");
  EXPECT_FALSE(ReplayMode);

  // Printed to a file.
  Settings.StandardReport = true;
  Settings.RawDataReport = Settings.LargeSampleReport = false;
  FileReportOutput output;
  output.files = {folder / "session.pdf"};
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Session Lot", 1}}); });
  Click("bbnPrintout1");
  EXPECT_EQ(output.events, (std::vector<std::string>{"dialog", "file " + folder / "session.pdf"}));
  EXPECT_GT(std::filesystem::file_size(folder / "session.pdf"), 1000u);

  // Copied into the copy file.
  ui.answers = {MsgResult::Yes, MsgResult::Ok};
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Session Lot", 1}}); });
  Action("Copytests1")->trigger();
  EXPECT_EQ(TakeBoxes().back(), "1 of 1 test records copied to:\r\n\r\n" + Settings.CopyFile);
  EXPECT_EQ(StoredGroups(Settings.CopyFile), (std::vector<std::string>{"Session Lot|1"}));

  // The template loaded again.
  C<QLineEdit>("EditMuzlToScr1")->setText("3.00");
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Session Lot"); });
  Action("pmLoadTemplate")->trigger();
  EXPECT_EQ(Text("EditTestName"), "Session Lot");
  EXPECT_EQ(Text("EditMuzlToScr1"), "15.00");
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace

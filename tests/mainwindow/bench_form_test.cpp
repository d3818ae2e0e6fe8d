// The main window on the simulated instrument as the bench runs it: a metric setup typed into
// the window is shot on that range, the grid shows the bullet's BC, and the next Test starts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <vector>

#include "LinkClock.h"
#include "MainFormFixture.h"
#include "ReadyUSBUnit.h"
#include "SimulatedBench.h"
#include "SimulatedInstrument.h"
#include "TestLoopSupport.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

namespace {

class BenchFormTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // Switches the copied settings to metric units, so the typed texts are read as metric and
    // stored in the records in English units.
    CopySettings({{"UseEnglishUnits", "False"}});
    CopyDataFile("G1.dct");
    SetLinkClock(&clock);
    SimulatorOptions options;
    options.autoFire = true;
    options.fireDelayMs = 300;
    auto shots = ArmedTestShots();
    // Wraps the armed-test shot generator so each shot the simulator fires is also appended to
    // fired, in firing order, for comparison with the shot table.
    options.shots = [this, shots](char letter, int option, std::mt19937& random) {
      SimulatedShot s = shots(letter, option, random);
      fired.push_back(s);
      return s;
    };
    auto s = std::make_unique<SimulatedInstrument>(clock, options);
    SetUsbDriver(std::move(s));
  }
  void TearDown() override {
    form.reset();
    DetachInstrument();
    MainFormTest::TearDown();
  }
  // Begin Test, through the connection dialog once it is ready.
  void BeginTest() {
    // Registered before the click, because the connection dialog runs modally inside it. The
    // handler polls every 10 ms and presses the dialog's Begin Test only once that button is
    // enabled, then stops polling.
    WhenModalShown([](QWidget* w) {
      auto* dlg = qobject_cast<TfrmReadyUSB*>(w);
      ASSERT_NE(dlg, nullptr) << "not the connection dialog: " << w->objectName().toStdString();
      // The timer is held by a shared_ptr that its own slot captures. It therefore lives as long
      // as that connection, which ends when the dialog is destroyed.
      auto poll = std::make_shared<QTimer>();
      poll->setInterval(10);
      QObject::connect(poll.get(), &QTimer::timeout, dlg, [dlg, poll] {
        if (!dlg->bbnBeginTest->isEnabled()) return;
        poll->stop();
        dlg->bbnBeginTest->click();
      });
      poll->start();
    });
    QTest::mouseClick(C<QAbstractButton>("bbnBeginTest1"), Qt::LeftButton);
  }

  FakeLinkClock clock;
  std::vector<SimulatedShot> fired;
};

TEST_F(BenchFormTest, AMetricSetupTypedIntoTheWindowIsShotOnItsRange) {
  Start();
  ASSERT_FALSE(Settings.UseEnglishUnits);
  const std::pair<const char*, const char*> texts[] = {
      {"EditTestName", "Metric bench"}, {"EditMuzlToScr1", "2.50"}, {"EditScr1ToScr3", "2.000"},
      {"EditMuzlToTrgt", "89.0"},       {"EditTrgtSize", "100.00"}, {"EditTemperature", "24.0"},
      {"EditHumidity", "60.0"},         {"EditAltitude", "350"},    {"EditBaroPress", "745.0"},
  };
  for (auto [edit, text] : texts) C<QLineEdit>(edit)->setText(text);
  TMeasurementFlags flags = FullFlags();
  flags.BallisticCoefficient = true;
  MeasurementFlags = flags;
  form->RefreshSetup();

  BeginTest();
  ASSERT_TRUE(LinkConnected);
  // Waits for five shots and for the loop to return to state 1, reporting the shot count if it
  // times out.
  ASSERT_TRUE(WaitFor([&] { return ShotCount == 5 && TestState == 1; })) << "shots: " << ShotCount;
  // 89 m typed into the window is kept as 89 / 0.3048 ≈ 291.99 ft in the record.
  EXPECT_NEAR(CurrentTest.MuzlToTrgt, 89 / 0.3048, 0.01);
  // Every shot is compared with the first fired shot's BC, within 5 %, so all five are expected to
  // come from one bullet.
  const double bc = fired.front().bc;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(testing::Message() << "shot " << n);
    EXPECT_FALSE(CurrentTest.Omitted[n - 1]);
    EXPECT_NEAR(ShotTable[n].Velocity, fired[n - 1].velocity, fired[n - 1].velocity * 0.001);
    EXPECT_NEAR(ShotTable[n].BC, bc, bc * 0.05);
    EXPECT_LT(std::abs(ShotTable[n].TargetX), CurrentTest.TrgtSize / 2);
    EXPECT_LT(std::abs(ShotTable[n].TargetY), CurrentTest.TrgtSize / 2);
  }
  QTest::mouseClick(C<QAbstractButton>("bbnToMainScrn2"), Qt::LeftButton);
  // Back on the main screen, the BC field holds the group's BC, within the same 5 % of the
  // bullet's.
  EXPECT_NEAR(std::stod(Text("EditBC")), bc, bc * 0.05);

  // The next Test takes the group's BC and starts.
  BeginTest();
  // The second Begin Test opens no message box and runs as group 2 of the same test.
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(LinkConnected);
  EXPECT_EQ(C<QLabel>("LabelTestGroup")->text(), "2");
  QTest::mouseClick(C<QAbstractButton>("bbnToMainScrn2"), Qt::LeftButton);
}

}  // namespace

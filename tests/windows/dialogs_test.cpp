// The shot diagnosis window and the burst data dialog.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "BurstDat.h"
#include "BurstDatLogic.h"
#include "DiagMsg.h"
#include "DiagMsgLogic.h"
#include "ShotDiagnosis.h"
#include "WindowsTestSupport.h"

namespace {

using F = TMeasurementFlags;

class Diagnosis : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState();
    main = std::make_unique<StandInMainForm>();
  }
  void TearDown() override { main.reset(); }
  std::unique_ptr<StandInMainForm> main;
};

TEST_F(Diagnosis, ANormalShotWithoutErrorsAndItsRawTimes) {
  MeasurementFlags = TMeasurementFlags::Defaults();
  MeasurementFlags.EquipPressXducers = MeasurementFlags.PressCurveA = MeasurementFlags.PeakPressA = true;
  MeasurementFlags.EquipAcousticTarget = MeasurementFlags.TargetCoordinates = true;
  // The record is given the flags before any channel is filled, and the window reads both when it
  // is shown.
  FlagsToRecord(MeasurementFlags, CurrentTest);
  CurrentTest.ShotCount = 2;
  auto& ch = CurrentTest.Normal.Channels;
  // Shot 2 lives at index 1 of each per-shot array, hence n - 1 throughout.
  const int n = 2;
  CurrentTest.RefSource[n - 1] = 4;  // screen 1
  CurrentTest.Normal.FireTime[n - 1] = 0;
  CurrentTest.Normal.ThresholdTime[n - 1] = 5678.9;
  // Channels 0 to 2 are screens 1 to 3 and channels 3 to 6 microphones A to D in the expected
  // text; each value is multiplied by a million and rounded, so 0.0000306 gives 31 and 0.1101234
  // gives 110123.
  ch[0][n - 1] = 0;
  ch[1][n - 1] = 0.0000306;
  ch[2][n - 1] = 0.0035714;
  ch[3][n - 1] = 0.1101234;
  // A zero time shows as "- - - -", as for microphone B and the fire time, except on the reference
  // channel: screen 1 shows its 0 here.
  ch[4][n - 1] = 0;
  ch[5][n - 1] = 0.1102;
  ch[6][n - 1] = 0.11015;
  main->StringGridTesting->setCurrentCell(2, 0);
  TFormDiagMsg d;
  // No shot is passed, so the window takes row 2 of the main window's testing grid.
  EXPECT_EQ(d.Shot(), 2) << "the grid's selected row";
  EXPECT_EQ(d.windowTitle(), "Diagnostic Message");
  d.show();
  const std::string expected =
      "No errors are indicated for this shot.\r\n\r\n<<< Raw Data >>>\r\n\r\n"
      "Fire time:  - - - -\r\nThreshold time:  5678\r\n\r\n"
      "Screen 1:  0\r\nScreen 2:  31\r\nScreen 3:  3571\r\n\r\n"
      "Microphone A:  110123\r\nMicrophone B:  - - - -\r\nMicrophone C:  110200\r\nMicrophone D:  110150\r\n";
  // The threshold time is not scaled and keeps only its whole part: 5678.9 shows as 5678.
  EXPECT_EQ(d.Text(), expected);
  // The raw block is already in the text, and the raw data button is expected to be disabled with
  // it.
  EXPECT_FALSE(Child<QPushButton>(&d, "bbnRawData")->isEnabled());
  // Shown again (after another application was active): still one raw block.
  d.hide();
  d.show();
  EXPECT_EQ(d.Text(), expected);
  // Counting the heading catches a second show that appended another raw block.
  EXPECT_EQ(Child<QPlainTextEdit>(&d, "MemoMain")->toPlainText().count("<<< Raw Data >>>"), 1);
  SaveSnapshot(&d, "diagnosis_normal");

  // With the fire time as reference a fire time of 0 is shown; screen 1 of 0 is missing then.
  CurrentTest.RefSource[n - 1] = 2;
  // RawDataBlock builds the raw text without a window, so the changed reference can be checked
  // directly.
  const std::string raw = RawDataBlock(CurrentTest, n, MeasurementFlags);
  // The first 17 characters cover the whole fire time line and the start of the next, which proves
  // the line reads exactly 0.
  EXPECT_EQ(raw.substr(0, 17), "Fire time:  0\r\nTh");
  EXPECT_NE(raw.find("Screen 1:  - - - -"), std::string::npos);
}

TEST_F(Diagnosis, AVelocityOnlyShotWithScreenTwoMissing) {
  MeasurementFlags = TMeasurementFlags::Defaults();
  // Only the default flags are set, so the raw block holds only the three screen lines.
  FlagsToRecord(MeasurementFlags, CurrentTest);
  CurrentTest.ShotCount = 1;
  CurrentTest.Normal.Channels[0][0] = 0.0000012;
  CurrentTest.Normal.Channels[2][0] = 0.0035714;
  // Flagging screen 2 on shot 1 yields the message ahead of the raw block; its channel is left at
  // 0 and shows as missing.
  SetShotFlag(CurrentTest, kFlagScreen2, 1, 1);
  // The shot is passed as 1 here instead of being read from a grid, and there is no parent.
  TFormDiagMsg d(nullptr, 1);
  d.show();
  EXPECT_EQ(
      d.Text(),
      "Screen 2 did not trigger.\r\nThis does not affect other measurements.\r\n\r\n<<< Raw Data >>>\r\n\r\n"
      "Screen 1:  1\r\nScreen 2:  - - - -\r\nScreen 3:  3571\r\n");
  // A garbled record's times that are no number show as missing.
  CurrentTest.Normal.Channels[0][0] = HUGE_VAL;
  // An infinite time and a NaN both show as missing, like a zero.
  CurrentTest.Normal.Channels[2][0] = std::nan("");
  EXPECT_EQ(RawDataBlock(CurrentTest, 1, MeasurementFlags),
            "Screen 1:  - - - -\r\nScreen 2:  - - - -\r\nScreen 3:  - - - -\r\n");
  // A shot beyond the record has no values.
  EXPECT_EQ(RawDataBlock(CurrentTest, 21, MeasurementFlags),
            "Screen 1:  - - - -\r\nScreen 2:  - - - -\r\nScreen 3:  - - - -\r\n");
}

TEST_F(Diagnosis, ABurstShotAndTheModalWindow) {
  // Plain construction instead of Defaults(): only the three burst flags below are set, and the
  // raw block lists just screens 1 and 3.
  MeasurementFlags = TMeasurementFlags();
  MeasurementFlags.RoundNumber = MeasurementFlags.BurstRateOfFire = MeasurementFlags.BurstInstVelocity = true;
  FlagsToRecord(MeasurementFlags, CurrentTest);
  CurrentTest.ShotCount = 3;
  // Burst times are not multiplied by a million as the normal channels are: 60000 shows as 60000
  // and 64012.4 as 64012.
  CurrentTest.Burst.BurstChannels[0][1] = 60000;
  CurrentTest.Burst.BurstChannels[2][1] = 64012.4;
  SetShotFlag(CurrentTest, kFlagRateOfFire, 2, 1);
  main->StringGridTesting->setCurrentCell(2, 0);
  TFormDiagMsg d(main.get());
  std::string text;
  // The callback runs once exec shows the window, so the text is read and the window closed from
  // inside the modal loop; without the key press exec would not return.
  WhenModalShown([&](QWidget* m) {
    text = static_cast<TFormDiagMsg*>(m)->Text();
    SaveSnapshot(m, "diagnosis_burst");
    QTest::keyClick(m, Qt::Key_Return);  // the default button: Close
  });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(text,
            "Rate not calculated because of prior shot.\r\n\r\n<<< Raw Data >>>\r\n\r\n"
            "Screen 1:  60000\r\nScreen 3:  64012\r\n");
  // Shots 1 and 500 hold no burst values, so both lines show as missing.
  EXPECT_EQ(RawDataBlock(CurrentTest, 1, MeasurementFlags), "Screen 1:  - - - -\r\nScreen 3:  - - - -\r\n");
  EXPECT_EQ(RawDataBlock(CurrentTest, 500, MeasurementFlags), "Screen 1:  - - - -\r\nScreen 3:  - - - -\r\n");
}

TEST(BurstChecks, RateAndVelocityLimits) {
  // The test texts use '.' as the decimal point, so the global separator is set to match before
  // parsing.
  LocaleDecimalChar = '.';
  struct Case {
    const char* text;
    std::string shown;
    bool ok;
  };
  // The typed text is rounded before it is checked against 4 to 10,000: 3.6 becomes 4 and passes,
  // 3.4 becomes 3 and fails, 10000.6 becomes 10001 and fails. A leading number is read and
  // trailing text ignored; text with no number keeps the current 2000.
  const Case rates[] = {
      {"3.6", "4", true},        {"10000.4", "10000", true}, {"10000.6", "10001", false}, {"3.4", "3", false},
      {" 600 rpm", "600", true}, {"fast", "2000", true},  // no number: the current value
      {"", "2000", true},
  };
  for (const Case& c : rates) {
    SCOPED_TRACE(c.text);
    const BurstEntryCheck r = CheckBurstRate(c.text, 2000);
    EXPECT_EQ(r.Shown, c.shown);
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_EQ(r.Message, c.ok ? "" : "The maximum rate must be from\r\n4 to 10,000 rounds per minute");
  }
  const Case english[] = {{"149.6", "150", true},
                          {"149.4", "149", false},
                          {"5900", "5900", true},
                          {"5901", "5901", false},
                          {"slow", "750", true}};
  for (const Case& c : english) {
    SCOPED_TRACE(c.text);
    // Factors of 1 both ways: the velocity is shown in the unit it is stored in, with limits 150
    // to 5900.
    const BurstEntryCheck v = CheckBurstVelocity(c.text, 750, 1, 1, "fps");
    EXPECT_EQ(v.Shown, c.shown);
    EXPECT_EQ(v.Ok, c.ok);
    EXPECT_EQ(v.Message, c.ok ? "" : "The minimum velocity must be from\r\n150 to 5900 fps");
  }
  // Metric: limits Trunc(149 × 0.3048 + 1) = 46 and Trunc(5900 × 0.3048) = 1798 mps.
  const double c = 0.30480000376701355;
  const Case metric[] = {
      {"46", "46", true}, {"45", "45", false}, {"1798", "1798", true}, {"1799", "1799", false}};
  for (const Case& m : metric) {
    SCOPED_TRACE(m.text);
    const BurstEntryCheck v = CheckBurstVelocity(m.text, 750, c, 1 / c, "mps");
    EXPECT_EQ(v.Ok, m.ok);
    EXPECT_EQ(v.Message, m.ok ? "" : "The minimum velocity must be from\r\n46 to 1798 mps");
  }
  // Shown and read back unchanged, a stored value stays what it was to the bit; a text typed in
  // is its rounded value converted.
  EXPECT_EQ(BurstVelocityText(750, c), "229");
  // The last argument is the stored value the text came from; since "229" is what 750 shows, the
  // result is 750 itself and not 229 / c ≈ 751.31.
  EXPECT_EQ(CheckBurstVelocity("229", 750, c, 1 / c, "mps", 750.0).Value, 750.0);
  EXPECT_EQ(CheckBurstRate("2000", 1999.6, 1999.6).Value, 1999.6);
  EXPECT_NEAR(CheckBurstVelocity("228.6", 750, c, 1 / c, "mps").Value, 751.31, 0.01);
  // A value shown from a setting beyond the limits is refused as it stands.
  EXPECT_FALSE(CheckBurstVelocity("46", 149.5, c, 1 / c, "mps", 149.5).Ok);
}

// Every test starts from a reset state with a maximum rate of 2000 and a minimum velocity of 750.
class BurstDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState();
    Settings.BurstMaxExpRate = 2000;
    Settings.BurstMinExpVel = 750;
  }
  // Each message box the dialog raises is recorded in shown and answered from answers; an empty
  // shown means no box appeared.
  GuiScriptedInterface ui;
};

TEST_F(BurstDialog, OpensWithTheSettingsAndOkStoresValidValues) {
  TFormBurstDat d;
  d.show();
  // Focus checks and Tab presses need the dialog to be the active window.
  QApplication::setActiveWindow(&d);
  auto* rate = Child<QLineEdit>(&d, "EditMaxRate");
  auto* vel = Child<QLineEdit>(&d, "EditMinVel");
  EXPECT_EQ(d.windowTitle(), "Enter Data For Burst Test");
  EXPECT_EQ(rate->text(), "2000");
  EXPECT_EQ(vel->text(), "750");
  EXPECT_EQ(Child<QLabel>(&d, "LabelVel")->text(), "fps");
  EXPECT_TRUE(rate->hasFocus());
  SaveSnapshot(&d, "burst_dialog");
  // Leaving an edit checks it: 3.6 is shown as 4 and taken.
  rate->setText("3.6");
  // Leaving the edit runs the check and stores the accepted value in Settings at once, before OK.
  QTest::keyClick(rate, Qt::Key_Tab);
  EXPECT_EQ(rate->text(), "4");
  EXPECT_DOUBLE_EQ(Settings.BurstMaxExpRate, 4);
  vel->setText("149.6");
  // OK checks the velocity edit too: 149.6 is shown as 150 and stored.
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(vel->text(), "150");
  EXPECT_DOUBLE_EQ(Settings.BurstMinExpVel, 150);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(BurstDialog, EnterOnOkChecksTheFocusedEditFirst) {
  TFormBurstDat d;
  d.show();
  QApplication::setActiveWindow(&d);
  auto* rate = Child<QLineEdit>(&d, "EditMaxRate");
  rate->setFocus();
  rate->setText("10000.6");
  ui.answers = {MsgResult::Ok};
  // Return presses the default button while the focus stays in the edit, so OK has to check the
  // focused edit itself.
  QTest::keyClick(rate, Qt::Key_Return);  // the default button, without leaving the edit
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The maximum rate must be from\r\n4 to 10,000 rounds per minute");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Information);
  EXPECT_TRUE(d.isVisible()) << "an invalid value keeps the dialog open";
  EXPECT_TRUE(d.InputError());
  // The refused text is still replaced by its rounded form.
  EXPECT_EQ(rate->text(), "10001");
  EXPECT_DOUBLE_EQ(Settings.BurstMaxExpRate, 2000) << "the refused value is not used";
  // The focus is handed back through the event queue, so events are processed before it is
  // checked.
  QApplication::processEvents();
  EXPECT_TRUE(rate->hasFocus());
  // The velocity is checked as well before OK closes: 5901 is refused with the limits.
  rate->setText("1200");
  auto* vel = Child<QLineEdit>(&d, "EditMinVel");
  vel->setText("5901");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(rate, Qt::Key_Return);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, "The minimum velocity must be from\r\n150 to 5900 fps");
  EXPECT_TRUE(d.isVisible());
  EXPECT_DOUBLE_EQ(Settings.BurstMaxExpRate, 1200);
  EXPECT_DOUBLE_EQ(Settings.BurstMinExpVel, 750);
  vel->setText("900");
  // With both values valid, Return from the velocity edit closes the dialog and stores 900.
  QTest::keyClick(vel, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_DOUBLE_EQ(Settings.BurstMinExpVel, 900);
}

// Both edits hold a value out of their limits: leaving the rate shows its box once and the focus
// goes back to it; the velocity edit, which only received the focus on its way, is not checked
// (its box would send the focus back to it, and the two boxes would follow each other for ever).
TEST_F(BurstDialog, TwoBadValuesShowOneBoxAndTheFocusGoesBack) {
  TFormBurstDat d;
  d.show();
  QApplication::setActiveWindow(&d);
  auto* rate = Child<QLineEdit>(&d, "EditMaxRate");
  auto* vel = Child<QLineEdit>(&d, "EditMinVel");
  rate->setFocus();
  rate->setText("2");
  vel->setText("100");
  // Four answers cover a box loop that the events below would otherwise run into.
  ui.answers = {MsgResult::Ok, MsgResult::Ok, MsgResult::Ok, MsgResult::Ok};
  // The rate is left once with Tab and once by clicking the velocity edit; both must behave alike.
  for (bool mouse : {false, true}) {
    SCOPED_TRACE(mouse ? "mouse" : "Tab");
    ui.shown.clear();
    if (mouse)
      QTest::mouseClick(vel, Qt::LeftButton);
    else
      QTest::keyClick(rate, Qt::Key_Tab);
    // The loop stops early at 5 boxes, so two boxes following each other show up as a failed count
    // and the test does not hang.
    for (int i = 0; i < 20 && ui.shown.size() < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "The maximum rate must be from\r\n4 to 10,000 rounds per minute");
    EXPECT_TRUE(rate->hasFocus());
    EXPECT_EQ(vel->text(), "100") << "the velocity was not checked";
  }
  // Mended, the rate lets the focus go; leaving the velocity then checks it.
  ui.shown.clear();
  rate->setText("1200");
  // With the rate at 1200 the focus moves on to the velocity edit without any box.
  QTest::keyClick(rate, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(vel->hasFocus());
  EXPECT_TRUE(ui.shown.empty());
  ui.answers = {MsgResult::Ok};
  // Clicking the rate leaves the velocity edit, which now gets checked, and its box returns the
  // focus to it.
  QTest::mouseClick(rate, Qt::LeftButton);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The minimum velocity must be from\r\n150 to 5900 fps");
  EXPECT_TRUE(vel->hasFocus());
}

TEST_F(BurstDialog, OnlyAValidOkClosesIt) {
  TFormBurstDat d;
  WhenModalShown([&](QWidget* m) {
    // Escape and the title bar are both refused; only the OK button can end exec.
    QTest::keyClick(m, Qt::Key_Escape);
    EXPECT_TRUE(m->isVisible()) << "Escape does not close it";
    EXPECT_FALSE(m->close()) << "nor does the title bar";
    EXPECT_TRUE(m->isVisible());
    // The settings from SetUp are within the limits, so OK accepts.
    Child<QPushButton>(m, "bbnOK")->click();
  });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
}

TEST_F(BurstDialog, MetricVelocityInMetresPerSecond) {
  // FreshState(true) gives a state in which the velocity is shown in mps, as the label check below
  // confirms.
  FreshState(true);
  Settings.BurstMaxExpRate = 1999.6;
  Settings.BurstMinExpVel = 750;
  {
    // OK on the values as shown keeps the settings to the bit.
    TFormBurstDat d;
    d.show();
    QApplication::setActiveWindow(&d);
    // The texts are left as shown, "2000" and "229", so OK keeps 1999.6 and 750 exactly; EXPECT_EQ
    // is used, not a tolerance.
    QTest::keyClick(Child<QLineEdit>(&d, "EditMaxRate"), Qt::Key_Tab);
    QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Settings.BurstMaxExpRate, 1999.6);
    EXPECT_EQ(Settings.BurstMinExpVel, 750.0);
  }
  TFormBurstDat d;
  d.show();
  QApplication::setActiveWindow(&d);
  auto* vel = Child<QLineEdit>(&d, "EditMinVel");
  EXPECT_EQ(vel->text(), "229");
  EXPECT_EQ(Child<QLabel>(&d, "LabelVel")->text(), "mps");
  // 45 lies below the metric minimum of 46.
  vel->setText("45");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(vel, Qt::Key_Return);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The minimum velocity must be from\r\n46 to 1798 mps");
  vel->setText("229");
  // Typed in after the refused 45, 229 is taken as entered text and converted: 229 / 0.3048 ≈
  // 751.3, not the 750 kept above.
  QTest::keyClick(vel, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_NEAR(Settings.BurstMinExpVel, 751.3, 0.1);
}

}  // namespace

// The pressure and humidity calculators: the exit checks, OK with the mouse and with Enter, the
// values they write into the main window, and the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AbosPres.h"
#include "Calculators.h"
#include "DragTables.h"
#include "Helpers.h"
#include "ParameterValues.h"
#include "TempFolder.h"
#include "WetBulb.h"
#include "calc_fixture.h"

namespace {

// Shows the dialog (not modally) with the window active, so focus and keys behave as on a desktop.
void ShowActive(QDialog& d) {
  // qWaitForWindowActive waits until the window is really active, so the first focus and key
  // events reach the dialog. A failed ASSERT here returns from this helper only.
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
}

// Puts the text into the edit and the focus there, without running the exit check of the edit
// left behind.
void Type(QLineEdit* edit, const QString& text) {
  // setText causes no focus change, so the edit's own exit check waits until the focus later
  // leaves it.
  edit->setFocus();
  edit->setText(text);
}

// The two calculations from the texts of the edits.
std::string RelativePressureText(const std::string& altitude, const std::string& absolute) {
  // The altitude text is turned into feet, and the absolute pressure is passed as typed, in the
  // current units. Shown is the formatted result.
  return RelativePressure(AltitudeFeet(altitude), absolute).Shown;
}
THumidityOutcome Humidity(const std::string& dry, const std::string& wet) {
  // Both bulbs go to Fahrenheit first, so the metric cases use the same table and limits.
  return CalculateHumidity(BulbFahrenheit(dry), BulbFahrenheit(wet));
}

using PressureCalculatorTest = CalculatorTest;

// The dialog copies the altitude from the main window and takes its unit labels from the English
// units the fixture loads. When shown, it starts with the focus in the absolute pressure edit.
TEST_F(PressureCalculatorTest, CaptionsAndFieldsComeFromTheMainWindow) {
  main.Edit("EditAltitude")->setText("1500");
  TFormAbsoPres d;
  EXPECT_EQ(d.windowTitle(), "Calculate Relative Pressure");
  EXPECT_EQ(d.size(), QSize(287, 168));
  EXPECT_EQ(Child<QLabel>(&d, "Label5")->text(), "feet");
  EXPECT_EQ(Child<QLabel>(&d, "Label4")->text(), "in Hg");
  EXPECT_EQ(Child<QLineEdit>(&d, "EditAltitude")->text(), "1500");
  EXPECT_EQ(Child<QLabel>(&d, "Label2")->text(),
            "Calculate reported barometric pressure from altitude and absolute barometric pressure.");
  ShowActive(d);
  EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(&d, "EditAbsolute"));
  SaveSnapshot(&d, "calc_pressure");
}

// At altitude 0 the reported pressure equals the absolute one, so 29.53 replaces the 29.92 already
// in the main window without a box.
TEST_F(PressureCalculatorTest, StandardPressureAtSeaLevelStaysAsIs) {
  main.Edit("EditAltitude")->setText("0");
  main.Edit("EditBaroPress")->setText("29.92");
  TFormAbsoPres d;
  Child<QLineEdit>(&d, "EditAbsolute")->setText("29.53");
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "29.53");
  EXPECT_TRUE(ui.shown.empty());
}

// Both ends are accepted: 10 and 36 in Hg, or 254 and 914.4 mm Hg, which are the same limits times
// 25.4. Text is trimmed. Text that is not a number, or empty text, passes and shows the standard
// pressure: 29.92 in Hg, or 29.92 × 25.4 = 759.97 mm Hg. A refused text is shown as typed.
TEST_F(PressureCalculatorTest, AbsolutePressureLimitsAreInclusive) {
  struct Case {
    bool metric;
    const char* text;
    bool ok;
    const char* shown;
  };
  const Case cases[] = {
      {false, "10", true, "10.00"},      {false, "36", true, "36.00"},      {false, "9.99", false, "9.99"},
      {false, "36.01", false, "36.01"},  {false, "  25.5 ", true, "25.50"}, {false, "abc", true, "29.92"},
      {true, "254", true, "254.00"},     {true, "914.4", true, "914.40"},   {true, "253.99", false, "253.99"},
      {true, "914.41", false, "914.41"}, {true, "", true, "759.97"},
  };
  for (const Case& c : cases) {
    UseUnits(c.metric);
    const TCalculatorCheck r = CheckAbsolutePressure(c.text);
    EXPECT_EQ(r.Ok, c.ok) << c.text;
    EXPECT_EQ(r.Shown, c.shown) << c.text;
  }
  UseUnits(false);
  EXPECT_EQ(CheckAbsolutePressure("9.99").Message,
            "  <<< Range Error >>>\r\n\r\nMinumum Value:  10.00 in Hg\r\nMaximum Value:  36.00 in Hg");
  UseUnits(true);
  EXPECT_EQ(CheckAbsolutePressure("1000").Message,
            "  <<< Range Error >>>\r\n\r\nMinumum Value:  254.00 mm Hg\r\nMaximum Value:  914.40 mm Hg");
}

// Leaving the edit with 36.01 gives one error box, keeps the text and puts the focus back. Leaving
// it with 36 passes silently and formats the text as 36.00.
TEST_F(PressureCalculatorTest, LeavingTheAbsolutePressureRefusesOutOfRangeAndKeepsTheText) {
  TFormAbsoPres d;
  ShowActive(d);
  auto* absolute = Child<QLineEdit>(&d, "EditAbsolute");
  auto* altitude = Child<QLineEdit>(&d, "EditAltitude");
  Type(absolute, "36.01");
  ui.answers = {MsgResult::Ok};
  altitude->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(absolute->text(), "36.01");
  EXPECT_EQ(QApplication::focusWidget(), absolute);

  Type(absolute, "36");
  altitude->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(absolute->text(), "36.00");
}

// Return runs the focused edit's check before OK acts: 9.99 is refused, the dialog stays open and
// the main window keeps 29.92. The altitude is checked the same way. Only with both values in
// range does Return accept and write 29.53.
TEST_F(PressureCalculatorTest, EnterOnOkChecksTheFocusedEditFirst) {
  main.Edit("EditAltitude")->setText("0");
  main.Edit("EditBaroPress")->setText("29.92");
  TFormAbsoPres d;
  ShowActive(d);
  auto* absolute = Child<QLineEdit>(&d, "EditAbsolute");
  Type(absolute, "9.99");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(absolute, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("Range Error"), std::string::npos);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "29.92");
  EXPECT_EQ(QApplication::focusWidget(), absolute);

  // An altitude out of its range is refused the same way (box 0024), before any pressure.
  auto* altitude = Child<QLineEdit>(&d, "EditAltitude");
  Type(absolute, "29.53");
  Type(altitude, "99999");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(altitude, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_NE(ui.shown[1].text.find("Error No: 0024"), std::string::npos);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "29.92");

  Type(altitude, "0");
  QTest::keyClick(altitude, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "29.53");
}

// At 0 m the metric absolute pressure comes back unchanged, and the dialog writes it with two
// decimals.
TEST_F(PressureCalculatorTest, HigherAltitudeRaisesTheReportedPressureAndMetricRoundTrips) {
  EXPECT_EQ(RelativePressureText("0", "29.53"), "29.53");
  // At 5000 ft the standard pressure is 24.57 inHg: an absolute 24.90 is reported as 29.93.
  EXPECT_EQ(RelativePressureText("5000", "24.90"), "29.93");
  UseUnits(true);
  // 29.53 inHg = 750.06 mm Hg at 0 m.
  EXPECT_EQ(RelativePressureText("0", "750.06"), "750.06");

  main.Edit("EditAltitude")->setText("0.00");
  TFormAbsoPres d;
  Child<QLineEdit>(&d, "EditAbsolute")->setText("750.06");
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "750.06");
}

// Cancel skips the exit check, so the out-of-range 40 brings no box and the main window keeps
// 29.92.
TEST_F(PressureCalculatorTest, CancelChangesNothing) {
  main.Edit("EditBaroPress")->setText("29.92");
  TFormAbsoPres d;
  ShowActive(d);
  Type(Child<QLineEdit>(&d, "EditAbsolute"), "40");
  QTest::mouseClick(Child<QPushButton>(&d, "bbnCancel"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(main.Edit("EditBaroPress")->text(), "29.92");
  EXPECT_TRUE(ui.shown.empty());
}

using HumidityCalculatorTest = CalculatorTest;

// The dry bulb comes from the main window's temperature, and both labels show °F. The focus starts
// in the wet bulb edit.
TEST_F(HumidityCalculatorTest, CaptionsAndFieldsComeFromTheMainWindow) {
  main.Edit("EditTemperature")->setText("72.0");
  TFormWetBulb d;
  EXPECT_EQ(d.windowTitle(), "Calculate Humidity");
  EXPECT_EQ(Child<QLabel>(&d, "Label4")->text(), QString::fromUtf8("°F"));
  EXPECT_EQ(Child<QLabel>(&d, "Label5")->text(), QString::fromUtf8("°F"));
  EXPECT_EQ(Child<QLineEdit>(&d, "EditDryBulb")->text(), "72.0");
  ShowActive(d);
  EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(&d, "EditWetBulb"));
  Child<QLineEdit>(&d, "EditWetBulb")->setText("65.0");
  SaveSnapshot(&d, "calc_humidity");
}

TEST_F(HumidityCalculatorTest, EqualBulbsGiveSaturationAndTheTableGivesTheRest) {
  struct Case {
    bool metric;
    const char* dry;
    const char* wet;
    const char* humidity;
  };
  const Case cases[] = {
      {false, "70", "70", "100.0"},    // wet = dry
      {false, "70", "69.5", "100.0"},  // less than 1 °F apart
      {false, "68", "39.2", "0.0"},    // 20 °C, 16 °C depression: a 0 of the table is a value
      {true, "20", "20", "100.0"},
  };
  // Each case sets its units before its texts are converted, so the metric case reads 20 as °C.
  for (const Case& c : cases) {
    UseUnits(c.metric);
    const THumidityOutcome o = Humidity(c.dry, c.wet);
    EXPECT_EQ(o.Refusal, HumidityRefusal::None) << c.dry << "/" << c.wet;
    EXPECT_EQ(o.Humidity.Shown, c.humidity) << c.dry << "/" << c.wet;
  }
  UseUnits(false);
  // Between the table's rows and columns: the value of the core's interpolation.
  const THumidityOutcome o = Humidity("72.5", "61.3");
  // The expected text is the core's own ComputeHumidity value, formatted the way the dialog
  // formats it. The test therefore checks the wiring, not the interpolation.
  const double expected = ComputeHumidity(72.5, 61.3);
  EXPECT_GT(expected, 0);
  EXPECT_EQ(o.Humidity.Shown, ParameterNumberText(8, expected));
}

TEST_F(HumidityCalculatorTest, OkWritesTheHumidityAndARealZero) {
  main.Edit("EditTemperature")->setText("68.0");
  main.Edit("EditHumidity")->setText("45.0");
  TFormWetBulb d;
  Child<QLineEdit>(&d, "EditWetBulb")->setText("39.2");
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(main.Edit("EditHumidity")->text(), "0.0");
  EXPECT_TRUE(ui.shown.empty());
}

// ProgramFolder points at an empty folder, so the table file is missing. OK shows the error naming
// the path, the dialog stays open and the humidity field keeps 45.0.
TEST_F(HumidityCalculatorTest, MissingOrShortTableShowsTheErrorAndKeepsTheField) {
  TempFolder folder;
  ProgramFolder = folder.path();
  main.Edit("EditTemperature")->setText("70.0");
  main.Edit("EditHumidity")->setText("45.0");
  {
    TFormWetBulb d;
    ShowActive(d);
    Type(Child<QLineEdit>(&d, "EditWetBulb"), "60.0");
    ui.answers = {MsgResult::Ok};
    QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(ui.shown[0].text, "Could not read the humidity table\r\n" + folder.path() +
                                    "wdtable.tsr\r\n\r\nCan't find file\r\n\r\nThe humidity is not changed.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(main.Edit("EditHumidity")->text(), "45.0");
  }
  // A table cut short: row 30 is missing.
  WriteFileBytes(folder / "wdtable.tsr", std::string(20 * kHumidityRowBytes, '\x50'));
  // A file of only 20 rows fails the length check, so the refusal is TableUnreadable with that
  // message.
  const THumidityOutcome o = Humidity("70.0", "60.0");
  EXPECT_EQ(o.Refusal, HumidityRefusal::TableUnreadable);
  EXPECT_NE(o.Message.find("Invalid length of file"), std::string::npos);
  // Equal bulbs need no table.
  EXPECT_EQ(Humidity("70.0", "70.0").Humidity.Shown, "100.0");
}

// The wet bulb may not exceed the dry bulb, and the dry bulb must lie within the table's 14 to 104
// °F, which are -10 to 40 °C in metric. Each refusal carries its own message.
TEST_F(HumidityCalculatorTest, RefusalsKeepTheDialogOpen) {
  const THumidityOutcome above = Humidity("60", "61");
  EXPECT_EQ(above.Refusal, HumidityRefusal::WetAboveDry);
  EXPECT_EQ(above.Message, "The wet bulb temperature can't be higher\r\nthan the dry bulb temperature.");
  const THumidityOutcome hot = Humidity("110", "80");
  EXPECT_EQ(hot.Refusal, HumidityRefusal::DryBulbOutOfTable);
  EXPECT_EQ(hot.Message,
            "The humidity table covers dry bulb temperatures\r\nfrom 14.0 to 104.0 \xB0"
            "F only.");
  UseUnits(true);
  EXPECT_EQ(Humidity("45", "30").Message,
            "The humidity table covers dry bulb temperatures\r\nfrom -10.0 to 40.0 \xB0"
            "C only.");
  UseUnits(false);

  // In the dialog the same refusal shows its message, keeps the dialog open with the focus on the
  // wet bulb edit and leaves the main window's 45.0.
  main.Edit("EditTemperature")->setText("60.0");
  main.Edit("EditHumidity")->setText("45.0");
  TFormWetBulb d;
  ShowActive(d);
  auto* wet = Child<QLineEdit>(&d, "EditWetBulb");
  Type(wet, "61.0");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(wet, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, above.Message);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(QApplication::focusWidget(), wet);
  EXPECT_EQ(main.Edit("EditHumidity")->text(), "45.0");
}

// A wet bulb of 999 fails the edit's range check (box 0024) before any humidity is worked out.
// Then 70 equals the dry bulb, so Return accepts, reformats the edit to 70.0 and writes 100.0.
TEST_F(HumidityCalculatorTest, EnterOnOkChecksTheTemperaturesFirst) {
  main.Edit("EditTemperature")->setText("70.0");
  main.Edit("EditHumidity")->setText("45.0");
  TFormWetBulb d;
  ShowActive(d);
  auto* wet = Child<QLineEdit>(&d, "EditWetBulb");
  Type(wet, "999");
  ui.answers = {MsgResult::Ok};
  QTest::keyClick(wet, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("Error No: 0024"), std::string::npos);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(main.Edit("EditHumidity")->text(), "45.0");
  EXPECT_EQ(QApplication::focusWidget(), wet);

  Type(wet, "70");
  QTest::keyClick(wet, Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(wet->text(), "70.0");
  EXPECT_EQ(main.Edit("EditHumidity")->text(), "100.0");
}

}  // namespace

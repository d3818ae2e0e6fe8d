/*
 * Tests number formatting, conversion between stored and displayed parameter values, the reading
 * and checking of entered text, the time base selector and whole-setup validation. These functions
 * share globals: LocaleDecimalChar, EntryError, FileErrorState, ParamActive, ParamDPFormat,
 * EightMsAllowed and MeasurementFlags. Each test therefore sets the globals it depends on before
 * calling. Most tests use the ShippedSettingsTest fixture. SetupValidationTest also fills a field
 * map with every checked parameter's formatted default, so a test only has to spoil the fields it
 * means to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "DisplayTestSupport.h"
#include "ParameterValues.h"
#include "TempFolder.h"

namespace {

using ParameterValuesTest = ShippedSettingsTest;

TEST(NumberFormat, DecimalsDigitsAndScientific) {
  // FormatNumber reads this global separator, and another test may have left a comma in it.
  LocaleDecimalChar = '.';
  struct Case {
    double v;
    int decimals, digits;
    const char* text;
  };
  // digits caps the significant digits, and the result is padded to decimals: 123.456 at 4 digits
  // is 123.5, shown as 123.50. When a value needs more than digits integer digits it turns
  // scientific: 9999999.6 rounds to 10000000, which is eight digits, so it shows as 1E7. A
  // negative that rounds to zero loses its sign.
  const Case cases[] = {
      {12.3456, 2, 7, "12.35"},
      {1234.5678, 2, 7, "1234.57"},
      {3, 2, 7, "3.00"},
      {-1, 2, 7, "-1.00"},
      {0, 3, 7, "0.000"},
      {0.125, 2, 7, "0.13"},  // halves away
      {-0.125, 2, 7, "-0.13"},
      {-0.004, 2, 7, "0.00"},
      {0.006, 2, 7, "0.01"},
      {999.996, 2, 7, "1000.00"},
      {123.456, 2, 4, "123.50"},
      {5, 0, 5, "5"},
      {2.5, 0, 5, "3"},
      {1234567, 2, 7, "1234567.00"},
      {12345678.9, 2, 7, "1.234568E7"},
      {9999999.6, 0, 7, "1E7"},
      {-12345678, 1, 7, "-1.234568E7"},
      {0.000123, 6, 7, "0.000123"},
      {68.0, 1, 7, "68.0"},
      {19.99998, 2, 7, "20.00"},
      // A garbled record's values that are no number: the dashes the reports print too.
      {std::nan(""), 2, 7, "----"},
      {HUGE_VAL, 0, 5, "----"},
      {-HUGE_VAL, 2, 7, "----"},
  };
  // Streaming the value names the failing case.
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.v, c.decimals, c.digits), c.text) << c.v;
}

TEST(NumberFormat, UsesTheLocaleSeparator) {
  LocaleDecimalChar = ',';
  EXPECT_EQ(FormatNumber(12.3456, 2, 7), "12,35");
  EXPECT_EQ(FormatNumber(12345678.9, 2, 7), "1,234568E7");
  // Restored because the separator is global and later tests expect a point.
  LocaleDecimalChar = '.';
}

TEST_F(ParameterValuesTest, ConversionsOfEveryFactor) {
  // Metric units, so every case below goes through its conversion factor.
  UseUnits(true);
  struct Case {
    int n;
    double stored, display;
  };
  // Display values of the metric defaults (factors in single precision).
  const double f = 0.3048f, c35 = 2.54f, d4 = 25.4f, p = 0.0689476f, w = 0.06479891f;
  // Each expected display value is the stored value times the factor, or divided by it for 38 and
  // 43. For example, 10 stored for 2 shows as 10 * 0.3048f, and 8 and 32 show as stored.
  const Case cases[] = {
      {2, 10, 10 * f},    {3, 4, 4 * f},           {5, 300, 300 * f}, {9, 1000, 1000 * f}, {46, 2, 2 * f},
      {6, 48, 48 * c35},  {10, 29.92, 29.92 * d4}, {8, 50, 50},       {32, 0.5, 0.5},      {27, 100, 100 * p},
      {39, 100, 100 * p}, {44, 10000, 10000 * p},  {45, 1, p},        {47, 50, 50 * p},    {38, 1, 1 / p},
      {43, 2, 2 / p},     {30, 150, 150 * w},      {34, 40, 40 * w},
  };
  for (const Case& k : cases) {
    // The tolerance is relative, 1e-9 of the magnitude. The second check converts the display
    // value back, so both directions must use the same factor.
    EXPECT_NEAR(DisplayValue(k.n, k.stored), k.display, 1e-9 * std::fabs(k.display)) << k.n;
    EXPECT_NEAR(StoredValue(k.n, DisplayValue(k.n, k.stored)), k.stored, 1e-9 * std::fabs(k.stored)) << k.n;
  }
  // Parameters 1 and 40 have no numeric display, so they format as empty text, and text entered
  // for 15 stores 0.
  EXPECT_EQ(FormatParameterValue(1, 5), "");
  EXPECT_EQ(FormatParameterValue(40, 10), "");
  EXPECT_EQ(StoredParameterValue(15, "Gun"), 0);
}

TEST_F(ParameterValuesTest, ValuesThatAreNoNumberShowDashesThatStoreTheParseDefault) {
  for (bool metric : {false, true}) {
    UseUnits(metric);
    // Dashes come out for no-number values in both unit systems. Read back, the dashes must give a
    // finite stored value within that parameter's limits.
    for (int n : {2, 6, 7, 8, 10, 27, 30, 32, 34, 38, 43, 46}) {
      for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(FormatParameterValue(n, v), "----") << n;
      // The dashes are no number: the minimum read as a displayed value, converted, in range.
      const double stored = StoredParameterValue(n, "----");
      EXPECT_TRUE(std::isfinite(stored)) << n;
      EXPECT_GE(stored, ParamMinRange[n]) << n;
      EXPECT_LE(stored, ParamMaxRange[n]) << n;
    }
  }
  // A finite stored value whose display value is beyond a double (charge per pressure unit
  // divided by the metric pressure factor).
  EXPECT_EQ(FormatParameterValue(43, 1e308), "----");
  // Read back like any other text that is no number.
  EXPECT_EQ(StoredParameterValue(3, "----"), StoredParameterValue(3, "abc"));
}

TEST_F(ParameterValuesTest, MetricTemperatureRoundTrip) {
  UseUnits(true);
  // 68 stored shows as 20 in metric. This conversion has an offset, not only a factor.
  EXPECT_EQ(FormatParameterValue(7, 68), "20.0");  // one decimal in the shipped settings
  // ParamDPFormat sets the decimals used by the formatting.
  ParamDPFormat[7] = 2;
  EXPECT_EQ(FormatParameterValue(7, 68), "20.00");
  // The value is compared as near rather than equal, because the back conversion of 20 need not
  // give exactly 68.
  EXPECT_NEAR(StoredParameterValue(7, "20"), 68.0, 1e-4);
  EXPECT_FALSE(EntryError);
  // In imperial units the stored value is the displayed one, so the match is exact.
  UseUnits(false);
  EXPECT_EQ(FormatParameterValue(7, 68), "68.00");
  EXPECT_EQ(StoredParameterValue(7, "68"), 68.0);
}

TEST_F(ParameterValuesTest, StoredValueOfOutOfRangeOrBadText) {
  // Muzzle to screen 1: 0..50 ft, default 3.
  EXPECT_EQ(StoredParameterValue(2, " 12.5 "), 12.5);
  EXPECT_FALSE(EntryError);
  // 51 is above the limit of 50, so the default 3 is stored and EntryError is set.
  EXPECT_EQ(StoredParameterValue(2, "51"), 3.0);
  EXPECT_TRUE(EntryError);
  // No number: the minimum read as a displayed value, range-checked.
  EXPECT_EQ(StoredParameterValue(3, "abc"), 0.5f);
  EXPECT_FALSE(EntryError);
  UseUnits(true);
  // In metric, the minimum is read as a displayed value and converted back, so 0.5 / 0.3048f is
  // stored.
  EXPECT_NEAR(StoredParameterValue(3, "abc"), 0.5 / 0.3048f, 1e-9);
  EXPECT_FALSE(EntryError);
  // A number too large for single precision is refused, never stored as a default in disguise.
  EXPECT_EQ(StoredParameterValue(8, "1e40"), 50.0);
  EXPECT_TRUE(EntryError);
  EXPECT_EQ(StoredParameterValue(8, "nan"), 0.0);  // no number: the minimum
  EXPECT_FALSE(EntryError);
}

TEST_F(ParameterValuesTest, CheckParameterTextRoundsThenJudgesTheShownValue) {
  struct Case {
    int n;
    const char* text;
    const char* checked;
    bool ok;
  };
  // Muzl to Scr1 0..50 (2 decimals), Scr1 to Scr3 0.5..20 (3 decimals), humidity 0..100 (1 dec).
  const Case cases[] = {
      {2, " 12.3456 ", "12.35", true}, {2, "50.004", "50.00", true},  // rounds into the range
      {2, "50.005", "3.00", false},    {2, "0", "0.00", true},        // rounds out; minimum inclusive
      {2, "-0.004", "0.00", true},     {2, "", "3.00", true},         // empty: the default
      {2, "abc", "3.00", true},        {3, "0.4996", "0.500", true},
      {3, "0.4994", "4.000", false},   {8, "100.04", "100.0", true},
      {8, "1e40", "50.0", false},      {1, "  ", "", false},  // a name of blanks has length 0
      {1, " A ", "A", true},           {41, "  anyone  ", "anyone", true},
  };
  for (const Case& c : cases) {
    // Reset for each case, because a failure leaves it at 1 and a passing case must see 0.
    FileErrorState = 0;
    std::string checked;
    EXPECT_EQ(CheckParameterText(c.n, c.text, checked), c.ok) << c.n << " '" << c.text << "'";
    EXPECT_EQ(checked, c.checked) << c.n << " '" << c.text << "'";
    EXPECT_EQ(EntryError, !c.ok);
    EXPECT_EQ(FileErrorState, c.ok ? 0 : 1);
  }
}

TEST_F(ParameterValuesTest, InactiveParametersPassWhateverTheyHold) {
  // An inactive parameter is only trimmed, never parsed or range-checked.
  ParamActive[6] = false;
  std::string checked;
  EXPECT_TRUE(CheckParameterText(6, " garbage ", checked));
  EXPECT_EQ(checked, "garbage");
}

TEST_F(ParameterValuesTest, TimeBaseTexts) {
  struct Case {
    const char* text;
    bool eight;
    const char* checked;
    bool ok;
    int position;
  };
  // The accepted texts are 2, 4, and 8 only when EightMsAllowed is set, at positions 5, 10 and 15.
  // Anything refused falls back to 2 at position 5. The check reads "4.2" as 4, but
  // TimeBasePosition does not recognise it and gives 5.
  const Case cases[] = {
      {"2", false, "2", true, 5},  {"4", false, "4", true, 10},  {"8", false, "2", false, 5},
      {"8", true, "8", true, 15},  {"-1", false, "2", false, 5}, {"-1", true, "2", false, 5},
      {"4.2", true, "4", true, 5}, {"", true, "2", true, 5},
  };
  for (const Case& c : cases) {
    EightMsAllowed = c.eight;
    std::string checked;
    EXPECT_EQ(CheckParameterText(40, c.text, checked), c.ok) << c.text;
    EXPECT_EQ(checked, c.checked) << c.text;
    EXPECT_EQ(TimeBasePosition(c.text, c.eight), c.position) << c.text;
  }
  // TimeBaseText maps a position back to its text. 15 without eight allowed, and an unknown
  // position such as 0, both give 2.
  EXPECT_EQ(TimeBaseText(15, true), "8");
  EXPECT_EQ(TimeBaseText(15, false), "2");
  EXPECT_EQ(TimeBaseText(10, false), "4");
  EXPECT_EQ(TimeBaseText(0, true), "2");
}

class SetupValidationTest : public ShippedSettingsTest {
 protected:
  void SetUp() override {
    ShippedSettingsTest::SetUp();
    // Reset because InactiveParametersAndMeasurementChoice changes the flags, and
    // ChannelsShareTheirLabels calls SetUp again.
    MeasurementFlags = TMeasurementFlags::Defaults();
    for (const TSetupCheck& c : kSetupChecks)
      fields[c.field] = FormatParameterValue(c.parameter, ParamDefault[c.parameter]);
    fields["EditTimeBase"] = "4";
  }
  bool Validate() {
    // The lambda's operator[] inserts an empty string for any field name the map lacks. On
    // success, position receives the time base selector.
    return ValidateSetup([&](const char* f) { return fields[f]; }, position, message);
  }
  std::map<std::string, std::string> fields;
  int position = 0;
  std::string message;
};

TEST_F(SetupValidationTest, PassesAndSetsTheTimeBase) {
  EXPECT_TRUE(Validate());
  EXPECT_EQ(message, "");
  // A time base of 4 gives position 10.
  EXPECT_EQ(position, 10);
  EXPECT_EQ(FileErrorState, 0);
}

TEST_F(SetupValidationTest, StopsAtTheFirstFailure) {
  // Both fields are bad, but the message names humidity, so humidity is checked first.
  fields["EditHumidity"] = "101";
  fields["EditBC"] = "9";
  EXPECT_FALSE(Validate());
  EXPECT_EQ(message, "Humidity out of range");
  EXPECT_EQ(FileErrorState, 1);
  EXPECT_EQ(position, 0);                    // the selector is set only after the first nine passed
  EXPECT_EQ(fields["EditHumidity"], "101");  // nothing written back
  EXPECT_EQ(SetupErrorBoxText(message),
            "Parameter Error:  Humidity out of range\r\n\r\nPlease correct\r\nError No: 0023");
}

TEST_F(SetupValidationTest, ChannelsShareTheirLabels) {
  struct Case {
    const char* field;
    const char* bad;
    const char* message;
  };
  const Case cases[] = {
      {"EditOffsetPressB", "30000", "Offset Press out of range"},
      {"EditGunPCB", "0", "PC/Press out of range"},
      {"EditGunPPVB", "0", "Press/Volt out of range"},
      {"EditTimeBase", "3", "Time Base out of range"},
      {"EditGun18", "60000", "Press Correction out of range"},
  };
  for (const Case& c : cases) {
    // SetUp is called again so that each case starts from all-default fields with only its own
    // field spoiled.
    SetUp();
    fields[c.field] = c.bad;
    EXPECT_FALSE(Validate()) << c.field;
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(SetupValidationTest, BadTimeBaseLeavesTheSelector) {
  fields["EditTimeBase"] = "3";
  // A marker value shows that a failed time base leaves the selector untouched.
  position = 99;
  EXPECT_FALSE(Validate());
  EXPECT_EQ(position, 99);
}

TEST_F(SetupValidationTest, InactiveParametersAndMeasurementChoice) {
  // Parameter 5 is inactive, so garbage in its field still passes.
  ParamActive[5] = false;
  fields["EditMuzlToTrgt"] = "garbage";
  EXPECT_TRUE(Validate());

  // The four flags set next do not count as a test measurement on their own, but adding
  // PressCurveB does.
  MeasurementFlags = TMeasurementFlags{};
  MeasurementFlags.RoundNumber = true;
  MeasurementFlags.PressCurveA = true;
  MeasurementFlags.ProofDifference = true;
  MeasurementFlags.TimeOfDayFired = true;
  EXPECT_FALSE(Validate());
  EXPECT_EQ(message, "No test measurement selected");
  EXPECT_EQ(FileErrorState, 1);
  MeasurementFlags.PressCurveB = true;
  EXPECT_TRUE(Validate());
}

}  // namespace

// Numbers of the export: formatted as shown, read back at double precision; the BC cut; the
// time of day.
#include <gtest/gtest.h>

#include <cmath>

#include "ExportNumbers.h"
#include "Helpers.h"
#include "PrjConst.h"

namespace {

// Tests the export's number handling. FixedText writes a value at a given precision and number of
// decimals, using the global LocaleDecimalChar as the decimal mark, and ShownValue reads that text
// back as a double. ExactTextToDouble parses text at double precision, CutToThousandths truncates
// to three decimals, and TimeOfDayText prints the time of day of a day-count value. Tests that
// format or parse text set the decimal mark through LocaleChar, which saves the old mark and
// restores it in its destructor, so no test leaves its locale to the next.
struct LocaleChar {
  explicit LocaleChar(char c) : saved(LocaleDecimalChar) { LocaleDecimalChar = c; }
  ~LocaleChar() { LocaleDecimalChar = saved; }
  char saved;
};

}  // namespace

// Halves round away from zero (2.5 gives "3", -2.5 gives "-3"), and a negative value that rounds
// to zero prints without a minus sign. Beyond the precision the text turns exponential: 123456789
// at precision 7 gives "1.234568E+8".
TEST(ExportNumbers, FixedTextRoundsLikeTheDisplay) {
  LocaleChar point('.');
  struct Case {
    double x;
    int precision, decimals;
    const char* text;
  };
  const Case cases[] = {
      {2850.47, 8, 0, "2850"},
      {2850.47, 8, 1, "2850.5"},
      {2850.47, 8, 2, "2850.47"},
      {0.4567, 7, 3, "0.457"},
      {2.5, 7, 0, "3"},
      {-2.5, 7, 0, "-3"},
      {0.125, 7, 2, "0.13"},
      {0.005, 7, 2, "0.01"},
      {0.0001, 7, 2, "0.00"},
      {-0.0001, 7, 2, "0.00"},
      {0, 7, 2, "0.00"},
      {0, 9, 0, "0"},
      {9999.96, 7, 1, "10000.0"},
      {308.5, 9, 1, "308.5"},
      {-12.345, 7, 2, "-12.35"},
      {12.3456789, 15, 6, "12.345679"},
      {1234567.891, 7, 2, "1234568.00"},
      {123456789, 7, 0, "1.234568E+8"},
      {99999995, 7, 0, "1.000000E+8"},
      {1234.4999999, 7, 0, "1234"},
      {0.00123456, 9, 0, "0"},
  };
  // Streaming c.x makes a failing case name its input.
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.x, c.precision, c.decimals), c.text) << c.x;
}

TEST(ExportNumbers, ShownValueHoldsTheNumberAsShown) {
  LocaleChar point('.');
  // Read back at double precision: the cell holds 2850.47 itself ...
  EXPECT_EQ(ShownValue(2850.47, 8, 2), 2850.47);
  EXPECT_EQ(ShownValue(0.457, 7, 3), 0.457);
  EXPECT_EQ(ShownValue(2850.47, 8, 0), 2850);
  EXPECT_EQ(ShownValue(871.8712, 8, 1), 871.9);
  // ... where the single-precision reading held 2850.469970703125.
  EXPECT_NE(TextToDouble(FormatFixed(2850.47, 2), 0), 2850.47);
  EXPECT_EQ(ShownValue(-12.345, 7, 2), -12.35);
  // The shown text "1.234568E+8" reads back as 123456800.
  EXPECT_EQ(ShownValue(123456789, 7, 0), 123456800);
  // Nothing to read: the value itself.
  EXPECT_TRUE(std::isinf(ShownValue(HUGE_VAL, 7, 0)));
}

TEST(ExportNumbers, CommaLocale) {
  LocaleChar comma(',');
  EXPECT_EQ(FixedText(2850.47, 8, 1), "2850,5");
  EXPECT_EQ(ShownValue(2850.47, 8, 2), 2850.47);
  EXPECT_EQ(ExactTextToDouble("2850,47", 0), 2850.47);
  // Under a comma locale a point text is no number, so the fallback -1 comes back.
  EXPECT_EQ(ExactTextToDouble("2850.47", -1), -1);
}

TEST(ExportNumbers, ExactTextToDoubleTakesTheTextsTextToDoubleTakes) {
  LocaleChar point('.');
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"2850.47", 2850.47}, {"  0.457 ", 0.457}, {"+12", 12}, {"-3.5e2", -350}, {"12 fps", 12}, {"", -1},
      {"abc", -1},          {"1,5", -1},         {"inf", -1}, {"nan", -1},      {"0x10", -1},   {"1e999", -1},
      {"12a", -1},          {"-", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExactTextToDouble(c.text, -1), c.value) << c.text;
    // The same texts are numbers (or not) as for the single-precision reading.
    EXPECT_EQ(TextToDouble(c.text, -1) == -1, c.value == -1) << c.text;
  }
}

TEST(ExportNumbers, BCCutToThreeDecimalsByItsDigits) {
  EXPECT_EQ(CutToThousandths(0.4567), 0.456);
  EXPECT_EQ(CutToThousandths(0.457), 0.457);
  EXPECT_EQ(CutToThousandths(0.4569999), 0.456);
  EXPECT_EQ(CutToThousandths(0.29), 0.29);
  EXPECT_EQ(CutToThousandths(-0.4567), -0.456);
  EXPECT_EQ(CutToThousandths(12), 12);
  EXPECT_EQ(CutToThousandths(0.0004), 0);
  // The cut after single rounding lost a unit: 0.457 as a single is 0.45699999...
  EXPECT_EQ(std::trunc(static_cast<double>(0.457f) * 1000) / 1000, 0.456);
  // Every three-decimal value survives the cut.
  for (int i = 0; i < 2000; ++i) {
    // substr(1) keeps three digits with leading zeros: i=7 gives "1007", then "007", then "0.007".
    // From i=1000 the values repeat, so each is tried twice.
    const double v = ExactTextToDouble("0." + std::to_string(1000 + i).substr(1), 0);
    ASSERT_EQ(CutToThousandths(v), v) << v;
  }
}

TEST(ExportNumbers, TimeOfDay) {
  EXPECT_EQ(TimeOfDayText(0.5), "12:00:00");
  // The integer part counts days and is dropped; 0.75 of a day is 18:00.
  EXPECT_EQ(TimeOfDayText(45000.75), "18:00:00");
  EXPECT_EQ(TimeOfDayText(3661.0 / 86400), "01:01:01");
  // 86399.9996 s rounds up to the next second and wraps to midnight, never "24:00:00".
  EXPECT_EQ(TimeOfDayText(45000 + (86399.9996 / 86400)), "00:00:00");
  EXPECT_EQ(TimeOfDayText(45000 + (86399.4 / 86400)), "23:59:59");
  // Even an absurd value keeps the eight-character form.
  EXPECT_EQ(TimeOfDayText(1e300).size(), 8u);
  EXPECT_EQ(TimeOfDayText(NAN), "00:00:00");
}

/*
 * Tests CheckSetupEntryText, which trims an entry, reads it, rounds it to the display format,
 * range-checks it and builds the error box text. It also tests CheckSetupEntry, which shows that
 * box through the ui fake and sets EntryError. The edit-to-parameter table is checked as well.
 * Unlike CheckParameterText, a refused entry keeps the trimmed text as entered instead of turning
 * into the default.
 */
#include <gtest/gtest.h>

#include "DisplayTestSupport.h"
#include "ParameterValues.h"
#include "SetupEntry.h"

namespace {

using SetupEntryTest = ShippedSettingsTest;

// The result is the formatted value when the entry passes, and the trimmed entry when it fails.
// 15000.4 rounds to 15000 at 0 decimals, which is within the limit.
TEST_F(SetupEntryTest, RangeChecksJudgeTheFormattedValue) {
  struct Case {
    int k;
    const char* text;
    bool error;
    const char* result;
  };
  // Muzl to Scr1 0..50 ft with 2 decimals, default 3; altitude -1500..15000, 0 decimals.
  const Case cases[] = {
      {2, "  12.345  ", false, "12.35"},  // trimmed, rounded to the format
      {2, "", false, "3.00"},             // empty: the default in displayed units
      {2, "abc", false, "3.00"},          // no number: the default, silently
      {2, "50", false, "50.00"},          // both limits inclusive
      {2, "0", false, "0.00"},
      {2, "50.004", false, "50.00"},  // rounds into the range
      {2, "50.005", true, "50.005"},  // rounds out: the trimmed entry stays
      {2, "-0.01", true, "-0.01"},
      {2, "1e40", true, "1e40"},  // too large to read: refused, not defaulted
      {9, "15000.4", false, "15000"},
      {41, "  Range Officer ", false, "Range Officer"},  // no check: trimmed
      {1, "T", false, "T"},                              // a name of exactly the minimum length
      {1, "   ", true, ""},                              // blanks only: length 0
  };
  for (const Case& c : cases) {
    TSetupEntryResult r = CheckSetupEntryText(c.k, c.text);
    EXPECT_EQ(r.error, c.error) << c.k << " '" << c.text << "'";
    EXPECT_EQ(r.result, c.result) << c.k << " '" << c.text << "'";
  }
}

TEST_F(SetupEntryTest, DefaultOutsideTheLimitsFailsForEmptyAndBadText) {
  // 99999 lies above the altitude maximum of 15000. So empty text and text with no number, which
  // fall back to the default, fail too and leave the text unchanged.
  ParamDefault[9] = 99999;
  for (const char* text : {"", "abc", "inf", "nan"}) {
    TSetupEntryResult r = CheckSetupEntryText(9, text);
    EXPECT_TRUE(r.error) << text;
    EXPECT_EQ(r.result, text);
  }
}

TEST_F(SetupEntryTest, BoxTexts) {
  struct Case {
    int k;
    bool metric;
    const char* text;
    const char* message;
  };
  // The limits are formatted with the parameter's decimals and followed by the unit of the chosen
  // system. A name parameter reports its minimum length instead.
  const Case cases[] = {
      {1, false, "",
       "  <<< Length Error >>>\r\n\r\nThe minimum length for this\r\nparameter is 1 characters.\r\nError No: "
       "0024"},
      {2, false, "99",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  0.00 feet\r\nMaximum Value:  50.00 feet\r\nError No: "
       "0024"},
      {7, true, "99",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  -40.0 \xB0"
       "C\r\nMaximum Value:  60.0 \xB0"
       "C\r\nError No: 0024"},
      {8, false, "101",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  0.0 %\r\nMaximum Value:  100.0 %\r\nError No: 0024"},
      {32, false, "3",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  0.050\r\nMaximum Value:  2.000\r\nError No: 0024"},
      {43, false, "0",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  0.0010 PC/PSI\r\nMaximum Value:  100.0000 PC/PSI\r\n"
       "Error No: 0024"},
      {10, true, "1",
       "  <<< Range Error >>>\r\n\r\nMinumum Value:  508.00 mm Hg\r\nMaximum Value:  838.20 mm Hg\r\nError "
       "No: 0024"},
  };
  for (const Case& c : cases) {
    // Units are set for each case, since the box shows limits in displayed units.
    UseUnits(c.metric);
    EXPECT_EQ(CheckSetupEntryText(c.k, c.text).message, c.message) << c.k;
  }
}

TEST_F(SetupEntryTest, CheckSetupEntryShowsTheBoxAndSetsEntryError) {
  std::string result;
  // One Ok reply is queued for the single box the failing entry shows.
  ui.answers = {MsgResult::Ok};
  EXPECT_FALSE(CheckSetupEntry(8, " 101 ", result));
  EXPECT_TRUE(EntryError);
  EXPECT_EQ(result, "101");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
  // A passing entry shows no box, so the count stays at 1. 55.56 rounds to the 1-decimal format,
  // giving 55.6.
  EXPECT_TRUE(CheckSetupEntry(8, "55.56", result));
  EXPECT_FALSE(EntryError);
  EXPECT_EQ(result, "55.6");
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST(SetupEntryTables, EveryEditHasItsParameter) {
  // Edits without a parameter, such as the time base and test group, map to 0. Every table entry
  // must map back to its own edit name through ParameterFieldName.
  EXPECT_EQ(EntryParameterOfEdit("EditGun17"), 46);
  EXPECT_EQ(EntryParameterOfEdit("EditTimeBase"), 0);
  EXPECT_EQ(EntryParameterOfEdit("EditTestGroup"), 0);
  for (const TEntryEdit& e : kEntryEdits) {
    const char* field = ParameterFieldName(e.parameter);
    ASSERT_NE(field, nullptr) << e.edit;
    EXPECT_STREQ(field, e.edit);
  }
}

}  // namespace

/*
 * Tests the shared helper functions: number parsing and rounding, text padding and trimming,
 * file-name cleaning, palette lookup, output-file naming, folder creation and shell opening.
 * Several of these helpers read the global LocaleDecimalChar, so every test starts from a reset
 * program state with '.' as the separator. Filesystem tests work in a folder named after the
 * process id under the temporary directory and remove it at the end. Helpers that talk to the user
 * are checked through ScriptedUserInterface, which records shown messages, shell calls and beeps
 * and hands out queued answers.
 */
#include "Helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PrjConst.h"
#include "ScriptedUserInterface.h"

namespace fs = std::filesystem;

namespace {
class HelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    // Tests change the separator, so each one starts from '.' to stay independent of test order.
    LocaleDecimalChar = '.';
  }
};

// One TextToSingle input, the decimal separator in effect while it is parsed, and the expected
// result.
struct NumberCase {
  const char* text;
  char separator;
  float expected;  // the default is -7
};
}  // namespace

TEST_F(HelpersTest, TextToSingleTable) {
  // Leading blanks are skipped and a number ends at a blank ("12 34" gives 12), but a second '.'
  // rejects the whole text. The wrong separator ("12.25" under ','), float overflow ("1e39"), inf,
  // nan, hex and doubled signs all give the default.
  const NumberCase cases[] = {
      {"2000.5", '.', 2000.5f}, {"  12.25 fps", '.', 12.25f},
      {"12,25", ',', 12.25f},   {"12.25", ',', -7.0f},
      {"", '.', -7.0f},         {"abc", '.', -7.0f},
      {"1e39", '.', -7.0f},     {"1e5", '.', 100000.0f},
      {"-3.5", '.', -3.5f},     {"+4", '.', 4.0f},
      {"inf", '.', -7.0f},      {"nan", '.', -7.0f},
      {"0x10", '.', -7.0f},     {"1.5.2", '.', -7.0f},
      {"12 34", '.', 12.0f},    {"+-1", '.', -7.0f},
      {"-+1", '.', -7.0f},      {"++1", '.', -7.0f},
      {"1e+5", '.', 100000.0f}, {"-2.5e-1", '.', -0.25f},
  };
  for (const auto& c : cases) {
    // TextToSingle reads the global separator, so it is set before each case.
    LocaleDecimalChar = c.separator;
    EXPECT_EQ(TextToSingle(c.text, -7.0f), c.expected) << '"' << c.text << "\" with " << c.separator;
  }
}

TEST_F(HelpersTest, TextToDoubleGoesThroughSinglePrecision) {
  // "0.1" is parsed in single precision and then widened, so the double holds the float nearest
  // 0.1, not 0.1 itself.
  EXPECT_EQ(TextToDouble("0.1", 0), 0.10000000149011612);
  EXPECT_EQ(TextToDouble("x", 0.1), 0.1);  // the default comes back unrounded
}

TEST_F(HelpersTest, RoundDecimals) {
  // 2.3456 to two places rounds up to 2.35, and -2.3449 rounds toward zero to -2.34.
  EXPECT_FLOAT_EQ(RoundDecimals(2.3456, 2), 2.35f);
  EXPECT_FLOAT_EQ(RoundDecimals(-2.3449, 2), -2.34f);
  // With ',' in effect, FormatFixed writes a comma. LocalizeDecimalPoint replaces only the first
  // '.', as "1.5.5" shows.
  LocaleDecimalChar = ',';
  EXPECT_FLOAT_EQ(RoundDecimals(2.3456, 1), 2.3f);
  EXPECT_EQ(FormatFixed(2000.5, 4), "2000,5000");
  EXPECT_EQ(LocalizeDecimalPoint("1.5.5"), "1,5.5");
  EXPECT_EQ(LocalizeDecimalPoint("15"), "15");
}

TEST_F(HelpersTest, TextRules) {
  // Matching ignores letter case and accepts "Yes", but a leading blank or "1" reads as false.
  EXPECT_FALSE(TextToBool(" true"));
  EXPECT_TRUE(TextToBool("TRUE"));
  EXPECT_TRUE(TextToBool("Yes"));
  EXPECT_FALSE(TextToBool("1"));
  EXPECT_EQ(BoolToText(true), "True");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdefg", 5), "abcde");
  // Widths of 5 pad or cut, but a width of 300 returns the text unchanged.
  EXPECT_EQ(PadRight("abc", 300), "abc");
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  EXPECT_EQ(PadLeft("abcdefg", 5), "abcde");
  EXPECT_EQ(LeftChars("abc", 0), "");
  EXPECT_EQ(LeftChars("abc", 9), "abc");
  EXPECT_EQ(RightChars("abcdef", 2), "ef");
  EXPECT_EQ(RightChars("ab", 5), "ab");
  EXPECT_EQ(TextBefore("a|b|c", '|'), "a");
  EXPECT_EQ(TextAfter("a|b|c", '|'), "b|c");
  EXPECT_EQ(TextAfter("abc", '|'), "abc");
  EXPECT_EQ(TrimText("\t x y \r\n"), "x y");
  // Each unsafe character becomes a fixed character: blank to '_', '.' to 'D', ':' to 'C', '/' to
  // 'S', and in the next case '*', '\\', '?', '<', '>', '|' to A, B, Q, L, G, P.
  EXPECT_EQ(MakeFileNameSafe("Test 1.5: A/B"), "Test_1D5C_ASB");
  EXPECT_EQ(MakeFileNameSafe("*\\?<>|"), "ABQLGP");
  // The text is trimmed and a '/' is added only when it is missing; empty text gives "/".
  EXPECT_EQ(AddTrailingBackslash(" /data "), "/data/");
  EXPECT_EQ(AddTrailingBackslash("/data/"), "/data/");
  EXPECT_EQ(AddTrailingBackslash(""), "/");
}

TEST_F(HelpersTest, ColorFromIndex) {
  EXPECT_EQ(ColorFromIndex(0), 0x000000u);
  EXPECT_EQ(ColorFromIndex(8), 0xC0C0C0u);
  EXPECT_EQ(ColorFromIndex(11), 0xFFFF00u);
  EXPECT_EQ(ColorFromIndex(14), 0x00FFFFu);
  EXPECT_EQ(ColorFromIndex(15), 0xFFFFFFu);
  // An index outside the palette gives the same value as index 15.
  EXPECT_EQ(ColorFromIndex(-1), 0xFFFFFFu);
}

TEST_F(HelpersTest, FreeOutputFileNameSkipsNamesThatCannotBeDeleted) {
  // The process id keeps parallel test runs out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("qln_free_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A non-empty folder of the file's name cannot be deleted, like a file held open elsewhere.
  auto block = [&](const std::string& name) {
    fs::create_directories(dir / name);
    std::ofstream(dir / name / "x") << "x";
  };
  const std::string report = (dir / "Report.pdf").string();
  std::ofstream(report) << "old";
  // A deletable existing file is removed and its own name returned.
  EXPECT_EQ(FreeOutputFileName(report), report);
  EXPECT_FALSE(fs::exists(report));

  block("Report.pdf");
  // When a name cannot be deleted, numbered names _1, _2 and so on are tried in turn.
  EXPECT_EQ(FreeOutputFileName(report), (dir / "Report_1.pdf").string());
  block("Report_1.pdf");
  std::ofstream(dir / "Report_2.pdf") << "stale";
  // A stale _2 that can be deleted is removed and its name used.
  EXPECT_EQ(FreeOutputFileName(report), (dir / "Report_2.pdf").string());
  EXPECT_FALSE(fs::exists(dir / "Report_2.pdf"));
  for (int i = 2; i <= 99; ++i) block("Report_" + std::to_string(i) + ".pdf");
  // With every numbered candidate from _1 to _99 blocked, the original name comes back.
  EXPECT_EQ(FreeOutputFileName(report), report);
  fs::remove_all(dir);
}

TEST_F(HelpersTest, EnsureFolderCreatesOrComplains) {
  ScriptedUserInterface ui;
  fs::path dir = fs::temp_directory_path() / ("qln_ensure_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_TRUE(EnsureFolder((dir / "a" / "b").string()));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));

  std::ofstream(dir / "file") << "x";
  // The failure message waits for a reply, so one answer is queued before the call.
  ui.answers.push_back(MsgResult::Ok);
  const std::string bad = (dir / "file" / "sub").string();
  EXPECT_FALSE(EnsureFolder(bad));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Could not find or make the directory " + bad +
                                  "\r\nThe prior file setting is still in use.\r\nError No: 0030");
  fs::remove_all(dir);
}

TEST_F(HelpersTest, ShellOpenFileTrimsAndBeepsOnFailure) {
  ScriptedUserInterface ui;
  // Each of the three arguments is trimmed; the scripted interface records them joined by '|'.
  EXPECT_TRUE(ShellOpenFile(" /opt/q/Pathmere ", " REPORT ", " /opt/q/ "));
  ASSERT_EQ(ui.shellOpened.size(), 1u);
  EXPECT_EQ(ui.shellOpened[0], "/opt/q/Pathmere|REPORT|/opt/q/");
  EXPECT_EQ(ui.beeps, 0);
  // Making the shell call fail gives false and exactly one beep.
  ui.shellResult = false;
  EXPECT_FALSE(ShellOpenFile("manual.pdf", "", ""));
  EXPECT_EQ(ui.beeps, 1);
}

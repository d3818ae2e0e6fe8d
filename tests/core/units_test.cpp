/*
 * Tests how measurement units are read from the units file in the data folder. The fixture points
 * the program at a fresh folder: WriteUnits writes the file there, and Read sets the English-units
 * setting and runs the start-up reader. The tests check that a file with an empty section gives
 * the same defaults as the shipped file, and that English units never open the file. A missing
 * file shows one message and switches to English. Factors are parsed the same way under a point
 * and a comma decimal locale.
 */
#include "Units.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

#include "Helpers.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "TempFolder.h"

namespace {
class UnitsBase {
 protected:
  // The program state is global, so each test resets it first and aims DataFolder at its own
  // folder, keeping every read away from the real data folder.
  UnitsBase() {
    ResetProgramState();
    DataFolder = dir.path();
    LocaleDecimalChar = SystemDecimalSeparator();
  }
  // Resets again so labels, factors and flags set by one test cannot reach the next.
  ~UnitsBase() { ResetProgramState(); }

  void WriteUnits(const std::string& text) { WriteFileBytes(dir / "qlnsysunits.ini", text); }
  // Reads the units as the program does at start-up, metric or English.
  void Read(bool english) {
    Settings.UseEnglishUnits = english;
    ReadMeasurementUnits();
  }
  // Removes the offset and then applies the multiplier. With the English table, 68 comes back as
  // 68.00; with the metric defaults it comes back just under 20.
  static double ShownTemperature(double fahrenheit) {
    return (fahrenheit - Units.CvrtTempOffset) * Units.CvrtTempMult;
  }

  TempFolder dir;
  // Records the captions set and the messages shown, and supplies queued answers to those
  // messages.
  ScriptedUserInterface ui;
};

class UnitsFile : public UnitsBase, public ::testing::Test {};

// Counts the opens of one file.
class OpenWatch {
 public:
  // The descriptor is non-blocking so that Opens stops when the event queue is empty. If the watch
  // cannot be added, the descriptor is closed and set to -1, so ok() is false and the caller skips
  // the test.
  explicit OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Drains every pending event, stepping over each variable-length record (header plus len name
  // bytes) and counting IN_OPEN. Drained events are gone, so each call counts only the opens since
  // the previous call.
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    return opens;
  }

 private:
  int fd_ = -1;
};
}  // namespace

// Takes the table read from the shipped file, then shows that an empty section yields the same
// table. The defaults therefore equal the shipped values.
TEST_F(UnitsFile, ShippedFileHoldsTheMetricDefaults) {
  DataFolder = std::string(QUELLON_DATA_DIR) + "/";
  Read(false);
  EXPECT_FALSE(EnglishInEffect);
  EXPECT_FALSE(Settings.UseEnglishUnits);
  const TUnitsTable shipped = Units;

  // A units file with an empty section gives the same table.
  DataFolder = dir.path();
  WriteUnits("[Measurement Units]\n");
  Read(false);
  EXPECT_TRUE(Units == shipped);

  EXPECT_EQ(Units.LabelTemp,
            "\xB0"
            "C");
  EXPECT_EQ(Units.LabelDist1, "meters");
  EXPECT_EQ(Units.LabelBaroPress, "mm Hg");
  // Factors are held in single precision and then widened, so the exact check is against the
  // widened value.
  EXPECT_EQ(Units.CvrtDist1, 0.30480000376701355);  // through single precision
  EXPECT_EQ(Units.CvrtDist3to5, static_cast<double>(2.54f));
  EXPECT_EQ(Units.CvrtTempOffset, 32.0);
  // Each inverse is exactly 1 divided by the stored factor.
  EXPECT_EQ(Units.InvCvrtDist1, 1.0 / Units.CvrtDist1);
  EXPECT_EQ(Units.InvCvrtPress, 1.0 / Units.CvrtPress);
  EXPECT_EQ(BackgroundColor, 0xF0F0F0u);

  // 68 °F: the single-precision factor gives 19.99998, shown with two decimals as 20.00.
  EXPECT_LT(ShownTemperature(68), 20.0);
  EXPECT_NEAR(ShownTemperature(68), 19.99998, 1e-5);
  EXPECT_EQ(FormatFixed(ShownTemperature(68), 2), "20.00");

  // A metric read sets seventeen captions.
  EXPECT_EQ(ui.captions.size(), 17u);
  EXPECT_EQ(ui.captions["Label15"], "meters");
  EXPECT_EQ(ui.captions["Label22"], "meters");
  EXPECT_EQ(ui.captions["Label19"], "cm");
  EXPECT_EQ(ui.captions["Label20"],
            "\xB0"
            "C");
  EXPECT_EQ(ui.captions["Label23"], "mm Hg");
  EXPECT_EQ(ui.captions["Label58"], "grams");
  EXPECT_EQ(ui.captions["LabelPCPB"], "PC/bars");
  EXPECT_EQ(ui.captions["LabelPPVA"], "bars");
  EXPECT_EQ(ui.captions["LabelGunUnit17"], "mps");
  EXPECT_EQ(ui.captions["LabelGunUnit18"], "bars");
}

TEST_F(UnitsFile, EnglishUnitsNeverOpenTheUnitsFile) {
  WriteUnits("[Measurement Units]\nLabelDist1=furlongs\nCvrtDist1=2\n");
  // The watch starts after WriteUnits, so the open made by that write is not counted.
  OpenWatch watch(dir / "qlnsysunits.ini");
  if (!watch.ok()) GTEST_SKIP() << "inotify is not available here";

  Read(true);
  EXPECT_EQ(watch.Opens(), 0);
  EXPECT_TRUE(EnglishInEffect);
  EXPECT_EQ(Units.LabelDist1, "feet");
  EXPECT_EQ(Units.LabelTemp,
            "\xB0"
            "F");
  EXPECT_EQ(Units.CvrtDist1, 1.0);
  EXPECT_EQ(Units.CvrtTempOffset, 0.0);
  EXPECT_EQ(Units.InvCvrtTempMult, 1.0);
  EXPECT_EQ(FormatFixed(ShownTemperature(68), 2), "68.00");
  EXPECT_EQ(ui.captions["LabelPCPA"], "PC/PSI");
  EXPECT_EQ(ui.captions["LabelGunUnit17"], "fps");

  // The watch does see the reader open the file when metric units are wanted.
  Read(false);
  // The watch saw nothing during the English read, so this count of 1 is the metric read opening
  // the file once.
  EXPECT_EQ(watch.Opens(), 1);
  EXPECT_EQ(Units.LabelDist1, "furlongs");
}

TEST_F(UnitsFile, MissingUnitsFileSaysSoOnceAndSwitchesToEnglish) {
  // Answers the one error box the reader shows.
  ui.answers.push_back(MsgResult::Ok);
  Read(false);
  // The first read switched the setting to English, so this second read takes the English path and
  // shows no second message.
  ReadMeasurementUnits();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "English units will be used because the Metric units definition file is missing.\r\n\r\n"
            "Can't find: " +
                dir.path() + "qlnsysunits.ini");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
  EXPECT_TRUE(Settings.UseEnglishUnits);
  EXPECT_TRUE(EnglishInEffect);
  EXPECT_EQ(Units.LabelVel, "fps");
  EXPECT_EQ(Units.CvrtVel, 1.0);
}

class UnitsFileLocale : public UnitsBase, public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The base constructor took the decimal separator under the previous locale, so it is taken
    // again once the test locale is active.
    locale_ = std::make_unique<NumericLocale>(GetParam());
    if (!locale_->ok())
      GTEST_SKIP() << "locale " << GetParam() << " is not available (scripts/setup.sh generates it)";
    LocaleDecimalChar = SystemDecimalSeparator();
  }
  // Drops the locale before the fixture's destructor resets the program state.
  void TearDown() override { locale_.reset(); }
  std::unique_ptr<NumericLocale> locale_;
};

TEST_P(UnitsFileLocale, FactorsReadLikeSettingsNumbersAndBadOnesGiveTheirDefaults) {
  WriteUnits(
      "[Measurement Units]\n"
      "LabelDist1=kilometres\n"  // 10 characters: cut to 9
      "LabelPress=\n"            // empty, as written
      "CvrtDist1=0.5\n"          // a point, whatever the locale's separator
      "CvrtEnergy= 2.5 J\n"      // up to the first blank
      "CvrtDist2=0\n"            // no inverse: the default
      "CvrtDist4=1e39\n"         // no single-precision value: the default
      "CvrtSpeed=nan\n"          // no number: the default
      "CvrtPress=abc\n"
      "CvrtTempOffset=0\n");  // an offset of 0 is a value
  Read(false);
  EXPECT_EQ(Units.LabelDist1, "kilometre");
  EXPECT_EQ(Units.LabelPress, "");
  // The caption is "PC/" followed by the pressure label, so an empty label leaves "PC/" alone.
  EXPECT_EQ(ui.captions["LabelPCPA"], "PC/");
  EXPECT_EQ(Units.CvrtDist1, 0.5);
  // The inverse of 0.5 is exactly 2.0, so the exact check holds.
  EXPECT_EQ(Units.InvCvrtDist1, 2.0);
  EXPECT_EQ(Units.CvrtEnergy, 2.5);
  EXPECT_EQ(Units.CvrtDist2, static_cast<double>(0.9144f));
  EXPECT_EQ(Units.InvCvrtDist2, 1.0 / static_cast<double>(0.9144f));
  EXPECT_EQ(Units.CvrtDist4, static_cast<double>(25.4f));
  EXPECT_EQ(Units.CvrtSpeed, static_cast<double>(0.44704f));
  EXPECT_EQ(Units.CvrtPress, static_cast<double>(0.0689476f));
  EXPECT_EQ(Units.CvrtTempOffset, 0.0);
  EXPECT_EQ(Units.LabelTemp,
            "\xB0"
            "C");  // missing: the metric default
}

// Runs every locale test under both separators and names the cases Point and Comma.
INSTANTIATE_TEST_SUITE_P(Locales, UnitsFileLocale, ::testing::Values(kPointLocale, kCommaLocale),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == kPointLocale ? "Point" : "Comma";
                         });

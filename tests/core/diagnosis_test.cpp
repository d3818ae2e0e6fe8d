/*
 * Checks the shot-diagnosis messages with GoogleTest. A table of cases turns selection bits, flag
 * pairs and two screen times into a DiagnosisInput and a ShotFlags, then compares the Text and
 * ErrorsFound returned by DiagnoseShot. Later tests go through program state instead:
 * ResetProgramState clears it, the test fills units, measurement flags, a record's times and its
 * flags, and ExplainShotErrors writes the text and sets ShotErrorsFound. The last test checks that
 * shot flags are read and written only inside the flag area of a record.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "ShotDiagnosis.h"

namespace {

// Each bit switches on one measurement in InputFor, and cases OR them together; for example
// kVelocity | kTarget is 68.
enum Selection : unsigned {
  kBurst = 1,
  kPressure = 2,
  kVelocity = 4,
  kDownrange = 8,
  kBC = 16,
  kFlight = 32,
  kTarget = 64,
};

// One table row. The flags pairs are written into a zeroed ShotFlags, and text and errors are the
// expected Text and ErrorsFound. An empty text means flags were set but none of them produced a
// message.
struct Case {
  const char* name;
  unsigned selection;
  std::vector<std::pair<int, int>> flags;  // flag, value
  double time1, time3;
  const char* text;
  bool errors;
};

// Distance is fixed at 10 and the conversion factor at 1, so the shown velocity is 10 / (Time3 -
// Time1) ft/s. Times 0 and 0.0004 give 25000 ft/s. Burst rows use microseconds, so 1000 and 1004
// give 2500000 ft/s.
DiagnosisInput InputFor(const Case& c) {
  DiagnosisInput in;
  in.Burst = c.selection & kBurst;
  in.PressCurveA = c.selection & kPressure;
  in.InstrumentalVelocity = c.selection & kVelocity;
  in.DownrangeVelocity = c.selection & kDownrange;
  in.BallisticCoefficient = c.selection & kBC;
  in.TimeOfFlight = c.selection & kFlight;
  in.TargetCoordinates = c.selection & kTarget;
  in.Time1 = c.time1;
  in.Time3 = c.time3;
  in.Scr1ToScr3 = 10;
  in.CvrtDist1 = 1;
  in.LabelVel = "ft/s";
  return in;
}

}  // namespace

TEST(ShotDiagnosis, TextsAndErrorsFromTheFlags) {
  // Several rows fix an order between flags. A screen 1 flag hides target flag 17. Flag 17 with
  // value 2 hides the screen 2 message. Flag 16 is reported before flag 14. Flag 13 counts only
  // when kPressure is selected. Burst texts never add the down range line.
  const Case cases[] = {
      {"no flag", kVelocity, {}, 0, 0, "No errors are indicated for this shot.", false},
      {"pressure missing and screen 1",
       kPressure | kVelocity,
       {{13, 1}, {1, 1}, {0, 1}},
       0,
       0.004,
       "No pressure data recorded.\r\n\r\nScreen 1 did not trigger.\r\nAll down range measurements are "
       "affected.",
       true},
      {"pressure missing, pressure not selected", kVelocity, {{13, 1}}, 0, 0.004, "", false},
      {"screen 2 only",
       kVelocity,
       {{2, 1}},
       0,
       0.004,
       "Screen 2 did not trigger.\r\nThis does not affect other measurements.",
       false},
      {"screen 3",
       kVelocity,
       {{3, 1}, {0, 1}, {9, 1}},
       0,
       0,
       "Screen 1 or 3 did not trigger.\r\nAll down range measurements are affected.",
       true},
      {"screens at the same time",
       kFlight,
       {{0, 1}, {9, 1}},
       0.0012,
       0.0012,
       "Screens 1 and 3 triggered at the same time.\r\nAll down range measurements are affected.",
       true},
      // 10 ft in 0.0004 s
      {"velocity out of range",
       kVelocity,
       {{0, 1}, {9, 2}},
       0,
       0.0004,
       "Muzzle velocity is out of range.\r\nIndicated velocity: 25000 ft/s\r\nAll down range measurements "
       "are affected.",
       true},
      {"screen 1 takes precedence over the target",
       kVelocity | kTarget,
       {{1, 1}, {0, 1}, {17, 2}},
       0,
       0.004,
       "Screen 1 did not trigger.\r\nAll down range measurements are affected.",
       true},
      {"two mics, screen 2 not told",
       kVelocity | kTarget,
       {{17, 2}, {2, 1}, {0, 1}},
       0,
       0.004,
       "Two or more mics did not trigger.\r\nAll down range measurements are affected.",
       true},
      {"target calculation error",
       kVelocity | kTarget,
       {{21, 1}},
       0,
       0.004,
       "Target calculation error.\r\nCheck \"Scr1 to Scr3\" and \"Muzl to Trgt\" setting.\r\nAll down range "
       "measurements are affected.",
       true},
      {"flight time too low before outside target",
       kTarget | kFlight,
       {{16, 1}, {14, 1}},
       0,
       0.004,
       "Time of flight too low.\r\nAll down range measurements are affected.",
       true},
      {"outside target",
       kTarget,
       {{14, 1}, {18, 1}},
       0,
       0.004,
       "Shot was outside target.\r\nAll down range measurements are affected.",
       true},
      {"no BC",
       kTarget | kBC,
       {{18, 1}},
       0,
       0.004,
       "Could not calculate BC.\r\nAll down range measurements are affected.",
       true},
      {"one mic missing",
       kVelocity | kTarget,
       {{23, 1}, {5, 1}, {2, 1}},
       0,
       0.004,
       "One mic did not trigger. Used other three to calc location.\r\nThis does not affect other "
       "measurements.",
       false},
      {"failed solution without target coordinates", kBC, {{14, 1}, {18, 1}}, 0, 0.004, "", false},
      {"screen 2 after an untold target flag",
       kVelocity | kTarget,
       {{4, 1}, {2, 1}},
       0,
       0.004,
       "Screen 2 did not trigger.\r\nThis does not affect other measurements.",
       false},
      {"flag 0 alone", kFlight, {{0, 1}}, 0, 0.004, "", false},
      {"flag 11 alone", kVelocity, {{11, 1}}, 0, 0.004, "", false},
      {"burst rate only", kBurst, {{22, 1}}, 0, 4000, "Rate not calculated because of prior shot.", false},
      {"burst start screen",
       kBurst,
       {{1, 1}, {0, 1}, {9, 1}, {22, 1}},
       -1,
       4000,
       "Screen 1 did not trigger.",
       true},
      {"burst stop screen", kBurst, {{3, 1}, {0, 1}, {9, 1}}, 100, -1, "Screen 3 did not trigger.", true},
      {"burst same time",
       kBurst,
       {{0, 1}, {9, 1}},
       1000,
       1000,
       "Screens 1 and 3 triggered at the same time.",
       true},
      // 10 ft in 4 µs
      {"burst velocity out of range",
       kBurst,
       {{0, 1}, {9, 2}},
       1000,
       1004,
       "Muzzle velocity is out of range.\r\nIndicated velocity: 2500000 ft/s",
       true},
  };
  // SCOPED_TRACE adds the case name to every failure from this pass. Each pass starts from a
  // zeroed ShotFlags, so only the listed pairs are set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShotFlags flags{};
    for (auto [k, v] : c.flags) flags[k] = static_cast<std::uint8_t>(v);
    const Diagnosis d = DiagnoseShot(flags, InputFor(c));
    EXPECT_EQ(d.Text, c.text);
    EXPECT_EQ(d.ErrorsFound, c.errors);
  }
}

// This uses the same 10 ft in 0.0004 s as the table, but CvrtDist1 of 0.3048 turns 25000 ft/s into
// 7620 m/s. So the indicated velocity is multiplied by CvrtDist1 and labelled with LabelVel.
TEST(ShotDiagnosis, IndicatedVelocityIsShownInTheDisplayUnit) {
  ShotFlags flags{};
  flags[0] = 1;
  flags[9] = 2;
  DiagnosisInput in;
  in.InstrumentalVelocity = true;
  in.Time1 = 0.001;
  in.Time3 = 0.0014;  // 25000 ft/s
  in.Scr1ToScr3 = 10;
  in.CvrtDist1 = 0.3048;
  in.LabelVel = "m/s";
  EXPECT_EQ(DiagnoseShot(flags, in).Text,
            "Muzzle velocity is out of range.\r\nIndicated velocity: 7620 m/s\r\n"
            "All down range measurements are affected.");
}

TEST(ShotDiagnosis, ExplainsAShotOfTheCurrentTest) {
  ScriptedUserInterface ui;
  ResetProgramState();
  Units.CvrtDist1 = 1;
  Units.LabelVel = "ft/s";
  MeasurementFlags.InstrumentalVelocity = true;
  CurrentTest.Scr1ToScr3 = 10;
  CurrentTest.Normal.Channels[0][2] = 0.001;
  CurrentTest.Normal.Channels[2][2] = 0.0015;  // 20000 ft/s
  SetShotFlag(CurrentTest, kFlagNoVelocity, 3, 1);
  SetShotFlag(CurrentTest, kFlagVelocityError, 3, kVelocityOutOfRange);

  std::string text;
  ExplainShotErrors(3, text);
  EXPECT_EQ(text,
            "Muzzle velocity is out of range.\r\nIndicated velocity: 20000 ft/s\r\n"
            "All down range measurements are affected.");
  EXPECT_TRUE(ShotErrorsFound);

  // Shot 2 has no flags, so the no-errors message is written and ShotErrorsFound is cleared rather
  // than kept true from shot 3.
  ExplainShotErrors(2, text);
  EXPECT_EQ(text, "No errors are indicated for this shot.");
  EXPECT_FALSE(ShotErrorsFound);

  // A normal record holds 20 shots: flags stored for shot 21 (from a file) are not read, nor are
  // shots outside the flag area.
  CurrentTest.ErrorFlags[kFlagScreen1][20] = 1;
  for (int n : {21, 0, -3, 419, 100000}) {
    // ShotErrorsFound is set to true first to show that each call clears it, even for a shot
    // number outside 1 to 20.
    ShotErrorsFound = true;
    ExplainShotErrors(n, text);
    EXPECT_EQ(text, "No errors are indicated for this shot.") << n;
    EXPECT_FALSE(ShotErrorsFound) << n;
  }
}

// A burst record: the start and stop screens of the round are rows 1 and 3 of its burst
// channels, in microseconds; the rows between and beyond hold other numbers.
TEST(ShotDiagnosis, ExplainsARoundOfABurstRecord) {
  ScriptedUserInterface ui;
  ResetProgramState();
  Units.CvrtDist1 = 1;
  Units.LabelVel = "ft/s";
  MeasurementFlags.BurstRateOfFire = true;
  CurrentTest.Measured[18] = true;
  CurrentTest.Scr1ToScr3 = 10;
  auto& ch = CurrentTest.Burst.BurstChannels;
  // Shot 300 uses column 299. Only rows 0 and 2 give the start and stop times, so the 5000 and
  // 9000 in the other rows must not enter the velocity.
  const int n = 300;
  ch[0][n - 1] = 1000;
  ch[1][n - 1] = 5000;
  ch[2][n - 1] = 1004;  // 10 ft in 4 µs
  ch[3][n - 1] = 9000;
  SetShotFlag(CurrentTest, kFlagNoVelocity, n, 1);
  SetShotFlag(CurrentTest, kFlagVelocityError, n, kVelocityOutOfRange);
  std::string text;
  ExplainShotErrors(n, text);
  EXPECT_EQ(text, "Muzzle velocity is out of range.\r\nIndicated velocity: 2500000 ft/s");
  EXPECT_TRUE(ShotErrorsFound);

  // The stop time now equals the start time and the flags stay as they are, which switches the
  // message to the same-time text.
  ch[2][n - 1] = 1000;
  ExplainShotErrors(n, text);
  EXPECT_EQ(text, "Screens 1 and 3 triggered at the same time.");
  EXPECT_TRUE(ShotErrorsFound);
}

TEST(ShotFlagsAccess, StaysInsideTheFlagArea) {
  // A zero-initialized record. Shot 418 maps to column 417 of flag row 22, the last column the
  // checks below accept.
  static TTestRecord rec{};
  SetShotFlag(rec, kFlagRateOfFire, 418, 1);
  EXPECT_EQ(rec.ErrorFlags[22][417], 1);
  EXPECT_EQ(ShotFlag(rec, kFlagRateOfFire, 418), 1);
  // Shot 0, shot 419, flag -1 and flag 32 all lie outside the area: writes do nothing and reads
  // return 0.
  for (auto [flag, n] : {std::pair{0, 0}, {0, 419}, {-1, 1}, {32, 1}}) {
    SetShotFlag(rec, flag, n, 1);  // ignored
    EXPECT_EQ(ShotFlag(rec, flag, n), 0);
  }
  // Clearing shot 419 is ignored. Clearing shot 418 zeroes every flag of that shot, so ShotFlagsOf
  // then equals an empty ShotFlags.
  ClearShotFlags(rec, 419);
  ClearShotFlags(rec, 418);
  EXPECT_EQ(ShotFlagsOf(rec, 418), ShotFlags{});
}

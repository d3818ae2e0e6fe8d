// Stored groups written as test records, read back and recomputed without the instrument. The
// expected values are worked out by hand in the comments, or for the acoustic target by the
// forward model of target_group_values.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ExpectResults.h"
#include "FixtureGroups.h"
#include "GroupRecompute.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "ScriptedUserInterface.h"
#include "ShotCalculation.h"
#include "ShotDiagnosis.h"
#include "Statistics.h"
#include "TempFolder.h"

namespace {

std::string Explain(int n) {
  std::string text;
  ExplainShotErrors(n, text);
  return text;
}

int Flag(int k, int n) {
  return ShotFlag(CurrentTest, k, n);
}

class GroupRecompute : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
    Units.CvrtDist1 = 1;
    Units.CvrtPress = 1;
    Units.LabelVel = "ft/s";
    ParamDPFormat[kParamTarget] = 2;
    DefaultPressFilter = 1;
    file_ = tmp_ / "TestData.qln";
  }

  // A fresh group in CurrentTest (NewScreensGroup) with its record IDs, named "Fixture",
  // group 1.
  void NewGroup(void (*select)(TMeasurementFlags&)) {
    NewScreensGroup(select);
    CurrentTest.FileID = kTestFileID;
    CurrentTest.Gun.FileID = kGunFileID;
    CurrentTest.Load.FileID = kLoadFileID;
    CurrentTest.TestName = "Fixture";
    CurrentTest.Group = 1;
  }

  // Writes the group, leaves the program state as an earlier group would, and reads it back.
  void StoreAndReload() {
    ASSERT_TRUE(WriteTestRecord(file_, 0)) << FileErrorState;
    const int record = FoundRecord;
    for (int n = 0; n <= kShotTableSize; ++n) {
      TShotResultRecord& s = ShotTable[n];
      s.Velocity = s.ProofDiff = s.TimeOfFlight = s.DownrangeVel = s.BC = 777;
      s.TargetX = s.TargetY = 1.5;
      s.PeakA = s.AreaA = s.RiseA = s.TimeA = s.PeakB = s.AreaB = s.RiseB = s.TimeB = 777;
      s.RateOfFire = s.EpochTime = 777;
      ShotPresent[n] = true;
    }
    for (auto& m : MissingMics) m = "AB";
    Results.fill(555);
    std::memset(static_cast<void*>(&CurrentTest), 0x5a, sizeof CurrentTest);
    ASSERT_TRUE(ReadTestRecord(file_, record)) << FileErrorState;
  }

  ScriptedUserInterface ui_;
  TempFolder tmp_;
  std::string file_;
};

}  // namespace

TEST_F(GroupRecompute, VelocityOnlyGroup) {
  NewGroup([](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
  CurrentTest.Gun.VelCrctn = 10;
  CurrentTest.Load.BC = 0.3;
  Screens(1, 0, 0.0019, 0.004);          // 2500 ft/s; proof 5 / 0.0019 - 2500 = 131.578947
  Screens(2, 0, 0.0024, 0.005);          // 2000 ft/s; proof 5 / 0.0024 - 2000 = 83.333333
  Screens(3, 0, 0, 0.0032);              // 3125 ft/s; screen 2 missing
  Screens(4, 0, 0.002, 0);               // screen 3 missing
  Screens(5, 0.001, 0.00245, 0.004, 2);  // 3333.33 ft/s, omitted
  Screens(6, 0, 0.002, 0.004, 2);        // screen 1 at 0 but the fire time is the reference
  Screens(7, 0, 0.002, 0.00001);         // 1,000,000 ft/s: beyond the table's 5500
  CurrentTest.Omitted[4] = true;
  CurrentTest.ShotCount = 7;
  StoreAndReload();

  const GroupRecomputeResult r = RecomputeCurrentGroup();
  EXPECT_TRUE(r.DragTableLoaded);
  EXPECT_EQ(r.Shots, 7);
  EXPECT_EQ(r.FaultedShots, 0);
  EXPECT_EQ(ShotCount, 7);
  for (int n = 1; n <= 7; ++n) EXPECT_TRUE(ShotPresent[n]) << n;
  EXPECT_FALSE(ShotPresent[8]);

  EXPECT_NEAR(ShotTable[1].Velocity, 2500, 1e-9);
  EXPECT_NEAR(ShotTable[1].ProofDiff, 131.578947368, 1e-6);
  EXPECT_NEAR(ShotTable[2].Velocity, 2000, 1e-9);
  EXPECT_NEAR(ShotTable[2].ProofDiff, 83.333333333, 1e-6);
  EXPECT_NEAR(ShotTable[3].Velocity, 3125, 1e-9);
  EXPECT_EQ(ShotTable[3].ProofDiff, kNoValue);
  EXPECT_EQ(ShotTable[4].Velocity, kNoValue);
  EXPECT_NEAR(ShotTable[5].Velocity, 10 / 0.003, 1e-6);
  EXPECT_NEAR(ShotTable[5].ProofDiff, 5 / 0.00145 - 10 / 0.003, 1e-6);  // 114.942529
  EXPECT_EQ(ShotTable[6].Velocity, kNoValue);
  EXPECT_EQ(ShotTable[7].Velocity, kNoValue);
  // Nothing downrange was measured: no target values, and the load's BC is the one stored.
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(ShotTable[n].TargetX, kNoValue);
  EXPECT_EQ(CurrentTest.Load.BC, 0.3);

  EXPECT_EQ(Flag(2, 3), 1);
  EXPECT_EQ(Flag(11, 3), 1);  // screen 2 at 0 is not after screen 1
  EXPECT_EQ(Flag(3, 4) + Flag(0, 4) + Flag(9, 4), 3);
  EXPECT_EQ(Flag(1, 6), 1);
  EXPECT_EQ(Flag(9, 7), 2);

  EXPECT_EQ(Explain(1), "No errors are indicated for this shot.");
  EXPECT_EQ(Explain(3), "Screen 2 did not trigger.\r\nThis does not affect other measurements.");
  EXPECT_FALSE(ShotErrorsFound);
  EXPECT_EQ(Explain(4), "Screen 1 or 3 did not trigger.\r\nAll down range measurements are affected.");
  EXPECT_TRUE(ShotErrorsFound);
  EXPECT_EQ(Explain(6), "Screen 1 did not trigger.\r\nAll down range measurements are affected.");
  EXPECT_EQ(Explain(7),
            "Muzzle velocity is out of range.\r\nIndicated velocity: 1000000 ft/s\r\n"
            "All down range measurements are affected.");

  // Velocities with the correction: 2510, 2010, 3135. Mean 7655 / 3 = 2551.666667; squares of
  // the deviations 1736.11 + 293402.78 + 340277.78 = 635416.67, / 2, root: 563.656219.
  ExpectEntries(ResVelocity, {2551.666666667, 563.656219103, 3135, 2010, 1125}, 1e-6);
  // Proof 131.578947 and 83.333333: mean 107.456140, SD 48.245614 / sqrt 2 = 34.114801,
  // ES 132 - 83.
  ExpectEntries(ResProof, {107.456140351, 34.114800847, 131.578947368, 83.333333333, 49}, 1e-6);
  EXPECT_NEAR(AverageVelocity(), 2551.666666667, 1e-6);
}

TEST_F(GroupRecompute, PressureAAndBGroup) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipPressXducers = f.EquipXducerAB = true;
    f.InstrumentalVelocity = true;
    f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
    f.PressCurveB = f.PeakPressB = f.TimeToPeakB = f.RiseTimeB = f.AreaUnderCurveB = true;
  });
  TGunRecord& gun = CurrentTest.Gun;
  gun.PressVoltA = 10000;
  gun.OffsetA = 100;
  gun.PressVoltB = 16000;
  gun.OffsetB = -50;
  gun.PressCrctn = 50;
  gun.FilterA = 0;  // the default filter: no filtering
  gun.FilterB = 0;
  // A triangle of slope 100 m counts per sample on A (50 m on B) from sample 81 to its top at
  // sample 101 and down to 0 at sample 121.
  const double m[] = {1.0, 1.1, 0.9};
  const double threshold[] = {1234.7, 2000.2, 1500.9};
  for (int n = 1; n <= 3; ++n) {
    for (int s = 81; s <= 121; ++s) {
      const int up = s <= 101 ? s - 81 : 121 - s;
      CurrentTest.Normal.RawPressA[s - 1][n - 1] =
          static_cast<std::int16_t>(std::lround(100 * m[n - 1] * up));
      CurrentTest.Normal.RawPressB[s - 1][n - 1] = static_cast<std::int16_t>(std::lround(50 * m[n - 1] * up));
    }
    CurrentTest.Normal.ThresholdTime[n - 1] = threshold[n - 1];
    Screens(n, 0, 0, 0.004);
  }
  Screens(4, -0.0001, 0, 0.004);  // shot 4: no pressure data and screen 1 did not trigger
  CurrentTest.ShotCount = 4;
  StoreAndReload();

  const GroupRecomputeResult r = RecomputeCurrentGroup();
  ASSERT_TRUE(r.DragTableLoaded);
  EXPECT_EQ(r.FaultedShots, 0);
  EXPECT_EQ(PressFilterA, 1);
  EXPECT_EQ(PressFilterB, 1);

  // Channel A of shot 1: the top samples y0..y3 = 1800, 1900, 2000, 1900 pass both 99 % tests;
  // R = 1800 + 5700 - 10000 + 1900 = -600, P = 1900 - 360000 / (16 (-200)) = 2012.5 counts.
  // Peak 0.0025 x 2012.5 x 10000 + (100 + 50) = 50462.5 psi. 25 % at 503.125 between samples 86
  // and 87: 86.03125; 75 % at 1509.375: 96.09375; rise 10.0625 samples x 5 µs. Area
  // 5 x 40000 x 0.0025 x 10000 / 1000 = 5000. Time to peak 1234 + 5 x (101 - 81).
  // Everything scales with m; rise and time do not. Channel B: P = 1006.25 m counts,
  // peak 0.0025 x 1006.25 m x 16000 + 0 = 40250 m, area 5 x 20000 m x 0.04 = 4000 m.
  const double time[] = {1334, 2100, 1600};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("shot " + std::to_string(n));
    const TShotResultRecord& s = ShotTable[n];
    EXPECT_TRUE(ShotPresent[n]);
    EXPECT_NEAR(s.PeakA, 50312.5 * m[n - 1] + 150, 1e-6);
    EXPECT_NEAR(s.AreaA, 5000 * m[n - 1], 1e-6);
    EXPECT_NEAR(s.RiseA, 50.3125, 1e-9);
    EXPECT_EQ(s.TimeA, time[n - 1]);
    EXPECT_NEAR(s.PeakB, 40250 * m[n - 1], 1e-6);
    EXPECT_NEAR(s.AreaB, 4000 * m[n - 1], 1e-6);
    EXPECT_NEAR(s.RiseB, 50.3125, 1e-9);
    EXPECT_EQ(s.TimeB, time[n - 1]);
    EXPECT_EQ(s.Velocity, 2500);
    EXPECT_EQ(Explain(n), "No errors are indicated for this shot.");
  }
  EXPECT_EQ(Flag(13, 4), 1);
  EXPECT_EQ(ShotTable[4].PeakA, -1);
  EXPECT_EQ(ShotTable[4].PeakB, -1);
  EXPECT_EQ(Explain(4),
            "No pressure data recorded.\r\n\r\nScreen 1 did not trigger.\r\n"
            "All down range measurements are affected.");
  EXPECT_TRUE(ShotErrorsFound);

  // Peaks 50462.5, 55493.75, 45431.25: mean 50462.5, SD 5031.25, ES 55494 - 45431.
  ExpectEntries(ResPeakA, {50462.5, 5031.25, 55493.75, 45431.25, 10063}, 1e-6);
  ExpectEntries(ResAreaA, {5000, 500, 5500, 4500, 1000}, 1e-6);
  ExpectEntries(ResRiseA, {50.3125, 0, 50.3125, 50.3125, 0}, 1e-9);
  // Times 1334, 2100, 1600: mean 1678, deviations -344, 422, -78: sqrt(302504 / 2) = 388.911301.
  ExpectEntries(ResTimeA, {1678, 388.911300941, 2100, 1334, 766}, 1e-6);
  ExpectEntries(ResPeakB, {40250, 4025, 44275, 36225, 8050}, 1e-6);
  ExpectEntries(ResAreaB, {4000, 400, 4400, 3600, 800}, 1e-6);
  ExpectEntries(ResTimeB, {1678, 388.911300941, 2100, 1334, 766}, 1e-6);
  ExpectEntries(ResVelocity, {2500, 0, 2500, 2500, 0}, 1e-9);
}

TEST_F(GroupRecompute, FilterZeroIsTheDefaultFilter) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipPressXducers = f.EquipXducerAB = true;
    f.PressCurveA = f.PeakPressA = true;
    f.PressCurveB = f.PeakPressB = true;
  });
  for (int s = 82; s <= 101; ++s) {
    CurrentTest.Normal.RawPressA[s - 1][0] = static_cast<std::int16_t>(100 * (s - 81));
    CurrentTest.Normal.RawPressB[s - 1][0] = static_cast<std::int16_t>(100 * (s - 81));
  }
  CurrentTest.Gun.FilterA = 0;
  CurrentTest.Gun.FilterB = 1;
  CurrentTest.ShotCount = 1;
  StoreAndReload();
  DefaultPressFilter = 2;  // Butterworth 22 kHz 1st order
  ASSERT_TRUE(RecomputeCurrentGroup().DragTableLoaded);
  EXPECT_EQ(PressFilterA, 2);
  EXPECT_EQ(PressFilterB, 1);
  // y = x(k-1) / G + x(k) / G + c0 y(k-1), G = 3.777606854, c0 = 0.4705642812 (5 µs samples):
  // sample 82: 100 / G = 26.4718; 83: 26.4718 + 52.9436 + 0.47056 x 26.4718 = 91.8720;
  // 84: 52.9436 + 79.4154 + 0.47056 x 91.8720 = 175.5906.
  EXPECT_EQ(PressSamplesA[81][0], 26);
  EXPECT_EQ(PressSamplesA[82][0], 92);
  EXPECT_EQ(PressSamplesA[83][0], 176);
  EXPECT_EQ(PressSamplesB[82][0], 200);  // not filtered
}

TEST_F(GroupRecompute, AcousticTargetGroupWithBC) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipAcousticTarget = true;
    f.InstrumentalVelocity = f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = true;
    f.DownrangeVelocity = true;
  });
  CurrentTest.Load.BC = 0.3;  // replaced by the group's average
  // From target_group_values.py: a G1 bullet of BC 0.45 at the velocities below, flying
  // 300 ft to the impacts below. Screen 3 time; microphones A..D.
  struct Shot {
    double v0, x, y, t3, mics[4], flightTime, downrange;
  };
  const Shot shots[] = {
      {2800,
       0,
       0,
       0.0035714285714285713,
       {0.11415383646515594, 0.11415383646515594, 0.11415383646515594, 0.11415383646515594},
       0.11122909697350664,
       2598.3191582017125},
      {2780,
       2.5,
       -1.25,
       0.0035971223021582736,
       {0.1151557148462346, 0.11504905623677852, 0.11480086741350716, 0.11493203307737614},
       0.11204106105636566,
       2579.2077326923622},
      {2820,
       -4,
       3,
       0.0035460992907801418,
       {0.11301155038549193, 0.11334489937289607, 0.11367645379981478, 0.11343616685302108},
       0.1104289555297802,
       2617.424798094951},
      {2810,
       6,
       6,
       0.0035587188612099642,
       {0.11388144310373965, 0.11431687514240302, 0.11388144310373965, 0.11317689926539168},
       0.11082755189628103,
       2607.873098315782},
      {2790,
       -1,
       -7,
       0.0035842293906810036,
       {0.1148980031267814, 0.11423601358050617, 0.11435976409476642, 0.11496957267720423},
       0.11163359764720342,
       2588.763786635543},
      // microphone C did not trigger
      {2805,
       3,
       8,
       0.0035650623885918,
       {0.11385286788938381, 0.1144891297400036, 0.0, 0.11347179420826603},
       0.11102795359863207,
       2603.096401791481},
      // microphones A and C did not trigger
      {2795,
       1,
       1,
       0.0035778175313059034,
       {0.0, 0.11445331245228514, 0.0, 0.11426355485869166},
       0.11143097932827463,
       2593.541560021741},
  };
  for (int n = 1; n <= 7; ++n) {
    const Shot& s = shots[n - 1];
    Screens(n, 0, 0, s.t3);
    for (int mic = 0; mic < 4; ++mic) CurrentTest.Normal.Channels[3 + mic][n - 1] = s.mics[mic];
  }
  CurrentTest.ShotCount = 7;
  StoreAndReload();

  const GroupRecomputeResult r = RecomputeCurrentGroup();
  ASSERT_TRUE(r.DragTableLoaded);
  EXPECT_EQ(r.FaultedShots, 0);
  EXPECT_DOUBLE_EQ(TargetHalfSize, 12);
  EXPECT_DOUBLE_EQ(TargetDiagScale, 1.4142136 / 24);

  // The BC search stops once its flight time is within 1 % of the drag's share of the flight
  // time, so the BC is known to about 1 %; the downrange velocity and the front speed, and with
  // them the impact, follow it closely.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("shot " + std::to_string(n));
    const Shot& s = shots[n - 1];
    const TShotResultRecord& t = ShotTable[n];
    EXPECT_TRUE(ShotPresent[n]);
    EXPECT_NEAR(t.Velocity, s.v0, 1e-6);
    EXPECT_NEAR(t.TargetX, s.x, 0.01);
    EXPECT_NEAR(t.TargetY, s.y, 0.01);
    EXPECT_NEAR(t.TimeOfFlight, s.flightTime, 1e-6);
    EXPECT_NEAR(t.DownrangeVel, s.downrange, 0.002 * s.downrange);
    EXPECT_NEAR(t.BC, 0.45, 0.02 * 0.45);
  }
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(MissingMics[n], "") << n;
    EXPECT_EQ(Explain(n), "No errors are indicated for this shot.") << n;
  }
  EXPECT_EQ(MissingMics[6], "C");
  EXPECT_EQ(Flag(23, 6), 1);
  EXPECT_EQ(Flag(6, 6), 1);
  EXPECT_EQ(Explain(6),
            "One mic did not trigger. Used other three to calc location.\r\n"
            "This does not affect other measurements.");
  EXPECT_FALSE(ShotErrorsFound);

  EXPECT_TRUE(ShotPresent[7]);
  EXPECT_EQ(MissingMics[7], "-B-D");
  EXPECT_EQ(Flag(17, 7), 2);
  EXPECT_EQ(ShotTable[7].TargetX, kNoValue);
  EXPECT_EQ(ShotTable[7].BC, kNoValue);
  EXPECT_EQ(ShotTable[7].TimeOfFlight, kNoValue);
  EXPECT_EQ(Explain(7), "Two or more mics did not trigger.\r\nAll down range measurements are affected.");
  EXPECT_TRUE(ShotErrorsFound);

  // The load's BC is the average of the valid BCs.
  double sum = 0;
  for (int n = 1; n <= 6; ++n) sum += ShotTable[n].BC;
  EXPECT_NEAR(CurrentTest.Load.BC, sum / 6, 1e-12);
  EXPECT_NEAR(Results[ResBC + ResAverage], 0.45, 0.02 * 0.45);
  EXPECT_LT(Results[ResBC + ResDeviation], 0.01);

  // Statistics of the script's values.
  ExpectEntries(ResVelocity, {2800, 13.228756555, 2820, 2780, 40}, 1e-6);
  ExpectEntries(ResHorz, {1.083333333, 3.498809321, 6, -4, 10}, 0.01);
  ExpectEntries(ResVert, {1.458333333, 5.418525322, 8, -7, 15}, 0.01);
  EXPECT_NEAR(Results[ResRadialSD], 6.449967700, 0.01);
  EXPECT_NEAR(Results[ResGroupSize], 15.524174696, 0.02);
  EXPECT_NEAR(Results[ResMeanRadius], 5.401037899, 0.01);
  ExpectEntries(ResTimeOfFlight, {0.111198036, 0.000576028, 0.112041061, 0.110428956, 0.001612}, 2e-6);
  EXPECT_EQ(Results[ResSpare], 0);
  EXPECT_NEAR(Results[ResDownrangeVel + ResAverage], 2599.114162622, 0.002 * 2600);
  EXPECT_NEAR(Results[ResDownrangeVel + ResDeviation], 13.651994890, 1);
  EXPECT_NEAR(Results[ResDownrangeVel + ResSpread], 38, 3);
}

TEST_F(GroupRecompute, BurstOf400Rounds) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipMuzzleScreens = true;
    f.EquipThreeScreens = false;
    f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  });
  CurrentTest.Gun.VelCrctn = 5;
  // Round k starts (k - 1) x 60000 µs after round 1; 10 ft in 4000 µs (2500 ft/s) on odd rounds,
  // 5000 µs (2000 ft/s) on even ones. Round 50 lost its start screen; round 100 came 0.005 s after
  // round 99 and was 2500 ft/s.
  auto& ch = CurrentTest.Burst.BurstChannels;
  for (int k = 1; k <= 400; ++k) {
    const double start = (k - 1) * 60000.0;
    ch[0][k - 1] = start;
    ch[2][k - 1] = start + (k % 2 ? 4000 : 5000);
  }
  ch[0][49] = -1;
  ch[0][99] = 99 * 60000.0 - 55000;  // 5,885,000
  ch[2][99] = ch[0][99] + 4000;
  CurrentTest.ShotCount = 400;
  StoreAndReload();

  const GroupRecomputeResult r = RecomputeCurrentGroup();
  ASSERT_TRUE(r.DragTableLoaded);
  EXPECT_EQ(r.Shots, 400);
  EXPECT_EQ(r.FaultedShots, 0);
  for (int k = 1; k <= 400; ++k) ASSERT_TRUE(ShotPresent[k]) << k;

  EXPECT_EQ(ShotTable[1].EpochTime, 0);
  EXPECT_EQ(ShotTable[1].RateOfFire, kNoValue);
  EXPECT_EQ(Flag(22, 1), 0);
  EXPECT_NEAR(ShotTable[2].RateOfFire, 1000, 1e-9);  // 60 / 0.06
  EXPECT_NEAR(ShotTable[2].Velocity, 2000, 1e-9);
  EXPECT_NEAR(ShotTable[399].EpochTime, 398 * 0.06, 1e-9);

  // Round 50: no start screen, no velocity; its interval is negative.
  EXPECT_EQ(ShotTable[50].Velocity, kNoValue);
  EXPECT_EQ(Flag(1, 50) + Flag(0, 50) + Flag(9, 50) + Flag(22, 50), 4);
  EXPECT_NEAR(ShotTable[50].EpochTime, -0.000001, 1e-12);
  EXPECT_EQ(Explain(50), "Screen 1 did not trigger.");
  EXPECT_TRUE(ShotErrorsFound);
  // Round 51: 3,000,001 µs after round 50's start of -1: 60 / 3.000001 rounds/min.
  EXPECT_NEAR(ShotTable[51].RateOfFire, 19.999993333, 1e-6);
  // Round 100: 0.005 s, no rate; round 101: 0.115 s, 521.739130 rounds/min.
  EXPECT_EQ(ShotTable[100].RateOfFire, kNoValue);
  EXPECT_NEAR(ShotTable[100].Velocity, 2500, 1e-9);
  EXPECT_EQ(Explain(100), "Rate not calculated because of prior shot.");
  EXPECT_FALSE(ShotErrorsFound);
  EXPECT_NEAR(ShotTable[101].RateOfFire, 521.739130435, 1e-6);

  // Velocities with the correction: 201 rounds of 2505 (the 200 odd ones and round 100) and 198
  // of 2005: mean 900495 / 399 = 2256.879699; SD sqrt((201 x 248.12² + 198 x 251.88²) / 398)
  // = 250.306798.
  ExpectEntries(ResVelocity, {2256.879699248, 250.306797808, 2505, 2005, 500}, 1e-6);
  // Rates of rounds 2..400 but 50 and 100: 395 of 1000, 19.999993 and 521.739130. Mean
  // 395541.739124 / 397 = 996.326799; ES 1000 - 20.
  ExpectEntries(ResRate, {996.326798800, 54.674818933, 1000, 19.999993333, 980}, 1e-6);
}

TEST_F(GroupRecompute, NothingOfAnEarlierGroupSurvives) {
  NewGroup([](TMeasurementFlags& f) {
    f.InstrumentalVelocity = true;
    f.TargetCoordinates = true;
  });
  for (int n = 1; n <= 20; ++n) Screens(n, 0, 0, 0.004);
  CurrentTest.ShotCount = 20;
  StoreAndReload();
  RecomputeCurrentGroup();
  for (int n = 1; n <= 20; ++n) ASSERT_TRUE(ShotPresent[n]);

  NewGroup([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  for (int n = 1; n <= 3; ++n) Screens(n, 0, 0, 0.005);
  CurrentTest.ShotCount = 3;
  ASSERT_TRUE(WriteTestRecord(file_, 0));
  ASSERT_TRUE(ReadTestRecord(file_, FoundRecord));
  RecomputeCurrentGroup();
  EXPECT_EQ(ShotCount, 3);
  for (int n = 4; n <= kShotTableSize; ++n) {
    ASSERT_FALSE(ShotPresent[n]) << n;
    ASSERT_EQ(ShotTable[n].Velocity, kNoValue) << n;
    ASSERT_EQ(ShotTable[n].TargetX, kNoValue) << n;
  }
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(ShotTable[n].TargetX, kNoValue);
  for (const auto& m : MissingMics) EXPECT_EQ(m, "");
  ExpectEntries(ResVelocity, {2000, 0, 2000, 2000, 0}, 1e-9);
  EXPECT_EQ(Results[ResHorz + ResAverage], kNoValue);
  EXPECT_EQ(Results[ResGroupSize], 0);
}

TEST_F(GroupRecompute, AStoredShotCountIsClampedToTheRecord) {
  NewGroup([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  for (int n = 1; n <= 20; ++n) Screens(n, 0, 0, 0.004);
  CurrentTest.ShotCount = 30000;
  StoreAndReload();
  GroupRecomputeResult r = RecomputeCurrentGroup();
  EXPECT_EQ(r.Shots, 20);
  EXPECT_EQ(ShotCount, 20);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_FALSE(ShotPresent[21]);

  CurrentTest.ShotCount = -4;
  r = RecomputeCurrentGroup();
  EXPECT_EQ(r.Shots, 0);
  EXPECT_EQ(Results[ResVelocity + ResAverage], kNoValue);

  NewGroup([](TMeasurementFlags& f) { f.BurstRateOfFire = true; });
  for (int k = 1; k <= 420; ++k) {
    CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
    CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + 4000;
  }
  CurrentTest.ShotCount = 420;
  StoreAndReload();
  r = RecomputeCurrentGroup();
  EXPECT_EQ(r.Shots, 418);
  EXPECT_EQ(r.FaultedShots, 0);
  EXPECT_TRUE(ShotPresent[418]);
  EXPECT_FALSE(ShotPresent[419]);
}

TEST_F(GroupRecompute, ShotsThatFaultAreLeftUnmarkedAndTheOthersComputed) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipPressXducers = true;
    f.InstrumentalVelocity = true;
    f.PressCurveA = f.PeakPressA = true;
  });
  CurrentTest.Gun.PressVoltA = 10000;
  CurrentTest.Gun.FilterA = 3;  // Butterworth 22 kHz 2nd order overshoots a full-scale step
  for (int n = 1; n <= 4; ++n) {
    Screens(n, 0, 0, 0.004);
    for (int s = 81; s <= 400; ++s) CurrentTest.Normal.RawPressA[s - 1][n - 1] = 1000;
  }
  for (int s = 81; s <= 400; ++s) CurrentTest.Normal.RawPressA[s - 1][1] = 32767;  // shot 2
  Screens(3, 0, 0, 1e-320);  // shot 3: 10 ft in a denormal time, the velocity overflows
  CurrentTest.ShotCount = 4;
  StoreAndReload();

  const GroupRecomputeResult r = RecomputeCurrentGroup();
  EXPECT_EQ(r.FaultedShots, 2);
  EXPECT_EQ(FileErrorState, 3);
  EXPECT_TRUE(ShotPresent[1]);
  EXPECT_FALSE(ShotPresent[2]);
  EXPECT_FALSE(ShotPresent[3]);
  EXPECT_TRUE(ShotPresent[4]);
  EXPECT_EQ(ShotTable[4].Velocity, 2500);
  EXPECT_GT(ShotTable[4].PeakA, 0);
  EXPECT_EQ(ShotTable[2].Velocity, kNoValue);
  EXPECT_EQ(ShotTable[3].Velocity, kNoValue);
  for (int s = 0; s < kPressureSamples; ++s) ASSERT_EQ(PressSamplesA[s][1], 0);
  // Statistics see the two computed shots only.
  EXPECT_EQ(Results[ResVelocity + ResAverage], 2500);
  EXPECT_EQ(Results[ResVelocity + ResDeviation], 0);
}

// A garbled distance of 2,000,015 ft with microphone times to match: no trajectory of the table
// lasts that long, so every shot is a target calculation error at once, its velocity still
// stands, and the recompute does not hang on the file.
TEST_F(GroupRecompute, ADistanceNoTrajectoryReachesIsATargetCalculationError) {
  NewGroup([](TMeasurementFlags& f) {
    f.EquipAcousticTarget = true;
    f.InstrumentalVelocity = f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = true;
    f.DownrangeVelocity = true;
  });
  CurrentTest.MuzlToTrgt = 2000015;
  CurrentTest.Load.BC = 0.3;
  for (int n = 1; n <= 20; ++n) {
    const double t3 = 10 / (2790.0 + n);
    Screens(n, 0, 0, t3);
    for (int mic = 0; mic < 4; ++mic)
      CurrentTest.Normal.Channels[3 + mic][n - 1] = t3 / 2 + 2000000 / 2600.0 + 0.0001 * mic;
  }
  CurrentTest.ShotCount = 20;
  StoreAndReload();
  const GroupRecomputeResult r = RecomputeCurrentGroup();
  EXPECT_EQ(r.FaultedShots, 0);
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(ShotPresent[n]);
    EXPECT_NEAR(ShotTable[n].Velocity, 2790 + n, 1e-6);
    EXPECT_EQ(Flag(kFlagTargetCalculation, n), 1);
    EXPECT_EQ(Flag(kFlagOutsideTarget, n), 0);
    EXPECT_EQ(ShotTable[n].TimeOfFlight, kNoValue);
    EXPECT_EQ(ShotTable[n].DownrangeVel, kNoValue);
    EXPECT_EQ(ShotTable[n].BC, -1);
    EXPECT_EQ(Explain(n),
              "Target calculation error.\r\nCheck \"Scr1 to Scr3\" and \"Muzl to Trgt\" setting.\r\n"
              "All down range measurements are affected.");
  }
  EXPECT_NEAR(Results[ResVelocity + ResAverage], 2800.5, 1e-6);
  EXPECT_EQ(Results[ResBC + ResAverage], kNoValue);
  EXPECT_EQ(CurrentTest.Load.BC, 0.3);
}

TEST_F(GroupRecompute, AMissingDragTableStopsBeforeAnyShot) {
  NewGroup([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  CurrentTest.Load.DragTable = "NOSUCH";
  Screens(1, 0, 0, 0.004);
  CurrentTest.ShotCount = 1;
  StoreAndReload();
  const GroupRecomputeResult r = RecomputeCurrentGroup();
  EXPECT_FALSE(r.DragTableLoaded);
  EXPECT_NE(FileErrorState, 0);
  EXPECT_FALSE(FileErrorText.empty());
  EXPECT_FALSE(ShotPresent[1]);
  EXPECT_EQ(ShotTable[1].Velocity, kNoValue);
}

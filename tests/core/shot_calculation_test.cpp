#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "AcousticTarget.h"
#include "Ballistics.h"
#include "DragTables.h"
#include "FixtureGroups.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "ShotCalculation.h"

namespace {

using Flag = bool TMeasurementFlags::*;
using FlagMap = std::map<int, int>;  // flag number -> value, nonzero ones only

FlagMap FlagsOfShot(int n) {
  FlagMap m;
  for (int k = 0; k < kErrorFlagCount; ++k)
    if (int v = ShotFlag(CurrentTest, k, n)) m[k] = v;
  return m;
}

class ShotCalculation : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    for (auto& s : ShotTable) s.ResetValues();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    CurrentTest.Scr1ToScr3 = 10;
    CurrentTest.Temp = 59;
    CurrentTest.Baro = 29.53;
    CurrentTest.Humid = 78;
  }
  void LoadG1() {
    LoadDragTable("G1");
    ASSERT_EQ(FileErrorState, 0) << FileErrorText;
    SetAtmosphere();
  }
  // The selection, live and stored alike.
  void Select(std::initializer_list<Flag> flags, bool burst = false) {
    MeasurementFlags = TMeasurementFlags{};
    for (Flag f : flags) MeasurementFlags.*f = true;
    MeasurementFlags.BurstRateOfFire = burst;
    FlagsToRecord(MeasurementFlags, CurrentTest);
  }
  void Round(int k, double start, double stop) {
    CurrentTest.Burst.BurstChannels[0][k - 1] = start;
    CurrentTest.Burst.BurstChannels[2][k - 1] = stop;
  }
  ScriptedUserInterface ui;
};

constexpr Flag kVel = &TMeasurementFlags::InstrumentalVelocity;
constexpr Flag kProof = &TMeasurementFlags::ProofDifference;
constexpr Flag kFlight = &TMeasurementFlags::TimeOfFlight;
constexpr Flag kTarget = &TMeasurementFlags::TargetCoordinates;
constexpr Flag kBC = &TMeasurementFlags::BallisticCoefficient;
constexpr Flag kDownrange = &TMeasurementFlags::DownrangeVelocity;

}  // namespace

TEST_F(ShotCalculation, ScreenFlagsVelocityAndProofDifference) {
  // Screens 10 ft apart; the limits put 2560 ft/s (10 ft in 1/256 s) at the edges.
  struct Case {
    const char* name;
    std::initializer_list<Flag> selection;
    double t1, t2, t3;
    int refSource;
    int dragMin, dragMax;
    double velocity, proof;
    FlagMap flags;
  };
  const double kT = 1.0 / 256;
  const Case cases[] = {
      // 10 / 0.004; proof (5 / 0.0019) - 2500
      {"good shot", {kVel, kProof}, 0, 0.0019, 0.004, 4, 10, 5500, 2500, 5 / 0.0019 - 2500, {}},
      {"screens 1 and 3 at the same time",
       {kVel},
       0.001,
       0,
       0.001,
       4,
       10,
       5500,
       kNoValue,
       kNoValue,
       {{0, 1}, {9, 1}}},
      {"screen 1 at 0 as reference is fine", {kVel}, 0, 0, 0.004, 4, 10, 5500, 2500, kNoValue, {}},
      {"screen 1 at 0 while fire time is the reference",
       {kVel},
       0,
       0,
       0.004,
       2,
       10,
       5500,
       kNoValue,
       kNoValue,
       {{1, 1}}},
      {"screen 1 at 0 while threshold time is the reference",
       {kVel},
       0,
       0,
       0.004,
       3,
       10,
       5500,
       kNoValue,
       kNoValue,
       {{1, 1}}},
      {"screen 1 negative",
       {kVel},
       -0.0001,
       0,
       0.004,
       4,
       10,
       5500,
       kNoValue,
       kNoValue,
       {{0, 1}, {1, 1}, {9, 1}}},
      {"screen 3 missing", {kVel}, 0, 0, 0, 4, 10, 5500, kNoValue, kNoValue, {{0, 1}, {3, 1}, {9, 1}}},
      {"exactly the lowest velocity", {kVel}, 0, 0, kT, 4, 2560, 5500, 2560, kNoValue, {}},
      {"exactly the highest velocity", {kVel}, 0, 0, kT, 4, 10, 2560, 2560, kNoValue, {}},
      {"one unit below the table", {kVel}, 0, 0, kT, 4, 2561, 5500, kNoValue, kNoValue, {{0, 1}, {9, 2}}},
      {"one unit above the table", {kVel}, 0, 0, kT, 4, 10, 2559, kNoValue, kNoValue, {{0, 1}, {9, 2}}},
      {"screen 2 with screen 1's time",
       {kVel, kProof},
       0.0005,
       0.0005,
       0.0045,
       4,
       10,
       5500,
       2500,
       kNoValue,
       {{11, 1}}},
      {"screen 2 missing", {kVel, kProof}, 0, 0, 0.004, 4, 10, 5500, 2500, kNoValue, {{2, 1}, {11, 1}}},
      {"screen 2 missing, proof not selected", {kVel}, 0, 0, 0.004, 4, 10, 5500, 2500, kNoValue, {}},
      // The downrange measurements need the muzzle velocity.
      {"time of flight without velocity", {kFlight}, 0, 0, 0.004, 4, 10, 5500, kNoValue, kNoValue, {{0, 1}}},
      {"velocity out of range with a target",
       {kVel, kTarget},
       0,
       0,
       0.0001,
       4,
       10,
       5500,
       kNoValue,
       kNoValue,
       {{0, 1}, {9, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.selection);
    DragMinVelocity = c.dragMin;
    DragMaxVelocity = c.dragMax;
    Screens(1, c.t1, c.t2, c.t3, c.refSource);
    ComputeShot(1);
    EXPECT_TRUE(ShotPresent[1]);
    EXPECT_NEAR(ShotTable[1].Velocity, c.velocity, 1e-9);
    EXPECT_NEAR(ShotTable[1].ProofDiff, c.proof, 1e-9);
    EXPECT_EQ(FlagsOfShot(1), c.flags);
    // No target solution was tried: no microphone was looked at.
    EXPECT_EQ(ShotTable[1].TargetX, kNoValue);
  }
  EXPECT_EQ(FileErrorState, 0);
}

TEST_F(ShotCalculation, ResetsTheShotAndKeepsTimeFiredAndSpare) {
  Select({kVel, &TMeasurementFlags::TimeOfDayFired});
  DragMinVelocity = 10;
  DragMaxVelocity = 5500;
  ShotTable[2].PeakA = 123;
  ShotTable[2].Spare136 = 7;
  ShotTable[2].TimeFired = 44000;
  for (int k = 0; k < kErrorFlagCount; ++k) SetShotFlag(CurrentTest, k, 2, 1);  // from the last calculation
  CurrentTest.Normal.ShotTime[1] = 45000.5;
  Screens(2, 0, 0, 0.005);
  ComputeShot(2);
  EXPECT_EQ(ShotTable[2].Velocity, 2000);
  EXPECT_EQ(ShotTable[2].PeakA, kNoValue);
  EXPECT_EQ(ShotTable[2].RateOfFire, kNoValue);
  EXPECT_EQ(ShotTable[2].Spare136, 7);
  EXPECT_EQ(ShotTable[2].TimeFired, 45000.5);
  EXPECT_TRUE(FlagsOfShot(2).empty());
}

TEST_F(ShotCalculation, BurstRounds) {
  Select({}, true);
  DragMinVelocity = 10;
  DragMaxVelocity = 5500;
  // Round k at start s, stop e (µs); 10 ft in 4000 µs is 2500 ft/s.
  const double s3 = 6000 + 5999.9, s4 = s3 + 120900000;
  Round(1, 0, 4000);
  Round(2, 6000, 10000);           // 0.006 s after round 1: 10000 rounds/min
  Round(3, s3, s3 + 4000);         // 0.0059999 s: no rate
  Round(4, s4, s4 + 4000);         // 120.9 s: no rate
  Round(5, -1, 120920000);         // start screen missing
  Round(6, 120930000, -1);         // stop screen missing
  Round(7, 120940000, 120940000);  // both at one time
  Round(8, 120950000, 120950001);  // 10 ft in 1 µs: out of the table
  for (int k = 1; k <= 8; ++k) ComputeShot(k);

  struct Expect {
    double velocity, rate, epoch;
    FlagMap flags;
  };
  const Expect expected[] = {
      {2500, kNoValue, 0, {}},
      {2500, 10000, 0.006, {}},
      {2500, kNoValue, 0.0119999, {{22, 1}}},
      {2500, kNoValue, 120.9119999, {{22, 1}}},
      // dt negative
      {kNoValue, kNoValue, -0.000001, {{0, 1}, {1, 1}, {9, 1}, {22, 1}}},
      // 120.93 - (-0.000001) s: 120.930001 s, still too long
      {kNoValue, kNoValue, 120.93, {{0, 1}, {3, 1}, {9, 1}, {22, 1}}},
      {kNoValue, 60 / 0.01, 120.94, {{0, 1}, {9, 1}}},
      {kNoValue, 60 / 0.01, 120.95, {{0, 1}, {9, 2}}},
  };
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("round " + std::to_string(k));
    const Expect& e = expected[k - 1];
    EXPECT_TRUE(ShotPresent[k]);
    EXPECT_NEAR(ShotTable[k].Velocity, e.velocity, 1e-6);
    EXPECT_NEAR(ShotTable[k].RateOfFire, e.rate, 1e-6);
    EXPECT_NEAR(ShotTable[k].EpochTime, e.epoch, 1e-9);
    EXPECT_EQ(FlagsOfShot(k), e.flags);
  }
}

TEST_F(ShotCalculation, TwoMissingMicrophonesAreCountedAndClearedByTheNextCalculation) {
  LoadG1();
  Select({kVel, kTarget});
  CurrentTest.TrgtSize = 24;
  CurrentTest.MuzlToScr1 = 10;
  CurrentTest.MuzlToTrgt = 315;
  TargetHalfSize = 12;
  TargetDiagScale = 1.4142136 / 24;
  Screens(1, 0, 0, 0.004);
  auto& ch = CurrentTest.Normal.Channels;
  ch[4][0] = 0.114;  // B
  ch[6][0] = 0.114;  // D; A and C did not trigger
  ComputeShot(1);
  EXPECT_TRUE(ShotPresent[1]);
  EXPECT_EQ(FlagsOfShot(1), (FlagMap{{4, 1}, {6, 1}, {17, 2}}));
  EXPECT_EQ(MissingMics[1], "-B-D");
  EXPECT_EQ(ShotTable[1].TargetX, kNoValue);
  EXPECT_EQ(ShotTable[1].TargetY, kNoValue);

  // The same shot without a usable velocity never reaches the microphones: the letters of the
  // earlier calculation must not survive.
  Screens(1, 0, 0, 0);
  ComputeShot(1);
  EXPECT_EQ(MissingMics[1], "");
  EXPECT_EQ(FlagsOfShot(1), (FlagMap{{0, 1}, {3, 1}, {9, 1}}));
}

TEST_F(ShotCalculation, ArithmeticFaultsLeaveTheShotUnmarkedAndTheNextIsComputed) {
  Select({kVel});
  DragMinVelocity = 10;
  DragMaxVelocity = 5500;
  Screens(1, 0, 0, 1e-320);  // 10 ft in a denormal time: the velocity overflows
  Screens(2, 0, 0, 0.004);
  ShotPresent[1] = true;  // from an earlier calculation
  ComputeShot(1);
  EXPECT_FALSE(ShotPresent[1]);
  EXPECT_EQ(FileErrorState, 3);
  EXPECT_EQ(ShotTable[1].Velocity, kNoValue);
  ComputeShot(2);
  EXPECT_TRUE(ShotPresent[2]);
  EXPECT_EQ(ShotTable[2].Velocity, 2500);

  // Burst: a stop 1 denormal step after the start gives an interval of 0 s.
  FileErrorState = 0;
  Select({}, true);
  Round(1, 0, 4.9e-324);
  Round(2, 60000, 64000);
  ComputeShot(1);
  ComputeShot(2);
  EXPECT_FALSE(ShotPresent[1]);
  EXPECT_EQ(FileErrorState, 3);
  EXPECT_TRUE(ShotPresent[2]);
  EXPECT_EQ(ShotTable[2].Velocity, 2500);
  EXPECT_EQ(ShotTable[2].RateOfFire, 1000);
}

TEST_F(ShotCalculation, AnOverflowInsideThePressureAnalysisIsAFaultToo) {
  Select({&TMeasurementFlags::EquipPressXducers, &TMeasurementFlags::PressCurveA,
          &TMeasurementFlags::PeakPressA});
  CurrentTest.TimeBase = 5;
  CurrentTest.Gun.PressVoltA = 1e308;  // psi per volt: the peak has no finite value
  for (int s = 80; s < 120; ++s) PressSamplesA[s][0] = 1000;
  for (int s = 80; s < 120; ++s) PressSamplesA[s][1] = 1000;
  ComputeShot(1);
  EXPECT_FALSE(ShotPresent[1]);
  EXPECT_EQ(FileErrorState, 3);
  EXPECT_TRUE(std::isfinite(ShotTable[1].PeakA));

  CurrentTest.Gun.PressVoltA = 10000;
  FileErrorState = 0;
  ComputeShot(2);
  EXPECT_TRUE(ShotPresent[2]);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_NEAR(ShotTable[2].PeakA, 0.0025 * 1000 * 10000, 1e-9);
}

// A shot computed again is drawn again: before its pressure analysis its curve colour goes back
// to "not drawn yet", so that the drawing does not keep the colour it had.
TEST_F(ShotCalculation, APressureShotComputedAgainIsNotDrawnYet) {
  Select({&TMeasurementFlags::EquipPressXducers, &TMeasurementFlags::PressCurveA,
          &TMeasurementFlags::PeakPressA});
  CurrentTest.TimeBase = 5;
  CurrentTest.Gun.PressVoltA = 10000;
  BackgroundColor = 0xF0F0F0;
  const TColor drawn = 0x808080;  // the colour of an omitted shot's curve
  ShotCurveColors[1] = ShotCurveColors[2] = drawn;
  for (int s = 80; s < 120; ++s) PressSamplesA[s][1] = 1000;
  ComputeShot(2);
  EXPECT_TRUE(ShotPresent[2]);
  EXPECT_EQ(ShotCurveColors[2], BackgroundColor);
  EXPECT_EQ(ShotCurveColors[1], drawn);  // the other shots keep theirs
}

TEST_F(ShotCalculation, TheCallersFloatingPointFlagsStayAndDoNotFailTheShot) {
  Select({kVel});
  DragMinVelocity = 10;
  DragMaxVelocity = 5500;
  Screens(1, 0, 0, 0.004);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_DIVBYZERO);
  ComputeShot(1);
  EXPECT_TRUE(ShotPresent[1]);
  EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(ShotCalculation, ShotsOutsideTheRecordTakeTheFaultPathAndWriteNothing) {
  Select({kVel});
  DragMinVelocity = 10;
  DragMaxVelocity = 5500;
  auto before = std::make_unique<TTestRecord>(CurrentTest);
  for (int n : {0, -1, 21, 418, 420, 421, 100000}) {
    SCOPED_TRACE(n);
    FileErrorState = 0;
    if (n >= 1 && n <= kShotTableSize) ShotTable[n].Velocity = 1234;
    ComputeShot(n);
    EXPECT_EQ(FileErrorState, 3);
    EXPECT_EQ(std::memcmp(before.get(), &CurrentTest, sizeof(TTestRecord)), 0);
    if (n >= 1 && n <= kShotTableSize) {
      EXPECT_FALSE(ShotPresent[n]);
      EXPECT_EQ(ShotTable[n].Velocity, 1234);
    }
  }

  // A burst record's error flags hold 418 rounds.
  Select({}, true);
  Round(418, 0, 4000);
  before = std::make_unique<TTestRecord>(CurrentTest);
  for (int n : {419, 420}) {
    FileErrorState = 0;
    ComputeShot(n);
    EXPECT_EQ(FileErrorState, 3) << n;
    EXPECT_EQ(std::memcmp(before.get(), &CurrentTest, sizeof(TTestRecord)), 0) << n;
  }
  FileErrorState = 0;
  ComputeShot(418);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_TRUE(ShotPresent[418]);
  EXPECT_EQ(ShotTable[418].Velocity, 2500);
}

namespace {

// A shot fired at v0 with a G1 bullet of the given BC into a 24 in target 330 ft from the
// muzzle (screens 10 ft apart from 10 ft on, so 315 ft of flight from their mid-point), hitting
// (x, y). The microphones hear the front of a bullet at the velocity the solution locates with
// (the measured one, at least 1175 ft/s).
class TargetShots : public ShotCalculation {
 protected:
  void SetUp() override {
    ShotCalculation::SetUp();
    LoadG1();
    CurrentTest.MuzlToScr1 = 10;
    CurrentTest.MuzlToTrgt = 330;
    CurrentTest.TrgtSize = 24;
    TargetHalfSize = 12;
    TargetDiagScale = 1.4142136 / 24;
  }
  struct Flight {
    double time = 0, velocity = 0;
  };
  // The program's own trajectory over the 315 ft.
  static Flight Fly(double v0, double bc) {
    TScaledDragTable scaled;
    TTrajectory trajectory;
    CalcScaledDragTable(LoadedDragTable, Atmosphere, static_cast<int>(v0 + 50), bc, scaled);
    EXPECT_TRUE(CalcTrajectory(LoadedDragTable, Atmosphere, scaled, v0, 315, 1, trajectory));
    return {trajectory.Time[1], trajectory.Velocity[1]};
  }
  void StoreShot(int n, double v0, double flightTime, double downrange, double x, double y) {
    const double t3 = 10 / v0;
    Screens(n, 0, 0, t3);
    const double k = ShockFrontSpeedFor(SoundSpeed, std::max(downrange, 1175.0)) * 12;
    const double mics[4][2] = {{-12, 12}, {-12, -12}, {12, -12}, {12, 12}};
    for (int i = 0; i < 4; ++i)
      CurrentTest.Normal.Channels[3 + i][n - 1] =
          t3 / 2 + flightTime + std::hypot(x - mics[i][0], y - mics[i][1]) / k;
  }
};

}  // namespace

// What the target solution found reaches the shot through the selection: flag 14 for a failed
// solution, each of BC, flight time and downrange velocity only when selected. A solution that
// ends below 1175 ft/s completes and keeps its values.
TEST_F(TargetShots, TheSolutionsOutcomeGoesIntoTheShot) {
  const Flight slow = Fly(1400, 0.185);  // about 1135 ft/s at the target
  const Flight fast = Fly(2800, 0.4);
  ASSERT_LT(slow.velocity, 1175);
  ASSERT_GT(fast.velocity, 2000);
  struct Case {
    const char* name;
    std::initializer_list<Flag> selection;
    double v0, bc, x;
    Flight flight;
    FlagMap flags;
    bool bc_, time, downrange;  // stored
    double downrangeValue;
  };
  const Case cases[] = {
      {"slow, everything but the coordinates",
       {kVel, kBC, kFlight, kDownrange},
       1400,
       0.185,
       2,
       slow,
       {{14, 1}},
       true,
       true,
       true,
       1175},
      {"slow, BC alone", {kVel, kBC}, 1400, 0.185, 2, slow, {{14, 1}}, true, false, false, 0},
      {"slow, flight time alone", {kVel, kFlight}, 1400, 0.185, 2, slow, {{14, 1}}, false, true, false, 0},
      {"fast, downrange alone",
       {kVel, kDownrange},
       2800,
       0.4,
       2,
       fast,
       {},
       false,
       false,
       true,
       fast.velocity},
      {"fast, everything",
       {kVel, kBC, kFlight, kDownrange, kTarget},
       2800,
       0.4,
       2,
       fast,
       {},
       true,
       true,
       true,
       fast.velocity},
      // The first location lies beyond four target sizes: no values whatever is selected.
      {"outside",
       {kVel, kBC, kFlight, kDownrange, kTarget},
       2800,
       0.4,
       70,
       fast,
       {{14, 1}},
       false,
       false,
       false,
       0},
      // Faster than the table allows over the whole flight.
      {"flight time too low",
       {kVel, kBC, kFlight, kDownrange, kTarget},
       2800,
       0.4,
       2,
       {315.0 / 6000, 2800},
       {{14, 1}, {16, 1}},
       false,
       false,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.selection);
    CurrentTest.Load.BC = 0.5;
    ShotCount = 1;
    StoreShot(1, c.v0, c.flight.time, c.flight.velocity, c.x, 0);
    ComputeShot(1);
    EXPECT_TRUE(ShotPresent[1]);
    EXPECT_EQ(FlagsOfShot(1), c.flags);
    if (c.bc_) {
      EXPECT_NEAR(ShotTable[1].BC, c.bc, 0.01 * c.bc);
      EXPECT_EQ(CurrentTest.Load.BC, ShotTable[1].BC);  // the group's average of one shot
    } else {
      // A selected BC takes the solution's "none", -1.
      EXPECT_EQ(ShotTable[1].BC, MeasurementFlags.BallisticCoefficient ? -1 : kNoValue);
      EXPECT_EQ(CurrentTest.Load.BC, 0.5);
    }
    if (c.time)
      EXPECT_NEAR(ShotTable[1].TimeOfFlight, c.flight.time, 2e-5);
    else
      EXPECT_EQ(ShotTable[1].TimeOfFlight, kNoValue);
    if (c.downrange)
      EXPECT_NEAR(ShotTable[1].DownrangeVel, c.downrangeValue, 0.003 * c.downrangeValue);
    else
      EXPECT_EQ(ShotTable[1].DownrangeVel, kNoValue);
  }
}

// No record, however garbled, makes one shot's target solution integrate more than
// kSolutionSubSteps sub-steps, in at most 30 passes of at most 10 BC-search trajectories each:
// that bounds the worst case by counting (bench/core_shots.cpp measures its time). A flight no
// trajectory of the table can carry is error flag 21 of that shot, without values.
TEST_F(TargetShots, NoShotSpendsMoreThanItsBudget) {
  Select({kVel, kBC, kFlight, kDownrange, kTarget});
  // A shot from the screens (10 ft apart, 10 ft from the muzzle) over D ft at an average vAvg,
  // hitting (x, y) of a target of the given size.
  auto store = [](double D, double v0, double vAvg, double size, double x, double y) {
    CurrentTest.MuzlToTrgt = D + 15;
    CurrentTest.TrgtSize = size;
    TargetHalfSize = size / 2;
    TargetDiagScale = 1.4142136 / size;
    const double T = D / vAvg, t3 = 10 / v0, h = size / 2;
    const double k = ShockFrontSpeedFor(SoundSpeed, std::max(2 * vAvg - v0, 1175.0)) * 12;
    const double mics[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
    for (int i = 0; i < 4; ++i)
      CurrentTest.Normal.Channels[3 + i][0] = t3 / 2 + T + std::hypot(x - mics[i][0], y - mics[i][1]) / k;
    CurrentTest.Normal.Channels[0][0] = 0;
    CurrentTest.Normal.Channels[2][0] = t3;
  };
  auto check = [](const char* name) {
    SCOPED_TRACE(name);
    FileErrorState = 0;
    ComputeShot(1);
    EXPECT_LE(LastSolutionWork.SubSteps, kSolutionSubSteps);
    EXPECT_LE(LastSolutionWork.Trajectories, 300);
    EXPECT_TRUE(ShotPresent[1] || FileErrorState == 3);
    if (ShotFlag(CurrentTest, kFlagTargetCalculation, 1)) {
      EXPECT_EQ(ShotTable[1].TimeOfFlight, kNoValue);
      EXPECT_EQ(ShotTable[1].DownrangeVel, kNoValue);
      EXPECT_EQ(ShotTable[1].BC, -1);
    }
  };

  // Records found by fuzzing the recompute, and the distance of 2,000,015 ft from a garbled file.
  struct Named {
    const char* name;
    double D, v0, vAvg, x, y;
    bool flag21;
    long subSteps;  // at least
    int trajectories;
  } named[] = {
      // The BC search's bullets crawl down to the table's 10 ft/s in sub-steps fixed from the
      // start velocity: without the budget 1.6 million sub-steps.
      {"crawling trajectories", 2670, 5276, 2883, -3, 7, true, kSolutionSubSteps, 2},
      // The delay never settles and the BC searches take their 10 passes: 286 trajectories,
      // within the budget.
      {"a solution that never settles", 99, 3318, 2095, 9, 8, false, 100000, 250},
      // Decided before any integration; without the bound 2.3 and 1.4 million sub-steps.
      {"two million feet", 2000000, 2800, 2600, 2, 0, true, 0, 0},
      {"longer than any trajectory", 300000, 5000, 3570, 2, 0, true, 0, 0},
  };
  for (const Named& r : named) {
    store(r.D, r.v0, r.vAvg, 24, r.x, r.y);
    check(r.name);
    EXPECT_EQ(ShotFlag(CurrentTest, kFlagTargetCalculation, 1), r.flag21 ? 1 : 0) << r.name;
    EXPECT_GE(LastSolutionWork.SubSteps, r.subSteps) << r.name;
    EXPECT_GE(LastSolutionWork.Trajectories, r.trajectories) << r.name;
    EXPECT_EQ(ShotTable[1].Velocity, r.v0) << r.name;  // the rest of the shot stands
  }
  EXPECT_EQ(ShotFlag(CurrentTest, kFlagOutsideTarget, 1), 0);

  // And a spread of garbled ones: distances from 1 ft to 10^7 ft, any velocity the table holds,
  // any average below it, any target size, now and then a microphone missing.
  std::mt19937 random(9);
  auto uniform = [&random](double lo, double hi) { return lo + (hi - lo) * (random() / 4294967296.0); };
  for (int i = 0; i < 40; ++i) {
    const double D = std::exp(uniform(0, std::log(1e7))), v0 = uniform(1000, 5500);
    const double size = uniform(6, 240);
    store(D, v0, v0 * uniform(0.2, 1.05), size, uniform(-0.5, 0.5) * size, uniform(-0.5, 0.5) * size);
    if (i % 4 == 0) CurrentTest.Normal.Channels[3 + i / 4 % 4][0] = 0;
    check(("garbled record " + std::to_string(i)).c_str());
  }
}

TEST(ShotCapacity, NormalAndBurstRecords) {
  static TTestRecord rec{};
  EXPECT_EQ(ShotCapacity(rec), 20);
  EXPECT_EQ(ClampShotCount(25, rec), 20);
  EXPECT_EQ(ClampShotCount(-3, rec), 0);
  rec.Measured[18] = true;
  EXPECT_EQ(ShotCapacity(rec), 418);
  EXPECT_EQ(ClampShotCount(400, rec), 400);
  EXPECT_EQ(ClampShotCount(32767, rec), 418);
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AcousticTarget.h"
#include "Ballistics.h"
#include "DragTables.h"
#include "PrjConst.h"

namespace {

constexpr double kSoundSpeed = 1120.27;

TargetGeometry Geometry(double size) {
  return {size, size / 2, 1.4142136 / size};
}

// Arrival times of the shock front of a bullet at `velocity` hitting (x, y): the distance to each
// microphone over the front speed, after `start` seconds.
MicTimes ArrivalTimes(double x, double y, double size, double velocity, double start = 0.1) {
  const double h = size / 2;
  const double k = ShockFrontSpeedFor(kSoundSpeed, velocity) * 12;
  const double mics[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
  MicTimes t;
  for (int i = 0; i < 4; ++i) t[i] = start + std::hypot(x - mics[i][0], y - mics[i][1]) / k;
  return t;
}

// Points as fractions of the half size: centre, near the four corners, on the four edges, inside.
const double kPoints[][2] = {{0, 0},       {0.999, 0.999}, {-0.999, 0.999}, {-0.999, -0.999}, {0.999, -0.999},
                             {0.999, 0.2}, {-0.3, 0.999},  {-0.999, -0.6},  {0.5, -0.999},    {0.25, -0.4},
                             {-0.7, 0.05}, {0, 0.999},     {0.999, 0}};

}  // namespace

TEST(TargetLocation, FourAndThreeMicrophonesGiveBackTheImpact) {
  for (double size : {12.0, 24.0, 48.0})
    for (double velocity : {1200.0, 2400.0, 4000.0})
      for (const auto& p : kPoints) {
        const double x = p[0] * size / 2, y = p[1] * size / 2;
        SCOPED_TRACE("size " + std::to_string(size) + " v " + std::to_string(velocity) + " at " +
                     std::to_string(x) + ", " + std::to_string(y));
        const MicTimes t = ArrivalTimes(x, y, size, velocity);
        const double fs = ShockFrontSpeedFor(kSoundSpeed, velocity);
        const TargetPoint four = LocateFourMicrophones(t, fs, Geometry(size));
        EXPECT_NEAR(four.X, x, 0.001);
        EXPECT_NEAR(four.Y, y, 0.001);
        for (int missing = 1; missing <= 4; ++missing) {
          MicTimes without = t;
          without[missing - 1] = 0;  // the formula must not read it
          const ThreeMicrophoneResult three = LocateThreeMicrophones(without, missing, fs, size);
          EXPECT_FALSE(three.Failed) << "missing " << missing;
          EXPECT_NEAR(three.Point.X, x, 0.001) << "missing " << missing;
          EXPECT_NEAR(three.Point.Y, y, 0.001) << "missing " << missing;
        }
      }
}

TEST(TargetLocation, ThreeMicrophonesWithoutASolutionFail) {
  // With A missing (C the reference), B - C or D - C equal to the side length leaves the formula
  // without a solution. A front speed of 2 ft/s keeps every product exact.
  const double size = 24, fs = 2;
  const MicTimes cases[] = {{0, 1.5, 1, 2}, {0, 2, 1, 1.5}};
  for (const MicTimes& t : cases) {
    const ThreeMicrophoneResult r = LocateThreeMicrophones(t, 1, fs, size);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Point.X, 0.5);
    EXPECT_EQ(r.Point.Y, 0.5);
  }
  EXPECT_THROW(LocateThreeMicrophones(cases[0], 0, fs, size), CalculationFault);
  EXPECT_THROW(LocateThreeMicrophones(cases[0], 5, fs, size), CalculationFault);
}

TEST(TargetLocation, LocateHitRaisesSlowBulletsAndMeasuresTheNearestCorner) {
  const TargetGeometry g = Geometry(24);
  const MicTimes t = ArrivalTimes(3, -5, 24, 2400);
  const LocatedHit hit = LocateHitPoint(t, 0, 0, 2400, kSoundSpeed, g, {});
  EXPECT_FALSE(hit.Failed);
  EXPECT_NEAR(hit.Point.X, 3, 0.001);
  EXPECT_NEAR(hit.HitDistance, std::sqrt(9.0 * 9 + 7 * 7), 0.002);  // corner C at (12, -12)
  EXPECT_NEAR(hit.AcousticDelay, hit.HitDistance / (hit.FrontSpeed * 12), 1e-15);
  EXPECT_NEAR(hit.FrontSpeed, 1 / std::sqrt(1 / (kSoundSpeed * kSoundSpeed) - 1 / (2400.0 * 2400)), 1e-9);

  // Below 1175 ft/s the step runs with 1175 and reports a failure.
  const LocatedHit slow = LocateHitPoint(t, 0, 0, 1174.9, kSoundSpeed, g, {});
  EXPECT_TRUE(slow.Failed);
  EXPECT_EQ(slow.Velocity, 1175);
  EXPECT_EQ(slow.FrontSpeed, ShockFrontSpeedFor(kSoundSpeed, 1175));
  EXPECT_FALSE(LocateHitPoint(t, 0, 0, 1175, kSoundSpeed, g, {}).Failed);

  // Two missing keep the previous point.
  const LocatedHit none = LocateHitPoint(t, 2, 4, 2400, kSoundSpeed, g, {1.5, -2.5});
  EXPECT_EQ(none.Point.X, 1.5);
  EXPECT_EQ(none.Point.Y, -2.5);

  // No shock front unless the bullet outruns the sound.
  EXPECT_THROW(LocateHitPoint(t, 0, 0, 1200, 1250, g, {}), CalculationFault);
  EXPECT_THROW(LocateHitPoint(t, 0, 0, 2400, 0, g, {}), CalculationFault);
  EXPECT_THROW(LocateHitPoint(t, 0, 0, NAN, kSoundSpeed, g, {}), CalculationFault);
}

TEST(TargetMicrophones, MissingAndLateMicrophones) {
  const double window = 24 * 1.4142135 / 12600;  // 0.0026937 s
  struct Row {
    MicTimes t;
    int count, index;
    const char* letters;
    double earliest;
    std::array<bool, 4> late;
  };
  const Row rows[] = {
      {{0.1010, 0.1002, 0.1015, 0.1001}, 0, 0, "ABCD", 0.1001, {}},
      {{0.1010, 0, 0.1015, 0.1001}, 1, 2, "B", 0.1001, {}},
      {{0.1010, -0.2, 0.1015, 0.1001}, 1, 2, "B", 0.1001, {}},
      {{0.1010, 0.0000009, 0.1015, 0.1001}, 1, 2, "B", 0.1001, {}},
      {{0.1010, 0.1002, 0.1001 + window * 1.001, 0.1001}, 1, 3, "C", 0.1001, {false, false, true, false}},
      {{0.1010, 0.1002, 0.1001 + window * 0.999, 0.1001}, 0, 0, "ABCD", 0.1001, {}},
      {{0, 0.1002, 0.1002 + window * 2, 0.1010}, 2, 3, "-B+D", 0.1002, {false, false, true, false}},
      {{0, 0.1002, 0.1003, 0}, 2, 4, "-BC-", 0.1002, {}},
      {{0, 0.1002, 0.1002 + window * 2, 0}, 2, 4, "-BC-", 0.1002, {}},  // no late check with two missing
      {{0, 0, 0, 0}, 4, 4, "----", kNoMicTime, {}},
  };
  for (const Row& r : rows) {
    const MicrophoneCheck c = CheckMicrophoneTimes(r.t, 24);
    SCOPED_TRACE(r.letters);
    EXPECT_EQ(c.MissingCount, r.count);
    EXPECT_EQ(c.MissingIndex, r.index);
    EXPECT_EQ(c.Letters, r.letters);
    EXPECT_EQ(c.Earliest, r.earliest);
    EXPECT_EQ(c.Late, r.late);
  }
}

TEST(TargetGroup, RadialSDMeanRadiusAndGroupSize) {
  struct Row {
    std::vector<TargetPoint> hits;
    double radialSD, meanRadius, groupSize;
  };
  const Row rows[] = {
      {{}, 0, 0, 0},
      {{{2, 3}}, 0, 0, 0},
      {{{0, 0}, {3, 4}}, std::sqrt(12.5), 2.5, 5},
      {{{0, 0}, {6, 0}, {0, 8}},
       std::sqrt(100.0 / 3),
       (10.0 / 3 + std::sqrt(16 + 64.0 / 9) + std::sqrt(4 + 256.0 / 9)) / 3,
       10},
  };
  for (const Row& r : rows) {
    const GroupGeometry g = ComputeGroupGeometry(r.hits);
    EXPECT_NEAR(g.RadialSD, r.radialSD, 1e-12) << r.hits.size();
    EXPECT_NEAR(g.MeanRadius, r.meanRadius, 1e-12) << r.hits.size();
    EXPECT_NEAR(g.GroupSize, r.groupSize, 1e-12) << r.hits.size();
  }
}

namespace {

// Constant deceleration over the flight: the downrange velocity is 2 D / T - v0, the BC fixed.
FlightSolution ConstantDeceleration(double distance, double flightTime, double v0) {
  return {2 * distance / flightTime - v0, 0.42};
}

// A shot whose bullet leaves the screens at v0, takes `flightTime` to the target 300 ft on and
// hits (x, y) at `downrange` ft/s; screen 1 at 1 ms, screens 4 ft apart.
TargetShot MakeShot(double x, double y, double v0, double flightTime, double downrange, int missing = 0) {
  TargetShot s;
  s.MuzlToScr1 = 10;
  s.Scr1ToScr3 = 4;
  s.MuzlToTrgt = 312;
  s.Screen1 = 0.001;
  s.Screen3 = 0.001 + 4 / v0;
  s.Geometry = Geometry(24);
  s.SoundSpeed = kSoundSpeed;
  s.DragMaxVelocity = 5000;
  s.Mics = ArrivalTimes(x, y, 24, std::max(downrange, 1175.0), (s.Screen1 + s.Screen3) / 2 + flightTime);
  if (missing) s.Mics[missing - 1] = 0;
  const MicrophoneCheck c = CheckMicrophoneTimes(s.Mics, 24);
  s.MissingCount = c.MissingCount;
  s.MissingIndex = c.MissingIndex;
  s.EarliestMicTime = c.Earliest;
  return s;
}

}  // namespace

// The acoustic delay is the travel time to the nearest corner, so the flight time comes back
// whenever the earliest microphone is a nearest one: always with four, and with three unless
// the missing one is the nearest.
TEST(TargetSolution, RoundTripThroughTheAcousticDelay) {
  const double v0 = 2800, downrange = 2500, flightTime = 2 * 300 / (v0 + downrange);
  const double corners[4][2] = {{-12, 12}, {-12, -12}, {12, -12}, {12, 12}};
  for (int missing = 0; missing <= 4; ++missing)
    for (const auto& p : kPoints) {
      const double x = p[0] * 12, y = p[1] * 12;
      if (missing) {
        auto dist = [&](int i) { return std::hypot(x - corners[i][0], y - corners[i][1]); };
        bool nearest = true;
        for (int i = 0; i < 4; ++i)
          if (i != missing - 1 && dist(i) <= dist(missing - 1) + 1e-9) nearest = false;
        if (nearest) continue;
      }
      SCOPED_TRACE("missing " + std::to_string(missing) + " at " + std::to_string(x) + ", " +
                   std::to_string(y));
      const TargetSolution s =
          SolveTargetShot(MakeShot(x, y, v0, flightTime, downrange, missing), ConstantDeceleration);
      ASSERT_FALSE(s.Failed);
      EXPECT_TRUE(s.Located);
      EXPECT_NEAR(s.Point.X, x, 0.001);
      EXPECT_NEAR(s.Point.Y, y, 0.001);
      EXPECT_NEAR(s.FlightTime, flightTime, 1e-7);
      EXPECT_NEAR(s.DownrangeVel, downrange, 0.01);
      EXPECT_EQ(s.BC, 0.42);
      EXPECT_GE(s.Passes, 2);
      EXPECT_LE(s.Passes, 30);
      EXPECT_FALSE(s.FlightTimeTooLow || s.CalculationError || s.NoBC);
    }
}

namespace {

// The shot with its earliest microphone moved so that constant deceleration over the 300 ft
// gives exactly this downrange estimate.
TargetShot WithDownrangeEstimate(TargetShot s, double estimate) {
  s.EarliestMicTime = (s.Screen1 + s.Screen3) / 2 + 2 * 300 / (estimate + 4 / (s.Screen3 - s.Screen1));
  return s;
}

}  // namespace

// The early stops (flight time too low, downrange estimate below 1 ft/s, a first location beyond
// four target sizes, a location beyond two in the iteration) leave no values; a solution that
// completes keeps them, also when the location ran with 1175 ft/s and marked it failed.
TEST(TargetSolution, EarlyStopsLeaveNoValuesAndACompletedSolutionKeepsThem) {
  struct Row {
    const char* name;
    TargetShot shot;
    bool failed, tooLow, calcError, located;
    int passes;
    bool values;
  };
  const TargetShot slow = MakeShot(1, 2, 1500, 2 * 300 / (1500 + 1150.0), 1150);
  const Row rows[] = {
      // Faster than the table's top velocity less 100 ft/s over the whole flight.
      {"flight time too low", MakeShot(0, 0, 2800, 300.0 / 5200, 2800), true, true, false, false, 0, false},
      // So slow that constant deceleration ends below 1 ft/s.
      {"downrange below 1", MakeShot(0, 0, 2800, 0.25, 2000), false, false, true, false, 0, false},
      {"downrange estimate 0.99", WithDownrangeEstimate(slow, 0.99), false, false, true, false, 0, false},
      {"downrange estimate 1.01", WithDownrangeEstimate(slow, 1.01), true, false, false, true, 2, true},
      // The location formula is not exact outside the frame: these two first locations lie
      // 96.1 in and 95.4 in from the nearest corner, just beyond and just within four target
      // sizes; the second one then fails in the iteration.
      {"first location at 96.1 in", MakeShot(70.9, 0, 2800, 0.1132, 2500), true, false, false, true, 0,
       false},
      {"first location at 95.4 in", MakeShot(71.0, 0, 2800, 0.1132, 2500), true, false, false, true, 2,
       false},
      {"beyond 4 sizes", MakeShot(60, 0, 2800, 0.1132, 2500), true, false, false, true, 0, false},
      // Outside two target sizes but within four: the iteration stops on its first pass.
      {"beyond 2 sizes", MakeShot(80, 0, 2800, 0.1132, 2500), true, false, false, true, 1, false},
      // Below 1175 ft/s at the target: located with 1175 and marked failed, but complete.
      {"below 1175", slow, true, false, false, true, 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TargetSolution s = SolveTargetShot(r.shot, ConstantDeceleration, {-99999, -99999});
    EXPECT_EQ(s.Failed, r.failed);
    EXPECT_EQ(s.FlightTimeTooLow, r.tooLow);
    EXPECT_EQ(s.CalculationError, r.calcError);
    EXPECT_EQ(s.Located, r.located);
    EXPECT_EQ(s.Passes, r.passes);
    if (!r.located) {
      EXPECT_EQ(s.Point.X, -99999);
    }
    if (r.values) {
      EXPECT_GT(s.FlightTime, 0);
      EXPECT_EQ(s.DownrangeVel, 1175);
      EXPECT_EQ(s.BC, 0.42);
    } else {
      EXPECT_EQ(s.FlightTime, -99999);
      EXPECT_EQ(s.DownrangeVel, -99999);
      EXPECT_EQ(s.BC, -1);
    }
  }
  // The completed slow solution: the flight time less the acoustic delay of its last location.
  const TargetSolution s = SolveTargetShot(slow, ConstantDeceleration);
  EXPECT_NEAR(s.FlightTime, 2 * 300 / (1500 + 1150.0), 1e-7);
}

// A flight longer than any trajectory, and a solution that has spent the work a shot is allowed,
// are no flights the table can carry: error flag 21, no values.
TEST(TargetSolution, FlightsNoTrajectoryCanCarry) {
  // 300,000 ft from the screens: 84 s and 83.7 s at about 3570 ft/s.
  auto far = [](double seconds) {
    TargetShot s = MakeShot(0, 0, 5000, 0.1, 2500);
    s.MuzlToTrgt = 300012;
    s.EarliestMicTime = (s.Screen1 + s.Screen3) / 2 + seconds;
    return s;
  };
  const TargetSolution beyond = SolveTargetShot(far(84), ConstantDeceleration, {-99999, -99999});
  EXPECT_TRUE(beyond.CalculationError);
  EXPECT_FALSE(beyond.Located);
  EXPECT_EQ(beyond.Passes, 0);
  EXPECT_EQ(beyond.FlightTime, -99999);
  EXPECT_EQ(beyond.BC, -1);
  const TargetSolution within = SolveTargetShot(far(83.7), ConstantDeceleration);
  EXPECT_FALSE(within.CalculationError);
  EXPECT_GT(within.FlightTime, 83);

  int calls = 0;
  const TargetSolution spent =
      SolveTargetShot(MakeShot(2, 3, 2800, 600 / 5300.0, 2500), [&calls](double, double, double) {
        return FlightSolution{2500, 0.42, ++calls == 2};
      });
  EXPECT_TRUE(spent.CalculationError);
  EXPECT_FALSE(spent.Failed);
  EXPECT_EQ(spent.Passes, 2);
  EXPECT_EQ(spent.FlightTime, -99999);
  EXPECT_EQ(spent.DownrangeVel, -99999);
  EXPECT_EQ(spent.BC, -1);
  EXPECT_FALSE(spent.NoBC);
}

// The iteration makes at least two passes and at most thirty.
TEST(TargetSolution, TwoToThirtyPasses) {
  const TargetShot shot = MakeShot(2, 3, 2800, 600 / 5300.0, 2500);
  // A flight that always ends at the same velocity: the delay is settled at once.
  const TargetSolution settled = SolveTargetShot(shot, [](double, double, double) {
    return FlightSolution{2500, 0.42};
  });
  EXPECT_EQ(settled.Passes, 2);
  // One that swings between two velocities never settles.
  int pass = 0;
  const TargetSolution swinging = SolveTargetShot(shot, [&pass](double, double, double) {
    return FlightSolution{++pass % 2 ? 1500.0 : 3000.0, 0.42};
  });
  EXPECT_EQ(swinging.Passes, 30);
  EXPECT_EQ(pass, 30);
  EXPECT_FALSE(swinging.Failed);
  EXPECT_EQ(swinging.DownrangeVel, 3000);  // the 30th pass's
}

TEST(TargetSolution, MissingBCAndFaults) {
  const double v0 = 2800, flightTime = 600 / 5300.0;
  const TargetShot shot = MakeShot(2, 3, v0, flightTime, 2500);
  const TargetSolution noBC = SolveTargetShot(shot, [](double d, double t, double v) {
    return FlightSolution{2 * d / t - v, -1};
  });
  EXPECT_TRUE(noBC.NoBC);
  EXPECT_FALSE(noBC.Failed);
  EXPECT_EQ(noBC.BC, -1);
  EXPECT_GT(noBC.DownrangeVel, 0);

  TargetShot sameScreens = shot;
  sameScreens.Screen3 = sameScreens.Screen1;
  EXPECT_THROW(SolveTargetShot(sameScreens, ConstantDeceleration), CalculationFault);
  TargetShot noTable = shot;
  noTable.DragMaxVelocity = 100;
  EXPECT_THROW(SolveTargetShot(noTable, ConstantDeceleration), CalculationFault);
  TargetShot noAtmosphere = shot;
  noAtmosphere.SoundSpeed = 0;
  EXPECT_THROW(SolveTargetShot(noAtmosphere, ConstantDeceleration), CalculationFault);
}

namespace {

// A drag table of 10 ft/s steps from 500 to 5000 ft/s with G(v) = 1e-4 v (a drag coefficient of
// about 0.49 at every speed).
std::vector<std::string> DragLines() {
  std::vector<std::string> lines = {"Test table", "G = 1e-4 v", "1,test"};
  char buf[64];
  for (int v = 500; v <= 5000; v += 10) {
    std::snprintf(buf, sizeof buf, "%d,%.6f", v, 1e-4 * v);
    lines.push_back(buf);
  }
  return lines;
}

class TargetState : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetTargetState();
    ResetBallisticsState();
    ResetDragTableState();
    LocaleDecimalChar = '.';
    ASSERT_TRUE(BuildDragTable(DragLines(), LoadedDragTable));
    ComputeAirDensity(78, 59, 29.53, 0);
    CurrentTest.MuzlToScr1 = 10;
    CurrentTest.Scr1ToScr3 = 4;
    CurrentTest.MuzlToTrgt = 312;
    CurrentTest.TrgtSize = 24;
    TargetHalfSize = 12;
    TargetDiagScale = 1.4142136 / 24;
    for (int n = 1; n <= kMaxNormalShots; ++n) ShotTable[n].ResetValues();
  }

  // Flight of 300 ft from v0 for a BC through the loaded table: time and velocity at the target.
  static std::pair<double, double> Flight(double v0, double bc) {
    TScaledDragTable scaled;
    TTrajectory trajectory;
    CalcScaledDragTable(LoadedDragTable, Atmosphere, static_cast<int>(v0 + 50), bc, scaled);
    EXPECT_TRUE(CalcTrajectory(LoadedDragTable, Atmosphere, scaled, v0, 300, 1, trajectory));
    return {trajectory.Time[1], trajectory.Velocity[1]};
  }

  static void StoreShot(int n, double x, double y, double v0, double flightTime, double downrange) {
    const TargetShot s = MakeShot(x, y, v0, flightTime, downrange);
    auto& ch = CurrentTest.Normal.Channels;
    ch[0][n - 1] = s.Screen1;
    ch[2][n - 1] = s.Screen3;
    for (int i = 0; i < 4; ++i) ch[3 + i][n - 1] = s.Mics[i];
  }
};

}  // namespace

TEST_F(TargetState, SolveTargetFindsImpactFlightTimeAndBC) {
  const double v0 = 2900, bc = 0.35;
  const auto [flightTime, downrange] = Flight(v0, bc);
  const double points[][2] = {{0, 0}, {-8, 5}, {11.5, -11.5}, {4, 11.9}};
  int n = 0;
  for (const auto& p : points) {
    ++n;
    SCOPED_TRACE(n);
    StoreShot(n, p[0], p[1], v0, flightTime, downrange);
    CheckMicrophones(n);
    ASSERT_EQ(MissingMicCount, 0);
    SolveTarget(n);
    EXPECT_FALSE(TargetFailed);
    // The BC search stops within 1 % of the time lost to drag, which bounds how well the front
    // speed and so the impact come back.
    EXPECT_NEAR(ShotTable[n].TargetX, p[0], 0.01);
    EXPECT_NEAR(ShotTable[n].TargetY, p[1], 0.01);
    EXPECT_NEAR(SolvedFlightTime, flightTime, 2e-5);
    EXPECT_NEAR(SolvedDownrangeVel, downrange, 0.002 * downrange);
    EXPECT_NEAR(SolvedBC, bc, 0.01 * bc);
    for (int flag : {14, 16, 18, 21}) EXPECT_EQ(CurrentTest.ErrorFlags[flag][n - 1], 0) << flag;
  }
}

TEST_F(TargetState, AFailedShotKeepsNothingOfThePreviousOne) {
  const auto [flightTime, downrange] = Flight(2900, 0.35);
  struct Row {
    const char* name;
    double x, y, flightTime;
    int flag;  // the error flag the stop sets, -1 none
    bool failed;
  };
  const Row rows[] = {
      {"flight time too low", 0, 0, 300.0 / 5200, 16, true},
      {"downrange below 1", 0, 0, 0.25, 21, false},
      {"beyond 4 sizes", 60, 0, flightTime, -1, true},
      {"beyond 2 sizes", 80, 0, flightTime, -1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StoreShot(1, 1, 1, 2900, flightTime, downrange);
    CheckMicrophones(1);
    SolveTarget(1);
    ASSERT_FALSE(TargetFailed);
    ASSERT_GT(SolvedBC, 0);

    StoreShot(2, r.x, r.y, 2900, r.flightTime, downrange);
    CheckMicrophones(2);
    SolveTarget(2);
    EXPECT_EQ(TargetFailed, r.failed);
    EXPECT_EQ(SolvedFlightTime, -99999);
    EXPECT_EQ(SolvedDownrangeVel, -99999);
    EXPECT_EQ(SolvedBC, -1);
    if (r.flag >= 0) {
      EXPECT_EQ(CurrentTest.ErrorFlags[r.flag][1], 1);
    }
    CurrentTest.ErrorFlags[16][1] = CurrentTest.ErrorFlags[21][1] = 0;
  }
}

TEST_F(TargetState, NoBCWhenTheAverageVelocityLeavesTheTable) {
  // A table that starts at 2000 ft/s: a flight averaging 1800 ft/s lies below it.
  std::vector<std::string> lines = DragLines();
  lines.erase(lines.begin() + 3, lines.begin() + 3 + 150);  // 2000 .. 5000 ft/s
  ASSERT_TRUE(BuildDragTable(lines, LoadedDragTable));
  StoreShot(3, 2, -2, 2200, 300 / 1800.0, 1400);
  CheckMicrophones(3);
  SolveTarget(3);
  EXPECT_EQ(CurrentTest.ErrorFlags[18][2], 1);
  EXPECT_EQ(SolvedBC, -1);
}

TEST_F(TargetState, RoutinesWorkOnTheShotInTheRecord) {
  StoreShot(5, 3, -5, 2800, 0.11, 2400);
  CurrentTest.Normal.Channels[4][4] = 0;  // B missing
  CheckMicrophones(5);
  EXPECT_EQ(MissingMicCount, 1);
  EXPECT_EQ(MissingMicIndex, 2);
  EXPECT_EQ(MicLetterText, "B");

  ShockFrontSpeed = ShockFrontSpeedFor(SoundSpeed, 2400);
  SolveThreeMicrophones(5);
  EXPECT_NEAR(ShotTable[5].TargetX, 3, 0.01);
  EXPECT_NEAR(ShotTable[5].TargetY, -5, 0.01);

  SolvedDownrangeVel = 1000;
  LocateHit(5);
  EXPECT_TRUE(TargetFailed);
  EXPECT_EQ(SolvedDownrangeVel, 1175);

  // A microphone late by more than the diagonal's travel time gets its own flag.
  StoreShot(6, 0, 0, 2800, 0.11, 2400);
  CurrentTest.Normal.Channels[6][5] = CurrentTest.Normal.Channels[6][5] + 0.003;  // D
  CheckMicrophones(6);
  EXPECT_EQ(MicLetterText, "D");
  EXPECT_EQ(CurrentTest.ErrorFlags[7][5], 1);
  EXPECT_EQ(CurrentTest.ErrorFlags[4][5] + CurrentTest.ErrorFlags[5][5] + CurrentTest.ErrorFlags[6][5], 0);

  for (int n : {0, 21}) {
    EXPECT_THROW(CheckMicrophones(n), CalculationFault);
    EXPECT_THROW(SolveTarget(n), CalculationFault);
    EXPECT_THROW(LocateHit(n), CalculationFault);
    EXPECT_THROW(SolveFourMicrophones(n), CalculationFault);
  }
}

TEST_F(TargetState, GroupCountsValidShotsAmongTheFirstTwenty) {
  const double xy[][2] = {{0, 0}, {3, 4}, {50, 50}, {-99999, 1}, {6, 8}};
  for (int n = 1; n <= 5; ++n) {
    ShotTable[n].TargetX = xy[n - 1][0];
    ShotTable[n].TargetY = xy[n - 1][1];
  }
  CurrentTest.Omitted[2] = true;  // shot 3
  ShotTable[21].TargetX = 100;    // beyond the 20 shots of a target test
  ShotTable[21].TargetY = 100;
  ShotCount = 21;
  ComputeTargetGroup();
  const GroupGeometry expected = ComputeGroupGeometry({{0, 0}, {3, 4}, {6, 8}});
  EXPECT_EQ(Results[ResRadialSD], expected.RadialSD);
  EXPECT_EQ(Results[ResMeanRadius], expected.MeanRadius);
  EXPECT_EQ(Results[ResGroupSize], 10);

  ShotCount = 1;
  Results[ResGroupSize] = 7;
  ComputeTargetGroup();
  EXPECT_EQ(Results[ResGroupSize], 0);
  EXPECT_EQ(Results[ResRadialSD], 0);
}

#include "Ballistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "DragTables.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"

namespace {

using Lines = std::vector<std::string>;

// Lines of a drag table with a constant drag value from v0 in steps of step.
Lines ConstantTable(int v0, int step, int count, const char* drag) {
  Lines lines{"test", "constant drag", "1,constant"};
  for (int i = 0; i < count; ++i) lines.push_back(std::to_string(v0 + i * step) + "," + drag);
  return lines;
}

// The G1 drag function straight from its Cd-against-Mach points, for an integration that shares
// nothing with the program's tables.
class ReferenceG1 {
 public:
  ReferenceG1() {
    std::ifstream in(std::string(QUELLON_SOURCE_DIR) + "/tools/drag/G1.csv");
    std::string line;
    std::getline(in, line);
    double m, cd;
    while (std::getline(in, line))
      if (std::sscanf(line.c_str(), "%lf,%lf", &m, &cd) == 2) points_.push_back({m, cd});
  }
  bool ok() const { return points_.size() > 10; }
  double Cd(double mach) const {
    for (std::size_t i = 1; i < points_.size(); ++i)
      if (mach <= points_[i].m)
        return points_[i - 1].cd + (mach - points_[i - 1].m) / (points_[i].m - points_[i - 1].m) *
                                       (points_[i].cd - points_[i - 1].cd);
    return points_.back().cd;
  }

  struct Flight {
    double time, velocity;
  };
  // Flight over D ft from V0 for a G1 bullet of the given BC: classical RK4 in distance on
  // dv/dx = -a / v and dt/dx = 1 / v, with a = rho / BC x (0.0751 pi / 1152) x Cd(v / c) x v².
  Flight Fly(double bc, double v0, double D, double densityRatio, double soundSpeed) const {
    const double k = 0.0751 * std::numbers::pi / 1152 * densityRatio / bc;
    auto dvdx = [&](double v) { return -k * Cd(v / soundSpeed) * v; };
    const int steps = static_cast<int>(D / 0.05);
    const double h = D / steps;
    double v = v0, t = 0;
    for (int i = 0; i < steps; ++i) {
      const double k1 = dvdx(v), k2 = dvdx(v + h / 2 * k1), k3 = dvdx(v + h / 2 * k2), k4 = dvdx(v + h * k3);
      const double v2 = v + h / 2 * k1, v3 = v + h / 2 * k2, v4 = v + h * k3;
      t += h / 6 * (1 / v + 2 / v2 + 2 / v3 + 1 / v4);
      v += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return {t, v};
  }

 private:
  struct Point {
    double m, cd;
  };
  std::vector<Point> points_;
};

class BallisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetDragTableState();
    ResetBallisticsState();
    LocaleDecimalChar = '.';
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    LoadDragTable("G1");
    ASSERT_EQ(FileErrorState, 0) << FileErrorText;
    ComputeAirDensity(78, 59, 29.53, 0);
    SetWindFromClock("03:00", 0);
  }
  void TearDown() override {
    ResetDragTableState();
    ResetBallisticsState();
  }

  void UseTable(const Lines& lines) {
    ASSERT_TRUE(BuildDragTable(lines, LoadedDragTable));
    LoadedDragTableName = "test";
  }

  ScriptedUserInterface ui_;
};

TEST_F(BallisticsTest, StandardConditions) {
  EXPECT_NEAR(DensityRatio, 1.0, 1e-12);
  EXPECT_NEAR(SoundSpeed, 1120.27, 1e-9);
  EXPECT_NEAR(MachScale, 1.0, 1e-12);
  EXPECT_NEAR(Atmosphere.StdTemperature, 59, 1e-12);
  EXPECT_NEAR(Atmosphere.StdPressure, 29.53, 1e-12);
  EXPECT_NEAR(Atmosphere.StationPressure, 29.53, 1e-12);
}

// Dry against saturated air at sea level: the density falls by P / (P - 0.3783 x e(T)) with e the
// vapour pressure of the table, and only for 0 <= T <= 166 °F.
TEST_F(BallisticsTest, HumidityCorrectionUsesTheVapourTable) {
  struct Case {
    double t;
    double e;  // vapour pressure expected from the table; 0 = no correction
  };
  const Case cases[] = {{0, 0.04},    {59, 0.505},   {60, 0.52}, {61, 0.54}, {101, 1.99},
                        {166, 11.12}, {165, 10.865}, {167, 0},   {-0.5, 0}};
  for (const auto& c : cases) {
    const TAtmosphere dry = CalcAirDensity(0, c.t, 29.53, 0);
    const TAtmosphere wet = CalcAirDensity(100, c.t, 29.53, 0);
    const double ratio = c.e > 0 ? 29.53 / (29.53 - 0.3783 * c.e) : 1;
    EXPECT_NEAR(dry.DensityRatio / wet.DensityRatio, ratio, 1e-12) << c.t;
    EXPECT_NEAR(wet.SoundSpeed / dry.SoundSpeed, std::sqrt(ratio), 1e-12) << c.t;
    if (c.e == 0) {
      EXPECT_NEAR(dry.DensityRatio, 518.688 / (c.t + 459.688), 1e-12) << c.t;
      EXPECT_NEAR(dry.SoundSpeed, 1120.27 * std::sqrt((c.t + 459.688) / 518.688), 1e-9) << c.t;
    }
  }
}

TEST_F(BallisticsTest, AltitudeAndRelativePressure) {
  EXPECT_DOUBLE_EQ(ComputeRelativePressure(29.53, 0), 29.53);
  // Standard atmosphere at 5000 ft: pressure and density about 0.832 and 0.862 of sea level.
  const double ps = CalcStdPressure(5000);
  EXPECT_NEAR(ps / 29.53, 0.832, 0.001);
  EXPECT_NEAR(ComputeRelativePressure(ps, 5000), 29.53, 1e-12);
  EXPECT_DOUBLE_EQ(Atmosphere.StdPressure, ps);
  EXPECT_NEAR(ComputeRelativePressure(ps - 1, 5000), 29.53 - 29.53 / ps, 1e-12);
  const TAtmosphere atm = CalcAirDensity(78, 59 - 0.003573 * 5000, 29.53, 5000);
  EXPECT_NEAR(atm.StationPressure, ps, 1e-12);
  EXPECT_NEAR(atm.DensityRatio, 0.862, 0.005);
}

TEST_F(BallisticsTest, WindFromClock) {
  struct Case {
    const char* clock;
    double speed, along, cross;
  };
  const double s45 = std::sqrt(0.5) * 10;
  const Case cases[] = {
      {"03:00", 0, 0, 0},
      {"03:00", 10, 0, 10},
      {"12:00", 10, -10 * 88.0 / 60, 0},
      {"6", 10, 10 * 88.0 / 60, 0},
      {"09:00", 10, 0, 10},
      {"1:30", 10, -s45 * 88 / 60, s45},
      {"4:30", 10, s45 * 88 / 60, s45},
      {"10:30", 10, -s45 * 88 / 60, s45},
      {":90", 10, -s45 * 88 / 60, s45},
      {"", 10, -10 * 88.0 / 60, 0},
      {"20:00", 10, -std::cos(std::numbers::pi / 6 * 20) * 10 * 88 / 60, 0},  // cross below 0 counts as 0
  };
  for (const auto& c : cases) {
    SetWindFromClock(c.clock, c.speed);
    EXPECT_NEAR(AlongWind, c.along, 1e-9) << c.clock;
    EXPECT_NEAR(CrossWind, c.cross, 1e-9) << c.clock;
  }
  SetWindFromClock("09:00", 10);
  EXPECT_EQ(AlongWind, 0.0);  // cos(90°) is not quite 0
}

TEST_F(BallisticsTest, SetAtmosphereTakesTheTestConditionsWithoutWind) {
  SetWindFromClock("12:00", 20);
  Atmosphere.ShootingAngle = 5;
  CurrentTest.Temp = 90.0;
  CurrentTest.Humid = 30.0;
  CurrentTest.Baro = 29.0;
  CurrentTest.Alt = 3000.0;
  SetAtmosphere();
  const TAtmosphere expected = CalcAirDensity(30, 90, 29.0, 3000);
  EXPECT_DOUBLE_EQ(DensityRatio, expected.DensityRatio);
  EXPECT_DOUBLE_EQ(SoundSpeed, expected.SoundSpeed);
  EXPECT_DOUBLE_EQ(MachScale, 1120.27 / expected.SoundSpeed);
  EXPECT_EQ(AlongWind, 0.0);
  EXPECT_EQ(CrossWind, 0.0);
  EXPECT_EQ(Atmosphere.ShootingAngle, 0.0);
}

TEST_F(BallisticsTest, ScaledTableInterpolatesTheDragValues) {
  // Steps of 50 from 100 ft/s: the first table index is 1, entry 0 copies it.
  UseTable({"a", "b", "1,c", "100,0.5", "150,0.75", "200,1", "250,2"});
  DensityRatio = 0.8;
  MachScale = 1.0;
  ScaleDragTable(230, 0.4);
  const double f = 0.8 / 0.4;
  auto g = [](double vm) {
    const int k = static_cast<int>(vm / 50);
    return DragBase[k] + (vm - k * 50) * DragSlope[k];
  };
  EXPECT_NEAR(g(100), 0.5 * f, 1e-12);
  EXPECT_NEAR(g(125), 0.625 * f, 1e-12);
  EXPECT_NEAR(g(240), 1.8 * f, 1e-12);
  EXPECT_NEAR(g(75), 0.25 * f, 1e-12);  // from 0 one step below the table
  EXPECT_EQ(DragBase[0], DragBase[1]);
  EXPECT_EQ(DragSlope[0], DragSlope[1]);
  EXPECT_EQ(ScaledBC, 0.4);
  EXPECT_EQ(ScaledDrag.LowIndex, 0);
  EXPECT_EQ(ScaledDrag.HighIndex, 5);  // limited by the table's top, 250 ft/s
}

TEST_F(BallisticsTest, TrajectoryFollowsAnIndependentIntegration) {
  const ReferenceG1 ref;
  ASSERT_TRUE(ref.ok());
  ScaleDragTable(3050, 0.45);
  ASSERT_TRUE(IntegrateTrajectory(3000, 100, 3));
  EXPECT_EQ(TrajVelocity[0], 3000);
  EXPECT_EQ(TrajTime[0], 0);
  EXPECT_EQ(TrajDrop[0], 0);
  for (int i = 1; i <= 3; ++i) {
    const auto flight = ref.Fly(0.45, 3000, 100 * i, 1, 1120.27);
    EXPECT_NEAR(TrajTime[i], flight.time, flight.time * 2e-4) << i;
    EXPECT_NEAR(TrajVelocity[i], flight.velocity, 1.0) << i;
    // Flat fire: about g/2 x t² at the start.
    EXPECT_NEAR(TrajDrop[i], 32.1741 / 2 * 12 * TrajTime[i] * TrajTime[i], TrajDrop[i] * 0.03) << i;
  }
  EXPECT_EQ(TrajTime[4], -1);
}

namespace {

// A constant drag value G gives, for a BC, the retardation a = (G / BC) x v in the standard
// atmosphere: each sub-step of length dt multiplies the velocity by q = 1 - k dt (k = G / BC) and
// adds v dt (1 - k dt / 2) to the distance, so after j sub-steps from V0
//   v_j = V0 q^j,   x_j = V0 dt (1 - k dt / 2) (1 - q^j) / (k dt).
struct ClosedForm {
  double V0, k, dt;
  double V(int j) const { return V0 * std::pow(1 - k * dt, j); }
  double X(int j) const { return V0 * dt * (1 - k * dt / 2) * (1 - std::pow(1 - k * dt, j)) / (k * dt); }
};

}  // namespace

// One point from 2000 ft/s worked by hand: the step is the distance but at most 15 ft, split into
// n = Int(2000 / (2000 BC + 1)) sub-steps (4..40) of dt = step / (2000 n), fixed for the point;
// the point is passed on sub-step j and interpolated between j - 1 and j; the drop is
// (14.0069 + 6.59285 r - 1.94051 r²) x 12 t² with r = v / V0 - 0.65.
TEST_F(BallisticsTest, OnePointWorkedByHand) {
  struct Case {
    double bc;
    const char* drag;  // G = 50 BC, so that k = 50 per second
    double D;
    int n, j;
  };
  const Case cases[] = {
      {0.095, "4.75", 10, 10, 12},  // 2000 / 191 = 10.47
      {1.0, "50", 10, 4, 5},        // 2000 / 2001 = 0.99, raised to 4
      {0.02, "1", 10, 40, 47},      // 2000 / 41 = 48.8, limited to 40
      {0.095, "4.75", 30, 10, 38},  // steps of 15 ft: the point lies two steps on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bc) + " over " + std::to_string(c.D) + " ft");
    UseTable(ConstantTable(100, 100, 30, c.drag));
    DensityRatio = 1;
    MachScale = 1;
    ScaleDragTable(2050, c.bc);
    ASSERT_TRUE(IntegrateTrajectory(2000, c.D, 1));
    const double dt = std::min(c.D, 15.0) / (2000 * c.n);
    const ClosedForm f{2000, std::stod(c.drag) / c.bc, dt};
    ASSERT_LT(f.X(c.j - 1), c.D);
    ASSERT_GE(f.X(c.j), c.D);
    const double fraction = (c.D - f.X(c.j - 1)) / (f.X(c.j) - f.X(c.j - 1));
    const double v = f.V(c.j - 1) - (f.V(c.j - 1) - f.V(c.j)) * fraction;
    const double t = (c.j - 1) * dt + dt * fraction;
    const double r = v / 2000 - 0.65;
    EXPECT_NEAR(TrajVelocity[1], v, v * 1e-12);
    EXPECT_NEAR(TrajTime[1], t, t * 1e-12);
    EXPECT_NEAR(TrajDrop[1], (14.0069 + 6.59285 * r - 1.94051 * r * r) * 12 * t * t, 1e-12);
  }
}

// The BC search on the same table, worked with the closed form: the first guess from the drag
// at the average velocity, then BC x (2 (V0 Tc - D) / Tc²) / decel per pass until the time is
// within 1 % of the time lost to drag, at most 10 passes.
TEST_F(BallisticsTest, BCSearchWorkedByHand) {
  UseTable(ConstantTable(100, 100, 30, "4.75"));
  DensityRatio = 1;
  MachScale = 1;
  const double D = 10, V0 = 2000;
  // The sub-step count of each pass follows its BC, as worked out above.
  auto flight = [&](double bc) {
    const int n = std::clamp(static_cast<int>(V0 / (2000 * bc + 1)), 4, 40);
    const double dt = D / (V0 * n);
    const ClosedForm f{V0, 4.75 / bc, dt};
    int j = 1;
    while (f.X(j) < D) ++j;
    const double fraction = (D - f.X(j - 1)) / (f.X(j) - f.X(j - 1));
    return std::pair{(j - 1) * dt + dt * fraction, f.V(j - 1) - (f.V(j - 1) - f.V(j)) * fraction};
  };
  const double T = flight(0.095).first * 1.0005;  // a measured time a little longer
  const double vAvg = D / T, decel = 2 * (V0 * T - D) / (T * T);
  double bc = 4.75 * vAvg / decel;
  double velocity = 0;
  int passes = 0;
  while (passes < 10) {
    ++passes;
    const auto [tc, vc] = flight(bc);
    velocity = vc;
    bc = bc * (2 * (V0 * tc - D) / (tc * tc)) / decel;
    if (std::abs(T - tc) < (T - D / V0) * 0.01) break;
  }
  EXPECT_GE(passes, 2);
  EXPECT_NEAR(ComputeBCFromFlight(D, T, V0), velocity, velocity * 1e-12);
  EXPECT_NEAR(SolvedBC, bc, bc * 1e-12);
}

// A budget stops the integration at its limit, as a trajectory that did not arrive, and the BC
// search with it; without one the same search finds its BC.
TEST_F(BallisticsTest, ABudgetEndsTheIntegration) {
  ScaleDragTable(3050, 0.4);
  IntegrationBudget budget{.Limit = 50};
  TTrajectory trajectory;
  EXPECT_FALSE(CalcTrajectory(LoadedDragTable, Atmosphere, ScaledDrag, 3000, 300, 1, trajectory, &budget));
  EXPECT_TRUE(budget.Spent);
  EXPECT_EQ(budget.SubSteps, 50);
  EXPECT_EQ(trajectory.Time[1], -1);

  IntegrationBudget ample{.Limit = 1000000};
  ASSERT_TRUE(CalcTrajectory(LoadedDragTable, Atmosphere, ScaledDrag, 3000, 300, 1, trajectory, &ample));
  EXPECT_FALSE(ample.Spent);
  EXPECT_GT(ample.SubSteps, 50);  // 20 steps of 15 ft, 4 sub-steps each and a few more
  const double T = trajectory.Time[1] * 1.01;

  ComputeBCFromFlight(300, T, 3000);
  const double bc = SolvedBC;
  ASSERT_GT(bc, 0);
  IntegrationBudget search{.Limit = 1000000};
  ComputeBCFromFlight(300, T, 3000, &search);
  EXPECT_EQ(SolvedBC, bc);
  EXPECT_GE(search.Trajectories, 2);
  IntegrationBudget scarce{.Limit = ample.SubSteps + 10};  // the first pass and a little
  FileErrorState = 0;
  ComputeBCFromFlight(300, T, 3000, &scarce);
  EXPECT_EQ(SolvedBC, -1);
  EXPECT_TRUE(scarce.Spent);
  EXPECT_EQ(scarce.SubSteps, scarce.Limit);
  EXPECT_EQ(FileErrorState, 111);
}

TEST(TrajectoryEnd, NoTrajectoryOutlastsItsDropLimit) {
  const double t = LongestTrajectoryTime();
  EXPECT_NEAR(t, 83.79, 0.01);
  // The least drop at that time, r = -0.65, is the limit.
  const double r = -0.65;
  EXPECT_NEAR((14.0069 + 6.59285 * r - 1.94051 * r * r) * 12 * t * t, kTrajectoryDropLimit, 1e-6);
  for (double ratio : {0.0, 0.5, 1.0}) {
    const double rr = ratio - 0.65;
    EXPECT_GE((14.0069 + 6.59285 * rr - 1.94051 * rr * rr) * 12 * t * t, kTrajectoryDropLimit - 1e-6)
        << ratio;
  }
}

// Every way out of the table ends the trajectory with -1 points and state 111, never reading
// outside the scaled part of the table.
TEST_F(BallisticsTest, TrajectoryLeavingTheTableEnds) {
  struct Case {
    const char* what;
    Lines table;
    double v0, D;
    int points;
  };
  const Case cases[] = {
      {"below the lowest velocity", ConstantTable(2500, 10, 100, "1.5"), 2900, 100, 5},
      {"above the table's top velocity", ConstantTable(1000, 10, 100, "0.5"), 2500, 100, 1},
      {"above the top of the arrays", ConstantTable(9000, 10, 200, "1"), 10500, 100, 1},
      {"lowest velocity 0, never arrives", ConstantTable(0, 100, 11, "0.5"), 900, 100000, 1},
      {"muzzle velocity 0", ConstantTable(0, 100, 11, "0.5"), 0, 100, 1},
  };
  for (const auto& c : cases) {
    UseTable(c.table);
    DensityRatio = 1;
    MachScale = 1;
    ScaleDragTable(static_cast<int>(c.v0 + 50), 1.0);
    EXPECT_LE(ScaledDrag.HighIndex, kDragTableSize - 1) << c.what;
    FileErrorState = 0;
    EXPECT_FALSE(IntegrateTrajectory(c.v0, c.D, c.points)) << c.what;
    EXPECT_EQ(FileErrorState, 111) << c.what;
    EXPECT_EQ(TrajVelocity[c.points], -1) << c.what;
    EXPECT_EQ(TrajTime[c.points], -1) << c.what;
  }
  // The first case reaches two points before it falls below 2500 ft/s.
  UseTable(cases[0].table);
  ScaleDragTable(2950, 1.0);
  IntegrateTrajectory(2900, 100, 5);
  EXPECT_GT(TrajVelocity[1], 2500);
  EXPECT_EQ(TrajVelocity[5], -1);
}

TEST_F(BallisticsTest, NoBCWhenTheFlightCannotGiveOne) {
  struct Case {
    const char* what;
    double D, T, V0, result;
  };
  const Case cases[] = {
      {"no time", 300, 0, 3000, -1},
      {"negative time", 300, -0.1, 3000, -1},
      {"average below the table", 5, 1, 3000, 5},
      {"average above the table", 600, 0.1, 7000, 6000},
      {"no deceleration", 300, 0.1, 3000, -1},
      {"acceleration", 300, 0.2, 1000, -1},
  };
  for (const auto& c : cases) {
    SolvedBC = 0.5;
    EXPECT_DOUBLE_EQ(ComputeBCFromFlight(c.D, c.T, c.V0), c.result) << c.what;
    EXPECT_EQ(SolvedBC, -1) << c.what;
  }
  // Without a loaded table only the average velocity comes back.
  ResetDragTableState();
  EXPECT_EQ(ComputeBCFromFlight(0, 0.1, 3000), 0);
  EXPECT_EQ(SolvedBC, -1);
}

// A time of flight made by an independent integration of the G1 function for a known BC gives
// that BC back.
TEST_F(BallisticsTest, BCRoundTrip) {
  const ReferenceG1 ref;
  ASSERT_TRUE(ref.ok());
  struct Case {
    double bc, v0, D;
    double temp, humid, baro, alt;
  };
  const Case cases[] = {
      {0.5, 3000, 300, 59, 78, 29.53, 0},    {0.3, 2800, 100, 59, 78, 29.53, 0},
      {0.2, 2000, 50, 59, 78, 29.53, 0},     {1.0, 4000, 600, 59, 78, 29.53, 0},
      {0.15, 1500, 300, 59, 78, 29.53, 0},   {0.25, 3300, 600, 59, 78, 29.53, 0},
      {0.45, 2700, 600, 95, 20, 29.1, 5000}, {0.35, 2400, 200, 10, 90, 30.2, 0},
  };
  for (const auto& c : cases) {
    ComputeAirDensity(c.humid, c.temp, c.baro, c.alt);
    const auto flight = ref.Fly(c.bc, c.v0, c.D, DensityRatio, SoundSpeed);
    FileErrorState = 0;
    const double v = ComputeBCFromFlight(c.D, flight.time, c.v0);
    EXPECT_NEAR(SolvedBC, c.bc, c.bc * 0.005) << c.bc << " " << c.v0 << " " << c.D;
    EXPECT_NEAR(v, flight.velocity, 2.0) << c.bc << " " << c.v0 << " " << c.D;
    EXPECT_EQ(FileErrorState, 0);
  }
}

TEST_F(BallisticsTest, BCSearchWithATrajectoryBelowTheTableGivesNoBC) {
  // The average velocity, 2100 ft/s, lies in the table but the bullet falls below its lowest
  // velocity, 2000 ft/s, before the target.
  UseTable(ConstantTable(2000, 10, 200, "0.5"));
  FileErrorState = 0;
  EXPECT_EQ(ComputeBCFromFlight(600, 600.0 / 2100, 2300), -1);
  EXPECT_EQ(SolvedBC, -1);
  EXPECT_EQ(FileErrorState, 111);
}

// A user's own table in the same layout, coarser and starting higher, gives the same BC.
TEST_F(BallisticsTest, UserTableOfAnotherStepGivesTheSameBC) {
  const ReferenceG1 ref;
  ASSERT_TRUE(ref.ok());
  Lines lines{"my G1", "every 50 f/s", "1,G1 by hand"};
  for (int v = 500; v <= 5000; v += 50) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%.7f", v, 0.0751 * std::numbers::pi / 1152 * ref.Cd(v / 1120.27) * v);
    lines.push_back(buf);
  }
  const auto flight = ref.Fly(0.4, 2900, 300, 1, 1120.27);
  ComputeBCFromFlight(300, flight.time, 2900);
  const double shipped = SolvedBC;
  UseTable(lines);
  EXPECT_EQ(DragFirstIndex, 9);
  ComputeBCFromFlight(300, flight.time, 2900);
  EXPECT_NEAR(SolvedBC, shipped, shipped * 0.005);
  EXPECT_NEAR(SolvedBC, 0.4, 0.4 * 0.005);
}

}  // namespace

// The simulated instrument on the program's bench: it shoots on the range of the test it is armed
// for, with one bullet per test, and the program's own target solution finds that bullet again;
// its bursts follow the burst data the program expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcousticTarget.h"
#include "LinkTestSupport.h"
#include "SimulatedBench.h"
#include "UsbDriverFactory.h"

namespace {

struct Solved {
  double velocity = 0, flightTime = 0, downrange = 0, bc = -1;
  TargetPoint point;
  bool failed = true;
};

// The program's solution of the shot's counts, as the test loop makes it: seconds after the
// fire time, the velocity over the screens, the target solution with the BC search.
Solved SolveOnRange(const SimulatedShot& shot, const SimulatedTest& test, const TDragTable& table) {
  const SimulatedTimes t = ShotTimes(shot);
  auto s = [&](int count) { return (count - t.fire) / 1e6; };
  const TAtmosphere air = CalcAirDensity(test.humidity, test.temperature, test.baro, test.altitude);
  TargetShot in;
  in.Mics = {s(t.micA), s(t.micB), s(t.micC), s(t.micD)};
  in.Screen1 = s(t.screen1);
  in.Screen3 = s(t.screen3);
  in.MuzlToScr1 = test.range.muzzleToScreen1;
  in.Scr1ToScr3 = test.range.screen1ToScreen3;
  in.MuzlToTrgt = test.range.muzzleToTarget;
  in.Geometry = {test.range.targetSize, test.range.targetSize / 2, 1.4142136 / test.range.targetSize};
  in.SoundSpeed = air.SoundSpeed;
  in.DragMaxVelocity = table.MaxVelocity;
  const MicrophoneCheck mics = CheckMicrophoneTimes(in.Mics, test.range.targetSize);
  in.MissingCount = mics.MissingCount;
  in.MissingIndex = mics.MissingIndex;
  in.EarliestMicTime = mics.Earliest;
  auto scaled = std::make_unique<TScaledDragTable>();
  auto trajectory = std::make_unique<TTrajectory>();
  FlightSolver flight = [&](double d, double time, double v0) {
    TBCResult r = CalcBCFromFlight(table, air, d, time, v0, *scaled, *trajectory);
    return FlightSolution{r.Velocity, r.BC, false};
  };
  const TargetSolution solution = SolveTargetShot(in, flight);
  Solved out;
  out.velocity = in.Scr1ToScr3 / (in.Screen3 - in.Screen1);
  out.flightTime = solution.FlightTime;
  out.downrange = solution.DownrangeVel;
  out.bc = solution.BC;
  out.point = solution.Point;
  out.failed = solution.Failed || mics.MissingCount > 0;
  return out;
}

class SimulatedBench : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    LoadDragTable("G1");
    ASSERT_EQ(FileErrorState, 0);
  }
  void TearDown() override {
    ResetDragTableState();
    LinkTest::TearDown();
  }
  // The test the program has set up.
  static void SetUpTest(const std::string& name, const SimulatedRange& r, double temperature = 59) {
    CurrentTest.TestName.assign(name);
    CurrentTest.Load.LoadName.assign("Load");
    CurrentTest.Load.DragTable.assign("G1");
    CurrentTest.MuzlToScr1 = r.muzzleToScreen1;
    CurrentTest.Scr1ToScr3 = r.screen1ToScreen3;
    CurrentTest.MuzlToTrgt = r.muzzleToTarget;
    CurrentTest.TrgtSize = r.targetSize;
    CurrentTest.Temp = temperature;
    CurrentTest.Humid = 50;
    CurrentTest.Baro = 29.92;
    CurrentTest.Alt = 0;
  }
};

// Ranges from short to long, small targets to large, cold to hot and thin air, each shot with the
// two ends of the plausible bullets: the program finds the bullet's BC within 5 %, the velocity
// over the screens, the flight and the impact as the simulator made them.
TEST_F(SimulatedBench, TheProgramFindsTheBulletAgainOnEveryRange) {
  struct Case {
    SimulatedRange range;
    double temperature, humidity, baro, altitude;
  };
  const Case cases[] = {
      {{15, 4, 300, 48}, 59, 78, 29.53, 0},              // the simulator's own range
      {{3, 4, 300, 48}, 59, 50, 29.92, 0},               // the shipped template
      {{10, 6, 292, 36}, 75, 30, 29.2, 1200},            // every distance another
      {{8.2, 6.56, 292, 39.37}, 75.2, 60, 29.33, 1148},  // 2.5 m, 2 m, 89 m, 100 cm
      {{2, 3, 150, 24}, 20, 10, 30.5, 0},                // short and cold
      {{25, 10, 1000, 72}, 110, 90, 28.5, 6000},         // long, hot and high
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    for (double bc : {0.2, 0.6}) {
      SimulatedTest test;
      test.range = c.range;
      test.temperature = c.temperature;
      test.humidity = c.humidity;
      test.baro = c.baro;
      test.altitude = c.altitude;
      SimulatedBullet bullet{bc, 2800};
      for (int i = 0; i < 8; ++i) {
        SimulatedShot shot = ShotOnRange('A', test, bullet, &LoadedDragTable, random);
        SCOPED_TRACE(testing::Message()
                     << "range to " << c.range.muzzleToTarget << " ft, BC " << bc << ", shot " << i);
        ASSERT_EQ(shot.bc, bc);
        ASSERT_GT(shot.flightTime, 0);
        EXPECT_LT(std::abs(shot.impactX), c.range.targetSize / 2);
        EXPECT_LT(std::abs(shot.impactY), c.range.targetSize / 2);
        Solved s = SolveOnRange(shot, test, LoadedDragTable);
        ASSERT_FALSE(s.failed);
        EXPECT_NEAR(s.velocity, shot.velocity, shot.velocity * 0.001);
        EXPECT_NEAR(s.flightTime, shot.flightTime, 3e-6);
        EXPECT_NEAR(s.downrange, shot.downrangeVelocity, shot.downrangeVelocity * 0.003);
        EXPECT_NEAR(s.point.X, shot.impactX, 0.1);
        EXPECT_NEAR(s.point.Y, shot.impactY, 0.1);
        EXPECT_NEAR(s.bc, bc, bc * 0.05);
      }
    }
  }
}

TEST_F(SimulatedBench, ItIsArmedForTheTestThatIsSetUp) {
  SetUpTest("Range", {10, 6, 292, 36}, 75);
  CurrentTest.Humid = 30;
  CurrentTest.Baro = 29.2;
  CurrentTest.Alt = 1200;
  Settings.BurstMaxExpRate = 900;
  Settings.BurstMinExpVel = 1200;
  SimulatedTest t = ArmedTest();
  EXPECT_EQ(t.range.muzzleToScreen1, 10);
  EXPECT_EQ(t.range.screen1ToScreen3, 6);
  EXPECT_EQ(t.range.muzzleToTarget, 292);
  EXPECT_EQ(t.range.targetSize, 36);
  EXPECT_EQ(t.temperature, 75);
  EXPECT_EQ(t.humidity, 30);
  EXPECT_EQ(t.baro, 29.2);
  EXPECT_EQ(t.altitude, 1200);
  EXPECT_EQ(t.dragTable, "G1");
  EXPECT_EQ(t.burstMaxRate, 900);
  EXPECT_EQ(t.burstMinVelocity, 1200);

  // What cannot be shot on is the simulator's own: screens without spacing, a target short of
  // the screens, air out of reason.
  const SimulatedRange own;
  CurrentTest.Scr1ToScr3 = 0;
  CurrentTest.MuzlToTrgt = 11;
  CurrentTest.Temp = std::nan("");
  CurrentTest.Baro = -1;
  t = ArmedTest();
  EXPECT_EQ(t.range.screen1ToScreen3, own.screen1ToScreen3);
  EXPECT_EQ(t.range.muzzleToScreen1, own.muzzleToScreen1);
  EXPECT_EQ(t.range.muzzleToTarget, own.muzzleToTarget);
  EXPECT_EQ(t.temperature, 59);
  EXPECT_EQ(t.baro, 29.53);
}

// One bullet per test, the same for every shot and group of it; another test gets another one;
// the same seed gives the same shots.
TEST_F(SimulatedBench, EachTestIsShotWithABulletOfItsOwn) {
  auto shots = ArmedTestShots();
  std::mt19937 random(3);
  SetUpTest("First", {10, 6, 292, 36});
  std::set<double> bcs;
  std::vector<double> velocities;
  for (int i = 0; i < 6; ++i) {
    SimulatedShot s = shots('T', 0, random);
    EXPECT_EQ(s.kind, 'T');
    bcs.insert(s.bc);
    velocities.push_back(s.velocity);
  }
  ASSERT_EQ(bcs.size(), 1u);
  const double first = *bcs.begin();
  EXPECT_GE(first, 0.2);
  EXPECT_LE(first, 0.6);
  auto [low, high] = std::minmax_element(velocities.begin(), velocities.end());
  EXPECT_GT(*high - *low, 1);  // the rounds scatter
  EXPECT_LT(*high - *low, 100);

  SetUpTest("Second", {10, 6, 292, 36});
  std::set<double> others;
  for (int i = 0; i < 20; ++i) {
    others.insert(shots('A', 2, random).bc);
    SetUpTest(i % 2 ? "Second" : "Third", {10, 6, 292, 36});
  }
  EXPECT_GT(others.size(), 1u);
  for (double bc : others) {
    EXPECT_GE(bc, 0.2);
    EXPECT_LE(bc, 0.6);
  }

  // Reproducible from the seed.
  auto again = ArmedTestShots();
  std::mt19937 r1(11), r2(11);
  SetUpTest("First", {10, 6, 292, 36});
  for (int i = 0; i < 3; ++i) {
    SimulatedShot a = shots('A', 2, r1), b = again('A', 2, r2);
    EXPECT_EQ(ShotDataSet('A', a, "102"), ShotDataSet('A', b, "102"));
  }
}

// Without a drag table of the load's name the bullet still flies, decelerating, on the range.
TEST_F(SimulatedBench, WithoutItsDragTableTheBulletStillReachesTheTarget) {
  ResetDragTableState();
  SetUpTest("No table", {10, 6, 292, 36});
  CurrentTest.Load.DragTable.assign("NoSuch");
  std::mt19937 random(5);
  SimulatedShot s = ArmedTestShots()('A', 2, random);
  EXPECT_EQ(s.bc, 0);
  EXPECT_EQ(s.flightTime, 0);
  EXPECT_LT(s.downrangeVelocity, s.velocity);
  EXPECT_GT(s.downrangeVelocity, 0.7 * s.velocity);
  EXPECT_EQ(s.range.muzzleToTarget, 292);
  EXPECT_EQ(FileErrorState, 0);
}

// Bursts for what the burst data expect: rounds a little below the highest rate and a little
// above the lowest velocity, scattered, never closer than that rate allows, from 1 to 400 of
// them; the program's pairing keeps every round.
TEST_F(SimulatedBench, ABurstFollowsTheBurstData) {
  struct Case {
    double rate, velocity, spacing;
  };
  const Case cases[] = {{2000, 750, 4}, {600, 2800, 4}, {900, 1200, 6}, {10000, 3000, 1}, {20, 500, 2}};
  std::mt19937 random(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " rpm, " << c.velocity << " ft/s");
    std::set<std::size_t> counts;
    for (int b = 0; b < 12; ++b) {
      std::vector<BurstRound> rounds = PlausibleBurst(c.rate, c.velocity, c.spacing, random);
      ASSERT_GE(rounds.size(), 1u);
      ASSERT_LE(rounds.size(), 400u);
      counts.insert(rounds.size());
      EXPECT_LE((rounds.back().first - rounds.front().first) / 1e6, kLongestBurstSeconds);
      double gaps = 0, speeds = 0;
      for (std::size_t i = 0; i < rounds.size(); ++i) {
        double cross = (rounds[i].second - rounds[i].first) / 1e6;
        double v = c.spacing / cross;
        EXPECT_GE(v, c.velocity * 0.999);
        speeds += v;
        if (i > 0) {
          double gap = (rounds[i].first - rounds[i - 1].first) / 1e6;
          EXPECT_GT(gap, 60 / c.rate);
          gaps += gap;
        }
      }
      EXPECT_LE(speeds / rounds.size(), c.velocity * 1.2);
      if (rounds.size() > 1) {
        double rate = 60 / (gaps / (rounds.size() - 1));
        EXPECT_GT(rate, c.rate * 0.8);
        EXPECT_LT(rate, c.rate);
      }
      std::vector<int> starts, stops;
      for (auto [s, e] : rounds) {
        starts.push_back(s);
        stops.push_back(e);
      }
      EXPECT_EQ(PairBurstRounds(starts, stops, c.rate).kept.size(), rounds.size());
    }
    EXPECT_GT(counts.size(), 6u);  // the count varies
  }
  // Enough rounds for several report pages come up.
  std::size_t most = 0;
  for (int b = 0; b < 20; ++b) most = std::max(most, PlausibleBurst(2000, 750, 4, random).size());
  EXPECT_GT(most, 200u);
}

// The instrument armed for a burst by the program fires, at "X", the burst of the test's data,
// over its screens.
TEST_F(SimulatedBench, TheArmedInstrumentFiresTheBurstOfTheTest) {
  Connect();
  SetUpTest("Burst", {3, 2, 300, 48});
  Settings.BurstMaxExpRate = 900;
  Settings.BurstMinExpVel = 1200;
  sim->options.autoFire = true;
  sim->options.shots = ArmedTestShots();
  std::set<int> counts;
  for (int b = 0; b < 3; ++b) {
    ASSERT_EQ(SendInstrumentCommand("B", 66), 0);
    ASSERT_EQ(SendInstrumentCommand("X", 0), 0);
    RequestDataSet();
    ASSERT_EQ(LinkErrorCode, 0);
    ASSERT_GE(RawShot.BurstCount, 1);
    counts.insert(RawShot.BurstCount);
    double v = 2 / ((RawShot.ChannelB[0] - RawShot.ChannelA[0]) / 1e6);
    EXPECT_GE(v, 1199);
    EXPECT_LT(v, 1200 * 1.2);
    if (RawShot.BurstCount > 1) {
      int n = RawShot.BurstCount;
      double rate = 60 / ((RawShot.ChannelA[n - 1] - RawShot.ChannelA[0]) / 1e6 / (n - 1));
      EXPECT_GT(rate, 900 * 0.8);
      EXPECT_LT(rate, 900);
    }
  }
  EXPECT_EQ(counts.size(), 3u);
}

}  // namespace

namespace {

// The program's simulated instrument fires by itself on the range of the test it is armed for.
TEST(SimulatedInstrumentChoice, TheProgramsSimulatorShootsOnTheArmedTest) {
  const char* before = std::getenv("QUELLON_INSTRUMENT");
  const std::string saved = before ? before : "";
  setenv("QUELLON_INSTRUMENT", "simulator", 1);
  std::unique_ptr<UsbDriver> driver = CreateUsbDriver();
  if (before)
    setenv("QUELLON_INSTRUMENT", saved.c_str(), 1);
  else
    unsetenv("QUELLON_INSTRUMENT");
  auto* sim = dynamic_cast<SimulatedInstrument*>(driver.get());
  ASSERT_NE(sim, nullptr);
  EXPECT_TRUE(sim->options.autoFire);
  ASSERT_TRUE(sim->options.shots);
  ResetProgramState();
  CurrentTest.MuzlToScr1 = 10;
  CurrentTest.Scr1ToScr3 = 6;
  CurrentTest.MuzlToTrgt = 292;
  CurrentTest.TrgtSize = 36;
  std::mt19937 random(1);
  EXPECT_EQ(sim->options.shots('A', 2, random).range.muzzleToTarget, 292);
  ResetProgramState();
}

// Sets an environment variable (nullptr: unsets it) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before) saved_ = before;
    hadOne_ = before != nullptr;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (hadOne_)
      setenv(name_, saved_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string saved_;
  bool hadOne_ = false;
};

class SimulatorStarts : public SimulatedBench {
 protected:
  // The data sets of the first group of three shots of the program's simulator, started with
  // QUELLON_SIMULATOR_SEED at seed (nullptr: not set).
  std::vector<std::string> FirstGroup(const char* seed) {
    ScopedVariable instrument("QUELLON_INSTRUMENT", "simulator");
    ScopedVariable fixed("QUELLON_SIMULATOR_SEED", seed);
    ResetLinkState();
    SetUsbDriver(CreateUsbDriver());
    std::vector<std::string> group;
    EXPECT_TRUE(ConnectInstrument()) << LinkErrorMessages[LinkErrorCode];
    for (int shot = 0; shot < 3 && !HasFailure(); ++shot) {
      EXPECT_EQ(SendInstrumentCommand("A", 2), 0);
      EXPECT_TRUE(WaitForShot());
      RequestDataSet();
      EXPECT_EQ(LinkErrorCode, 0);
      EXPECT_EQ(RawShot.Valid, 1);
      group.push_back(DataSetText);
    }
    CloseInstrument();
    return group;
  }
};

// Each start of the program's simulator shoots other shots, unless QUELLON_SIMULATOR_SEED fixes
// its seed; a value that is no seed is as none.
TEST_F(SimulatorStarts, EachStartShootsOtherShotsUnlessTheSeedIsFixed) {
  SetUpTest("Starts", {10, 6, 292, 36});
  const std::vector<std::string> first = FirstGroup(nullptr);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(FirstGroup(nullptr), first);
  EXPECT_NE(FirstGroup(""), first);
  EXPECT_NE(FirstGroup("12x"), FirstGroup("12x"));
  EXPECT_NE(FirstGroup("4294967296"), FirstGroup("4294967296"));

  const std::vector<std::string> fixed = FirstGroup("4711");
  EXPECT_EQ(FirstGroup("4711"), fixed);
  EXPECT_NE(FirstGroup("4712"), fixed);
  EXPECT_EQ(FirstGroup("4294967295"), FirstGroup("4294967295"));
}

// So does the instrument of the emulated chip's bus as it starts.
TEST_F(SimulatorStarts, TheEmulatedChipsInstrumentDrawsItsSeedAsWell) {
  EmulatedUsbBus* bus = FindEmulatedUsbBus();
  if (!bus) GTEST_SKIP() << "the emulated FTDI chip is not loaded (LD_LIBRARY_PATH=build/usb-emulator)";
  auto seedAtStart = [&](const char* seed) {
    ScopedVariable fixed("QUELLON_SIMULATOR_SEED", seed);
    bus->Restore();
    const unsigned drawn = bus->chips.at(0)->instrument->options.seed;
    bus->Clear();
    return drawn;
  };
  EXPECT_NE(seedAtStart(nullptr), seedAtStart(nullptr));
  EXPECT_EQ(seedAtStart("4711"), 4711u);
}

}  // namespace

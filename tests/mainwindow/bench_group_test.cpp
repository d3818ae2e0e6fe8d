// Whole groups on the simulated instrument as the program runs it on the bench: it shoots by
// itself on the range of the test it is armed for, and the test loop gets back the simulator's
// velocities, impacts and flights, and the bullet's BC within 5 %, in English and in metric
// units; the next Test starts. Bursts follow what the burst data expect.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ParameterValues.h"
#include "SimulatedBench.h"
#include "TestLoopSupport.h"

namespace {

class BenchGroupTest : public TestLoopTest {
 protected:
  void SetUp() override {
    TestLoopTest::SetUp();
    sim->options.autoFire = true;
    auto shots = ArmedTestShots();
    sim->options.shots = [this, shots](char letter, int option, std::mt19937& random) {
      SimulatedShot s = shots(letter, option, random);
      fired.push_back(s);
      return s;
    };
  }

  // A test of the name on the shipped template in the units in effect, with these texts in place
  // of the template's own.
  void SetUpRange(const std::string& name, bool english, const std::map<std::string, std::string>& texts) {
    Settings.UseEnglishUnits = english;
    ReadMeasurementUnits();
    win.fields = FakeSetupFields();
    SetDefaultFields(win.fields);
    CheckTestFields(win.fields);
    // The range and air of the shipped settings: distances, target, temperature, humidity,
    // altitude, barometer.
    for (int n : {2, 3, 5, 6, 7, 8, 9, 10})
      win.fields.texts[ParameterFieldName(n)] = FormatParameterValue(n, ParamDefault[n]);
    win.fields.texts["EditTestName"] = name;
    win.fields.texts["sbnDragTable"] = "G1";
    for (const auto& [field, text] : texts) win.fields.texts[field] = text;
    win.fields.timeBase = 5;
    TMeasurementFlags f = FullFlags();
    f.BallisticCoefficient = true;
    UseFlags(f);
  }

  // Shoots until the group holds count shots; the simulator fires 3 s after every arming.
  void ShootGroup(int count) {
    for (int i = 0; i < 4000 && ShotCount < count; ++i)
      if (!Tick()) break;
    ASSERT_EQ(ShotCount, count);
  }

  // Every shot of the group against the one the simulator fired for it.
  void ExpectGroupAsFired(int count) {
    std::set<double> bcs, velocities;
    for (int n = 1; n <= count; ++n) {
      const SimulatedShot& s = fired.at(n - 1);
      const TShotResultRecord& r = ShotTable[n];
      SCOPED_TRACE(testing::Message() << "shot " << n);
      ASSERT_TRUE(ShotPresent[n]);
      EXPECT_FALSE(CurrentTest.Omitted[n - 1]);
      EXPECT_NEAR(r.Velocity, s.velocity, s.velocity * 0.001);
      EXPECT_NEAR(r.DownrangeVel, s.downrangeVelocity, s.downrangeVelocity * 0.003);
      EXPECT_NEAR(r.TimeOfFlight, s.flightTime, 3e-6);
      EXPECT_NEAR(r.TargetX, s.impactX, 0.1);
      EXPECT_NEAR(r.TargetY, s.impactY, 0.1);
      EXPECT_LT(std::abs(r.TargetX), CurrentTest.TrgtSize / 2);
      EXPECT_LT(std::abs(r.TargetY), CurrentTest.TrgtSize / 2);
      ASSERT_GT(s.bc, 0);
      EXPECT_NEAR(r.BC, s.bc, s.bc * 0.05);
      bcs.insert(s.bc);
      velocities.insert(s.velocity);
    }
    EXPECT_EQ(bcs.size(), 1u);                                      // one bullet for the test
    EXPECT_EQ(velocities.size(), static_cast<std::size_t>(count));  // whose rounds scatter
    EXPECT_GE(*bcs.begin(), 0.2);
    EXPECT_LE(*bcs.begin(), 0.6);
    EXPECT_NEAR(CurrentTest.Load.BC, *bcs.begin(), *bcs.begin() * 0.05);
  }

  std::vector<SimulatedShot> fired;  // by the simulator, in order
};

// Ten shots on a range where every distance differs from the simulator's own (and on the shipped
// template), in English and in metric units; Main Display stores the group with its BC, and the
// next Test starts and is shot with the same bullet.
TEST_F(BenchGroupTest, AGroupOnTheTestsOwnRangeGivesTheBulletsBCAndTheNextTestStarts) {
  struct Case {
    const char* name;
    bool english;
    std::map<std::string, std::string> texts;
  };
  const Case cases[] = {
      {"another range, English",
       true,
       {{"EditMuzlToScr1", "10.00"},
        {"EditScr1ToScr3", "6.000"},
        {"EditMuzlToTrgt", "292.0"},
        {"EditTrgtSize", "36.00"},
        {"EditTemperature", "75.0"},
        {"EditHumidity", "30.0"},
        {"EditAltitude", "1200"},
        {"EditBaroPress", "29.20"}}},
      {"another range, metric",
       false,
       {{"EditMuzlToScr1", "2.50"},
        {"EditScr1ToScr3", "2.000"},
        {"EditMuzlToTrgt", "89.0"},
        {"EditTrgtSize", "100.00"},
        {"EditTemperature", "24.0"},
        {"EditHumidity", "60.0"},
        {"EditAltitude", "350"},
        {"EditBaroPress", "745.0"}}},
      {"the shipped template, English", true, {}},
      {"the shipped template, metric", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fired.clear();
    SetUpRange(c.name, c.english, c.texts);  // a test of its own, with a bullet of its own
    if (!c.texts.empty()) {
      const SimulatedRange own;
      EXPECT_NE(double(CurrentTest.MuzlToScr1), own.muzzleToScreen1);
      EXPECT_NE(double(CurrentTest.Scr1ToScr3), own.screen1ToScreen3);
      EXPECT_NE(double(CurrentTest.MuzlToTrgt), own.muzzleToTarget);
      EXPECT_NE(double(CurrentTest.TrgtSize), own.targetSize);
    }
    Begin();
    ShootGroup(10);
    ExpectGroupAsFired(10);
    EXPECT_TRUE(ui.shown.empty());

    // Main Display stores the group; the B.C. field holds its average, which the next Test takes.
    loop.ToMainScreenClick();
    ASSERT_EQ(win.fields.texts["EditBC"], FormatParameterValue(kParamBC, CurrentTest.Load.BC));
    const double bc = fired.front().bc;
    fired.clear();
    Begin();
    EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().text;
    EXPECT_EQ(CurrentTest.Group, 2);
    ShootGroup(2);
    ExpectGroupAsFired(2);
    EXPECT_EQ(fired.front().bc, bc);
    loop.ToMainScreenClick();
    std::remove(Settings.TestFile.c_str());
  }
}

// A burst as the burst data expect it: its rates just under the highest expected, its velocities
// just over the lowest, over the test's screens; the round count differs from burst to burst and
// stays within what a record holds.
TEST_F(BenchGroupTest, ABurstFollowsTheBurstDataAndItsRoundCountVaries) {
  win.fields.texts["EditScr1ToScr3"] = "2.000";
  UseFlags(BurstFlags());
  Settings.BurstMaxExpRate = 900;
  Settings.BurstMinExpVel = 1200;
  std::set<int> counts;
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(testing::Message() << "burst " << b + 1);
    fired.clear();
    Begin();
    EXPECT_EQ(sim->armedOption(), 66);
    loop.ReadBurstClick();
    EXPECT_TRUE(ui.shown.empty());
    ASSERT_EQ(fired.size(), 1u);
    const int rounds = static_cast<int>(fired[0].burst.size());
    EXPECT_EQ(ShotCount, rounds);
    EXPECT_GE(rounds, 1);
    EXPECT_LE(rounds, MaxShots);
    counts.insert(rounds);
    double rate = 0, velocity = 0;
    for (int n = 1; n <= rounds; ++n) {
      ASSERT_TRUE(ShotPresent[n]);
      EXPECT_GE(ShotTable[n].Velocity, 1200 * 0.999);
      velocity += ShotTable[n].Velocity;
      if (n > 1) {
        EXPECT_LT(ShotTable[n].RateOfFire, 900);
        rate += ShotTable[n].RateOfFire;
      }
    }
    EXPECT_LT(velocity / rounds, 1200 * 1.2);
    if (rounds > 1) {
      EXPECT_GT(rate / (rounds - 1), 900 * 0.8);
    }
    loop.ToMainScreenClick();
  }
  EXPECT_EQ(counts.size(), 3u);
}

}  // namespace

// The air and the drag table the shots are computed with are those of the setup the Test starts,
// also when they were just changed in the window.
TEST_F(BenchGroupTest, ATestStartedRightAfterTheAirWasChangedIsComputedInThatAir) {
  SetUpRange("Changed air", true, {});
  win.fields.texts["EditTemperature"] = "100.0";
  win.fields.texts["EditAltitude"] = "5000";
  win.fields.texts["EditBaroPress"] = "30.10";
  Begin();
  ASSERT_NEAR(CurrentTest.Temp, 100, 1e-3);
  ASSERT_NEAR(CurrentTest.Alt, 5000, 1e-3);
  ASSERT_NEAR(CurrentTest.Baro, 30.1, 1e-3);
  const TAtmosphere air =
      CalcAirDensity(CurrentTest.Humid, CurrentTest.Temp, CurrentTest.Baro, CurrentTest.Alt);
  EXPECT_NEAR(SoundSpeed, air.SoundSpeed, 1e-9);
  EXPECT_NEAR(DensityRatio, air.DensityRatio, 1e-9);
  ShootGroup(3);
  ExpectGroupAsFired(3);
}

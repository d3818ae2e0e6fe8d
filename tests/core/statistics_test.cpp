#include "Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExpectResults.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"

namespace {

const Expected kNone{kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};

class GroupStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    for (auto& s : ShotTable) s.ResetValues();
    ParamDPFormat[kParamTarget] = 2;
  }
  // The stored measured flags of the group; the live selection is left alone.
  void Measure(void (*set)(TMeasurementFlags&)) {
    TMeasurementFlags f;
    set(f);
    FlagsToRecord(f, CurrentTest);
  }
  ScriptedUserInterface ui;
};

}  // namespace

TEST(QuantityStatistics, RulesOfSpreadDeviationAndSentinels) {
  struct Case {
    const char* name;
    std::vector<double> values;
    SpreadRule rule;
    double lowSentinel, lowLimit;
    Expected expected;
  };
  const Case cases[] = {
      // Rounded before the difference: 2811 - 2800, not 10.2. SD = 10.2 / sqrt(2).
      {"whole numbers",
       {2800.4, 2810.6},
       SpreadRule::Whole(),
       kLowSentinel,
       kLowLimit,
       {2805.5, 10.2 / std::sqrt(2.0), 2810.6, 2800.4, 11}},
      // Halves go away from zero, as every shown number: 2.5 -> 3, 3.5 -> 4; the ES is the
      // difference of the high and low as shown (2971 - 2970, 2 - -3).
      {"halves away from zero",
       {2.5, 3.5},
       SpreadRule::Whole(),
       kLowSentinel,
       kLowLimit,
       {3, std::sqrt(0.5), 3.5, 2.5, 1}},
      {"halves of a velocity",
       {2970.5, 2969.5},
       SpreadRule::Whole(),
       kLowSentinel,
       kLowLimit,
       {2970, std::sqrt(0.5), 2970.5, 2969.5, 1}},
      {"negative halves",
       {-2.5, 1.5},
       SpreadRule::Whole(),
       kLowSentinel,
       kLowLimit,
       {-0.5, std::sqrt(8.0), 1.5, -2.5, 5}},
      // 0.4504 and 0.4496 both round to 0.450.
      {"three decimals",
       {0.4504, 0.4496},
       SpreadRule::Places(3),
       kLowSentinel,
       kLowLimit,
       {0.45, 0.0008 / std::sqrt(2.0), 0.4504, 0.4496, 0}},
      {"plain difference",
       {1.25, 2.0, 1.5},
       SpreadRule::Plain(),
       kLowSentinel,
       kLowLimit,
       // mean 1.583333; squares 0.111111 + 0.173611 + 0.006944 = 0.291667; / 2 -> 0.145833
       {4.75 / 3, std::sqrt(0.2916666666666667 / 2), 2.0, 1.25, 0.75}},
      {"one value", {2810.4}, SpreadRule::Whole(), kLowSentinel, kLowLimit, {2810.4, 0, 2810.4, 2810.4, 0}},
      {"no value", {}, SpreadRule::Whole(), kLowSentinel, kLowLimit, kNone},
      // A peak of 150000 psi lies above the ordinary sentinel but below the pressure one.
      {"pressure sentinel",
       {150000, 140000},
       SpreadRule::Whole(),
       kPressureLowSentinel,
       kPressureLowLimit,
       {145000, 10000 / std::sqrt(2.0), 150000, 140000, 10000}},
      {"ordinary sentinel",
       {150000},
       SpreadRule::Whole(),
       kLowSentinel,
       kLowLimit,
       {150000, 0, 150000, kNoValue, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuantityStatistics s = StatisticsOf(c.values, c.rule, c.lowSentinel, c.lowLimit);
    EXPECT_NEAR(s.Average, c.expected.average, 1e-9);
    EXPECT_NEAR(s.High, c.expected.high, 1e-9);
    EXPECT_NEAR(s.Low, c.expected.low, 1e-9);
    EXPECT_NEAR(s.Spread, c.expected.spread, 1e-6);
    EXPECT_NEAR(s.Deviation, c.expected.deviation, 1e-9);
    EXPECT_EQ(s.Count, static_cast<int>(c.values.size()));
  }
}

TEST_F(GroupStatistics, VelocityCarriesTheCorrectionAndSkipsOmittedAndInvalidShots) {
  Measure([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  CurrentTest.Gun.VelCrctn = 10;
  ShotCount = 4;
  ShotTable[1].Velocity = 2790.4;
  ShotTable[2].Velocity = 2800.6;
  ShotTable[3].Velocity = 3500;  // omitted
  CurrentTest.Omitted[2] = true;
  ShotTable[4].Velocity = kNoValue;  // no velocity
  ComputeGroupStatistics();
  // 2800.4 and 2810.6 after the correction: ES 2811 - 2800 = 11.
  ExpectEntries(ResVelocity, {2805.5, 10.2 / std::sqrt(2.0), 2810.6, 2800.4, 11});
  EXPECT_NEAR(AverageVelocity(), 2805.5, 1e-9);
}

TEST_F(GroupStatistics, OneVelocityAndAllOmitted) {
  Measure([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  CurrentTest.Gun.VelCrctn = 10;
  ShotCount = 1;
  ShotTable[1].Velocity = 2800.4;
  ComputeGroupStatistics();
  ExpectEntries(ResVelocity, {2810.4, 0, 2810.4, 2810.4, 0});

  CurrentTest.Omitted[0] = true;
  ComputeGroupStatistics();
  ExpectEntries(ResVelocity, kNone);
  EXPECT_EQ(AverageVelocity(), 0);
}

TEST_F(GroupStatistics, StoredFlagsChooseTheQuantitiesAndTheLiveSelectionTheProofDifference) {
  Measure([](TMeasurementFlags& f) {
    f.InstrumentalVelocity = true;
    f.ProofDifference = true;
  });
  ShotCount = 2;
  ShotTable[1].Velocity = 3000;
  ShotTable[2].Velocity = 3002;
  ShotTable[1].ProofDiff = -3.4;
  ShotTable[2].ProofDiff = 1.6;
  ShotTable[1].BC = 0.5;  // BC not measured: not evaluated
  Results.fill(123);

  MeasurementFlags = TMeasurementFlags{};  // live: no proof difference
  ComputeGroupStatistics();
  EXPECT_EQ(Results[ResVelocity + ResAverage], 3001);
  EXPECT_EQ(Results[ResProof + ResAverage], 123);
  EXPECT_EQ(Results[ResBC + ResAverage], 123);

  MeasurementFlags.ProofDifference = true;
  ComputeGroupStatistics();
  // Round(1.6) - Round(-3.4) = 2 - (-3) = 5
  ExpectEntries(ResProof, {-0.9, 5 / std::sqrt(2.0), 1.6, -3.4, 5});
  EXPECT_NEAR(AverageProofDifference(), -0.9, 1e-12);
}

TEST_F(GroupStatistics, DownrangeBCAndTimeOfFlight) {
  Measure([](TMeasurementFlags& f) {
    f.DownrangeVelocity = true;
    f.BallisticCoefficient = true;
    f.TimeOfFlight = true;
  });
  ShotCount = 3;
  ShotTable[1].BC = 0.4504;
  ShotTable[2].BC = 0.4496;
  ShotTable[3].BC = -1;  // no BC found
  ShotTable[1].DownrangeVel = 2500.5;
  ShotTable[2].DownrangeVel = 2499.5;  // 2501 - 2500, halves away from zero: ES 1
  ShotTable[1].TimeOfFlight = 0.0401234;
  ShotTable[2].TimeOfFlight = 0.0401226;
  ComputeGroupStatistics();
  ExpectEntries(ResBC, {0.45, 0.0008 / std::sqrt(2.0), 0.4504, 0.4496, 0}, 1e-7);
  ExpectEntries(ResDownrangeVel, {2500, 1 / std::sqrt(2.0), 2500.5, 2499.5, 1});
  // 0.040123 - 0.040123 after rounding to 6 decimals (single precision).
  EXPECT_NEAR(Results[ResTimeOfFlight + ResSpread], 0, 1e-9);
  EXPECT_NEAR(Results[ResTimeOfFlight + ResAverage], 0.040123, 1e-9);
  EXPECT_EQ(Results[ResSpare], 0);
  EXPECT_NEAR(AverageBC(), 0.45, 1e-12);
  EXPECT_NEAR(AverageDownrangeVelocity(), 2500, 1e-12);

  for (int n = 1; n <= 3; ++n) ShotTable[n].TimeOfFlight = kNoValue;
  ComputeGroupStatistics();
  EXPECT_EQ(Results[ResSpare], kNoValue);
  ExpectEntries(ResTimeOfFlight, kNone);
}

TEST_F(GroupStatistics, AverageBCUsesTheLoadWhenBCIsNotMeasured) {
  CurrentTest.Load.BC = 0.321;
  ShotCount = 1;
  ShotTable[1].BC = 0.5;
  EXPECT_EQ(AverageBC(), 0.321);
  Measure([](TMeasurementFlags& f) { f.BallisticCoefficient = true; });
  EXPECT_EQ(AverageBC(), 0.5);
  ShotTable[1].BC = -1;
  EXPECT_EQ(AverageBC(), 0);
}

TEST_F(GroupStatistics, PressureEntriesFollowTheirOwnFlags) {
  Measure([](TMeasurementFlags& f) {
    f.PressCurveA = f.PeakPressA = f.AreaUnderCurveA = true;
    f.PressCurveB = f.AreaUnderCurveB = true;
  });
  ShotCount = 2;
  ShotTable[1].PeakA = 50000;
  ShotTable[2].PeakA = 52001;
  ShotTable[1].AreaA = 50;
  ShotTable[1].AreaB = 0;  // no area on B: not a value
  ShotTable[2].AreaA = 60;
  ShotTable[2].AreaB = 70;
  ShotTable[1].RiseA = 30;  // rise time not measured
  Results.fill(123);
  ComputeGroupStatistics();
  ExpectEntries(ResPeakA, {51000.5, 2001 / std::sqrt(2.0), 52001, 50000, 2001});
  ExpectEntries(ResAreaA, {55, 10 / std::sqrt(2.0), 60, 50, 10});
  ExpectEntries(ResAreaB, {70, 0, 70, 70, 0});
  EXPECT_EQ(Results[ResRiseA + ResAverage], 123);
  EXPECT_EQ(Results[ResPeakB + ResAverage], 123);
}

TEST_F(GroupStatistics, TargetEntriesAndGeometry) {
  Measure([](TMeasurementFlags& f) { f.TargetCoordinates = true; });
  ShotCount = 4;
  const double pts[][2] = {{0, 0}, {3, 4}, {0, 4}, {9, 9}};
  for (int n = 1; n <= 4; ++n) {
    ShotTable[n].TargetX = pts[n - 1][0];
    ShotTable[n].TargetY = pts[n - 1][1];
  }
  CurrentTest.Omitted[3] = true;
  ComputeGroupStatistics();
  // Hits (0,0), (3,4), (0,4); centre (1, 8/3). Σdx² = 6, Σdy² = 96/9:
  // radial SD = sqrt(6/2 + 96/18) = sqrt(8.3333); the largest pair distance is 5; mean radius
  // (sqrt(73) + sqrt(52) + 5) / 3 / 3.
  EXPECT_NEAR(Results[ResRadialSD], std::sqrt(3 + 96.0 / 18), 1e-9);
  EXPECT_NEAR(Results[ResGroupSize], 5, 1e-9);
  EXPECT_NEAR(Results[ResMeanRadius], (std::sqrt(73.0) + std::sqrt(52.0) + 5) / 9, 1e-9);
  // Target decimals 2, so spreads on 3 decimals.
  ExpectEntries(ResHorz, {1, std::sqrt(3.0), 3, 0, 3});
  ExpectEntries(ResVert, {8.0 / 3, std::sqrt(96.0 / 18), 4, 0, 4});

  ShotTable[2].TargetX = 1.23449;
  ComputeGroupStatistics();
  EXPECT_NEAR(Results[ResHorz + ResSpread], 1.234, 1e-6);
}

// A shot with an x and no y (none, not a number, infinite) is no hit: the group geometry and the
// target entries both leave it out.
TEST_F(GroupStatistics, AShotWithAnXAndNoYIsNoHit) {
  Measure([](TMeasurementFlags& f) { f.TargetCoordinates = true; });
  ShotCount = 3;
  for (double noY : {kNoValue, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(noY);
    const double pts[][2] = {{0, 0}, {3, 4}, {100, noY}};
    for (int n = 1; n <= 3; ++n) {
      ShotTable[n].TargetX = pts[n - 1][0];
      ShotTable[n].TargetY = pts[n - 1][1];
    }
    ComputeGroupStatistics();
    EXPECT_NEAR(Results[ResGroupSize], 5, 1e-9);
    EXPECT_NEAR(Results[ResMeanRadius], 2.5, 1e-9);
    EXPECT_NEAR(Results[ResHorz + ResAverage], 1.5, 1e-9);
    EXPECT_NEAR(Results[ResVert + ResAverage], 2, 1e-9);
  }
}

TEST_F(GroupStatistics, BurstGivesVelocityAndRateFromShotTwoOn) {
  Measure([](TMeasurementFlags& f) {
    f.BurstRateOfFire = true;
    f.InstrumentalVelocity = true;
    f.TimeOfDayFired = true;
  });
  ShotCount = 3;
  for (int n = 1; n <= 3; ++n) ShotTable[n].Velocity = 2000 + n;
  ShotTable[1].RateOfFire = 5000;  // shot 1 never has a rate
  ShotTable[2].RateOfFire = 600;
  ShotTable[3].RateOfFire = 601;
  ShotTable[1].TimeFired = 45000;
  Results.fill(123);
  ComputeGroupStatistics();
  ExpectEntries(ResVelocity, {2002, 1, 2003, 2001, 2});
  ExpectEntries(ResRate, {600.5, 1 / std::sqrt(2.0), 601, 600, 1});
  EXPECT_EQ(Results[ResTime + ResAverage], 123);  // nothing else in a burst

  ShotCount = 1;
  ComputeGroupStatistics();
  ExpectEntries(ResRate, kNone);
}

TEST_F(GroupStatistics, TimeSpreadIsThePlainDifference) {
  Measure([](TMeasurementFlags& f) { f.TimeOfDayFired = true; });
  ShotCount = 2;
  ShotTable[1].TimeFired = 45000.25;
  ShotTable[2].TimeFired = 45000.75;
  ComputeGroupStatistics();
  ExpectEntries(ResTime, {45000.5, 0.5 / std::sqrt(2.0), 45000.75, 45000.25, 0.5});
}

TEST_F(GroupStatistics, AStoredShotCountBeyondTheRecordIsClamped) {
  Measure([](TMeasurementFlags& f) { f.InstrumentalVelocity = true; });
  for (int n = 1; n <= kShotTableSize; ++n) ShotTable[n].Velocity = 1000;
  for (int n = 1; n <= 20; ++n) ShotTable[n].Velocity = 2000;
  ShotCount = 30000;
  ComputeGroupStatistics();
  EXPECT_EQ(Results[ResVelocity + ResHigh], 2000);
  EXPECT_EQ(Results[ResVelocity + ResLow], 2000);
  ShotCount = -5;
  ComputeGroupStatistics();
  ExpectEntries(ResVelocity, kNone);
}

// Values a record holds that are not finite count as no value, and a statistic that comes out
// without a finite value is stored as no value: nothing in the block is a NaN or an infinity.
TEST_F(GroupStatistics, NonFiniteValuesNeverReachTheBlock) {
  Measure([](TMeasurementFlags& f) {
    f.InstrumentalVelocity = true;
    f.TimeOfDayFired = true;
    f.TargetCoordinates = true;
  });
  ShotCount = 2;
  // A NaN velocity correction in the gun copy: the velocities count without it.
  CurrentTest.Gun.VelCrctn = std::nan("");
  ShotTable[1].Velocity = 2800;
  ShotTable[2].Velocity = 2810;
  // Times so large that the sum of squares overflows, and the mean of the second pair as well.
  ShotTable[1].TimeFired = 1e300;
  ShotTable[2].TimeFired = 3e300;
  // Impacts whose group geometry overflows.
  ShotTable[1].TargetX = ShotTable[1].TargetY = 1e200;
  ShotTable[2].TargetX = ShotTable[2].TargetY = 3e200;
  ComputeGroupStatistics();
  for (double v : Results) EXPECT_TRUE(std::isfinite(v));
  ExpectEntries(ResVelocity, {2805, 10 / std::sqrt(2.0), 2810, 2800, 10});
  EXPECT_EQ(AverageVelocity(), 2805);
  EXPECT_EQ(Results[ResTime + ResAverage], 2e300);
  EXPECT_EQ(Results[ResTime + ResDeviation], kNoValue);
  EXPECT_EQ(Results[ResHorz + ResDeviation], kNoValue);
  EXPECT_EQ(Results[ResRadialSD], 0);
  EXPECT_EQ(Results[ResMeanRadius], 0);
  EXPECT_EQ(Results[ResGroupSize], 0);

  ShotTable[1].TimeFired = 1.5e308;
  ShotTable[2].TimeFired = 1.7e308;
  ComputeGroupStatistics();
  EXPECT_EQ(Results[ResTime + ResAverage], kNoValue);
  EXPECT_EQ(Results[ResTime + ResDeviation], kNoValue);
  EXPECT_EQ(Results[ResTime + ResHigh], 1.7e308);

  // The load's BC stands in for the average when BC is not measured.
  CurrentTest.Load.BC = std::nan("");
  EXPECT_EQ(AverageBC(), 0);
}

// The spread shown beside a high and a low is their difference as shown: each in the units and
// at the decimals of the place that shows it, halves away from zero.
TEST(ResultsBlock, TheShownSpreadIsTheDifferenceOfTheShownHighAndLow) {
  struct Case {
    const char* name;
    double high, low, spread;  // as stored
    double factor;
    int significant, decimals;
    double shown;
  };
  const Case cases[] = {
      {"velocity halves", 2970.5, 2969.5, 1, 1, 8, 0, 1},             // 2971 - 2970
      {"velocity below and above", 2970.44, 2969.56, 1, 1, 8, 0, 0},  // 2970 - 2970
      {"one decimal", 2970.46, 2969.5, 1, 1, 8, 1, 1},                // 2970.5 - 2969.5
      {"two decimals", 2970.375, 2969.5, 1, 1, 8, 2, 0.88},           // 2970.38 - 2969.50
      {"metric", 2954.0, 2951.9, 2, 0.3048, 8, 0, 0},                 // 900 - 900, not 0.61
      {"target halves", 1.25, 0.75, 0.5, 1, 7, 1, 0.5},               // 1.3 - 0.8
      {"target around zero", 0.25, -0.25, 0.5, 1, 7, 1, 0.6},         // 0.3 - -0.3
      {"pressure halves", 45000.5, 44999.5, 1, 1, 7, 0, 1},           // 45001 - 45000
      {"significant digits", 123456.5, 123445.5, 11, 1, 5, 0, 10},    // 123460 - 123450
      {"one value", 2970.5, 2970.5, 0, 1, 8, 0, 0},
      {"no low", 150000, kNoValue, 0, 1, 7, 0, 0},  // the stored spread
      {"no values", kNoValue, kNoValue, kNoValue, 1, 8, 0, kNoValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TResultsTable r{};
    r[ResVelocity + ResHigh] = c.high;
    r[ResVelocity + ResLow] = c.low;
    r[ResVelocity + ResSpread] = c.spread;
    EXPECT_NEAR(ShownSpread(r, ResVelocity, c.factor, c.significant, c.decimals), c.shown, 1e-9);
  }
  // The difference itself is exact at the decimals: its shortest text has no stray digits.
  EXPECT_EQ(ShownDifference(905.4084, 905.1036, 1, 8), 0.3);
  EXPECT_EQ(ShownDifference(0.4504, 0.4496, 3, 7), 0);
  EXPECT_EQ(ShownDifference(-1.25, -2.75, 1, 7), 1.5);  // -1.3 - -2.8
}

TEST(ResultsBlock, ClearingLeavesNoValueAnywhere) {
  TResultsTable r;
  r.fill(7);
  ClearResults(r);
  for (int base : {ResTime, ResVelocity, ResProof, ResBC, ResHorz, ResPeakA, ResTimeB, ResRate})
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r[base + k], kNoValue) << base << "+" << k;
  EXPECT_EQ(r[ResSpare], kNoValue);
  EXPECT_EQ(r[ResGroupSize], 0);
}

// ---- Report-run statistics ----

namespace {

class RunStatistics : public GroupStatistics {
 protected:
  void SetUp() override {
    GroupStatistics::SetUp();
    Settings.LargeSampleReport = true;
    ClearTestSummary();
  }
  // A normal group of `shots` velocities (base + n) with the given correction.
  void VelocityGroup(int shots, double base, double crctn) {
    Measure([](TMeasurementFlags& f) {
      f.InstrumentalVelocity = true;
      f.ProofDifference = true;
    });
    CurrentTest.Gun.VelCrctn = crctn;
    ShotCount = shots;
    for (int n = 1; n <= shots; ++n) {
      ShotTable[n].Velocity = base + n;
      ShotTable[n].ProofDiff = kNoValue;
    }
  }
};

}  // namespace

TEST_F(RunStatistics, NothingIsCollectedWithoutTheSetting) {
  Settings.LargeSampleReport = false;
  VelocityGroup(10, 2000, 0);
  AddGroupToTestSummary();
  EXPECT_EQ(TestSummaryCounts.Total, 0);
  Results.fill(123);
  ComputeTestSummaryStatistics();
  for (double v : Results) EXPECT_EQ(v, 123);
}

TEST_F(RunStatistics, TwoGroupsFillOneColumnOfTwentyCorrectedValues) {
  VelocityGroup(10, 2000, 5);  // 2006 .. 2015
  ShotTable[3].ProofDiff = 4;
  AddGroupToTestSummary();
  VelocityGroup(10, 3000, -5);    // 2996 .. 3005
  CurrentTest.Omitted[0] = true;  // 2996 stays out
  ShotTable[4].ProofDiff = -2;
  AddGroupToTestSummary();
  EXPECT_EQ(TestSummaryCounts.Total, 19);
  EXPECT_EQ(TestSummaryCounts.Velocity, 19);
  EXPECT_EQ(TestSummaryCounts.Proof, 2);
  // The proof column is filled from row 1 down, whatever rows the velocities went to.
  EXPECT_EQ(TestSummaryTable[1].Proof, 4);
  EXPECT_EQ(TestSummaryTable[2].Proof, -2);
  ComputeTestSummaryStatistics();
  // (2006 + .. + 2015) = 20105, (2997 + .. + 3005) = 27009: mean 47114 / 19.
  EXPECT_NEAR(Results[ResVelocity + ResAverage], 47114.0 / 19, 1e-9);
  EXPECT_EQ(Results[ResVelocity + ResHigh], 3005);
  EXPECT_EQ(Results[ResVelocity + ResLow], 2006);
  EXPECT_EQ(Results[ResVelocity + ResSpread], 999);
  ExpectEntries(ResProof, {1, 6 / std::sqrt(2.0), 4, -2, 6});
}

TEST_F(RunStatistics, OnlyTheFirstThousandShotsOfARunAreCollected) {
  for (int g = 0; g < 60; ++g) {
    VelocityGroup(20, 2000 + g * 20, 0);  // the run's k-th shot has velocity 2000 + k
    AddGroupToTestSummary();
  }
  EXPECT_EQ(TestSummaryCounts.Total, 1000);
  EXPECT_EQ(TestSummaryCounts.Velocity, 1000);
  EXPECT_EQ(TestSummaryTable[1000].Velocity, 3000);
  ComputeTestSummaryStatistics();
  EXPECT_NEAR(Results[ResVelocity + ResAverage], 2500.5, 1e-9);
  EXPECT_EQ(Results[ResVelocity + ResHigh], 3000);
}

TEST_F(RunStatistics, TargetRowsAndGroupRowsAndTheRunGeometry) {
  Measure([](TMeasurementFlags& f) { f.TargetCoordinates = true; });
  // Group 1: one target shot only: its coordinates, no group row.
  ShotCount = 2;
  ShotTable[1].TargetX = 0;
  ShotTable[1].TargetY = 0;
  ComputeGroupStatistics();
  AddGroupToTestSummary();
  EXPECT_EQ(TestSummaryCounts.Target, 1);
  EXPECT_EQ(TestSummaryCounts.Groups, 0);

  // Group 2: two hits 1 in apart, 10 in to the right.
  ShotTable[1].TargetX = 10;
  ShotTable[1].TargetY = 0;
  ShotTable[2].TargetX = 11;
  ShotTable[2].TargetY = 0;
  ComputeGroupStatistics();
  ASSERT_NEAR(Results[ResGroupSize], 1, 1e-12);
  AddGroupToTestSummary();
  EXPECT_EQ(TestSummaryCounts.Target, 3);
  EXPECT_EQ(TestSummaryCounts.Groups, 1);
  EXPECT_NEAR(TestSummaryTable[1].GroupSize, 1, 1e-12);
  EXPECT_NEAR(TestSummaryTable[1].RadialSD, std::sqrt(0.5), 1e-12);
  EXPECT_EQ(TestSummaryTable[1].TargetShots, 2);

  ComputeTestSummaryStatistics();
  // Hits 0, 10, 11 on one line around their common centre 7: the run's size is 11, not a
  // group's 1. Radial SD sqrt((49 + 9 + 16) / 2); mean radius (7 + 3 + 4) / 3.
  EXPECT_NEAR(Results[ResGroupSize], 11, 1e-12);
  EXPECT_NEAR(Results[ResRadialSD], std::sqrt(37.0), 1e-12);
  EXPECT_NEAR(Results[ResMeanRadius], 14.0 / 3, 1e-12);
  ExpectEntries(ResHorz, {7, std::sqrt(37.0), 11, 0, 11});
}

// Each collected column of a normal test: the measured flags that let its values in, its spread
// rule and, for the pressures, the sentinel that keeps a low above 99999.
TEST_F(RunStatistics, EveryColumnWithItsFlagsSpreadAndSentinel) {
  using Field = double TShotResultRecord::*;
  using Flag = bool TMeasurementFlags::*;
  using M = TMeasurementFlags;
  using S = TShotResultRecord;
  struct Case {
    const char* name;
    Field field;
    std::vector<Flag> gates;  // every one of them needed
    int base;
    double first, second;
    double spread;
  };
  const Case cases[] = {
      // Whole days: 45002 - 45000, not 1.2.
      {"time", &S::TimeFired, {&M::TimeOfDayFired}, ResTime, 45000.4, 45001.6, 2},
      // Three decimals: 0.452 - 0.449.
      {"BC", &S::BC, {&M::BallisticCoefficient}, ResBC, 0.4516, 0.4494, 0.003},
      {"downrange velocity", &S::DownrangeVel, {&M::DownrangeVelocity}, ResDownrangeVel, 2500.4, 2510.6, 11},
      // Six decimals: 0.123456 - 0.123444, not 0.0000128.
      {"time of flight",
       &S::TimeOfFlight,
       {&M::TimeOfFlight},
       ResTimeOfFlight,
       0.1234564,
       0.1234436,
       0.000012},
      // Pressures: whole numbers, and lows above the ordinary sentinel.
      {"peak A", &S::PeakA, {&M::PressCurveA, &M::PeakPressA}, ResPeakA, 150000.4, 140000.6, 9999},
      {"area A", &S::AreaA, {&M::PressCurveA, &M::AreaUnderCurveA}, ResAreaA, 120000.4, 110000.6, 9999},
      {"rise A", &S::RiseA, {&M::PressCurveA, &M::RiseTimeA}, ResRiseA, 100200.4, 100100.6, 99},
      {"time to peak A", &S::TimeA, {&M::PressCurveA, &M::TimeToPeakA}, ResTimeA, 100300.4, 100000.6, 299},
      {"peak B", &S::PeakB, {&M::PressCurveB, &M::PeakPressB}, ResPeakB, 250000.4, 240000.6, 9999},
      {"area B", &S::AreaB, {&M::PressCurveB, &M::AreaUnderCurveB}, ResAreaB, 220000.4, 210000.6, 9999},
      {"rise B", &S::RiseB, {&M::PressCurveB, &M::RiseTimeB}, ResRiseB, 200200.4, 200100.6, 99},
      {"time to peak B", &S::TimeB, {&M::PressCurveB, &M::TimeToPeakB}, ResTimeB, 200300.4, 200000.6, 299},
  };
  auto run = [](const Case& c, const std::vector<Flag>& flags) {
    ClearTestSummary();
    TMeasurementFlags f;
    for (Flag g : flags) f.*g = true;
    FlagsToRecord(f, CurrentTest);
    for (auto& shot : ShotTable) shot.ResetValues();
    ShotCount = 2;
    ShotTable[1].*c.field = c.first;
    ShotTable[2].*c.field = c.second;
    AddGroupToTestSummary();
    Results.fill(123);
    ComputeTestSummaryStatistics();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c, c.gates);
    const double high = std::max(c.first, c.second), low = std::min(c.first, c.second);
    ExpectEntries(c.base, {(c.first + c.second) / 2, (high - low) / std::sqrt(2.0), high, low, c.spread},
                  1e-7);
    for (int k = 0; k < 94; ++k) {
      if (k < c.base || k >= c.base + 5) {
        EXPECT_EQ(Results[k], 123) << k;  // nothing else
      }
    }
    // Without any one of its flags the column stays empty.
    for (Flag missing : c.gates) {
      std::vector<Flag> others;
      for (Flag g : c.gates)
        if (g != missing) others.push_back(g);
      run(c, others);
      EXPECT_EQ(Results[c.base + ResAverage], 123);
    }
  }
}

TEST_F(RunStatistics, BurstShotsGiveVelocityAndRate) {
  Measure([](TMeasurementFlags& f) {
    f.BurstRateOfFire = true;
    f.BurstInstVelocity = true;
  });
  CurrentTest.Gun.VelCrctn = 1;
  ShotCount = 4;
  for (int n = 1; n <= 4; ++n) {
    ShotTable[n].Velocity = 2000;
    ShotTable[n].RateOfFire = 600 + n;
  }
  ShotTable[1].RateOfFire = 700;     // shot 1 has no rate
  ShotTable[3].Velocity = kNoValue;  // goes through the normal rules: nothing selected there
  AddGroupToTestSummary();
  EXPECT_EQ(TestSummaryCounts.Total, 4);
  EXPECT_EQ(TestSummaryCounts.Velocity, 3);
  EXPECT_EQ(TestSummaryCounts.Rate, 2);
  ComputeTestSummaryStatistics();
  ExpectEntries(ResRate, {603, std::sqrt(2.0), 604, 602, 2});
  ExpectEntries(ResVelocity, {2001, 0, 2001, 2001, 0});
}

// Recomputing stored groups: a full 20-shot acoustic-target group with pressure channels A and B
// (filtered), a burst of 400 rounds, and the report-run statistics over 1000 impacts; and the
// costliest shots a garbled record can make, whose work the target solution bounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../tests/support/FixtureGroups.h"
#include "AcousticTarget.h"
#include "Ballistics.h"
#include "DragTables.h"
#include "GroupRecompute.h"
#include "PrjConst.h"
#include "ShotCalculation.h"
#include "Statistics.h"

namespace {

bool Prepare() {
  ResetProgramState();
  LocaleDecimalChar = '.';
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  Units.CvrtPress = 1;
  Units.CvrtDist1 = 1;
  ParamDPFormat[kParamTarget] = 2;
  DefaultPressFilter = 6;
  LoadDragTable("G1");
  return FileErrorState == 0;
}

void BurstGroup() {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = true;
  f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  NewFixtureGroup(f);
  for (int k = 1; k <= 400; ++k) {
    CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
    CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + 4000 + (k % 7) * 10;
  }
  CurrentTest.ShotCount = 400;
}

void BM_RecomputeTargetPressureGroup(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("G1.dct not found beside the benchmark");
    return;
  }
  TargetPressureGroup();
  for (auto _ : state) {
    const GroupRecomputeResult r = RecomputeCurrentGroup();
    benchmark::DoNotOptimize(r);
    if (r.FaultedShots != 0 || !ShotPresent[20]) state.SkipWithError("the fixture group did not compute");
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_RecomputeTargetPressureGroup)->Unit(benchmark::kMicrosecond);

void BM_RecomputeBurst400(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("G1.dct not found beside the benchmark");
    return;
  }
  BurstGroup();
  for (auto _ : state) {
    const GroupRecomputeResult r = RecomputeCurrentGroup();
    benchmark::DoNotOptimize(r);
    if (r.FaultedShots != 0) state.SkipWithError("the burst did not compute");
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_RecomputeBurst400)->Unit(benchmark::kMicrosecond);

// Garbled records found by fuzzing the recompute (24 in target, screens 10 ft apart 10 ft from
// the muzzle): crawling BC-search trajectories, a solution that never settles, and two
// distances no trajectory reaches. The worst case of one shot is the budget spent.
struct WorstRecord {
  double D, v0, vAvg, x, y;
};
constexpr WorstRecord kWorstRecords[] = {
    {2670, 5276, 2883, -3, 7},    // crawling: the whole budget
    {99, 3318, 2095, 9, 8},       // 286 trajectories
    {2000000, 2800, 2600, 2, 0},  // two million feet
    {300000, 5000, 3570, 2, 0},   // 84 s of flight
};

void StoreWorstRecord(const WorstRecord& r) {
  CurrentTest.MuzlToTrgt = r.D + 15;
  const double T = r.D / r.vAvg, t3 = 10 / r.v0;
  const double vd = std::max(2 * r.vAvg - r.v0, 1175.0), c = 1120.27;
  const double k = 12 / std::sqrt(1 / (c * c) - 1 / (vd * vd));
  const double mics[4][2] = {{-12, 12}, {-12, -12}, {12, -12}, {12, 12}};
  auto& ch = CurrentTest.Normal.Channels;
  ch[0][0] = 0;
  ch[2][0] = t3;
  for (int m = 0; m < 4; ++m) ch[3 + m][0] = t3 / 2 + T + std::hypot(r.x - mics[m][0], r.y - mics[m][1]) / k;
  CurrentTest.RefSource[0] = 4;
}

void BM_WorstCaseShot(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("G1.dct not found beside the benchmark");
    return;
  }
  TMeasurementFlags f;
  f.EquipMuzzleScreens = f.EquipThreeScreens = f.EquipAcousticTarget = true;
  f.InstrumentalVelocity = f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = true;
  f.DownrangeVelocity = true;
  NewFixtureGroup(f);
  MeasurementFlags = f;
  SetAtmosphere();
  TargetHalfSize = 12;
  TargetDiagScale = 1.4142136 / 24;
  StoreWorstRecord(kWorstRecords[state.range(0)]);
  for (auto _ : state) {
    ComputeShot(1);
    benchmark::DoNotOptimize(ShotTable[1]);
  }
  state.counters["sub_steps"] = static_cast<double>(LastSolutionWork.SubSteps);
  state.counters["trajectories"] = LastSolutionWork.Trajectories;
  state.counters["flag21"] = CurrentTest.ErrorFlags[21][0];
}
BENCHMARK(BM_WorstCaseShot)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TestSummaryStatistics1000(benchmark::State& state) {
  ResetProgramState();
  ParamDPFormat[kParamTarget] = 2;
  ClearTestSummary();
  TTestSummaryCounts& c = TestSummaryCounts;
  c.Total = c.Velocity = c.Target = 1000;
  c.Groups = 50;
  for (int r = 1; r <= 1000; ++r) {
    TestSummaryTable[r].Velocity = 2800 + (r % 37);
    TestSummaryTable[r].TargetX = 4 * std::cos(r * 1.3) + (r % 50) * 0.01;
    TestSummaryTable[r].TargetY = 4 * std::sin(r * 0.9);
  }
  for (auto _ : state) {
    ComputeTestSummaryStatistics();
    benchmark::DoNotOptimize(Results);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TestSummaryStatistics1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Per-shot cost of the pressure curves (both channels filtered and analysed) and of one full
// acoustic target solution with its BC search, against the G1 table shipped beside the program.
#include <benchmark/benchmark.h>

#include <cmath>

#include "AcousticTarget.h"
#include "Ballistics.h"
#include "DragTables.h"
#include "PressureAnalysis.h"
#include "PrjConst.h"

namespace {

// Shot 1 of a pressure test: a pulse on both channels, the filter chosen for both.
void PreparePressureShot(int filter) {
  ResetProgramState();
  MeasurementFlags.EquipPressXducers = MeasurementFlags.EquipXducerAB = true;
  MeasurementFlags.PressCurveA = MeasurementFlags.PressCurveB = true;
  CurrentTest.TimeBase = 10;
  CurrentTest.Gun.PressVoltA = CurrentTest.Gun.PressVoltB = 20000;
  Units.CvrtPress = 1;
  PressFilterA = PressFilterB = filter;
  for (int s = 1; s <= kPressureSamples; ++s) {
    const double t = s - kThresholdSample;
    const double v = t < 0 ? 0 : 12000 * (1 - std::exp(-t / 6.0)) * std::exp(-t / 90.0);
    CurrentTest.Normal.RawPressA[s - 1][0] = static_cast<std::int16_t>(std::lround(v));
    CurrentTest.Normal.RawPressB[s - 1][0] = static_cast<std::int16_t>(std::lround(0.8 * v));
  }
  CurrentTest.Normal.ThresholdTime[0] = 1000;
}

void BM_PressureShot(benchmark::State& state) {
  PreparePressureShot(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ApplyPressureFilter(1, true);
    ApplyPressureFilter(1, false);
    AnalyzePressure(1);
    benchmark::DoNotOptimize(ShotTable[1].PeakA);
  }
}
// 1 no filtering, 2 first order, 3 second order, 8 fourth order.
BENCHMARK(BM_PressureShot)->Arg(1)->Arg(2)->Arg(3)->Arg(8);

// Shot 1 of a target test over `distance` ft from the screens' mid-point: a G1 bullet of BC 0.4
// leaving the screens at 3000 ft/s, hitting (3, -4) on a 24 in target.
bool PrepareTargetShot(double distance) {
  ResetProgramState();
  ResetTargetState();
  ResetBallisticsState();
  ResetDragTableState();
  ProgramFolder = QUELLON_DATA_DIR "/";
  LocaleDecimalChar = '.';
  LoadDragTable("G1");
  if (FileErrorState != 0) return false;
  ComputeAirDensity(78, 59, 29.53, 0);

  const double v0 = 3000, bc = 0.4;
  TScaledDragTable scaled;
  TTrajectory trajectory;
  CalcScaledDragTable(LoadedDragTable, Atmosphere, static_cast<int>(v0 + 50), bc, scaled);
  if (!CalcTrajectory(LoadedDragTable, Atmosphere, scaled, v0, distance, 1, trajectory)) return false;
  const double flightTime = trajectory.Time[1], downrange = trajectory.Velocity[1];

  CurrentTest.MuzlToScr1 = 10;
  CurrentTest.Scr1ToScr3 = 4;
  CurrentTest.MuzlToTrgt = distance + 12;
  CurrentTest.TrgtSize = 24;
  TargetHalfSize = 12;
  TargetDiagScale = 1.4142136 / 24;
  auto& ch = CurrentTest.Normal.Channels;
  ch[0][0] = 0.001;
  ch[2][0] = 0.001 + 4 / v0;
  const double k = ShockFrontSpeedFor(SoundSpeed, downrange) * 12;
  const double mics[4][2] = {{-12, 12}, {-12, -12}, {12, -12}, {12, 12}};
  for (int i = 0; i < 4; ++i)
    ch[3 + i][0] = (ch[0][0] + ch[2][0]) / 2 + flightTime + std::hypot(3 - mics[i][0], -4 - mics[i][1]) / k;
  return true;
}

void BM_SolveTarget(benchmark::State& state) {
  const double distance = static_cast<double>(state.range(0));
  if (!PrepareTargetShot(distance)) {
    state.SkipWithError("G1.dct not found beside the benchmark, or the flight leaves the table");
    return;
  }
  for (auto _ : state) {
    CheckMicrophones(1);
    SolveTarget(1);
    benchmark::DoNotOptimize(SolvedBC);
  }
  state.counters["BC"] = SolvedBC;
  state.counters["X"] = ShotTable[1].TargetX;
  state.counters["failed"] = TargetFailed ? 1 : 0;
}
BENCHMARK(BM_SolveTarget)->Arg(50)->Arg(100)->Arg(300)->Arg(600)->Arg(1000)->Arg(1500);

}  // namespace

// Redrawing the result windows against the computation of one shot: the small and the magnified
// target with 20 hits, and the pressure window with both curves of a round.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstring>
#include <string>

#include "DragTables.h"
#include "GroupRecompute.h"
#include "Pressure.h"
#include "PrjConst.h"
#include "Target.h"
#include "TargetDrawing.h"

namespace {

void Units1() {
  Units = TUnitsTable{};
  Units.CvrtDist1 = Units.CvrtDist3to5 = Units.CvrtPress = Units.CvrtVel = 1;
  Units.InvCvrtDist1 = Units.InvCvrtDist3to5 = Units.InvCvrtPress = Units.InvCvrtVel = 1;
  Units.LabelPress = "PSI";
  Units.LabelDist5 = "in";
}

// 20 shots at about 2800 ft/s on a ring of impacts 300 ft from the screens, with a pressure pulse
// on both channels: the group the core's benchmark recomputes.
bool TargetPressureGroup() {
  ResetProgramState();
  LocaleDecimalChar = '.';
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  Units1();
  ParamDPFormat[50] = 2;
  DefaultPressFilter = 6;
  LoadDragTable("G1");
  if (FileErrorState != 0) return false;
  TMeasurementFlags f;
  f.EquipMuzzleScreens = f.EquipThreeScreens = f.EquipAcousticTarget = true;
  f.EquipPressXducers = f.EquipXducerAB = true;
  f.InstrumentalVelocity = f.ProofDifference = true;
  f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = f.DownrangeVelocity = true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
  f.PressCurveB = f.PeakPressB = f.TimeToPeakB = f.RiseTimeB = f.AreaUnderCurveB = true;
  std::memset(static_cast<void*>(&CurrentTest), 0, sizeof CurrentTest);
  CurrentTest.Load.DragTable = "G1";
  CurrentTest.Temp = 59;
  CurrentTest.Baro = 29.53;
  CurrentTest.Humid = 78;
  CurrentTest.TimeBase = 5;
  CurrentTest.Scr1ToScr3 = 10;
  CurrentTest.MuzlToScr1 = 10;
  CurrentTest.MuzlToTrgt = 315;
  CurrentTest.TrgtSize = 24;
  CurrentTest.Gun.HoleSize = 0.31;
  FlagsToRecord(f, CurrentTest);
  CurrentTest.Gun.PressVoltA = CurrentTest.Gun.PressVoltB = 10000;
  CurrentTest.Gun.FilterB = 4;
  const double c = 1120.27, h = 12;
  const double mics[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
  for (int n = 1; n <= 20; ++n) {
    const double v0 = 2790 + n, t3 = 10 / v0, tof = 0.1112, vd = 2598;
    const double k = 12 / std::sqrt(1 / (c * c) - 1 / (vd * vd));
    const double x = 5 * std::cos(n * 0.7), y = 5 * std::sin(n * 0.7);
    auto& ch = CurrentTest.Normal.Channels;
    ch[0][n - 1] = 0;
    ch[1][n - 1] = t3 / 2 - 0.000001;
    ch[2][n - 1] = t3;
    for (int m = 0; m < 4; ++m)
      ch[3 + m][n - 1] = t3 / 2 + tof + std::hypot(x - mics[m][0], y - mics[m][1]) / k;
    CurrentTest.RefSource[n - 1] = 4;
    for (int s = 81; s <= 160; ++s) {
      const double pulse = 8000 * std::exp(-std::pow((s - 100) / 12.0, 2));
      CurrentTest.Normal.RawPressA[s - 1][n - 1] = static_cast<std::int16_t>(pulse);
      CurrentTest.Normal.RawPressB[s - 1][n - 1] = static_cast<std::int16_t>(pulse / 2);
    }
    CurrentTest.Normal.ThresholdTime[n - 1] = 1000;
  }
  CurrentTest.ShotCount = 20;
  const GroupRecomputeResult r = RecomputeCurrentGroup();
  TargetCenterX = TargetCenterY = 73;
  TargetPixelScale = 145 / 24.0;
  Settings.TargetHoleSize = 1;
  BackgroundColor = 0xF0F0F0;
  CurveColorA = 0x0000FF;
  CurveColorB = 0xFF0000;
  return r.FaultedShots == 0 && ShotPresent[20] && HasSignedValue(ShotTable[20].TargetX);
}

void BM_ComputeShotOfTheGroup(benchmark::State& state) {
  if (!TargetPressureGroup()) {
    state.SkipWithError("the fixture group did not compute");
    return;
  }
  for (auto _ : state) {
    const GroupRecomputeResult r = RecomputeCurrentGroup();
    benchmark::DoNotOptimize(r);
  }
  // Per shot: the group's 20 shots with their filters, and the statistics once.
  state.SetItemsProcessed(state.iterations() * 20);
  state.counters["per_shot_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 20,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComputeShotOfTheGroup)->Unit(benchmark::kMicrosecond);

// Both target views with the target window open: cleared, 20 hits drawn, outline, shapes, grid,
// group geometry and labels; with `paint` the window is also rendered as the screen would show it.
void TargetRedraw(benchmark::State& state, bool paint) {
  if (!TargetPressureGroup()) {
    state.SkipWithError("the fixture group did not compute");
    return;
  }
  QImage small(147, 147, QImage::Format_RGB32);
  TFormTarget window;
  FormTarget = &window;
  window.show();
  TargetOpen = true;
  for (auto _ : state) {
    RedrawTargetViews(small);
    HighlightTargetShot(7);
    if (paint) benchmark::DoNotOptimize(window.grab());
  }
  TargetOpen = false;
  FormTarget = nullptr;
  state.SetItemsProcessed(state.iterations());
}
void BM_RedrawTargets20Hits(benchmark::State& state) {
  TargetRedraw(state, false);
}
void BM_RedrawAndPaintTargets20Hits(benchmark::State& state) {
  TargetRedraw(state, true);
}
BENCHMARK(BM_RedrawTargets20Hits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawAndPaintTargets20Hits)->Unit(benchmark::kMicrosecond);

void PressureRedraw(benchmark::State& state, bool paint) {
  if (!TargetPressureGroup()) {
    state.SkipWithError("the fixture group did not compute");
    return;
  }
  TFormPress window;
  FormPress = &window;
  window.show();
  PressureOpen = true;
  int n = 0;
  for (auto _ : state) {
    window.ShowRound(n % 20 + 1);
    ++n;
    if (paint) benchmark::DoNotOptimize(window.grab());
  }
  PressureOpen = false;
  FormPress = nullptr;
  state.SetItemsProcessed(state.iterations());
}
void BM_ShowRoundTwoCurves(benchmark::State& state) {
  PressureRedraw(state, false);
}
void BM_ShowAndPaintRoundTwoCurves(benchmark::State& state) {
  PressureRedraw(state, true);
}
BENCHMARK(BM_ShowRoundTwoCurves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowAndPaintRoundTwoCurves)->Unit(benchmark::kMicrosecond);

}  // namespace

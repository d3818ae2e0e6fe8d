// Redrawing the result windows against the computation of one shot: the small and the magnified
// target with 20 hits, and the pressure window with both curves of a round.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "../tests/support/FixtureGroups.h"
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

// The target and pressure group that the core's benchmark recomputes, computed.
bool ComputedGroup() {
  ResetProgramState();
  LocaleDecimalChar = '.';
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  Units1();
  ParamDPFormat[kParamTarget] = 2;
  DefaultPressFilter = 6;
  LoadDragTable("G1");
  if (FileErrorState != 0) return false;
  TargetPressureGroup();
  CurrentTest.Gun.HoleSize = 0.31;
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
  if (!ComputedGroup()) {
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
  if (!ComputedGroup()) {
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
  if (!ComputedGroup()) {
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

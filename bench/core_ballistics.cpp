// The BC search of one shot (ComputeBCFromFlight) against the flight distance, with the shipped
// G1 table in the standard atmosphere.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Ballistics.h"
#include "DragTables.h"
#include "PrjConst.h"

namespace {

bool Prepare() {
  ResetProgramState();
  ResetDragTableState();
  ResetBallisticsState();
  LocaleDecimalChar = '.';
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  LoadDragTable("G1");
  if (FileErrorState != 0) return false;
  ComputeAirDensity(78, 59, 29.53, 0);
  SetWindFromClock("03:00", 0);
  return true;
}

// The time of flight over D of a bullet of BC 0.4 from v0, by the program's own integration.
double FlightTime(double D, double v0) {
  ScaleDragTable(static_cast<int>(v0 + 50), 0.4);
  IntegrateTrajectory(v0, D, 1);
  return TrajTime[1];
}

void BM_ComputeBCFromFlight(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("G1.dct not found beside the benchmark");
    return;
  }
  const double D = static_cast<double>(state.range(0));
  const double v0 = static_cast<double>(state.range(1));
  // A measured time slightly off the table's own, so the search takes its usual passes.
  const double T = FlightTime(D, v0) * 1.002;
  for (auto _ : state) {
    double v = ComputeBCFromFlight(D, T, v0);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(SolvedBC);
  }
  state.counters["BC"] = SolvedBC;
}
BENCHMARK(BM_ComputeBCFromFlight)
    ->ArgNames({"D_ft", "V0"})
    ->ArgsProduct({{50, 100, 300, 600}, {3000}})
    ->Args({300, 1500});

}  // namespace

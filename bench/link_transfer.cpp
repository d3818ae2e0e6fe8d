// One data-set request through the simulated instrument: CPU cost per data set on the fake
// clock, and wall time per shot on the real clock with a 200 ms long read timeout, beside the
// time the same bytes take on the wire at 115200 baud (10 bits a byte).
#include <benchmark/benchmark.h>

#include <memory>

#include "LinkClock.h"
#include "PrjConst.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriver.h"

namespace {

SimulatedInstrument* Install(LinkClock& clock) {
  ResetProgramState();
  ResetLinkState();
  SetLinkClock(&clock);
  auto sim = std::make_unique<SimulatedInstrument>(clock);
  SimulatedInstrument* raw = sim.get();
  SetUsbDriver(std::move(sim));
  Settings.ReadTimeoutLong = 200;
  Settings.ReadTimeoutShort = 60;
  Settings.BurstMaxExpRate = 2000;
  MeasurementFlags.EquipPressXducers = true;
  return raw;
}

void Uninstall() {
  SetUsbDriver(nullptr);
  SetLinkClock(nullptr);
  ResetLinkState();
}

void Fetch(benchmark::State& state, LinkClock& clock) {
  SimulatedInstrument* sim = Install(clock);
  if (!ConnectInstrument()) {
    state.SkipWithError("no connection to the simulated instrument");
    Uninstall();
    return;
  }
  const std::vector<std::string> fields = ShotDataSet('A', SimulatedShot{}, "102");
  const double bytesIn = static_cast<double>(JoinDataSet(fields).size());
  const double bytesOut = 51 + 3 * 51 + 1;  // "D" and the "N"s, then "Z"
  std::int64_t simulatedNs = 0;
  for (auto _ : state) {
    sim->SetDataSet(fields);
    std::int64_t start = clock.NowNs();
    RequestDataSet();
    simulatedNs += clock.NowNs() - start;
    if (LinkErrorCode != 0) {
      state.SkipWithError(LinkErrorMessages[LinkErrorCode]);
      break;
    }
    benchmark::DoNotOptimize(RawShot.ChannelA[100]);
  }
  const double byteMs = 10.0 / 115200 * 1000;
  state.counters["link_ms"] = benchmark::Counter(simulatedNs / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["bytes_in"] = bytesIn;
  state.counters["wire_in_ms"] = bytesIn * byteMs;
  state.counters["wire_both_ms"] = (bytesIn + bytesOut) * byteMs;
  Uninstall();
}

void BM_RequestDataSet_FakeClock(benchmark::State& state) {
  FakeLinkClock clock;
  Fetch(state, clock);
}
BENCHMARK(BM_RequestDataSet_FakeClock)->Unit(benchmark::kMicrosecond);

void BM_RequestDataSet_RealClock(benchmark::State& state) {
  SteadyLinkClock clock;
  Fetch(state, clock);
}
BENCHMARK(BM_RequestDataSet_RealClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

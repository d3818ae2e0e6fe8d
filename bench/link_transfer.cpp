// One data-set request through the simulated instrument: CPU cost per data set on the fake
// clock, and wall time per shot on the real clock with a 200 ms long read timeout, beside the
// time the same bytes take on the wire at 115200 baud (10 bits a byte) and the floor of four
// block reads of the long timeout (floor_ratio: wall time over that floor). The same on the
// libftdi backend over the emulated FTDI chip, the time of one read there against its timeout,
// how far the reads lag behind the line during a stream, and the processor time of a link left
// open and idle for 10 s (cpu_percent of one core; the emulated chip's own work included); those
// need the chip's stand-in libusb first on the library path
// (LD_LIBRARY_PATH=build/usb-emulator build/bin/link_bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedUsb.h"
#include "FtdiDriver.h"
#include "LinkClock.h"
#include "PrjConst.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

namespace {

constexpr int kReadTimeoutLong = 200;

void SetLinkSettings() {
  Settings.ReadTimeoutLong = kReadTimeoutLong;
  Settings.ReadTimeoutShort = 60;
  Settings.BurstMaxExpRate = 2000;
  MeasurementFlags.EquipPressXducers = true;
}

SimulatedInstrument* Install(LinkClock& clock) {
  ResetProgramState();
  ResetLinkState();
  SetLinkClock(&clock);
  auto sim = std::make_unique<SimulatedInstrument>(clock);
  SimulatedInstrument* raw = sim.get();
  SetUsbDriver(std::move(sim));
  SetLinkSettings();
  return raw;
}

// The libftdi backend over one emulated instrument chip, on the real clock; nullptr without the
// emulated chip.
SimulatedInstrument* InstallOnChip() {
  EmulatedUsbBus* bus = FindEmulatedUsbBus();
  if (!bus) return nullptr;
  ResetProgramState();
  ResetLinkState();
  SetLinkClock(nullptr);
  bus->Clear();
  SimulatedInstrument* sim = bus->Add("QL4711", true).instrument.get();
  SetUsbDriver(std::make_unique<FtdiDriver>());
  SetLinkSettings();
  return sim;
}

void Uninstall() {
  SetUsbDriver(nullptr);
  SetLinkClock(nullptr);
  ResetLinkState();
}

void Fetch(benchmark::State& state, SimulatedInstrument* sim, LinkClock& clock) {
  if (!sim) {
    state.SkipWithError("the emulated FTDI chip is not loaded (LD_LIBRARY_PATH=build/usb-emulator)");
    return;
  }
  if (!ConnectInstrument()) {
    state.SkipWithError("no connection to the simulated instrument");
    Uninstall();
    return;
  }
  const std::vector<std::string> fields = ShotDataSet('A', SimulatedShot{}, "102");
  const double bytesIn = static_cast<double>(JoinDataSet(fields).size());
  const double bytesOut = 51 + 3 * 51 + 1;  // "D" and the "N"s, then "Z"
  std::int64_t simulatedNs = 0;
  EmulatedUsbBus* bus = FindEmulatedUsbBus();
  for (auto _ : state) {
    {
      // The libftdi backend reads the emulated chip from a thread of its own.
      std::unique_lock<std::recursive_mutex> lock;
      if (bus) lock = bus->Lock();
      sim->SetDataSet(fields);
    }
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
  const double floorMs = 4.0 * kReadTimeoutLong;
  state.counters["floor_ms"] = floorMs;
  state.counters["floor_ratio"] =
      benchmark::Counter(simulatedNs / 1e6 / floorMs, benchmark::Counter::kAvgIterations);
  Uninstall();
}

void BM_RequestDataSet_FakeClock(benchmark::State& state) {
  FakeLinkClock clock;
  Fetch(state, Install(clock), clock);
}
BENCHMARK(BM_RequestDataSet_FakeClock)->Unit(benchmark::kMicrosecond);

void BM_RequestDataSet_RealClock(benchmark::State& state) {
  SteadyLinkClock clock;
  Fetch(state, Install(clock), clock);
}
BENCHMARK(BM_RequestDataSet_RealClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RequestDataSet_FtdiOnEmulatedChip(benchmark::State& state) {
  SimulatedInstrument* sim = InstallOnChip();
  Fetch(state, sim, Clock());
}
BENCHMARK(BM_RequestDataSet_FtdiOnEmulatedChip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One read of the read timeout (argument, ms) with nothing arriving, on the libftdi backend over
// the emulated chip: over_ms is what it lasts beyond its timeout.
void BM_Read_FtdiOnEmulatedChip(benchmark::State& state) {
  const int timeoutMs = static_cast<int>(state.range(0));
  if (!InstallOnChip() || !ConnectInstrument()) {
    state.SkipWithError("no connection to the emulated FTDI chip (LD_LIBRARY_PATH=build/usb-emulator)");
    Uninstall();
    return;
  }
  SetLinkTimeouts(timeoutMs);
  LinkClock& clock = Clock();
  std::int64_t totalNs = 0, worstNs = 0;
  for (auto _ : state) {
    std::int64_t start = clock.NowNs();
    benchmark::DoNotOptimize(ReadUntil(0, "R"));
    std::int64_t ns = clock.NowNs() - start;
    totalNs += ns;
    worstNs = std::max(worstNs, ns);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["timeout_ms"] = timeoutMs;
  state.counters["over_ms"] = totalNs / 1e6 / n - timeoutMs;
  state.counters["worst_over_ms"] = worstNs / 1e6 - timeoutMs;
  Uninstall();
}
BENCHMARK(BM_Read_FtdiOnEmulatedChip)
    ->Arg(60)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// A 20,000-byte stream (1.7 s at 115200 Bd) read with 60 ms reads of the link's whole buffer, on
// the libftdi backend over the emulated chip: after each read, the bytes the line has brought by
// then that neither the reads have got nor the queue status counts; lag_ms is the time they take
// on the line, on average over the reads while the stream comes, worst_lag_ms the most.
void BM_StreamLag_FtdiOnEmulatedChip(benchmark::State& state) {
  SimulatedInstrument* sim = InstallOnChip();
  UsbDriver& d = Driver();
  UsbHandle h = kNoUsbHandle;
  if (!sim || d.OpenEx("QL4711", kOpenBySerialNumber, h) != kUsbOk || d.SetBaudRate(h, 115200) != kUsbOk ||
      d.SetTimeouts(h, 60, 500) != kUsbOk) {
    state.SkipWithError("no connection to the emulated FTDI chip (LD_LIBRARY_PATH=build/usb-emulator)");
    Uninstall();
    return;
  }
  EmulatedUsbBus* bus = FindEmulatedUsbBus();
  LinkClock& clock = Clock();
  const std::string stream(20000, 'q');  // a byte the instrument ignores
  const double byteNs = 10e9 / 115200;
  std::vector<std::uint8_t> buffer(kLinkBufferSize);
  double lagNs = 0, worstNs = 0;
  int samples = 0;
  for (auto _ : state) {
    std::int64_t sent = 0, lastArrives = 0;
    {
      auto lock = bus->Lock();
      sim->Send(stream);
      sent = clock.NowNs();
      lastArrives = sim->WhenArrived(stream.size());
    }
    std::size_t got = 0;
    while (got < stream.size() && clock.NowNs() - sent < 30'000'000'000LL) {
      std::uint32_t n = 0, waiting = 0;
      if (d.Read(h, buffer.data(), kLinkBufferSize, n) != kUsbOk || d.GetQueueStatus(h, waiting) != kUsbOk) {
        state.SkipWithError("a read failed during the stream");
        break;
      }
      got += n;
      const std::int64_t now = clock.NowNs();
      if (now >= lastArrives) continue;
      const double arrived = std::min<double>(stream.size(), std::floor((now - sent) / byteNs));
      const double lag = std::max(0.0, arrived - static_cast<double>(got + waiting)) * byteNs;
      lagNs += lag;
      worstNs = std::max(worstNs, lag);
      ++samples;
    }
  }
  state.counters["lag_ms"] = samples ? lagNs / samples / 1e6 : 0;
  state.counters["worst_lag_ms"] = worstNs / 1e6;
  d.Close(h);
  Uninstall();
}
BENCHMARK(BM_StreamLag_FtdiOnEmulatedChip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A link open and idle for 10 s: the backend goes on reading the chip in the background, which
// must not poll busily. cpu_percent: the process's processor time over the wall time, in percent
// of one core.
void BM_IdleOpenLink_FtdiOnEmulatedChip(benchmark::State& state) {
  if (!InstallOnChip() || !ConnectInstrument()) {
    state.SkipWithError("no connection to the emulated FTDI chip (LD_LIBRARY_PATH=build/usb-emulator)");
    Uninstall();
    return;
  }
  auto cpuNs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  std::int64_t cpu = 0, wall = 0;
  for (auto _ : state) {
    const std::int64_t cpu0 = cpuNs();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    cpu += cpuNs() - cpu0;
    wall += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wall0)
                .count();
  }
  state.counters["cpu_ms"] = cpu / 1e6;
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * static_cast<double>(cpu) / static_cast<double>(wall) : 0;
  Uninstall();
}
BENCHMARK(BM_IdleOpenLink_FtdiOnEmulatedChip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

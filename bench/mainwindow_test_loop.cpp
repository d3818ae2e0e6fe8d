// The road of one shot on the main window with the simulated instrument on the real clock:
//  - ShotToRow: from the instrument's "R" to the shot's grid row, with the shipped read timeouts
//    (the transfer dominates: each of the four blocks of a data set costs about one long read
//    timeout, and the read that finds the "R" one short read timeout, so 4 x ReadTimeoutLong +
//    ReadTimeoutShort is the floor; reported as floor_ms, and the time over it as floor_ratio);
//  - ComputeAndDisplay: the part after the transfer alone (store, compute, row, hit, target
//    redraw, diagnosis, selection, omission toggle, temporary file); TempFileRewrite: the
//    temporary file's rewrite in it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Ballistics.h"
#include "DragTables.h"
#include "LinkClock.h"
#include "MainWindowState.h"
#include "PrjConst.h"
#include "Prj_main.h"
#include "RecordFiles.h"
#include "SimulatedInstrument.h"
#include "SimulatedShot.h"
#include "TestingPage.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"
#include "UserInterface.h"

namespace {

namespace fs = std::filesystem;

void CopyData(const fs::path& to, const char* name) {
  fs::copy_file(fs::path(QUELLON_DATA_DIR) / name, to / name, fs::copy_options::overwrite_existing);
}

// A main window on a private folder with the shipped settings, a test on the simulated range
// connected to the simulated instrument and armed.
struct Bench {
  explicit Bench(LinkClock& clock) {
    folder = fs::temp_directory_path() / ("quellon_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char* f : {"qlnparam.ini", "qlnsysunits.ini", "G1.dct"}) CopyData(folder, f);
    SetUserInterface(&ui);
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
    TMainFormOptions options;
    options.programFolder = folder.string() + "/";
    options.splashMs = 0;
    form = std::make_unique<TPrjMainForm>(options);
    page = form->TestingPage();
    TSetupFields& f = form->Fields();
    f.SetText("EditTestName", "Bench");
    f.SetText("EditMuzlToScr1", "15.00");
    f.SetText("EditScr1ToScr3", "4.00");
    f.SetText("EditMuzlToTrgt", "300.00");
    f.SetText("EditTrgtSize", "48.00");
    f.SetText("EditTemperature", "59.00");
    TMeasurementFlags flags = TMeasurementFlags::Defaults();
    flags.EquipPressXducers = flags.EquipXducerAB = flags.EquipAcousticTarget = true;
    flags.PressCurveA = flags.PeakPressA = flags.PressCurveB = flags.PeakPressB = true;
    flags.TargetCoordinates = flags.TimeOfFlight = true;
    MeasurementFlags = flags;
    form->RefreshSetup();
    ClearTestRecord();
    form->FieldsToTestRecord();
    FileErrorState = 0;
    LoadDragTable("G1");
    SetAtmosphere();
    ok = FileErrorState == 0 && ConnectInstrument();
    // The start of a live test without its dialog.
    LinkConnected = ok;
    TestCommand = "A";
    TestOption = 2;
    page->PrepareTestingPage();
    ShotCount = 0;
    CurrentTest.ShotCount = 0;
    CurrentTest.Group = 1;
    TestRunning = true;
    TestState = 2;
    form->ShowScreen(TPrjMainForm::kTestingScreen);
    TestRunning = true;
    Rearm();
  }
  ~Bench() {
    form.reset();
    SetUsbDriver(nullptr);
    SetLinkClock(nullptr);
    ResetLinkState();
    SetUserInterface(nullptr);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Ticks until the instrument is armed and the loop waits for a shot.
  void Rearm() {
    if (ShotCount >= 15) {
      ShotCount = 0;
      CurrentTest.ShotCount = 0;
    }
    for (int i = 0; i < 20 && !(TestState == 1 && sim->armed()); ++i) page->Loop().TimerTestLoopTimer();
  }

  fs::path folder;
  NullUserInterface ui;
  SimulatedInstrument* sim = nullptr;
  std::unique_ptr<TPrjMainForm> form;
  TTestingPage* page = nullptr;
  bool ok = false;
};

void BM_ShotToRow(benchmark::State& state) {
  SteadyLinkClock clock;
  Bench b(clock);
  if (!b.ok || TestState != 1) return state.SkipWithError("not armed");
  SimulatedShot shot;
  std::int64_t totalNs = 0;
  for (auto _ : state) {
    const int before = CurrentTest.ShotCount;
    const std::int64_t start = clock.NowNs();
    b.sim->FireNow(shot);
    for (int i = 0; i < 50 && CurrentTest.ShotCount == before; ++i) b.page->Loop().TimerTestLoopTimer();
    totalNs += clock.NowNs() - start;
    if (CurrentTest.ShotCount == before) return state.SkipWithError("the shot reached no row");
    state.PauseTiming();
    b.Rearm();
    state.ResumeTiming();
  }
  const double floorMs = 4.0 * Settings.ReadTimeoutLong + Settings.ReadTimeoutShort;
  state.counters["floor_ms"] = floorMs;
  state.counters["floor_ratio"] =
      benchmark::Counter(totalNs / 1e6 / floorMs, benchmark::Counter::kAvgIterations);
  state.counters["ReadTimeoutLong_ms"] = Settings.ReadTimeoutLong;
  state.counters["ReadTimeoutShort_ms"] = Settings.ReadTimeoutShort;
}
BENCHMARK(BM_ShotToRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_ComputeAndDisplay(benchmark::State& state) {
  FakeLinkClock clock;
  Bench b(clock);
  if (!b.ok) return state.SkipWithError("not connected");
  // One decoded data set, processed again and again as the next shot.
  SimulatedShot shot;
  shot.impactX = 1.2;
  shot.impactY = -0.7;
  DecodeInputs in;
  in.pressure = true;
  in.burstMaxRate = Settings.BurstMaxExpRate;
  const TRawShotRecord raw = DecodeDataSetFields(ShotDataSet('A', shot, "102"), in);
  int n = 0;
  for (auto _ : state) {
    RawShot = raw;
    ShotCount = n;
    b.page->Loop().ProcessShot();
    n = (n + 1) % 19;
  }
}
BENCHMARK(BM_ComputeAndDisplay)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The temporary file's rewrite alone (the last step of the part above).
void BM_TempFileRewrite(benchmark::State& state) {
  FakeLinkClock clock;
  Bench b(clock);
  for (auto _ : state)
    if (!WriteTestRecord(TempFile, 1)) return state.SkipWithError("not written");
}
BENCHMARK(BM_TempFileRewrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

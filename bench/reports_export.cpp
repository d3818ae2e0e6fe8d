// The spreadsheet export, per workbook: a standard group of 20 shots, and a burst of 400 rounds
// with the raw sheets added; from the program state to the saved file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../tests/reports/ExportFixtures.h"
#include "SpreadsheetExport.h"
#include "XlsWorkbook.h"

namespace {

// Callers append file names directly, so a trailing slash is returned. If mkdtemp fails, the
// result is "/tmp/".
std::string BenchFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "quellon_bench_XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return "/tmp/";
  return templ + "/";
}

// Shot 1 comes from the fixture, and shots 2 to 20 are copies of it. For example, shot 5 has shot
// 1's velocity plus 1.85, and its TimeFired is 5 s later, since n/86400 is n seconds as a fraction
// of a day. Shot 1 is marked as not omitted.
void StandardGroup(const std::string& folder) {
  export_fixtures::LoadFixtureGroup(folder);
  Settings.AddRawToStdExcel = false;
  CurrentTest.ShotCount = ShotCount = 20;
  CurrentTest.Omitted[1] = false;
  for (int n = 2; n <= 20; ++n) {
    ShotTable[n] = ShotTable[1];
    ShotTable[n].Velocity += n * 0.37;
    ShotTable[n].TimeFired += n / 86400.0;
  }
}

void BurstGroup(const std::string& folder) {
  export_fixtures::LoadFixtureGroup(folder);
  Settings.AddRawToStdExcel = true;
  TMeasurementFlags f;
  f.EquipMuzzleScreens = true;
  f.RoundNumber = f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  FlagsToRecord(f, CurrentTest);
  CurrentTest.ShotCount = ShotCount = 400;
  for (int n = 1; n <= 400; ++n) {
    CurrentTest.Burst.BurstChannels[0][n - 1] = 61234.5 * (n - 1);
    CurrentTest.Burst.BurstChannels[2][n - 1] = 61234.5 * (n - 1) + 1750.25;
    ShotTable[n] = TShotResultRecord{};
    ShotTable[n].Velocity = 2850 + (n % 17) * 0.41;
    ShotTable[n].EpochTime = 0.0612345 * (n - 1);
    ShotTable[n].RateOfFire = n == 1 ? 0 : 979.8 + (n % 5);
  }
}

void Export(benchmark::State& state, void (*load)(const std::string&), const ExportColumns& columns) {
  export_fixtures::StandInMainForm form;
  const std::string folder = BenchFolder();
  load(folder);
  std::size_t bytes = 0;
  for (auto _ : state) {
    ExportResult r = ExportGroupWith(columns);
    if (!r.ok) {
      state.SkipWithError(r.reason.c_str());
      break;
    }
    bytes = std::filesystem::file_size(r.file);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void BM_ExportStandardGroup(benchmark::State& state) {
  Export(state, StandardGroup, export_fixtures::FixtureColumns());
}
BENCHMARK(BM_ExportStandardGroup)->Unit(benchmark::kMillisecond);

void BM_ExportBurst400WithRawSheets(benchmark::State& state) {
  Export(state, BurstGroup, export_fixtures::BurstColumns());
}
BENCHMARK(BM_ExportBurst400WithRawSheets)->Unit(benchmark::kMillisecond);

// The workbook stream alone (no file), for the burst.
void BM_Burst400StreamOnly(benchmark::State& state) {
  // The group is loaded with "/tmp/" as its folder. The workbook is built in memory with the same
  // four sheets, setup first, and DoNotOptimize keeps the stream from being optimized away.
  export_fixtures::StandInMainForm form;
  BurstGroup("/tmp/");
  for (auto _ : state) {
    XlsWorkbook book;
    book.Sheet(0).Rename(u"Test Setup");
    WriteSetupSheet(book.Sheet(0));
    WriteDataSheet(book.AddSheet(u"Test Data"), export_fixtures::BurstColumns());
    WriteSummarySheet(book.AddSheet(u"Test Summary"), export_fixtures::BurstColumns());
    WriteRawTimeSheet(book.AddSheet(u"Raw Time Data"));
    benchmark::DoNotOptimize(book.Biff8Stream());
  }
}
BENCHMARK(BM_Burst400StreamOnly)->Unit(benchmark::kMillisecond);

}  // namespace

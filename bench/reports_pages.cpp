// Report generation: one standard group into a PDF, a 400-round burst report over its pages, and
// the summary of a large-sample run over 1000 groups.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "../tests/support/FixtureGroups.h"
#include "GroupRecompute.h"
#include "PrjConst.h"
#include "ReportColumns.h"
#include "ReportEngine.h"
#include "ReportPages.h"
#include "ReportPainter.h"
#include "Settings.h"
#include "Statistics.h"
#include "Units.h"

namespace {

// ReadSettings runs first and the overrides come after it, so the values read from the files
// cannot replace them. UseEnglishUnits is also set before ReadMeasurementUnits. The configuration
// asks for the standard report only, with no raw data and no title.
void Prepare() {
  ResetProgramState();
  ResetTestSummaryState();
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  ReadSettings();
  Settings.UseEnglishUnits = true;
  ReadMeasurementUnits();
  DefaultPressFilter = 1;
  Settings.StandardReport = true;
  Settings.LargeSampleReport = Settings.RawDataReport = false;
  Settings.AllowReportTitle = false;
}

// The bench lot's group: the fixture set-up, without a humidity.
void NewGroup(int group, void (*select)(TMeasurementFlags&)) {
  // The fixture builds the screens group with the given flags. Its identity fields are then
  // replaced, and Humid is set to 0.
  NewScreensGroup(select);
  CurrentTest.FileID = kTestFileID;
  CurrentTest.TestName = "Bench Lot";
  CurrentTest.Group = static_cast<std::int16_t>(group);
  CurrentTest.Gun.HoleSize = 0.31;
  CurrentTest.Gun.PressVoltA = 10000;
  CurrentTest.Humid = 0;
}

void StandardGroup(int group) {
  NewGroup(group, [](TMeasurementFlags& f) {
    f.EquipPressXducers = true;
    f.InstrumentalVelocity = f.ProofDifference = true;
    f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
  });
  for (int n = 1; n <= 10; ++n) {
    CurrentTest.Normal.Channels[1][n - 1] = 0.0018;
    CurrentTest.Normal.Channels[2][n - 1] = 0.004 + n * 0.00001;
    CurrentTest.RefSource[n - 1] = 4;
    for (int s = 81; s <= 261; ++s) {
      const double up = s <= 111 ? (s - 81) / 30.0 : (261 - s) / 150.0;
      CurrentTest.Normal.RawPressA[s - 1][n - 1] = static_cast<std::int16_t>(std::lround(4000 * up));
    }
    CurrentTest.Normal.ThresholdTime[n - 1] = 1200;
  }
  CurrentTest.ShotCount = 10;
}

// In this 400-round burst the three screens are off. Channel 0 advances by 60000 per round, and
// channel 2 trails it by a constant 4000.
void BurstGroup() {
  NewGroup(1, [](TMeasurementFlags& f) {
    f.EquipThreeScreens = false;
    f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  });
  for (int k = 1; k <= 400; ++k) {
    CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
    CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + 4000;
  }
  CurrentTest.ShotCount = 400;
}

ReportDocument Draw(ReportPages& pages) {
  // PageNumber is reset on every call, so repeated draws with the same ReportPages start at page
  // 1. The columns follow the current record's flags, and the page is 8.5 by 11.
  pages.PageNumber = 1;
  pages.Columns = ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
  return GenerateReport([&](ReportCanvas& c) { pages.ReportSystem1BeforePrint(c); },
                        [&](ReportCanvas& c) { pages.ReportSystem1NewPage(c); }, 8.5, 11);
}

// The logo and the PDF information are set up once. The group is rebuilt on every iteration, so
// RecomputeCurrentGroup always starts from the same raw data.
void BM_StandardGroupToPdf(benchmark::State& state) {
  Prepare();
  ReportPages pages;
  pages.Logo = LoadReportImage(ProgramFolder + "BWLogo.bmp");
  PdfInformation info{"Bench Lot Group 1", "Brantmoor Quellon", "", "", "", ""};
  for (auto _ : state) {
    StandardGroup(1);
    RecomputeCurrentGroup();
    const ReportDocument doc = Draw(pages);
    const QByteArray pdf = RenderReportPdf(doc, info);
    benchmark::DoNotOptimize(pdf.size());
  }
}
BENCHMARK(BM_StandardGroupToPdf)->Unit(benchmark::kMillisecond);

void BM_Burst400RoundsToPdf(benchmark::State& state) {
  Prepare();
  ReportPages pages;
  pages.Logo = LoadReportImage(ProgramFolder + "BWLogo.bmp");
  PdfInformation info{"Bench Lot Group 1", "Brantmoor Quellon", "", "", "", ""};
  std::size_t pageCount = 0;
  for (auto _ : state) {
    BurstGroup();
    RecomputeCurrentGroup();
    const ReportDocument doc = Draw(pages);
    // Only the last iteration's page count is reported.
    pageCount = doc.pages.size();
    const QByteArray pdf = RenderReportPdf(doc, info);
    benchmark::DoNotOptimize(pdf.size());
  }
  state.counters["pages"] = static_cast<double>(pageCount);
}
BENCHMARK(BM_Burst400RoundsToPdf)->Unit(benchmark::kMillisecond);

// A large-sample run of 1000 groups: each group recomputed and added to the summary, then the
// summary statistics and the summary page with its list of groups, into a PDF.
void BM_SummaryOf1000Groups(benchmark::State& state) {
  // The settings switch to the large-sample report. The summary and the item list are cleared on
  // every iteration, so each one adds exactly 1000 groups.
  Prepare();
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  ReportPages pages;
  pages.Logo = LoadReportImage(ProgramFolder + "BWLogo.bmp");
  PdfInformation info{"Bench Lot Group 1000", "Brantmoor Quellon", "", "", "", ""};
  for (auto _ : state) {
    ClearTestSummary();
    pages.SummaryItems.clear();
    for (int g = 1; g <= 1000; ++g) {
      StandardGroup(g);
      RecomputeCurrentGroup();
      AddGroupToTestSummary();
      pages.SummaryItems.push_back("Bench Lot |" + std::to_string(g));
    }
    ComputeTestSummaryStatistics();
    // SummaryPage is on only for this draw and is switched off after it.
    pages.SummaryPage = true;
    const ReportDocument doc = Draw(pages);
    pages.SummaryPage = false;
    benchmark::DoNotOptimize(RenderReportPdf(doc, info).size());
  }
}
// The count is fixed at 3 because each iteration recomputes 1000 groups.
BENCHMARK(BM_SummaryOf1000Groups)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

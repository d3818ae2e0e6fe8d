// Sheet contents without a workbook: the cases the fixture group of the export tests does not
// reach (display units, burst tests, one transducer, two screens, garbled shot counts).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ExportFixtures.h"
#include "ExportSheets.h"
#include "XlsWorkbook.h"

using namespace export_fixtures;

namespace {

// Expects a text cell.
void ExpectText(const SheetContent& s, int row, int col, const std::u16string& text, bool bold = false) {
  const SheetContent::Cell* c = s.Find(row, col);
  ASSERT_NE(c, nullptr) << "no cell (" << row << ", " << col << ")";
  EXPECT_TRUE(c->isText) << "(" << row << ", " << col << ") = " << c->number;
  EXPECT_EQ(c->text, text) << "(" << row << ", " << col << ")";
  EXPECT_EQ(c->bold, bold) << "(" << row << ", " << col << ")";
}

void ExpectNumber(const SheetContent& s, int row, int col, double value) {
  const SheetContent::Cell* c = s.Find(row, col);
  ASSERT_NE(c, nullptr) << "no cell (" << row << ", " << col << ")";
  EXPECT_FALSE(c->isText) << "(" << row << ", " << col << ") = " << Utf16ToUtf8(c->text);
  EXPECT_EQ(c->number, value) << "(" << row << ", " << col << ")";
  EXPECT_FALSE(c->bold);
}

int LastRow(const SheetContent& s) {
  int r = -1;
  for (const auto& c : s.cells) r = std::max(r, c.row);
  return r;
}

struct Group {
  std::unique_ptr<TTestRecord> test = std::make_unique<TTestRecord>();
  std::unique_ptr<TShotResultRecord[]> shots = std::make_unique<TShotResultRecord[]>(kShotTableSize + 1);
  std::string mics[kMaxNormalShots + 1];
  Group() { std::memset(static_cast<void*>(test.get()), 0, sizeof(TTestRecord)); }
};

void MakeBurst(TTestRecord& t, int rounds) {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = true;
  f.RoundNumber = f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  FlagsToRecord(f, t);
  t.ShotCount = static_cast<std::int16_t>(rounds);
  for (int n = 1; n <= kMaxBurstRounds; ++n) {
    t.Burst.BurstChannels[0][n - 1] = 1000.0 * n;
    t.Burst.BurstChannels[2][n - 1] = 1000.0 * n + 250;
  }
}

}  // namespace

TEST(ExportSheets, DisplayUnitsAndVelocityWithoutDecimals) {
  Group g;
  LoadFixtureGroup("/x/");
  *g.test = CurrentTest;
  for (int n = 1; n <= 3; ++n) g.shots[n] = ShotTable[n];
  ExportFormats f;
  f.VelocityDecimals = 0;
  f.BCDecimals = 3;
  f.TargetDecimals = 1;
  f.CvrtDist1 = 0.3048;
  f.CvrtDist3to5 = 25.4;
  f.CvrtPress = 0.0689476;
  f.LabelDist0 = u"m";
  g.shots[1].Velocity = 2840.47;  // + 10 ft/s correction: 2850.47 ft/s
  SheetContent s = DataSheetContent(*g.test, g.shots.get(), MissingMics, FixtureColumns(), f);
  ExpectText(s, 1, 4, u"94.0 m", true);  // 308.5 ft
  ExpectNumber(s, 3, 2, 869);            // 2850.47 ft/s = 868.82 m/s
  ExpectNumber(s, 3, 3, -1);             // -3.26 ft/s = -0.99 m/s
  ExpectNumber(s, 3, 7, -31.3);          // -1.234 in
  ExpectNumber(s, 3, 9, 3149);           // 45678.4 psi in bar

  // English units, no decimals: 2850.47 ft/s is stored as the 2850 shown.
  f = ExportFormats{};
  f.VelocityDecimals = 0;
  s = DataSheetContent(*g.test, g.shots.get(), MissingMics, FixtureColumns(), f);
  ExpectNumber(s, 3, 2, 2850);

  // No screen-2-to-target distance: "xxx" and the unit.
  g.test->MuzlToTrgt = 12;
  s = DataSheetContent(*g.test, g.shots.get(), MissingMics, FixtureColumns(), f);
  ExpectText(s, 1, 4, u"xxx ft", true);
  s = SummarySheetContent(*g.test, Results, FixtureColumns(), f);
  ExpectText(s, 1, 4, u"xxx ft", true);
  // A garbled distance is no distance either (never "INF ft" or "NAN ft").
  for (double garbled : {HUGE_VAL, std::nan("")}) {
    g.test->MuzlToTrgt = garbled;
    ExpectText(DataSheetContent(*g.test, g.shots.get(), MissingMics, FixtureColumns(), f), 1, 4, u"xxx ft",
               true);
    ExpectText(SummarySheetContent(*g.test, Results, FixtureColumns(), f), 1, 4, u"xxx ft", true);
  }
  // A shot value or a statistic that is no finite number: its cell holds the report's dashes as
  // a text, never a number the workbook would refuse.
  for (double garbled : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(garbled);
    g.shots[1].Velocity = HUGE_VAL;  // passes the value test, no finite number
    g.shots[1].TargetX = garbled;
    g.shots[1].PeakA = garbled > 0 ? garbled : HUGE_VAL;
    s = DataSheetContent(*g.test, g.shots.get(), MissingMics, FixtureColumns(), f);
    for (int col : {2, 7, 9}) ExpectText(s, 3, col, u"----");
    TResultsTable r = Results;
    r[ResVelocity] = garbled > 0 ? garbled : HUGE_VAL;
    s = SummarySheetContent(*g.test, r, FixtureColumns(), f);
    for (const SheetContent::Cell& c : s.cells) EXPECT_TRUE(c.isText || std::isfinite(c.number));
    ExpectText(s, 3, 2, u"----");  // the average velocity
  }
  // No number of any sheet is left that the workbook would refuse.
  g.test->Normal.Channels[2][0] = std::nan("");
  g.test->Normal.ThresholdTime[0] = HUGE_VAL;
  for (const SheetContent& sheet : {RawTimeSheetContent(*g.test), RawPressureSheetContent(*g.test)})
    for (const SheetContent::Cell& c : sheet.cells) EXPECT_TRUE(c.isText || std::isfinite(c.number));
}

// The ES of the summary sheet is the difference of the HI and LO stored beside it: each as
// shown, in the display units and at the decimals of the export, halves away from zero.
TEST(ExportSheets, TheSpreadIsTheDifferenceOfTheHighAndLowStored) {
  LoadFixtureGroup("/x/");
  // Shots 1 and 3 (2 is omitted); the gun corrects the velocities by 10 ft/s.
  const double velocity[] = {2960.5, 2959.5}, proof[] = {-2.5, 1.5}, x[] = {1.25, 0.15},
               peak[] = {45000.5, 44999.5};
  for (int i = 0; i < 2; ++i) {
    TShotResultRecord& s = ShotTable[i == 0 ? 1 : 3];
    s.Velocity = velocity[i];
    s.ProofDiff = proof[i];
    s.TargetX = x[i];
    s.TargetY = 0.5;
    s.PeakA = peak[i];
  }
  MeasurementFlags = FlagsFromRecord(CurrentTest);
  ComputeGroupStatistics();
  struct Case {
    const char* name;
    int velocityDecimals, targetDecimals;
    bool metric;
    double spreads[4];  // velocity, proof, horizontal, PeakA
  };
  const Case cases[] = {
      {"whole velocities", 0, 1, false, {1, 5, 1.2, 1}},  // 2971 - 2970, 2 - -3, 1.3 - 0.1, 45001 - 45000
      {"one decimal", 1, 2, false, {1, 4, 1.1, 1}},
      {"metric", 0, 1, true, {0, 1, 2.8, 0}},  // 905 - 905 m/s, 0 - -1 m/s, 3.2 - 0.4 cm, 3103 - 3103 bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFormats f;
    f.VelocityDecimals = c.velocityDecimals;
    f.TargetDecimals = c.targetDecimals;
    f.BCDecimals = 3;
    if (c.metric) {
      f.CvrtDist1 = 0.30480000376701355;
      f.CvrtDist3to5 = 2.5399999618530273;
      f.CvrtPress = 0.068947598338127136;
    }
    const SheetContent s = SummarySheetContent(CurrentTest, Results, FixtureColumns(), f);
    const int columns[] = {2, 3, 7, 9};
    for (int k = 0; k < 4; ++k) {
      const SheetContent::Cell* hi = s.Find(5, columns[k]);
      const SheetContent::Cell* lo = s.Find(6, columns[k]);
      ASSERT_TRUE(hi && lo && !hi->isText && !lo->isText) << columns[k];
      ExpectNumber(s, 7, columns[k], c.spreads[k]);
      EXPECT_NEAR(hi->number - lo->number, c.spreads[k], 1e-9) << columns[k];
    }
  }
}

TEST(ExportSheets, BurstDataSummaryAndRawTimes) {
  Group g;
  MakeBurst(*g.test, 400);
  for (int n = 1; n <= 400; ++n) {
    g.shots[n].Velocity = 2000 + n;
    g.shots[n].EpochTime = n == 1 ? 0 : 0.0612345678 * (n - 1);
    g.shots[n].RateOfFire = n == 1 ? 0 : 980.4;
  }
  g.shots[5].RateOfFire = 0;
  g.test->Omitted[6] = true;  // round 7
  const ExportColumns k = BurstColumns();
  SheetContent data = DataSheetContent(*g.test, g.shots.get(), g.mics, k, ExportFormats{});
  ExpectText(data, 1, 2, u"Muzzle", true);
  ExpectText(data, 2, 1, u"Epoch Time", true);
  ExpectNumber(data, 3, 0, 1);
  ExpectNumber(data, 3, 1, 0);
  ExpectNumber(data, 3, 2, 2001);
  ExpectText(data, 3, 3, u"xxx");  // the first round has no rate
  ExpectNumber(data, 4, 1, 0.061235);
  ExpectNumber(data, 4, 3, 980);
  ExpectText(data, 7, 3, u"----");  // round 5 without a rate
  ExpectNumber(data, 9, 0, 7);
  ExpectText(data, 9, 1, u"----");
  ExpectText(data, 9, 3, u"----");
  EXPECT_EQ(LastRow(data), 402);

  // The summary leaves out the round number and the epoch time.
  TResultsTable results;
  results.fill(kNoValue);
  results[5] = 2200.5;  // average velocity
  results[89] = 980.4;  // average rate of fire
  SheetContent summary = SummarySheetContent(*g.test, results, k, ExportFormats{});
  ExpectText(summary, 2, 1, u"Vel13", true);
  ExpectText(summary, 2, 2, u"Rate of Fire", true);
  EXPECT_EQ(summary.Find(2, 3), nullptr);
  ExpectText(summary, 1, 1, u"Muzzle", true);
  ExpectText(summary, 3, 0, u"Avg", true);
  ExpectNumber(summary, 3, 1, 2201);  // no decimals: an exact half rounds away from zero
  ExpectNumber(summary, 3, 2, 980);
  ExpectText(summary, 4, 1, u"----");
  ExpectText(summary, 7, 0, u"ES", true);

  // Raw times: start and stop screen of every round, in microseconds already; at most 400.
  g.test->ShotCount = 420;
  SheetContent raw = RawTimeSheetContent(*g.test);
  ExpectText(raw, 1, 0, u"Rnd", true);
  ExpectText(raw, 1, 1, u"Screen 1", true);
  ExpectText(raw, 1, 2, u"Screen 3", true);
  EXPECT_EQ(raw.Find(1, 3), nullptr);
  ExpectNumber(raw, 401, 0, 400);
  ExpectNumber(raw, 401, 1, 400000);
  ExpectNumber(raw, 401, 2, 400250);
  EXPECT_EQ(LastRow(raw), 401);
}

TEST(ExportSheets, OneTransducerAndTwoScreens) {
  Group g;
  LoadFixtureGroup("/x/");
  *g.test = CurrentTest;
  g.test->Equipment[1] = false;  // transducer A only
  g.test->Equipment[3] = false;  // two screens
  g.test->Equipment[4] = false;  // no target
  SheetContent p = RawPressureSheetContent(*g.test);
  ExpectText(p, 1, 1, u"PrA R1", true);
  ExpectText(p, 1, 3, u"PrA R3", true);
  EXPECT_EQ(p.Find(1, 4), nullptr);
  ExpectNumber(p, 2, 2, 202);
  ExpectNumber(p, 402, 3, SampleA(400, 3));
  ExpectText(p, 402, 0, u"3990 \u00B5s");
  EXPECT_EQ(p.widths, (std::vector<std::pair<int, int>>{{0, 90}}));

  SheetContent t = RawTimeSheetContent(*g.test);
  ExpectText(t, 1, 1, u"PrA Thresh", true);
  ExpectText(t, 1, 2, u"Screen 1", true);
  ExpectText(t, 1, 3, u"Screen 3", true);
  EXPECT_EQ(t.Find(1, 4), nullptr);
  ExpectNumber(t, 2, 3, ScreenTime(3, 1) * 1e6);
  // Without muzzle screens the screen columns stay where they are (the channel times as stored).
  g.test->Equipment[2] = false;
  t = RawTimeSheetContent(*g.test);
  ExpectText(t, 1, 1, u"PrA Thresh", true);
  ExpectText(t, 1, 2, u"Screen 1", true);
  ExpectText(t, 1, 3, u"Screen 3", true);
  EXPECT_EQ(t.Find(1, 4), nullptr);
  ExpectNumber(t, 2, 2, ScreenTime(1, 1) * 1e6);
  ExpectNumber(t, 2, 3, ScreenTime(3, 1) * 1e6);
  g.test->Equipment[2] = true;

  // 2 ms and 8 ms time scales: 5 and 20 microseconds a sample.
  g.test->TimeBase = 5;
  ExpectText(RawPressureSheetContent(*g.test), 4, 0, u"5 \u00B5s");
  g.test->TimeBase = 15;
  p = RawPressureSheetContent(*g.test);
  ExpectText(p, 4, 0, u"20 \u00B5s");
  ExpectNumber(p, 2, 1, 0);  // threshold 1001 less 80 samples of 20 us: below 0
}

TEST(ExportSheets, ShotCountFromTheRecordIsChecked) {
  Group g;
  LoadFixtureGroup("/x/");
  *g.test = CurrentTest;
  for (int count : {-5, 0, 21, 32767}) {
    SCOPED_TRACE(count);
    g.test->ShotCount = static_cast<std::int16_t>(count);
    const int shots = count < 0 ? 0 : (count > 20 ? 20 : count);
    EXPECT_EQ(ExportShotCount(*g.test, 400), shots);
    EXPECT_EQ(LastRow(DataSheetContent(*g.test, g.shots.get(), g.mics, FixtureColumns(), ExportFormats{})),
              shots + 2);
    EXPECT_EQ(LastRow(RawTimeSheetContent(*g.test)), shots + 1);
    EXPECT_EQ(LastRow(RawPressureSheetContent(*g.test)), shots ? 402 : 1);
  }
  Group b;
  MakeBurst(*b.test, 32767);
  EXPECT_EQ(ExportShotCount(*b.test, 400), 400);
  EXPECT_EQ(LastRow(DataSheetContent(*b.test, b.shots.get(), b.mics, BurstColumns(), ExportFormats{})),
            kShotTableSize + 2);
}

TEST(ExportSheets, SetupRowsFollowTheFolderSwitches) {
  auto field = [](std::string_view name) -> std::u16string {
    if (name == "MemoLoadNote") return u"one\r\ntwo";
    if (name == "EditBC") return u"0.457";
    if (name == "EditAltitude") return u"12 ft";
    if (name == "EditHumidity") return u"n/a";
    if (name == "EditTemperature" || name == "EditGun17") return u"----";  // a garbled record's value
    return u"";
  };
  SetupFolders folders{u"/t.qln", u"/r/", u"/e/", true, false};
  SheetContent s = SetupSheetContent(field, folders);
  ExpectText(s, 16, 0, u"Report Folder:", true);
  ExpectText(s, 16, 1, u"/r/");
  EXPECT_EQ(s.Find(17, 0), nullptr);
  ExpectText(s, 13, 7, u"one two");
  ExpectNumber(s, 5, 7, 0.457);  // stays 0.457
  ExpectNumber(s, 10, 1, 12);
  ExpectNumber(s, 9, 1, 0);      // not a number
  ExpectText(s, 8, 1, u"----");  // shown as no number: the dashes, as the report prints them
  ExpectText(s, 5, 4, u"----");
  ExpectText(s, 5, 6, u" ", true);  // drag table and label captions are missing here
  folders.AutoReport = false;
  folders.AutoExport = false;
  s = SetupSheetContent(field, folders);
  EXPECT_EQ(s.Find(16, 0), nullptr);
  ExpectText(s, 15, 0, u"File:", true);
}

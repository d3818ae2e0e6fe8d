// The table of the shown statistics: where the outputs differ (missing values, the area factor)
// and the ES as the difference of the High and the Low shown.
#include <gtest/gtest.h>

#include <cmath>

#include "ShownStatistics.h"

namespace {

constexpr auto kWindow = StatisticsOutput::SummaryWindow;
constexpr auto kRows = StatisticsOutput::ReportRows;
constexpr auto kPage = StatisticsOutput::SummaryPage;
constexpr auto kSheet = StatisticsOutput::SummarySheet;

TEST(ShownStatistics, NoValueByQuantityOutputAndEntry) {
  struct Case {
    const char* name;
    StatQuantity q;
    StatisticsOutput out;
    int entry;
    double v;
    bool noValue;
  };
  const Case cases[] = {
      {"a velocity of 0 is a value", StatQuantity::Velocity, kRows, ResAverage, 0, false},
      {"a negative velocity is none", StatQuantity::Velocity, kSheet, ResHigh, -0.5, true},
      {"no number is none", StatQuantity::Velocity, kWindow, ResAverage, std::nan(""), true},
      {"time 0 in the report", StatQuantity::Time, kRows, ResAverage, 0, true},
      {"time 0 in the window", StatQuantity::Time, kWindow, ResAverage, 0, false},
      {"a negative proof average", StatQuantity::Proof, kWindow, ResAverage, -5, false},
      {"a negative proof SD in the window", StatQuantity::Proof, kWindow, ResDeviation, -1, true},
      {"a negative proof ES in the window", StatQuantity::Proof, kWindow, ResSpread, -1, true},
      {"a negative proof SD in the report", StatQuantity::Proof, kRows, ResDeviation, -1, false},
      {"no proof low", StatQuantity::Proof, kWindow, ResLow, -99998, true},
      {"a target low just above the mark", StatQuantity::Vertical, kSheet, ResLow, -99997.5, false},
      {"the summary page prints every entry", StatQuantity::BC, kPage, ResAverage, -99999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShownQuantity& q = ShownQuantityOf(c.q);
    TResultsTable r{};
    r[static_cast<std::size_t>(q.base + c.entry)] = c.v;
    EXPECT_EQ(ShowsNoValue(q, c.out, r, c.entry), c.noValue);
  }
}

TEST(ShownStatistics, EntriesInTheUnitsOfEachOutput) {
  ShownUnits u;
  u.CvrtArea = 0.5;
  u.CvrtDist1 = 0.3048;
  u.VelocityDecimals = 0;
  TResultsTable r{};
  const ShownQuantity& area = ShownQuantityOf(StatQuantity::AreaB);
  r[static_cast<std::size_t>(area.base + ResAverage)] = 120;
  // The summary window shows areas as stored, the reports and the workbook in the area unit.
  EXPECT_EQ(ShownEntry(area, kWindow, r, ResAverage, u), 120);
  for (StatisticsOutput out : {kRows, kPage, kSheet}) EXPECT_EQ(ShownEntry(area, out, r, ResAverage, u), 60);

  // The ES: High minus Low as shown (905 - 905 m/s), not the stored spread times the factor.
  const ShownQuantity& v = ShownQuantityOf(StatQuantity::Velocity);
  r[ResVelocity + ResHigh] = 2970.4375;
  r[ResVelocity + ResLow] = 2968.6875;
  r[ResVelocity + ResSpread] = 2;
  for (StatisticsOutput out : {kWindow, kRows, kPage, kSheet})
    EXPECT_EQ(ShownEntry(v, out, r, ResSpread, u), 0);

  // A time of day stands as stored, its ES too.
  const ShownQuantity& t = ShownQuantityOf(StatQuantity::Time);
  r[ResTime + ResSpread] = 0.25;
  EXPECT_EQ(ShownEntry(t, kRows, r, ResSpread, u), 0.25);
}

}  // namespace

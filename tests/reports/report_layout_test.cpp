// The text layout of the report cells and the column headings, against a fixed test metric
// (every character 0.05 in at 10 points, bold 10 % wider).
#include <gtest/gtest.h>

#include <cmath>

#include "ExportNumbers.h"
#include "ReportColumns.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "ReportPages.h"
#include "ReportTestSupport.h"

namespace {

const auto kTenth = CharMeasure(0.1);  // n characters are n tenths of an inch

TEST(ReportFitToTab, BoundaryCases) {
  struct Case {
    std::string text;
    double width;
    std::string expected;
  } cases[] = {
      {"ABCDE", 0.5, "ABCDE"},     // exactly as wide as the tab: whole
      {"ABCDEF", 0.5, "AB..."},    // one wider: the longest prefix that fits with "..."
      {"ABCDEFGH", 0.45, "A..."},  // 0.4 fits
      {"W", 0.05, "W"},            // one character wider than its tab stays
      {"WX", 0.15, "W..."},        // nothing fits: the loop stops at n < 1 with the last candidate
      {"", 0.1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FitToWidth(c.text, c.width, kTenth), c.expected) << c.text;
}

TEST(ReportWrap, FitCharsKeepsABlankBreakOnlyAtEightyPercent) {
  struct Case {
    std::string text;
    bool wordBreak;
    double width;
    int expected;
  } cases[] = {
      {"", true, 1.0, 0},
      {"abcdefgh ijklm", true, 1.0, 9},    // break after the blank: 0.9 >= 0.8
      {"abcdef ghijklm", true, 1.0, 10},   // blank at 7 gives 0.7 < 0.8: cut inside the word
      {"abcdefghijklmn", true, 1.0, 10},   // no blank: the last character that fits
      {"abcdefgh ijklm", false, 1.0, 10},  // last line: no word break
      {"short", true, 1.0, 5},             // the whole text fits
      {"abcdefg hij", true, 0.85, 8},      // 0.8 of 0.85 is 0.68: 0.8 passes
  };
  for (const Case& c : cases) EXPECT_EQ(FitChars(c.text, c.wordBreak, c.width, kTenth), c.expected) << c.text;
}

TEST(ReportWrap, NoteOverFourLinesFillsThreeAndReportsTheRest) {
  std::array<std::string, 3> lines;
  const std::array<double, 3> widths = {1.0, 1.0, 1.0};
  // 40 characters of words: four lines' worth at ten characters per line.
  EXPECT_FALSE(WrapNote("aaaa bbbb\r\ncccc dddd eeee ffff gggg hhhh", 3, widths, kTenth, lines));
  EXPECT_EQ(lines[0], "aaaa bbbb");  // the line break became a blank, the break fell after it
  EXPECT_EQ(lines[1], "cccc dddd");
  EXPECT_EQ(lines[2], "eeee ffff");  // the last line is cut without word break; the rest dropped

  EXPECT_TRUE(WrapNote("  one   two  ", 3, widths, kTenth, lines));
  EXPECT_EQ(lines[0], "one two");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(WrapNote("", 3, widths, kTenth, lines));
  EXPECT_EQ(lines[0], "");
}

TEST(ReportText, CleanersAndStripEnds) {
  EXPECT_EQ(ControlCharsToSpaces("a\tb\r\nc"), "a b  c");
  EXPECT_EQ(CollapseSpaces("  a  b   c "), "a b c");
  EXPECT_EQ(StripEnds(" ---Muzzle--- ", '-'), "Muzzle");
  EXPECT_EQ(StripEnds("-- Pressure --", '-'), "Pressure");
  EXPECT_EQ(StripEnds(" ---- ", '-'), "----");
  EXPECT_EQ(StripEnds("", '-'), "");
}

TEST(ReportHeaderValue, NotAvailableSets) {
  TMeasurementFlags none;
  TMeasurementFlags aOnly;
  aOnly.EquipPressXducers = true;
  TMeasurementFlags all;
  all.EquipPressXducers = all.EquipXducerAB = all.EquipMuzzleScreens = all.EquipAcousticTarget = true;
  const std::vector<int> pressA = {27, 43, 44, 47}, pressB = {38, 39, 45}, screens = {2, 3, 46},
                         target = {5, 6}, always = {7, 8, 9, 10, 30, 32, 34};
  for (int n : pressA) {
    EXPECT_EQ(HeaderValueText(n, "1.00", none), "N/A") << n;
    EXPECT_EQ(HeaderValueText(n, "1.00", aOnly), "1.00") << n;
  }
  for (int n : pressB) {
    EXPECT_EQ(HeaderValueText(n, "1.00", none), "N/A") << n;
    EXPECT_EQ(HeaderValueText(n, "1.00", aOnly), "N/A") << n;
    EXPECT_EQ(HeaderValueText(n, "1.00", all), "1.00") << n;
  }
  for (int n : screens) EXPECT_EQ(HeaderValueText(n, "1.00", none), "N/A") << n;
  for (int n : target) EXPECT_EQ(HeaderValueText(n, "1.00", none), "N/A") << n;
  for (int n : always) EXPECT_EQ(HeaderValueText(n, "1.00", none), "1.00") << n;
}

TEST(ReportHeaderTabs, LayoutsAsTheTableGivesThem) {
  const double M = 5.0, G = 2.225;  // Letter: 4.25 + 0.75 and 8.5 / 4 + 0.1
  auto tabs = HeaderTabs(1, M, G);
  ASSERT_EQ(tabs.size(), 7u);
  EXPECT_NEAR(tabs[0].left, M - 2 * G, 1e-12);
  EXPECT_NEAR(tabs[1].left, M - 2 * G + 0.4, 1e-12);
  EXPECT_NEAR(tabs[1].width, G - 0.65, 1e-12);
  EXPECT_NEAR(tabs[3].left, M - G, 1e-12);  // the second group does not follow the first
  EXPECT_NEAR(tabs[5].left, M, 1e-12);
  auto wide = HeaderTabs(15, M, G);
  EXPECT_NEAR(wide[0].left, tabs[0].left - 0.4, 1e-12);    // 0.4 further left
  EXPECT_NEAR(wide[1].width, tabs[1].width + 0.4, 1e-12);  // and a name tab 0.4 wider
  EXPECT_NEAR(wide[3].left, tabs[3].left, 1e-12);
  struct Count {
    int layout;
    std::size_t tabs;
  } counts[] = {{2, 7},  {4, 9},  {5, 8},  {6, 8},  {7, 7},  {9, 6},  {10, 7},
                {11, 3}, {12, 8}, {14, 7}, {16, 7}, {17, 7}, {18, 6}, {19, 4}};
  for (const Count& c : counts) EXPECT_EQ(HeaderTabs(c.layout, M, G).size(), c.tabs) << c.layout;
  EXPECT_TRUE(HeaderTabs(3, M, G).empty());
  for (const ReportTab& t : HeaderTabs(11, M, G)) EXPECT_NEAR(t.margin, 0.03, 1e-12);
  EXPECT_NEAR(HeaderTabs(11, M, G)[1].width, 1.98 * G - 0.4, 1e-12);
}

TEST(ReportNumbers, FixedNotationWithSignificantDigits) {
  struct Case {
    double v;
    int p, d;
    const char* expected;
  } cases[] = {{12.3456, 7, 2, "12.35"},
               {1234.5678, 7, 2, "1234.57"},
               {123456.789, 7, 2, "123456.80"},
               {2500, 8, 1, "2500.0"},
               {-0.001, 7, 2, "0.00"},
               {0.4567, 7, 3, "0.457"},
               {308.5, 9, 1, "308.5"},
               {12345678, 7, 0, "1.234568E+07"},
               // Halves go away from zero, as the workbook and the main window's fields round.
               {2850.5, 8, 0, "2851"},
               {1000.5, 7, 0, "1001"},
               {-2.5, 7, 0, "-3"},
               {0.125, 7, 2, "0.13"},
               {12.25, 7, 1, "12.3"},
               // A garbled value prints the no-value text, never "NAN" or "INF".
               {std::nan(""), 7, 2, "----"},
               {HUGE_VAL, 8, 0, "----"},
               {-HUGE_VAL, 9, 0, "----"}};
  for (const Case& c : cases) EXPECT_EQ(FormatFixedP(c.v, c.p, c.d), c.expected) << c.v;
  EXPECT_EQ(FormatNumberP(1234567, 9, 0), "1,234,567");
  EXPECT_EQ(FormatNumberP(1234.5, 9, 0), "1,235");
  EXPECT_EQ(FormatNumberP(HUGE_VAL, 9, 0), "----");
  // The page shows what the workbook stores for the same value.
  for (int k = -4000; k <= 4000; ++k)
    for (int d = 0; d <= 3; ++d) {
      const double v = k / 8.0 + 2800;
      EXPECT_EQ(ExactTextToDouble(FormatFixedP(v, 8, d), -1), ShownValue(v, 8, d)) << v << " " << d;
    }
  EXPECT_EQ(FormatTimeOfDay(46000.5 + 1.0 / 86400 * 3725), "13:02:05");
  EXPECT_EQ(FormatDate(46000.5, "mm/dd/yyyy"), "12/09/2025");
  EXPECT_EQ(FormatDate(46000.5, "d.m.yy"), "9.12.25");
}

// ---- Column headings ----

// The table's place on the page, from the columns, the flags, the page width and a measure
// alone: two inches kept free at the right for the target or the curves, else centred in three
// quarters of the page; never nearer the edge than 0.25 in (0.5 in for a burst's column sets).
TEST(TableHeadingLayout, TheTablesPlaceOnThePage) {
  struct Case {
    const char* name;
    void (*select)(TMeasurementFlags&);
    double usableWidth;
    bool atTheEdge;  // the room gives less than the limit
  };
  const Case cases[] = {
      {"velocities", [](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; }, 8.5,
       false},
      {"target",
       [](TMeasurementFlags& f) {
         f.EquipAcousticTarget = f.InstrumentalVelocity = f.TargetCoordinates = true;
       },
       8.5, false},
      {"curves on a narrow page",
       [](TMeasurementFlags& f) {
         f.EquipPressXducers = f.InstrumentalVelocity = f.PressCurveA = f.PeakPressA = f.TimeToPeakA = true;
       },
       3.0, true},
      {"burst", [](TMeasurementFlags& f) { f.BurstRateOfFire = f.BurstInstVelocity = true; }, 8.5, false},
      {"burst on a narrow page", [](TMeasurementFlags& f) { f.BurstRateOfFire = f.BurstInstVelocity = true; },
       2.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeasurementFlags f;
    f.RoundNumber = f.EquipMuzzleScreens = true;
    c.select(f);
    const ReportTableHeading h =
        TableHeadingLayout(ReportColumnsFromFlags(f, "ft"), f, c.usableWidth, "300.0 ft", CharMeasure(0.05));
    const double R = h.Right(), A = c.usableWidth * 0.75 - 0.75;
    EXPECT_GT(R, 0);
    EXPECT_NEAR(h.TableRight, h.TableLeft + R, 1e-12);
    EXPECT_EQ(h.TableLeft == (f.BurstRateOfFire ? 0.5 : 0.25), c.atTheEdge);
    if (f.BurstRateOfFire) {
      const int sets = 3 * R + 1 <= c.usableWidth ? 3 : 2;
      EXPECT_EQ(h.BurstColumnSets, sets);
      EXPECT_NEAR(h.TableLeft, std::max(0.5, (c.usableWidth - sets * R - 0.75) / 2), 1e-12);
      EXPECT_NEAR(h.SetStride, R + (sets == 2 ? 0.5 : 0.25), 1e-12);
      EXPECT_NEAR(h.BandLeft, h.TableLeft + 0.2, 1e-12);
      EXPECT_NEAR(h.BandWidth, sets * R + 0.3, 1e-12);
    } else {
      const double free =
          f.TargetCoordinates || f.PressCurveA ? (c.usableWidth - (R + 2.0)) / 2 : (A - R) / 2 + 0.75;
      EXPECT_NEAR(h.TableLeft, std::max(0.25, free), 1e-12);
      EXPECT_NEAR(h.BandLeft, h.TableLeft + 0.3, 1e-12);
      EXPECT_NEAR(h.BandWidth, R - 0.2, 1e-12);
    }
  }
}

// ---- Column headings on the recording canvas ----

class ReportHeadings : public ReportStateTest {
 protected:
  void Heading(void (*select)(TMeasurementFlags&), bool summary = false) {
    NewGroup("Heading", 1, select);
    pages.Columns = ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
    canvas.SetFont("Arial", 8);
    pages.ReportSystem1BeforePrint(canvas);
    canvas.StartPage();
    pages.ReportSystem1BeforePrint(canvas);
    // DrawTableHeading is called through the page code with the canvas set; the summary kind too.
    heading = pages.DrawTableHeading("QUELLON SHOT DATA", summary);
  }
  double Spacing() const { return heading.ReportColumnX[2] - heading.ReportColumnX[1] - TitleWidth(1); }
  double TitleWidth(int c) const {
    const std::string& t = heading.ReportColumnTitle[static_cast<std::size_t>(c)];
    const std::string s = t == "Time" ? "23:59:59" : t == "BC" ? "0.123" : t;
    return s.size() * 0.05 * 0.8 * 1.1;  // bold Arial 8
  }

  FixedTestMetric metric;
  ReportDocument doc;
  RecordingCanvas canvas{doc, metric, 8.5, 11};
  ReportPages pages;
  ReportTableHeading heading;
};

TEST_F(ReportHeadings, SpacingCaps) {
  // Few short columns: the spacing would be large, capped at 0.25.
  Heading([](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
  EXPECT_NEAR(Spacing(), 0.25, 1e-9);
  // Eleven columns: capped at 0.22 (the free room would allow more with the test metric).
  Heading([](TMeasurementFlags& f) {
    f.EquipPressXducers = true;
    f.InstrumentalVelocity = f.ProofDifference = f.TimeOfDayFired = true;
    f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
    f.EquipXducerAB = f.PeakPressB = f.TimeToPeakB = f.RiseTimeB = true;
  });
  EXPECT_EQ(pages.Columns.ColumnCount, 11);
  EXPECT_LE(Spacing(), 0.22 + 1e-9);
  // A burst: 0.18.
  Heading([](TMeasurementFlags& f) { f.BurstRateOfFire = f.BurstInstVelocity = true; });
  EXPECT_NEAR(Spacing(), 0.18, 1e-9);
}

TEST_F(ReportHeadings, TimeAndBcColumnsAreSizedForTheirSamples) {
  Heading([](TMeasurementFlags& f) {
    f.EquipAcousticTarget = true;
    f.TimeOfDayFired = f.InstrumentalVelocity = f.BallisticCoefficient = true;
  });
  const auto& X = heading.ReportColumnX;
  const double S = X[2] - X[1] - 3 * 0.044;       // "Rnd"
  EXPECT_NEAR(X[3] - X[2], S + 8 * 0.044, 1e-9);  // "23:59:59", not "Time"
  EXPECT_NEAR(X[5] - X[4], 7 * 0.044, 1e-9);      // the right edge: "1234567" after the last column
  EXPECT_NEAR(S, 0.25, 1e-9);
}

TEST_F(ReportHeadings, DashFillAndTimeOfFlightGroup) {
  Heading([](TMeasurementFlags& f) {
    f.EquipAcousticTarget = true;
    f.InstrumentalVelocity = f.ProofDifference = f.TimeOfFlight = true;
  });
  // Muzzle over Vel13 and Prf: available = width("Prf") + X[3] - X[2]; the smallest k with
  // width("Muzzle" + 2k dashes + "--") >= available.
  const auto& X = heading.ReportColumnX;
  const double w = 0.044;
  const double available = 3 * w + X[3] - X[2];
  const std::string& muzzle = heading.ReportGroupText[1];
  const std::size_t k = (muzzle.size() - 6) / 2;
  EXPECT_EQ(muzzle, std::string(k, '-') + "Muzzle" + std::string(k, '-'));
  EXPECT_GE((6 + 2 * k + 2) * w, available - 1e-9);
  if (k > 0) {
    EXPECT_LT((6 + 2 * (k - 1) + 2) * w, available);
  }
  // Screen 2 to the target: 315 - 10 - 10 / 2 = 300 ft.
  EXPECT_EQ(heading.ReportGroupText[2], "300.0 ft");
  CurrentTest.MuzlToTrgt = 10;
  heading = pages.DrawTableHeading("X", false);
  EXPECT_EQ(heading.ReportGroupText[2], "xxx ft");
}

TEST_F(ReportHeadings, OnlyPressureHeadingSpansChannelB) {
  Heading([](TMeasurementFlags& f) {
    f.EquipPressXducers = f.EquipXducerAB = true;
    f.InstrumentalVelocity = true;
    f.PressCurveA = f.PeakPressA = true;
    f.PeakPressB = f.AreaUnderCurveB = true;
  });
  ASSERT_EQ(pages.Columns.GroupCount, 1);
  const auto& X = heading.ReportColumnX;
  EXPECT_NEAR(heading.ReportGroupX[1], X[pages.Columns.ColPeakB], 1e-12);
}

TEST_F(ReportHeadings, BurstTablesHaveTwoOrThreeSets) {
  Heading([](TMeasurementFlags& f) { f.BurstRateOfFire = f.BurstInstVelocity = true; });
  const double R = heading.ReportColumnX[static_cast<std::size_t>(pages.Columns.ColumnCount + 1)];
  EXPECT_EQ(heading.BurstColumnSets, 3 * R + 1 <= 8.5 ? 3 : 2);
  EXPECT_EQ(heading.BurstColumnSets, 3);
  // With the epoch time the table is wider than a third of the page less an inch.
  Heading([](TMeasurementFlags& f) { f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true; });
  const double R2 = heading.ReportColumnX[static_cast<std::size_t>(pages.Columns.ColumnCount + 1)];
  EXPECT_EQ(heading.BurstColumnSets, 3 * R2 + 1 <= 8.5 ? 3 : 2);
  // Three titles per set, one line: 9 or 6 column tabs after the band.
  int titles = 0;
  for (const auto& c : canvas.calls)
    if (c.rfind("Print \tRnd", 0) == 0) titles = static_cast<int>(std::count(c.begin(), c.end(), '\t'));
  EXPECT_EQ(titles, heading.BurstColumnSets * pages.Columns.ColumnCount);
  // The summary heading of a burst draws nothing.
  const std::size_t before = canvas.calls.size();
  pages.DrawTableHeading("SUMMARY", true);
  for (std::size_t i = before; i < canvas.calls.size(); ++i)
    EXPECT_EQ(canvas.calls[i].rfind("Print", 0), std::string::npos);
}

// The title band: bold and centred over its width, a line at its bottom in the current pen, a
// quarter of its height below it; shaded 25 % in the shade colour for colour print only.
TEST_F(ReportHeadings, TitleBandShadedForColourPrintOnly) {
  auto fills = [&] {
    std::vector<ReportItem> out;
    for (const ReportItem& it : doc.pages.back().items)
      if (it.kind == ReportItem::FillRect) out.push_back(it);
    return out;
  };
  Heading([](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
  EXPECT_TRUE(fills().empty()) << "no shade without colour print";

  Settings.ColorPrint = true;
  Settings.ColorShade = 0x3366CC;
  Heading([](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
  ASSERT_EQ(fills().size(), 1u);
  EXPECT_EQ(fills()[0].color, ShadeColor(0x3366CC, 25));
  EXPECT_NEAR(fills()[0].x1, heading.BandLeft, 1e-12);
  EXPECT_NEAR(fills()[0].x2, heading.BandLeft + heading.BandWidth, 1e-12);

  canvas.SetPen(kRptBlack, -2);
  const double y0 = canvas.LinePos();
  const std::size_t before = doc.pages.back().items.size();
  const double height = PrintTitleBand(canvas, "RAW  TIME  DATA", 1.0, 3.0, 3, std::nullopt);
  const ReportFont bold{"Arial", 8, true};
  EXPECT_NEAR(height, metric.LineHeight(bold), 1e-12);
  EXPECT_NEAR(canvas.LinePos(), y0 + 1.25 * height, 1e-12);
  int lines = 0;
  for (std::size_t i = before; i < doc.pages.back().items.size(); ++i) {
    const ReportItem& it = doc.pages.back().items[i];
    EXPECT_NE(it.kind, ReportItem::FillRect);
    if (it.kind == ReportItem::Line) {
      ++lines;
      EXPECT_NEAR(it.x1, 1.0, 1e-12);
      EXPECT_NEAR(it.x2, 4.0, 1e-12);
      EXPECT_NEAR(it.y1, y0 + metric.Descent(bold), 1e-12);
      EXPECT_NEAR(it.pen.width, 0.02, 1e-12);
    }
    if (it.kind == ReportItem::Text) {
      EXPECT_TRUE(it.font.bold);
      EXPECT_NEAR(it.x1, 1.0 + (3.0 - metric.TextWidth(it.text, bold)) / 2, 1e-12);
    }
  }
  EXPECT_EQ(lines, 1);
}

TEST_F(ReportHeadings, HeaderNameSwitchesToLayout15) {
  NewGroup("Short", 1, [](TMeasurementFlags&) {});
  pages.Columns = ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
  canvas.SetFont("Arial", 8);
  pages.ReportSystem1BeforePrint(canvas);
  pages.PrintHeaderBlock(0.6);
  // Layout 1 name tab: G - 0.65 - 0.06 = 1.515 in; "Short" is 0.2 wide.
  EXPECT_TRUE(canvas.Called("Print \tShort"));
  EXPECT_FALSE(canvas.Called("SetTab 0.15 R 0.4"));  // layout 15 starts at M - 2G - 0.4 = 0.15

  // 30 characters at 12 points are 1.8 in: too wide for layout 1's 1.515, whole in layout 15's
  // 1.855.
  canvas.calls.clear();
  CurrentTest.TestName = std::string(30, 'W');
  canvas.SetFont("Arial", 12);
  pages.PrintHeaderBlock(0.6);
  EXPECT_TRUE(canvas.Called("SetTab 0.15 R 0.4"));
  EXPECT_TRUE(canvas.Called("Print \t" + std::string(30, 'W')));
  // Without equipment the pressure values are "N/A".
  EXPECT_TRUE(canvas.Called("Print \tN/A"));
}

}  // namespace

namespace {

class ReportTargetView : public ReportHeadings {
 protected:
  void Hits(std::initializer_list<std::pair<double, double>> hits) {
    NewGroup("Target", 1, [](TMeasurementFlags& f) { f.EquipAcousticTarget = f.TargetCoordinates = true; });
    int n = 0;
    for (const auto& h : hits) {
      ++n;
      ShotTable[n].TargetX = h.first;
      ShotTable[n].TargetY = h.second;
    }
    ShotCount = n;
    CurrentTest.ShotCount = static_cast<std::int16_t>(n);
  }
};

TEST_F(ReportTargetView, ExtentsByTheNumberOfValidHits) {
  TargetPlotView v;
  Hits({{1.0, 2.0}, {2.0, 2.5}});
  CurrentTest.Gun.HoleSize = 0.3;
  v = pages.ScaleTargetView(1.75);
  // 1 in apart plus 4 hole sizes each side: 3.4 wide; y (0.5 + 2.4) centred to the same width.
  EXPECT_NEAR(v.ViewMaxX - v.ViewMinX, 3.4, 1e-12);
  EXPECT_NEAR(v.ViewMaxY - v.ViewMinY, 3.4, 1e-12);
  EXPECT_NEAR((v.ViewMaxY + v.ViewMinY) / 2, 2.25, 1e-12);
  EXPECT_NEAR(v.ViewScale, 1.75 / 3.4, 1e-12);
  EXPECT_NEAR(GroupCenterX, 1.5, 1e-12);

  Hits({{1.0, 2.0}, {kNoValue, kNoValue}});  // one valid hit: 1.5 in around it, centre the hit
  v = pages.ScaleTargetView(1.75);
  EXPECT_NEAR(v.ViewMinX, 0.25, 1e-12);
  EXPECT_NEAR(v.ViewMaxY, 2.75, 1e-12);
  EXPECT_NEAR(GroupCenterX, 1.0, 1e-12);

  Hits({{kNoValue, kNoValue}});  // none: -0.75 .. 0.75
  v = pages.ScaleTargetView(1.75);
  EXPECT_NEAR(v.ViewMinX, -0.75, 1e-12);
  EXPECT_NEAR(v.ViewMaxY, 0.75, 1e-12);
}

// A shot with an x and no y is no hit of the plot: the view and the centre are those of the others.
TEST_F(ReportTargetView, AShotWithAnXAndNoYIsNoHit) {
  CurrentTest.Gun.HoleSize = 0.3;
  for (double noY : {kNoValue, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(noY);
    Hits({{1.0, 1.0}, {2.0, 2.0}, {3.0, noY}});
    CurrentTest.Gun.HoleSize = 0.3;
    const TargetPlotView v = pages.ScaleTargetView(1.75);
    EXPECT_NEAR(v.ViewMaxX - v.ViewMinX, 3.4, 1e-12);
    EXPECT_NEAR((v.ViewMaxY + v.ViewMinY) / 2, 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(HitMaxX, 2);
    EXPECT_DOUBLE_EQ(GroupCenterX, 1.5);
    EXPECT_DOUBLE_EQ(GroupCenterY, 1.5);
  }
}

TEST_F(ReportTargetView, CoincidentHitsWithoutHoleSizeKeepAFiniteView) {
  TargetPlotView v;
  Hits({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}});
  CurrentTest.Gun.HoleSize = 0;
  v = pages.ScaleTargetView(1.75);
  EXPECT_TRUE(std::isfinite(v.ViewScale));
  EXPECT_NEAR(v.ViewMaxX - v.ViewMinX, kMinimumTargetView, 1e-12);
  EXPECT_NEAR(v.ViewScale, 1.75 / kMinimumTargetView, 1e-9);
  v = pages.ScaleTargetView(0);  // a square of no size
  EXPECT_TRUE(std::isfinite(v.ViewScale));
  EXPECT_GT(v.ViewScale, 0);
}

}  // namespace

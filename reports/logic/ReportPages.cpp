/*
 * Draws the report's pages on the canvas the engine events hand in. BeforePrint records the page
 * geometry (usable width, centre, bottom limit) that every later method reads, so it has to run
 * before NewPage. NewPage resets pen and brush and picks one of the burst, summary, standard or
 * raw-data layouts; all but the burst layout start with the title and logo. The summary and burst
 * layouts can span pages: counters kept across calls (items and rows printed, last shot printed,
 * the done flags) let each call print one page, request the next from the canvas, and resume where
 * the last one stopped. The canvas pointer `c_` and `bodyTop_` are set here and shared by every
 * drawing helper.
 */
#include "ReportPages.h"

#include <algorithm>
#include <cmath>

#include "Helpers.h"
#include "ParameterValues.h"
#include "PrjConst.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "ReportPagesShared.h"
#include "ShotCalculation.h"
#include "ShownStatistics.h"
#include "Statistics.h"
#include "TargetLayout.h"
#include "Units.h"

using namespace report_pages;

namespace {

constexpr const char* kProductName = "Quellon";

// Sample and shot numbers are 1-based and map to 0-based indices, with the sample index first.
double Sample(const TPressureSamples& s, int sample, int shot) {
  return s[sample - 1][shot - 1].get();
}

// Under the default rounding mode, ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEvenInt(double v) {
  return static_cast<int>(std::nearbyint(v));
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// ---- Engine events ----

void ReportPages::ReportSystem1BeforePrint(ReportCanvas& canvas) {
  // The margins are set to zero before they are read, so the widths and margins below are the ones
  // the canvas reports after that call.
  c_ = &canvas;
  canvas.SetMargins(0, 0, 0, 0);
  PageCenterX = canvas.PageWidth() / 2;
  UsableWidth = canvas.PageWidth() - canvas.LeftMargin() - canvas.RightMargin();
  TopMargin = canvas.TopMargin();
  BottomMargin = canvas.BottomMargin();
  // Rows and blocks test their baselines against this limit, which lies 0.75 in above the bottom
  // margin; an 11 in page with no margin gives 10.25.
  BottomLimit = canvas.PageHeight() - BottomMargin - 0.75;
}

void ReportPages::ReportSystem1NewPage(ReportCanvas& canvas) {
  c_ = &canvas;
  canvas.SetPen(kRptBlack, -1);
  canvas.SetBrush(kRptWhite, false);
  const TMeasurementFlags f = GroupFlags();
  // A burst test that is not on the summary page gets the burst layout, which prints its own title
  // and header on its first page.
  if (f.BurstRateOfFire && !SummaryPage) {
    BurstPage();
    return;
  }
  TitleAndLogo();
  if (SummaryPage)
    SummaryReportPage();
  else if (Settings.StandardReport || Settings.LargeSampleReport)
    StandardPage();
  else if (Settings.RawDataReport)
    RawDataPage();
}

void ReportPages::TitleAndLogo() {
  // With a title, the title sits at 0.6 in and the body starts at 0.9 in; without one, the body
  // starts at 0.6 in.
  if (Settings.AllowReportTitle && !Settings.TitleReport.empty()) {
    c_->SetFont(FontName(), 12);
    c_->SetBold(true);
    c_->SetLinePos(0.6);
    c_->PrintCenter(Settings.TitleReport, UsableWidth / 2);
    bodyTop_ = 0.9;
  } else {
    bodyTop_ = 0.6;
  }
  const double left = SummaryPage ? UsableWidth - 1.3 : UsableWidth - 1.5;
  // The logo box is 0.48 in high and ends 0.5 in short of the usable width; it starts 1.3 in from
  // that edge on the summary page and 1.5 in elsewhere.
  c_->PrintBitmapRect(left, bodyTop_, UsableWidth - 0.5, bodyTop_ + 0.48, Logo);
  if (!SummaryPage) {
    // The summary page goes on in the font that is current (its first line).
    BodyFont();
    c_->ClearTabs();
  }
}

double ReportPages::TitleTop() {
  return bodyTop_;
}

// The centred "---- Page N ----" line that continuation pages of the burst layout print at their
// top.
void ReportPages::PageLine() {
  c_->SetFont(FontName(), 12);
  c_->SetBold(true);
  c_->SetLinePos(0.6);
  c_->PrintCenter("---- Page " + std::to_string(PageNumber) + " ----", UsableWidth / 2);
}

// ---- Standard page ----

void ReportPages::StandardPage() {
  const TMeasurementFlags f = GroupFlags();
  const int count = ShotCountClamped();
  PrintHeaderBlock(TitleTop());

  // The gap above the shot table grows to 0.55 in when the first shot that is not omitted peaks
  // high. For first = 1 the test is 1.05 < 0.007 × m, so a peak of 200 (1.4) gives 0.55 and a peak
  // of 100 (0.7) gives 0.4.
  double space = 0.25;
  if (f.PressCurveA) {
    int first = 0;
    for (int n = 1; n <= count; ++n)
      if (!ShotOmitted(n)) {
        first = n;
        break;
      }
    // Only shots up to kMaxNormalShots have pressure samples; each curve is scanned over its 390
    // samples.
    if (first > 0 && first <= kMaxNormalShots) {
      double m = 0;
      for (int s = 1; s <= 390; ++s) {
        m = std::max(m, Sample(PressSamplesA, s, first));
        if (f.PressCurveB) m = std::max(m, Sample(PressSamplesB, s, first));
      }
      space = 0.9 + 0.15 * first < 0.007 * m ? 0.55 : 0.4;
    }
  }
  c_->SetLinePos(c_->LinePos() + space);

  ReportCurveScale curves;
  c_->SetPen(kRptBlack, -2);
  const ReportTableHeading shots = DrawTableHeading(UpperAscii(kProductName) + " SHOT DATA", false);
  for (int n = 1; n <= count; ++n) {
    PrintShotRow(n, shots, curves);
    c_->SetLinePos(c_->LinePos() + 0.025);
  }
  // Recorded before the summary table so that the target square starts just below the shot rows
  // and beside the summary.
  const double shotTableBottom = c_->LinePos();
  c_->SetLinePos(c_->LinePos() + 0.25);
  c_->SetStrikeOut(false);
  c_->SetPen(kRptBlack, -2);
  const ReportTableHeading summary = DrawTableHeading("SUMMARY", true);
  // After the loop this holds the value the last summary row returned, which sets how many leading
  // cells the geometry lines skip.
  int leadTabs = 0;
  for (int k = 1; k <= 5; ++k) {
    leadTabs = PrintSummaryRow(k);
    c_->SetLinePos(c_->LinePos() + 0.025);
  }
  if (f.TargetCoordinates) TargetPlot(summary.TableRight, shotTableBottom, leadTabs);
  c_->SetLinePos(c_->LinePos() + 0.4);
  PrintComments();
}

// The group-geometry lines in the statistics table's tabs after its first leadTabs cells, and the
// target square right of the table, from just below its shot rows.
void ReportPages::TargetPlot(double tableRight, double shotTableBottom, int leadTabs) {
  const struct {
    const char* label;
    int index;
  } lines[] = {
      {"Rad SD:    ", ResRadialSD}, {"Group:    ", ResGroupSize}, {"Mean Radius:    ", ResMeanRadius}};
  // Each value is shown in display distance units with the target's decimals, or as kNoValueText
  // when HasSignedValue rejects it.
  for (const auto& l : lines) {
    c_->SetBold(false);
    c_->Print(Repeat("\t", leadTabs));
    c_->SetBold(true);
    c_->Print(Tab(l.label));
    c_->SetBold(false);
    const double v = Results[static_cast<std::size_t>(l.index)];
    c_->Print((HasSignedValue(v) ? FormatFixedP(v * Units.CvrtDist3to5, 7, ParamDPFormat[kParamTarget])
                                 : kNoValueText) +
              std::string("    "));
    c_->NewLine();
  }

  // The square is 1.75 in on a side, sits 0.2 in right of the table and 0.075 in below the shot
  // rows; `half` is its centre offset.
  const double t = shotTableBottom + 0.075;
  const double l = tableRight + 0.2;
  const double side = 1.75, half = 0.875;
  c_->SetPen(Settings.ColorPrint ? kRptBlue : kRptBlack, -2);
  c_->MoveTo(l, t);
  c_->LineTo(l + side, t);
  c_->LineTo(l + side, t + side);
  c_->LineTo(l, t + side);
  c_->LineTo(l, t);

  const TargetPlotView view = ScaleTargetView(side);
  const double ViewScale = view.ViewScale, ViewMinX = view.ViewMinX, ViewMaxY = view.ViewMaxY;
  // The grid step is chosen in target units from the span the square shows.
  const double g = ChooseGridStep(side / ViewScale, Units.CvrtDist3to5, Units.InvCvrtDist3to5);

  c_->SetPen(kRptBlack, -1);
  // Grid lines pair outward from the centre at multiples of g × ViewScale and stop once a line
  // would come within 0.05 in of the edge. With a spacing of 0.3 in, lines at 0, 0.3 and 0.6 are
  // drawn and 0.9 stops the loop. The first pass (d = 0) draws the centre cross twice.
  for (int i = 0; i < 200; ++i) {
    const double d = i * g * ViewScale;
    if (!(half - d > 0.05)) break;
    for (double x : {l + half - d, l + half + d}) {
      c_->MoveTo(x, t + 0.05);
      c_->LineTo(x, t + side - 0.05);
    }
    for (double y : {t + half - d, t + half + d}) {
      c_->MoveTo(l + 0.05, y);
      c_->LineTo(l + side - 0.05, y);
    }
    if (!(g > 0)) break;  // a step of nothing draws the centre cross only
  }

  // The "Target" caption is centred 0.075 in above the square, and the grid-size line goes 0.15 in
  // below it in three tabs.
  c_->SetLinePos(t - 0.075);
  c_->ClearTabs();
  c_->SetTab(l, TabJustify::Center, side, 3, 0, 0);
  c_->SetBold(true);
  c_->Print("\tTarget");
  c_->SetLinePos(t + side + 0.15);
  c_->ClearTabs();
  c_->SetTab(l, TabJustify::Right, 0.725, 3, 0, 0);
  c_->SetTab(kTabAfterPrevious, TabJustify::Center, 0.3, 3, 0, 0);
  c_->SetTab(kTabAfterPrevious, TabJustify::Left, 0.725, 3, 0, 0);
  c_->Print("\tGrid:");
  c_->SetBold(false);
  // The decimals depend on the step in target units: two when it is below 1, one otherwise.
  c_->Print(Tab(FormatFixedP(g * Units.CvrtDist3to5, 6, g < 1.0 ? 2 : 1)));
  c_->SetBold(true);
  c_->Print(Tab(Units.LabelDist3));
  c_->SetBold(false);

  // Holes are drawn at least 0.02 in in radius, so tiny calibres stay visible.
  const double r = std::max(0.02, ReportHoleSize() / 2 * ViewScale);
  if (Settings.FillBulletHoles) c_->SetBrush(kRptBlack, true);
  c_->SetPen(kRptBlack, -1);
  int hits = 0;
  // ShotTable is indexed from 1, so the count is also clamped to its size.
  const int count = std::min(ShotCountClamped(), kShotTableSize);
  for (int n = 1; n <= count; ++n) {
    if (ShotOmitted(n)) continue;
    const TShotResultRecord& s = ShotTable[n];
    if (!IsHit(s)) continue;
    ++hits;  // only valid hits count for the group centre
    const double X = (s.TargetX - ViewMinX) * ViewScale + l;
    // Target Y grows upward and page y grows downward, so the offset is taken from the view's top.
    const double Y = (ViewMaxY - s.TargetY) * ViewScale + t;
    c_->Ellipse(X - r, Y - r, X + r, Y + r);
  }
  c_->SetBrush(kRptWhite, false);

  if (hits > 1 && Settings.ShowGroupCenter) {
    const double X = (GroupCenterX - ViewMinX) * ViewScale + l;
    const double Y = (ViewMaxY - GroupCenterY) * ViewScale + t;
    // A wide white pass clears a gap first, then the thin red or black cross is drawn over it; its
    // arms reach slightly further down-right than up-left.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0)
        c_->SetPen(kRptWhite, -3);
      else
        c_->SetPen(Settings.ColorPrint ? kRptRed : kRptBlack, -2);
      c_->MoveTo(X - 0.025, Y - 0.025);
      c_->LineTo(X + 0.032, Y + 0.032);
      c_->MoveTo(X + 0.025, Y - 0.025);
      c_->LineTo(X - 0.032, Y + 0.032);
    }
  }
}

// ---- Raw-data page ----

void ReportPages::RawDataPage() {
  const int count = ShotCountClamped();
  PrintHeaderBlock(TitleTop());
  c_->SetLinePos(c_->LinePos() + 0.25);
  PrintRawTimeHeading();
  c_->SetLinePos(c_->LinePos() + 0.025);
  // The time rows and their note are printed only when there is more than one raw time column.
  if (RawTimeColumns(GroupFlags()) > 1) {
    for (int n = 1; n <= count; ++n) {
      PrintRawTimeRow(n);
      c_->SetLinePos(c_->LinePos() + 0.025);
    }
    c_->SetLinePos(c_->LinePos() + 0.1);
    c_->SetBold(true);
    c_->PrintLn("\t\t\tTime data is in microseconds");
    c_->SetBold(false);
  }
  c_->SetLinePos(c_->LinePos() + 0.2);
  PrintComments();
}

// ---- Multi-report summary page ----

std::vector<std::string> SummaryQuantityLabels() {
  // Uses the same filter as the summary rows: only quantities whose summary count is above zero,
  // in table order.
  std::vector<std::string> out;
  for (const ShownQuantity& q : kShownQuantities)
    if (TestSummaryCounts.*q.counter > 0) out.push_back(q.pageLabel);
  return out;
}

void ReportPages::SummaryReportPage() {
  // Page 1 resets the resume counters and saves the current font; later pages restore that font
  // for their heading line.
  if (PageNumber == 1) {
    SummaryItemsPrinted = 0;
    SummaryRowsPrinted = 0;
    SummaryDone = false;
    summaryHeadingFont_ = c_->Font();
  } else {
    // A following page: its heading line in the font of the first page's.
    c_->SetFont(summaryHeadingFont_.name, summaryHeadingFont_.size);
    c_->SetBold(summaryHeadingFont_.bold);
  }
  const double top = TitleTop();
  // The table is 65 % of the usable width, centred on the page.
  const double w = 0.65 * UsableWidth;
  c_->SetLinePos(top + 0.1);
  const double TableLeft = PageCenterX - w / 2;
  c_->ClearTabs();
  c_->SetTab(TableLeft, TabJustify::Center, w, 3, kBoxBottom, 0);
  c_->PrintLn(Tab(std::to_string(SummaryItems.size()) + " Tests Included in Summary"));

  BodyFont();
  c_->SetLinePos(top + 0.3);
  // A line goes on this page when its baseline does not pass the bottom limit; the first line
  // of a page always does, so that every page makes progress.
  bool pageEmpty = true;
  auto fits = [&](double baseline) {
    // The 1e-9 tolerance keeps a baseline that lands exactly on the limit from being pushed over
    // by rounding.
    if (baseline <= BottomLimit + 1e-9 || pageEmpty) {
      pageEmpty = false;
      return true;
    }
    return false;
  };
  auto nextPage = [&] {
    ++PageNumber;
    c_->NewPage();
  };

  // The groups, three to a line.
  const std::size_t items = SummaryItems.size();
  // Groups print three per line in 1.8 in tabs. When a line no longer fits, the page ends here and
  // SummaryItemsPrinted keeps the place for the next call.
  if (SummaryItemsPrinted < items) {
    c_->ClearTabs();
    for (int i = 0; i < 3; ++i)
      c_->SetTab(i == 0 ? TableLeft : kTabAfterPrevious, TabJustify::Left, 1.8, 3, 0, 0);
    c_->SetBold(false);
    while (SummaryItemsPrinted < items) {
      if (!fits(c_->LinePos())) {
        nextPage();
        return;
      }
      for (int k = 0; k < 3 && SummaryItemsPrinted < items; ++k)
        c_->Print(Tab(SummaryItems[SummaryItemsPrinted++]));
      c_->NewLine();
    }
    c_->NewLine();
    c_->NewLine();
  } else if (items == 0) {
    c_->NewLine();
    c_->NewLine();
  }

  std::vector<const ShownQuantity*> rows;
  for (const ShownQuantity& q : kShownQuantities)
    if (TestSummaryCounts.*q.counter > 0) rows.push_back(&q);
  const ShownUnits units = ShownUnitsInEffect();
  constexpr StatisticsOutput kPage = StatisticsOutput::SummaryPage;
  // Three group-geometry lines follow the rows when any test in the summary has target data.
  const std::size_t geometryLines = TestSummaryCounts.Target > 0 ? 3 : 0;
  const std::size_t lines = rows.size() + geometryLines;

  // These line heights let the code foresee whether the heading and the geometry block fit before
  // printing them.
  const double body = c_->Metric().LineHeight(ReportFont{FontName(), BodySize()});
  const double bold = c_->Metric().LineHeight(ReportFont{FontName(), BodySize(), true});
  const double title = c_->Metric().LineHeight(ReportFont{FontName(), 12, true});
  // The title "Summary" and the column headings, on this page with the first line under them.
  auto statisticsHeading = [&] {
    c_->SetFont(FontName(), 12);
    c_->ClearTabs();
    c_->SetTab(TableLeft, TabJustify::Center, w, 3, kBoxBottom, 0);
    c_->SetBold(true);
    c_->PrintLn("\tSummary");

    BodyFont();
    c_->ClearTabs();
    c_->SetTab(TableLeft, TabJustify::Right, 1.6, 3, 0, 0);
    for (int k = 0; k < 6; ++k) c_->SetTab(kTabAfterPrevious, TabJustify::Right, 0.65, 3, 0, 0);
    c_->SetBold(true);
    c_->PrintLn("\t\tShots\tAvg\tSD\tHigh\tLow\tES");
    c_->SetLinePos(c_->LinePos() + 0.05);
  };
  // The heading needs one title line, one bold line and 0.05 in. A continuation page repeats it
  // before the remaining rows.
  const bool headingFits = fits(c_->LinePos() + title + bold + 0.05);
  if (!headingFits) {
    nextPage();
    return;
  }
  statisticsHeading();

  while (SummaryRowsPrinted < rows.size()) {
    if (!fits(c_->LinePos())) {
      nextPage();
      return;
    }
    const ShownQuantity& q = *rows[SummaryRowsPrinted++];
    c_->SetBold(true);
    c_->Print(Tab(q.pageLabel));
    c_->SetBold(false);
    std::string line = Tab(std::to_string(TestSummaryCounts.*q.counter));
    // Every entry as it stands; the ES is the difference of the High and the Low as printed.
    for (int k = ResAverage; k <= ResSpread; ++k) {
      // Five entries, from ResAverage to ResSpread, fill the Avg, SD, High, Low and ES columns.
      // Clock quantities print as a time of day.
      const double v = ShownEntry(q, kPage, Results, k, units);
      line += Tab(q.clock ? FormatTimeOfDay(v) : FormatFixedP(v, q.width, units.Decimals(q.decimals)));
    }
    c_->Print(line);
    c_->NewLine();
    c_->SetLinePos(c_->LinePos() + 0.05);
  }

  if (geometryLines > 0 && SummaryRowsPrinted < lines) {
    // The three group-geometry lines stay together.
    if (!fits(c_->LinePos() + 2 * body)) {
      nextPage();
      return;
    }
    c_->ClearTabs();
    c_->SetTab(TableLeft + 2.1, TabJustify::Right, 0.65, 3, 0, 0);
    c_->SetTab(kTabAfterPrevious, TabJustify::Right, 0.45, 3, 0, 0);
    const std::pair<const char*, int> geo[] = {
        {"Rad SD:", ResRadialSD}, {"Group Size:", ResGroupSize}, {"Mean Radius:", ResMeanRadius}};
    for (const auto& g : geo) {
      c_->SetBold(true);
      c_->Print(Tab(g.first));
      c_->SetBold(false);
      c_->PrintLn(Tab(FormatFixedP(Results[static_cast<std::size_t>(g.second)] * Units.CvrtDist3to5, 7,
                                   ParamDPFormat[kParamTarget])));
    }
    c_->SetLinePos(c_->LinePos() + 0.05);
    // Marks the geometry block as printed, so a later call does not repeat it.
    SummaryRowsPrinted = lines;
  }
  // Reached only once every group, row and geometry line is on a page.
  SummaryDone = true;
}

// ---- Burst layout ----

void ReportPages::BurstPage() {
  const int count = ShotCountClamped();
  // Page 1 prints the title, logo and header itself, because NewPage skips TitleAndLogo for this
  // layout.
  if (PageNumber == 1) {
    TitleAndLogo();
    PrintHeaderBlock(TitleTop());
    LastShotPrinted = 0;
    HeadingHeight = 0.3;
    BurstSummaryDone = false;
    c_->SetLinePos(c_->LinePos() + 0.25);
  }
  // Gives the rows that fit below the line position. When more rows than the remaining rounds need
  // would fit, the remainder is split over the sets: 25 rounds in 2 sets give 12.5 + 0.3 → 13
  // rows, and 10 in 3 sets give 3.63 → 4. A height that is not positive gives 0.
  auto roundsPerSet = [&](double lineHeight, int sets) {
    if (!(lineHeight > 0)) return 0;
    const double room = (BottomLimit - c_->LinePos()) / lineHeight;
    int rows = room > 0 ? static_cast<int>(std::floor(room)) : 0;
    const int start = LastShotPrinted;
    if (start + sets * rows > count) rows = RoundHalfEvenInt(static_cast<double>(count - start) / sets + 0.3);
    return std::max(rows, 0);
  };
  // The rows of `sets` rounds side by side that the count gives. Each row advances by the height
  // the count is made with, so the last one ends above the bottom limit.
  auto printRounds = [&](double rowHeight, int sets, auto printRound) {
    const int rows = roundsPerSet(rowHeight, sets);
    const int start = LastShotPrinted;
    for (int k = 1; k <= rows; ++k) {
      const double y = c_->LinePos();
      for (int s = 0; s < sets; ++s) {
        // Rounds run down each set in turn: with 13 rows, set 0 holds 1–13 and set 1 holds 14–26,
        // and numbers past the count are skipped.
        const int round = start + k + s * rows;
        if (round <= count) {
          printRound(round);
          LastShotPrinted = std::max(LastShotPrinted, round);
        }
      }
      c_->SetLinePos(y + rowHeight);
    }
  };

  if (!Settings.RawDataReport) {
    if (LastShotPrinted < count) {
      if (PageNumber > 1) {
        PageLine();
        c_->NewLine();
        c_->NewLine();
      }
      BodyFont();
      c_->ClearTabs();
      const double y0 = c_->LinePos();
      c_->SetPen(kRptBlack, -2);
      const ReportTableHeading shots = DrawTableHeading(UpperAscii(kProductName) + " SHOT DATA", false);
      HeadingHeight = c_->LinePos() - y0;
      // Burst rows are a 2.3rd of the table heading's height.
      printRounds(HeadingHeight / 2.3, shots.BurstColumnSets, [this](int round) { PrintBurstRow(round); });
    }
    // The closing block needs at least 3.1 heading heights and 0.25 in; it goes to the next page
    // when its own lines (band, titles, five rows each with an empty line, the comments) would
    // pass the bottom limit.
    const double plain = c_->Metric().LineHeight(ReportFont{FontName(), BodySize()});
    const double bold = c_->Metric().LineHeight(ReportFont{FontName(), BodySize(), true});
    // An estimate of the closing block's height: the gap, band and title lines, five rows each
    // with an empty line, the gap before the comments, and two comment lines.
    const double closingBlock = 0.25 + 2.25 * bold + 10 * plain + 0.2 + 2 * plain;
    if (LastShotPrinted >= count && !BurstSummaryDone &&
        c_->LinePos() + std::max(3.1 * HeadingHeight + 0.25, closingBlock) <= BottomLimit) {
      // A line position this near the top means a fresh page, which gets the page line first.
      if (c_->LinePos() < 0.2) {
        PageLine();
        c_->NewLine();
      }
      // The shot table's columns, less the epoch time, centred.
      const ReportColumnTable& t = Columns;
      const ReportTableHeading shots = TableHeading();
      const int n = shots.ColumnCount;
      double w = shots.Right();
      // The summary spans the shot table's width without the epoch column and starts at least 0.5
      // in from the page edge.
      if (t.ColEpoch >= 1 && t.ColEpoch <= n) w -= shots.ColumnWidth(t.ColEpoch);
      const double TableLeft = std::max(0.5, PageCenterX - w / 2 - 0.1);
      BodyFont();
      c_->SetLinePos(c_->LinePos() + 0.25);
      PrintTitleBand(*c_, "SUMMARY", TableLeft + 0.03, w, 3, BandShade());
      c_->ClearTabs();
      int tabs = 0;
      // At most four right-aligned tabs copy the widths of the first columns other than the epoch.
      // The heading's first tab is left blank, and only the velocity and rate titles are printed.
      for (int col = 1; col <= n && tabs < 4; ++col) {
        if (col == t.ColEpoch) continue;
        c_->SetTab(tabs == 0 ? TableLeft : kTabAfterPrevious, TabJustify::Right, shots.ColumnWidth(col), 3, 0,
                   0);
        ++tabs;
      }
      std::string heading = "\t";
      for (int col = 2; col <= n; ++col)
        if (col == t.ColVel || col == t.ColRate)
          heading += Tab(shots.ReportColumnTitle[static_cast<std::size_t>(col)]);
      c_->PrintLn(heading);
      c_->SetBold(false);
      for (int k = 1; k <= 5; ++k) {
        PrintSummaryRow(k);
        c_->NewLine();
      }
      c_->SetLinePos(c_->LinePos() + 0.2);
      PrintComments();
      BurstSummaryDone = true;
    }
  } else {
    if (LastShotPrinted < count) {
      if (c_->LinePos() < 0.2) {
        PageLine();
        c_->NewLine();
      }
      BodyFont();
      c_->ClearTabs();
      c_->SetLinePos(c_->LinePos() + 0.25);
      HeadingHeight = PrintRawTimeHeading();
      // Raw time rows always come in three sets, each one heading height tall.
      printRounds(HeadingHeight, 3, [this](int round) { PrintRawTimeRow(round); });
    }
    // The microseconds note and the comments need 1 in below the last row.
    if (LastShotPrinted >= count && !BurstSummaryDone && c_->LinePos() + 1.0 <= BottomLimit) {
      if (c_->LinePos() < 0.2) {
        PageLine();
        c_->NewLine();
      }
      BodyFont();
      c_->SetLinePos(c_->LinePos() + 0.1);
      c_->ClearTabs();
      c_->SetTab(3.5, TabJustify::Left, 3.0, 3, 0, 0);
      c_->SetBold(true);
      c_->PrintLn("\tTime data is in microseconds");
      c_->SetBold(false);
      c_->SetLinePos(c_->LinePos() + 0.2);
      PrintComments();
      BurstSummaryDone = true;
    }
  }
  // The page number advances on every call, but a new page is requested only while the block is
  // unfinished and the page number is below 20.
  ++PageNumber;
  if (!BurstSummaryDone && PageNumber < 20) c_->NewPage();
}

// The pages of a report, drawn through the report canvas from the group in CurrentTest (or the
// summary of a report run): the page frame with title and logo and the four layouts (standard,
// raw data, and the multi-report summary and the burst layout, both over as many pages as they
// need), the header and comment blocks, the shot table headings, the table rows with the
// pressure curves, and the target plot.
//
// The routines keep the names of the report window's routines they stand for; they read the
// program-wide state (CurrentTest, ShotTable, Results, Settings, Units, the summary counters) as
// that window does. What one section lays out for the next is handed on to it (the table heading
// to its rows, the curve scale from row to row, the statistics rows' lead tabs and the target view
// to the target plot), except the hit extents and the group centre: the target view writes them
// into the program-wide values the target window uses too, and the target plot reads the centre
// from there. The fields below hold only what the report window hands in, the page geometry and
// what a report carries from one page to the next. No widgets here: what the window contributes
// (the logo, the status list, two captions of the main window) is handed in.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReportCanvas.h"
#include "ReportColumns.h"
#include "ReportLayout.h"

// The scale of the pressure curves of a page: set by its first curve (shot n's), kept for the
// others.
struct ReportCurveScale {
  bool FirstCurve = true;
  double CurveScale = 0.007;  // inches per pressure count
};

// The part of the target that the report's target square shows, and its inches per inch.
struct TargetPlotView {
  double ViewMinX = -0.75, ViewMaxX = 0.75, ViewMinY = -0.75, ViewMaxY = 0.75;
  double ViewScale = 1;
};

// A table heading drawn on the canvas: for a standard test its title band, the group headings
// and the column titles (the summary table's first title blank); for a burst test the band and
// the titles of every column set, and nothing for its summary table. The column tabs stay set.
void PrintTableHeading(ReportCanvas& canvas, const ReportTableHeading& heading, const std::string& title,
                       bool isSummary, bool burst, std::optional<RptColor> shade);

// The columns of the raw-time table: 8 with the acoustic target and three screens, 7 with two,
// 4 and 3 with the screens alone, 1 without screens.
int RawTimeColumns(const TMeasurementFlags& flags);

// The narrowest target view, in inches: coincident hits without a hole size still give a view.
inline constexpr double kMinimumTargetView = 0.1;

class ReportPages {
 public:
  // ---- Handed in by the report window ----
  std::shared_ptr<const ReportImage> Logo;
  bool SummaryPage = false;
  int PageNumber = 1;
  // The summary page's list of groups ("name |group") and their count.
  std::vector<std::string> SummaryItems;
  // Captions of the main window's two optional load labels.
  std::string LabelLoad12Caption, LabelLoad13Caption;
  // The columns of the group being printed.
  ReportColumnTable Columns;

  // ---- Page geometry (ReportSystem1BeforePrint) ----
  double PageCenterX = 4.25;
  double UsableWidth = 8.5;
  double TopMargin = 0, BottomMargin = 0;
  double BottomLimit = 10.25;

  // ---- State carried from page to page ----
  // The burst layout: the height of its heading block (its line spacing), the highest round
  // printed so far, whether its closing block is printed.
  double HeadingHeight = 0.3;
  int LastShotPrinted = 0;
  bool BurstSummaryDone = false;
  // The multi-report summary over several pages: groups listed and statistics lines printed so
  // far (the three group-geometry lines count as lines too), and whether the last is printed.
  std::size_t SummaryItemsPrinted = 0;
  std::size_t SummaryRowsPrinted = 0;
  bool SummaryDone = false;

  // ---- The engine's events ----
  // Page geometry from the canvas; the printer margins become 0.
  void ReportSystem1BeforePrint(ReportCanvas& canvas);
  void ReportSystem1NewPage(ReportCanvas& canvas);

  // ---- Sections ----
  void PrintHeaderBlock(double top);
  void PrintComments();
  // The heading of the group's shot table (or of its summary table) at the current line: its
  // title band, group headings and column titles; the column tabs stay set for the rows. Returns
  // where the columns lie, measured in the current font.
  ReportTableHeading DrawTableHeading(const std::string& title, bool isSummary);
  // The same geometry in the bold body font, without drawing (while a page is drawn: it measures
  // with the page's canvas).
  ReportTableHeading TableHeading() const;
  // Shot n in the column tabs, with its pressure curves right of the table: the first curve of
  // the page sets the scale of the others.
  void PrintShotRow(int n, const ReportTableHeading& table, ReportCurveScale& curves);
  // Statistics row k (1 Avg .. 5 ES); returns the tabs its cells before the target columns
  // took (with the label's), where the page's "Rad SD:" lines go on.
  int PrintSummaryRow(int k);
  void PrintBurstRow(int n);
  // Returns the height of its title band.
  double PrintRawTimeHeading();
  void PrintRawTimeRow(int n);
  // The view of the target plot's square of side `size`, from the group's hits. It writes the
  // program-wide hit extents and group centre of the target views (HitMinX .., GroupCenterX,
  // GroupCenterY) when the group has shots; the target plot reads the centre back from there.
  TargetPlotView ScaleTargetView(double size);

  // ---- Text layout on the current canvas ----
  void SetHeaderTabs(int layout, double M, double G);
  std::string FitToTab(const std::string& text, int tab);
  std::string HeaderValue(int n, double value);
  // The text wrapped into NoteLine, lineCount lines (at most 3) of the widths NoteWidth; false
  // when text was left over.
  bool WrapNote(const std::string& text, int lineCount, const std::array<double, 3>& NoteWidth,
                std::array<std::string, 3>& NoteLine);
  int FitChars(const std::string& text, bool wordBreak, double width);

  // The body font of the settings ("Times New Roman" 9 or "Arial" 8).
  std::string FontName() const;
  double BodySize() const;

 private:
  void BodyFont();
  void TitleAndLogo();
  void StandardPage();
  void RawDataPage();
  void SummaryReportPage();
  void BurstPage();
  void PageLine();
  void TargetPlot(double tableRight, double shotTableBottom, int leadTabs);
  static std::optional<RptColor> BandShade();
  double TitleTop();
  int ShotCountClamped() const;

  ReportCanvas* c_ = nullptr;
  double bodyTop_ = 0.6;
  ReportFont summaryHeadingFont_;
};

// The bullet-hole size of the group's gun, inches; 0 for a stored size that is no size.
double ReportHoleSize();

// The multi-report summary page's "shots fired" quantities: the lines the page prints for the
// counters now set (labels in order).
std::vector<std::string> SummaryQuantityLabels();

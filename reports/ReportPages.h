// The pages of a report, drawn through the report canvas from the group in CurrentTest (or the
// summary of a report run): the page frame with title and logo and the four layouts (standard,
// raw data, and the multi-report summary and the burst layout, both over as many pages as they
// need), the header and comment blocks, the shot table headings, the table rows with the
// pressure curves, and the target plot.
//
// The routines keep the names of the report window's routines they stand for and its drawing
// state as public fields; they read the program-wide state (CurrentTest, ShotTable, Results,
// Settings, Units, the summary counters) as that window does. No widgets here: what the window
// contributes (the logo, the status list, two captions of the main window) is handed in.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ReportCanvas.h"
#include "ReportColumns.h"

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

  // ---- Page-frame and table state ----
  double TableLeft = 0;
  double TableRight = 0;
  double BandLeft = 0;
  double ShotTableBottom = 0;
  bool FirstCurve = true;
  double CurveScale = 0.007;
  int LeadTabs = 0;
  double HeadingHeight = 0.3;
  bool BurstSummaryDone = false;
  int LastShotPrinted = 0;
  int BurstColumnSets = 2;
  // The multi-report summary over several pages: groups listed and statistics lines printed so
  // far (the three group-geometry lines count as lines too), and whether the last is printed.
  std::size_t SummaryItemsPrinted = 0;
  std::size_t SummaryRowsPrinted = 0;
  bool SummaryDone = false;
  int RawColumns = 0;
  double ViewMinX = 0, ViewMaxX = 0, ViewMinY = 0, ViewMaxY = 0, ViewScale = 1;
  double HeaderMid = 0;
  std::array<std::string, 7> ReportGroupText{};
  std::array<std::string, 21> ReportColumnTitle{};
  std::array<double, 22> ReportColumnX{};
  std::array<double, 7> ReportGroupX{};
  std::array<double, 7> ReportGroupWidth{};
  std::array<std::string, 3> NoteLine{};
  std::array<double, 3> NoteWidth{};

  // ---- The engine's events ----
  // Page geometry from the canvas; the printer margins become 0.
  void ReportSystem1BeforePrint(ReportCanvas& canvas);
  void ReportSystem1NewPage(ReportCanvas& canvas);

  // ---- Sections ----
  void PrintHeaderBlock(double top);
  void PrintComments();
  void DrawTableHeading(const std::string& title, bool isSummary);
  void PrintShotRow(int n);
  void PrintSummaryRow(int k);
  void PrintBurstRow(int n);
  void PrintRawTimeHeading();
  void PrintRawTimeRow(int n);
  void ScaleTargetView(double size);

  // ---- Text layout on the current canvas ----
  void SetHeaderTabs(int layout, double M, double G);
  std::string FitToTab(const std::string& text, int tab);
  std::string HeaderValue(int n, double value);
  bool WrapNote(const std::string& text, int lineCount);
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
  void TargetPlot();
  double TitleTop();
  int ShotCountClamped() const;

  ReportCanvas* c_ = nullptr;
  double bodyTop_ = 0.6;
  ReportFont summaryHeadingFont_;
};

// A shot whose impact the target plot shows: x above the no-value mark, both coordinates finite.
bool IsReportHit(const TShotResultRecord& shot);
// The bullet-hole size of the group's gun, inches; 0 for a stored size that is no size.
double ReportHoleSize();

// The multi-report summary page's "shots fired" quantities: the lines the page prints for the
// counters now set (labels in order).
std::vector<std::string> SummaryQuantityLabels();

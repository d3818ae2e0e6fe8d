// Laying text into the report's cells: the tab layouts of the header rows as a data table,
// shortening a text with "..." until it fits its tab, "N/A" for the values of absent equipment,
// the word wrap of a note into lines, the small text cleaners, the place of a table's columns
// and group headings on the page, and the shaded title band. Widths come from a measure
// function (the canvas's text width in its current font), so all of this is tested with a fixed
// metric.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PrjConst.h"
#include "ReportCanvas.h"
#include "ReportColumns.h"

using TextMeasure = std::function<double(const std::string&)>;

// ---- Header tab layouts ----

struct HeaderTabSpec {
  int group;  // 1, 2, 3: the tab starts its column group; 0: right after the previous tab
  TabJustify justify;
  double perGroup;  // width = perGroup x G + plus
  double plus;
};

struct HeaderLayoutSpec {
  int number;
  double shift;  // the first group starts at M - 2G + shift
  std::vector<HeaderTabSpec> tabs;
};

// Layouts 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19; null for any other number.
const HeaderLayoutSpec* FindHeaderLayout(int number);

// The tabs of a layout for the third group's left edge M and the group width G: every tab with a
// margin of 0.03 in, no lines and no shade. Empty for an unknown layout.
std::vector<ReportTab> HeaderTabs(int number, double M, double G);

// Clears the canvas's tabs and sets the layout.
void SetHeaderTabs(ReportCanvas& canvas, int number, double M, double G);

// ---- Fitting and wrapping ----

// The text when it is not wider than width; otherwise the longest prefix that fits together with
// "..." (the text itself when no shorter candidate could be built).
std::string FitToWidth(const std::string& text, double width, const TextMeasure& measure);

// Blanks for every character below 32; the length stays.
std::string ControlCharsToSpaces(const std::string& text);
// Trimmed, and no blank after a blank.
std::string CollapseSpaces(const std::string& text);
// How many leading characters of the text fill a line of the width (see the note wrap).
int FitChars(const std::string& text, bool wordBreak, double width, const TextMeasure& measure);

// Wraps the text into lineCount lines (at most 3) of the widths; false when text was left over.
bool WrapNote(const std::string& text, int lineCount, const std::array<double, 3>& widths,
              const TextMeasure& measure, std::array<std::string, 3>& lines);

// ---- Header values ----

// "N/A" in place of the formatted value when the group lacks the equipment that parameter n
// belongs to, else the formatted text.
std::string HeaderValueText(int n, const std::string& formatted, const TMeasurementFlags& flags);

// The text trimmed, every leading and trailing `ch` removed, trimmed again; a text of nothing but
// `ch` (or empty) comes back trimmed only.
std::string StripEnds(const std::string& text, char ch);

// ---- Table headings ----

// Where a table's columns and group headings lie on the page: what the heading prints and the
// rows beside and below it read. Positions in inches; the column and group positions from
// TableLeft.
struct ReportTableHeading {
  int ColumnCount = 0;                           // columns 1 .. ColumnCount
  int GroupCount = 0;                            // group headings 1 .. GroupCount
  std::array<std::string, 7> ReportGroupText{};  // stripped and dash-filled again; the time of
                                                 // flight's replaced by the distance
  std::array<std::string, 21> ReportColumnTitle{};
  std::array<double, 22> ReportColumnX{};  // left edge of column c; [ColumnCount + 1] the right edge
  std::array<double, 7> ReportGroupX{};    // left edge of group heading g
  std::array<double, 7> ReportGroupWidth{};
  double Spacing = 0;                  // between the columns
  double TableLeft = 0;                // page x of the table's left edge
  double TableRight = 0;               // TableLeft + the right edge: where the pressure curves begin
  double BandLeft = 0, BandWidth = 0;  // the title band
  int BurstColumnSets = 1;             // column sets side by side: 2 or 3 for a burst test
  double SetStride = 0;                // from one set's left edge to the next

  double Right() const { return ReportColumnX[static_cast<std::size_t>(ColumnCount + 1)]; }
  double ColumnWidth(int c) const {
    return ReportColumnX[static_cast<std::size_t>(c + 1)] - ReportColumnX[static_cast<std::size_t>(c)];
  }
};

// The heading of the shot and summary tables of the columns and the measurement flags of a
// group on a page usableWidth wide; `distanceText` replaces the time-of-flight group's text,
// `bold` measures a text in the bold table font. A burst test's columns come in two or three
// sets side by side.
ReportTableHeading TableHeadingLayout(const ReportColumnTable& columns, const TMeasurementFlags& flags,
                                      double usableWidth, const std::string& distanceText,
                                      const TextMeasure& bold);

// The time-of-flight group's text: the screen-2-to-target distance in display units with one
// decimal, "xxx" when it is not above 0, then " " and the distance label.
std::string TimeOfFlightHeading(const TTestRecord& test, double cvrtDist1, const std::string& labelDist0);

// ---- Title band ----

// The title, bold and centred in one tab from left over width with a line at its bottom (the
// current pen), shaded 25 % in `shade` when there is one; then a quarter of the band's height
// further down. The tabs are cleared first; returns the band's height.
double PrintTitleBand(ReportCanvas& canvas, const std::string& title, double left, double width, int margin,
                      std::optional<RptColor> shade);

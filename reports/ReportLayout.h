// Laying text into the report's cells: the tab layouts of the header rows as a data table,
// shortening a text with "..." until it fits its tab, "N/A" for the values of absent equipment,
// the word wrap of a note into lines, and the small text cleaners. Widths come from a measure
// function (the canvas's text width in its current font), so all of this is tested with a fixed
// metric.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "PrjConst.h"
#include "ReportCanvas.h"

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

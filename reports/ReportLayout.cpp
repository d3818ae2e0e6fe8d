/*
 * Header tab layouts are kept as a data table that FindHeaderLayout searches and HeaderTabs turns
 * into concrete tabs, which SetHeaderTabs puts on the canvas. The text helpers work only through a
 * caller's measure function. WrapNote cleans a note with ControlCharsToSpaces and TrimText, fills
 * each line with FitChars and tidies each line with CollapseSpaces.
 */
#include "ReportLayout.h"

#include "Helpers.h"

namespace {

using J = TabJustify;
constexpr J R = J::Right;
constexpr J L = J::Left;

// The table is built once, on the first call, and lives for the program, so FindHeaderLayout can
// return pointers into it. join concatenates the shared group fragments in order.
const std::vector<HeaderLayoutSpec>& Layouts() {
  // First group: label, value, unit cells from M - 2G; second group from M - G; third from M.
  static const std::vector<HeaderTabSpec> first3 = {{1, R, 0, 0.9}, {0, R, 0, 0.5}, {0, L, 1, -1.45}};
  static const std::vector<HeaderTabSpec> first2 = {{1, R, 0, 0.9}, {0, L, 1, -0.95}};
  static const std::vector<HeaderTabSpec> second3 = {{2, R, 0, 1.0}, {0, R, 0, 0.5}, {0, L, 1, -1.55}};
  static const std::vector<HeaderTabSpec> second2 = {{2, R, 0, 1.0}, {0, L, 1, -1.05}};
  static const std::vector<HeaderTabSpec> third3 = {{3, R, 0, 0.9}, {0, R, 0, 0.5}, {0, L, 1, -1.45}};
  static const std::vector<HeaderTabSpec> third2 = {{3, R, 0, 0.9}, {0, L, 1, -0.95}};
  static const std::vector<HeaderTabSpec> thirdNote = {{3, R, 0, 0.4}, {0, L, 1, -0.45}};
  static const std::vector<HeaderTabSpec> thirdLine = {{3, L, 1, -0.05}};
  auto join = [](std::initializer_list<std::vector<HeaderTabSpec>> parts) {
    std::vector<HeaderTabSpec> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  static const std::vector<HeaderLayoutSpec> layouts = {
      {1,
       0,
       {{1, R, 0, 0.4},
        {0, L, 1, -0.65},
        {0, R, 0, 0.2},
        {2, R, 0, 0.4},
        {0, L, 1, -0.45},
        {3, R, 0, 0.4},
        {0, L, 1, -0.45}}},
      {2, 0, join({first3, second2, third2})},
      {4, 0, join({first3, second3, third3})},
      {5, 0, join({first3, second3, third2})},
      {6, 0, join({first3, second3, thirdNote})},
      {7, 0, join({first3, second3, thirdLine})},
      {9, 0, join({first2, second2, third2})},
      {10, 0, join({first2, second2, third3})},
      {11, 0, join({{{1, R, 0, 0.4}, {0, L, 1.98, -0.4}}, thirdLine})},
      {12, 0, join({first3, second2, third3})},
      {14, 0, join({{{1, R, 0, 0.9}, {0, R, 0, 0.65}}, second3, thirdNote})},
      {15,
       -0.4,
       {{1, R, 0, 0.4},
        {0, L, 1, -0.25},
        {0, R, 0, 0.2},
        {2, R, 0, 0.4},
        {0, L, 1, -0.45},
        {3, R, 0, 0.4},
        {0, L, 1, -0.45}}},
      {16, 0, join({first3, {{2, R, 0, 0.5}, {0, L, 1, -0.55}}, third2})},
      {17, 0, join({first3, second2, third2})},
      {18, 0, join({{{1, R, 0, 0.4}, {0, L, 1, -0.45}}, second3, thirdLine})},
      {19, 0, {{1, R, 0, 0.4}, {0, L, 1, -0.45}, {2, R, 0, 0.5}, {0, L, 1, -0.55}}},
  };
  return layouts;
}

}  // namespace

const HeaderLayoutSpec* FindHeaderLayout(int number) {
  for (const HeaderLayoutSpec& l : Layouts())
    if (l.number == number) return &l;
  return nullptr;
}

// Worked example for layout 2 with M = 5 and G = 2: the first tab starts at 5 - 4 = 1 with width
// 0.9. The next starts at 1.9 with width 0.5. The third starts at 2.4 with width 2 - 1.45 = 0.55.
// That group ends at 2.95, just before the second group at M - G = 3.
std::vector<ReportTab> HeaderTabs(int number, double M, double G) {
  std::vector<ReportTab> tabs;
  const HeaderLayoutSpec* layout = FindHeaderLayout(number);
  if (!layout) return tabs;
  for (const HeaderTabSpec& t : layout->tabs) {
    ReportTab tab;
    switch (t.group) {
      case 1:
        // Only the first group takes the layout's shift; tabs in groups 2 and 3 start at fixed
        // edges.
        tab.left = M - 2 * G + layout->shift;
        break;
      case 2:
        tab.left = M - G;
        break;
      case 3:
        tab.left = M;
        break;
      default:
        // A chained tab starts at the previous tab's right edge, or at 0 if it is the first tab.
        tab.left = tabs.empty() ? 0 : tabs.back().left + tabs.back().width;
    }
    tab.justify = t.justify;
    tab.width = t.perGroup * G + t.plus;
    tab.margin = 0.03;
    tabs.push_back(tab);
  }
  return tabs;
}

void SetHeaderTabs(ReportCanvas& canvas, int number, double M, double G) {
  canvas.ClearTabs();
  for (const ReportTab& t : HeaderTabs(number, M, G)) canvas.SetTab(t.left, t.justify, t.width, 3, 0, 0);
}

// Drops one character per step and measures the prefix plus "...". If even one character with
// "..." is too wide, that candidate is still returned, so the result can exceed width.
std::string FitToWidth(const std::string& text, double width, const TextMeasure& measure) {
  if (measure(text) <= width) return text;
  int n = static_cast<int>(text.size());
  std::string candidate = text;
  while (measure(candidate) > width) {
    --n;
    if (n < 1) break;
    candidate = text.substr(0, static_cast<std::size_t>(n)) + "...";
  }
  return candidate;
}

std::string ControlCharsToSpaces(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

// Only ' ' is collapsed; other whitespace is kept as it is.
std::string CollapseSpaces(const std::string& text) {
  const std::string t = TrimText(text);
  std::string out;
  for (char c : t) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// i grows until the prefix no longer fits or reaches the text's end. A word break at the last
// blank is taken only if it fills at least 80% of the width. Example: with width 10 and 1 per
// character, a blank at index 6 gives 7, which is under 8, so 10 characters are cut mid-word. A
// blank at index 8 gives 9, which is accepted.
int FitChars(const std::string& text, bool wordBreak, double width, const TextMeasure& measure) {
  const int len = static_cast<int>(text.size());
  if (len == 0) return 0;
  auto first = [&](int n) { return text.substr(0, static_cast<std::size_t>(n)); };
  int i = 1;
  while (measure(first(i)) <= width && i < len) ++i;
  int j = i;
  if (wordBreak) {
    const auto blank = first(i).rfind(' ');
    if (blank != std::string::npos) j = static_cast<int>(blank) + 1;
  }
  const double wj = measure(first(j));
  if (wj <= width && wj >= 0.8 * width) return j;
  // i is one past the fit when the loop stopped on overflow, so step back one character.
  return measure(first(i)) > width ? i - 1 : i;
}

bool WrapNote(const std::string& text, int lineCount, const std::array<double, 3>& widths,
              const TextMeasure& measure, std::array<std::string, 3>& lines) {
  lines = {};
  bool result = true;
  if (lineCount > 3) lineCount = 3;
  std::string s = TrimText(ControlCharsToSpaces(text));
  if (s.empty()) return result;
  // A note that fits the first line whole takes one line, even if lineCount allows more.
  if (measure(s) <= widths[0]) {
    lines[0] = CollapseSpaces(s);
    return result;
  }
  for (int i = 0; i < lineCount; ++i) {
    if (s.empty()) break;
    const bool last = i == lineCount - 1;
    // The last line is filled without a word break, so it uses every character that fits.
    const int n = FitChars(s, !last, widths[static_cast<std::size_t>(i)], measure);
    lines[static_cast<std::size_t>(i)] = CollapseSpaces(s.substr(0, static_cast<std::size_t>(n)));
    // The rest is trimmed so the next line does not start with the blank that the break left
    // behind.
    s = TrimText(RightChars(s, static_cast<int>(s.size()) - n));
    if (last && !s.empty()) result = false;
  }
  return result;
}

// The checks run in order, and the first one that matches gives "N/A". Parameters 38, 39 and 45
// are "N/A" both without transducers and with transducers but no XducerAB.
std::string HeaderValueText(int n, const std::string& formatted, const TMeasurementFlags& flags) {
  auto in = [n](std::initializer_list<int> set) {
    for (int k : set)
      if (k == n) return true;
    return false;
  };
  if (!flags.EquipPressXducers && in({27, 43, 44, 47, 38, 39, 45})) return "N/A";
  if (flags.EquipPressXducers && !flags.EquipXducerAB && in({38, 39, 45})) return "N/A";
  if (!flags.EquipMuzzleScreens && in({2, 3, 46})) return "N/A";
  if (!flags.EquipAcousticTarget && in({5, 6})) return "N/A";
  return formatted;
}

// Example with '*': " **a b* " gives "a b". "***" comes back as "***", because a == b.
std::string StripEnds(const std::string& text, char ch) {
  const std::string t = TrimText(text);
  std::size_t a = 0, b = t.size();
  while (a < b && t[a] == ch) ++a;
  while (b > a && t[b - 1] == ch) --b;
  if (a == b) return t;
  return TrimText(t.substr(a, b - a));
}

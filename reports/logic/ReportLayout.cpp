/*
 * Layout helpers for the reports. Numbered header layouts are turned into tab stops placed against
 * a middle position M and a group width G. Texts are fitted and notes wrapped against a measure
 * the caller passes in, and header values become "N/A" when the equipment flags say so. The table
 * heading gets its column positions, spacing, dashed group headings and table and band positions
 * from the column table, and a title band is printed through the canvas.
 */
#include "ReportLayout.h"

#include <algorithm>
#include <cmath>

#include "Helpers.h"
#include "ReportFormat.h"

namespace {

using J = TabJustify;
constexpr J R = J::Right;
constexpr J L = J::Left;

// As HeaderTabs reads them, a tab spec is {group, justify, perGroup, plus}: group 1 to 3 picks the
// start and 0 follows the previous tab, and the width is perGroup * G + plus. In most layouts the
// cells of a group add up to G - 0.05; e.g. first3 gives 0.9 + 0.5 + (G - 1.45).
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
  // A number without an entry here, such as 3 or 8, makes FindHeaderLayout return null and
  // HeaderTabs return no tabs.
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

std::vector<ReportTab> HeaderTabs(int number, double M, double G) {
  std::vector<ReportTab> tabs;
  const HeaderLayoutSpec* layout = FindHeaderLayout(number);
  if (!layout) return tabs;
  for (const HeaderTabSpec& t : layout->tabs) {
    ReportTab tab;
    switch (t.group) {
      case 1:
        // Only the first group takes the layout's shift; e.g. layout 15 moves it 0.4 inch to the
        // left.
        tab.left = M - 2 * G + layout->shift;
        break;
      case 2:
        tab.left = M - G;
        break;
      case 3:
        tab.left = M;
        break;
      default:
        // A group 0 spec placed as the first tab would start at 0.
        tab.left = tabs.empty() ? 0 : tabs.back().left + tabs.back().width;
    }
    tab.justify = t.justify;
    tab.width = t.perGroup * G + t.plus;
    // 0.03 is what the 3 hundredths passed to SetTab by SetHeaderTabs give as well.
    tab.margin = 0.03;
    tabs.push_back(tab);
  }
  return tabs;
}

void SetHeaderTabs(ReportCanvas& canvas, int number, double M, double G) {
  canvas.ClearTabs();
  // Header tabs get no border lines and no shade.
  for (const ReportTab& t : HeaderTabs(number, M, G)) canvas.SetTab(t.left, t.justify, t.width, 3, 0, 0);
}

std::string FitToWidth(const std::string& text, double width, const TextMeasure& measure) {
  // When the text is too wide, characters are dropped from its end and "..." is added until it
  // fits. If even one character and "..." are too wide, that is what is returned, still over the
  // width.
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
  // Bytes below 32, such as tab and line ends, become spaces; bytes from 128 up are kept, because
  // of the unsigned cast.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

std::string CollapseSpaces(const std::string& text) {
  const std::string t = TrimText(text);
  std::string out;
  for (char c : t) {
    // Runs of spaces become a single space.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

int FitChars(const std::string& text, bool wordBreak, double width, const TextMeasure& measure) {
  const int len = static_cast<int>(text.size());
  if (len == 0) return 0;
  auto first = [&](int n) { return text.substr(0, static_cast<std::size_t>(n)); };
  int i = 1;
  while (measure(first(i)) <= width && i < len) ++i;
  int j = i;
  if (wordBreak) {
    // With word breaks, the cut goes after the last blank among the first i characters.
    const auto blank = first(i).rfind(' ');
    if (blank != std::string::npos) j = static_cast<int>(blank) + 1;
  }
  const double wj = measure(first(j));
  // The word break is only taken when it fills at least 80 percent of the width; e.g. with a width
  // of 2.0, a break at 1.7 is kept and one at 1.2 falls back to a character break.
  if (wj <= width && wj >= 0.8 * width) return j;
  // Returns 0 when even the first character is too wide.
  return measure(first(i)) > width ? i - 1 : i;
}

bool WrapNote(const std::string& text, int lineCount, const std::array<double, 3>& widths,
              const TextMeasure& measure, std::array<std::string, 3>& lines) {
  lines = {};
  bool result = true;
  if (lineCount > 3) lineCount = 3;
  std::string s = TrimText(ControlCharsToSpaces(text));
  if (s.empty()) return result;
  // A note that fits the first line whole is returned as one line with its spaces collapsed.
  if (measure(s) <= widths[0]) {
    lines[0] = CollapseSpaces(s);
    return result;
  }
  for (int i = 0; i < lineCount; ++i) {
    if (s.empty()) break;
    // The last line breaks between characters rather than words, so that it holds as much as
    // possible.
    const bool last = i == lineCount - 1;
    const int n = FitChars(s, !last, widths[static_cast<std::size_t>(i)], measure);
    lines[static_cast<std::size_t>(i)] = CollapseSpaces(s.substr(0, static_cast<std::size_t>(n)));
    // What is left is trimmed and goes to the next line; text still left after the last line makes
    // the result false.
    s = TrimText(RightChars(s, static_cast<int>(s.size()) - n));
    if (last && !s.empty()) result = false;
  }
  return result;
}

std::string HeaderValueText(int n, const std::string& formatted, const TMeasurementFlags& flags) {
  auto in = [n](std::initializer_list<int> set) {
    for (int k : set)
      if (k == n) return true;
    return false;
  };
  // Items 38, 39 and 45 show N/A without pressure transducers, and also when there are transducers
  // but EquipXducerAB is off.
  if (!flags.EquipPressXducers && in({27, 43, 44, 47, 38, 39, 45})) return "N/A";
  if (flags.EquipPressXducers && !flags.EquipXducerAB && in({38, 39, 45})) return "N/A";
  if (!flags.EquipMuzzleScreens && in({2, 3, 46})) return "N/A";
  if (!flags.EquipAcousticTarget && in({5, 6})) return "N/A";
  return formatted;
}

std::string StripEnds(const std::string& text, char ch) {
  const std::string t = TrimText(text);
  // The text is trimmed, the character is stripped from both ends and the result trimmed again;
  // e.g. "-- Muzzle --" gives "Muzzle". A text made only of that character comes back trimmed but
  // whole.
  std::size_t a = 0, b = t.size();
  while (a < b && t[a] == ch) ++a;
  while (b > a && t[b - 1] == ch) --b;
  if (a == b) return t;
  return TrimText(t.substr(a, b - a));
}

// ---- Table headings ----

std::string TimeOfFlightHeading(const TTestRecord& test, double cvrtDist1, const std::string& labelDist0) {
  // Example: 100 to the target, 5 to screen 1 and 10 between screens 1 and 3 give 100 - 5 - 5 =
  // 90, which prints as "90.0" before the label. A distance of zero or less, or one that is not
  // finite, prints "xxx".
  const double d = (test.MuzlToTrgt - test.MuzlToScr1 - test.Scr1ToScr3 / 2) * cvrtDist1;
  return (d > 0 && std::isfinite(d) ? FormatFixedP(d, 9, 1) : std::string("xxx")) + " " + labelDist0;
}

ReportTableHeading TableHeadingLayout(const ReportColumnTable& t, const TMeasurementFlags& f,
                                      double usableWidth, const std::string& distanceText,
                                      const TextMeasure& width) {
  auto U = [](int i) { return static_cast<std::size_t>(i); };
  ReportTableHeading h;
  const bool burst = f.BurstRateOfFire;
  // The counts are clamped to the arrays: 20 columns and 6 groups.
  const int n = std::clamp(t.ColumnCount, 0, 20);
  const int groups = std::clamp(t.GroupCount, 0, 6);
  h.ColumnCount = n;
  h.GroupCount = groups;
  h.ReportGroupText = t.GroupText;
  h.ReportColumnTitle = t.ColumnTitle;
  // Dashes already in a heading are stripped, so that dashFill below rebuilds them to the width.
  for (int g = 1; g <= groups; ++g) h.ReportGroupText[U(g)] = StripEnds(h.ReportGroupText[U(g)], '-');
  // The time-of-flight heading is replaced with the distance text passed in.
  if (f.TimeOfFlight && t.TOFGroup >= 1 && t.TOFGroup <= 6) h.ReportGroupText[U(t.TOFGroup)] = distanceText;

  // The time and BC columns are as wide as their samples, the others as their titles.
  auto sizedTitle = [&](int c) {
    const std::string& title = h.ReportColumnTitle[U(c)];
    if (title == "Time") return std::string("23:59:59");
    if (title == "BC") return std::string("0.123");
    return title;
  };
  std::string all;
  for (int c = 1; c <= n; ++c) all += sizedTitle(c);
  all += "  ";
  // The spacing S shares what the titles leave of 75 percent of the width, less 0.75, over the
  // gaps between columns. E.g. a width of 10 gives A = 6.75, and 12 columns whose titles take 4.0
  // give 2.75 / 11 = 0.25, capped to 0.22.
  const double A = usableWidth * 0.75 - 0.75;
  double S = n >= 2 ? (A - width(all)) / (n - 1) : 0;
  S = std::min(S, burst ? 0.18 : (n > 10 ? 0.22 : 0.25));
  h.Spacing = S;

  auto& X = h.ReportColumnX;
  // Column 1 starts at 0.1; each later column starts at the one before plus that one's sized title
  // and S.
  if (n >= 1) X[1] = 0.1;
  for (int c = 2; c <= n; ++c) X[U(c)] = X[U(c - 1)] + S + width(sizedTitle(c - 1));
  if (n >= 1) {
    double right;
    // X[n + 1] is the table's right end: with pressure curve A it is one more step of the last
    // gap, in burst mode the last title plus S, and otherwise the width of "1234567" past the last
    // column.
    if (f.PressCurveA && n >= 2)
      right = 2 * X[U(n)] - X[U(n - 1)];
    else if (burst)
      right = X[U(n)] + S + width(h.ReportColumnTitle[U(n)]);
    else
      right = X[U(n)] + width("1234567");
    X[U(n + 1)] = right;
  }
  const double R = X[U(n + 1)];
  // Indices are clamped to 0..21, so c + 2 after the last column stays inside the array.
  auto x = [&](int c) { return X[U(std::clamp(c, 0, 21))]; };

  // The first and last column of the details each pressure channel shows.
  struct Channel {
    // A first of 99999 and a last of 0 mean that no detail of the channel is shown.
    int shown = 0, first = 99999, last = 0;
    bool placed = false;
  };
  auto extent = [&](std::initializer_list<std::pair<bool, int>> details) {
    Channel ch;
    for (const auto& d : details) {
      if (!d.first || d.second <= 0) continue;
      ++ch.shown;
      if (d.second < ch.first) ch.first = d.second;
      if (d.second > ch.last) ch.last = d.second;
    }
    return ch;
  };
  Channel a = extent({{f.PeakPressA, t.ColPeakA},
                      {f.TimeToPeakA, t.ColTimeA},
                      {f.RiseTimeA, t.ColRiseA},
                      {f.AreaUnderCurveA, t.ColAreaA}});
  Channel b = extent({{f.PeakPressB, t.ColPeakB},
                      {f.TimeToPeakB, t.ColTimeB},
                      {f.RiseTimeB, t.ColRiseB},
                      {f.AreaUnderCurveB, t.ColAreaB}});

  // A group heading filled with dashes on both sides until it spans what it heads.
  auto dashFill = [&](std::string& text, double available) {
    int k = 0;
    while (k < 400 && width(text + std::string(U(2 * k), '-') + "--") < available) ++k;
    text = std::string(U(k), '-') + text + std::string(U(k), '-');
  };
  for (int g = 1; g <= groups; ++g) {
    const int c = std::clamp(t.GroupColumn[U(g)], 1, 20);
    std::string& text = h.ReportGroupText[U(g)];
    if (text == "Muzzle" || text == "Target") {
      // Muzzle and Target span two columns: the space runs from the first column's start to the
      // end of the second column's title.
      const double available = width(h.ReportColumnTitle[U(std::min(c + 1, 20))]) + x(c + 1) - x(c);
      h.ReportGroupWidth[U(g)] = x(c + 2) - x(c);
      h.ReportGroupX[U(g)] = x(c);
      dashFill(text, available);
    } else if (text == "Pressure") {
      // The first Pressure heading goes to channel A when A shows two or more details, and any
      // other to channel B.
      Channel& ch = (a.shown >= 2 && !a.placed) ? a : b;
      ch.placed = true;
      const int first = ch.first == 99999 ? c : ch.first;
      const int last = ch.last == 0 ? c : ch.last;
      // The space reaches the end of the channel's last title, plus 0.8 of a gap.
      const double available = width(h.ReportColumnTitle[U(last)]) + x(last) - x(first) + 0.8 * S;
      h.ReportGroupWidth[U(g)] = available;
      h.ReportGroupX[U(g)] = x(first);
      dashFill(text, available);
    } else {
      // Other headings cover one column and get no dashes.
      h.ReportGroupWidth[U(g)] = x(c + 1) - x(c);
      h.ReportGroupX[U(g)] = x(c);
    }
  }

  if (!burst) {
    // Two inches kept free at the right for the target or the pressure curves.
    h.TableLeft = f.TargetCoordinates || f.PressCurveA ? (usableWidth - (R + 2.0)) / 2 : (A - R) / 2 + 0.75;
    h.TableLeft = std::max(h.TableLeft, 0.25);
    h.BandLeft = h.TableLeft + 0.3;
    h.BandWidth = R - 0.2;
  } else {
    // Burst tables repeat their columns side by side: three sets when 3R + 1 fits the width, or
    // else two, spaced by SetStride.
    h.BurstColumnSets = 3 * R + 1 <= usableWidth ? 3 : 2;
    const int sets = h.BurstColumnSets;
    h.TableLeft = std::max(0.5, (usableWidth - sets * R - 0.75) / 2);
    h.BandLeft = h.TableLeft + 0.2;
    h.BandWidth = sets * R + 0.3;
    h.SetStride = sets == 2 ? R + 0.5 : R + 0.25;
  }
  h.TableRight = h.TableLeft + R;
  return h;
}

// ---- Title band ----

double PrintTitleBand(ReportCanvas& canvas, const std::string& title, double left, double width, int margin,
                      std::optional<RptColor> shade) {
  // Bold stays on after the band, and the tabs set here stay until the caller clears them.
  canvas.SetBold(true);
  canvas.ClearTabs();
  const double y0 = canvas.LinePos();
  canvas.SetTabShadeColor(shade ? *shade : kRptWhite);
  // A single centred tab with a bottom line, shaded at 25 percent of the shade colour when a shade
  // is given.
  canvas.SetTab(left, TabJustify::Center, width, margin, kBoxBottom, shade ? 25 : 0);
  // The leading tab character puts the title into that tab rather than at the cursor.
  canvas.PrintLn("\t" + title);
  // The shade colour goes back to white, so later shaded tabs do not take the band's colour.
  canvas.SetTabShadeColor(kRptWhite);
  const double y = canvas.LinePos();
  const double height = y - y0;
  // The band's height is one line height of the current font; a quarter of it is added as a gap
  // below the band before the height is returned.
  canvas.SetLinePos(y + height * 0.25);
  return height;
}

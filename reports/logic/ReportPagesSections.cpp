// The sections of a report page: header and comment blocks, table headings, table rows, the
// raw-time table and the target view; and the text layout on the current canvas. The pages
// (ReportPages.cpp) are made of these sections; nothing here calls back into them.
#include <algorithm>
#include <cmath>
#include <optional>

#include "Helpers.h"
#include "ParameterValues.h"
#include "PrjConst.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "ReportPages.h"
#include "ReportPagesShared.h"
#include "ShotCalculation.h"
#include "ShownStatistics.h"
#include "Statistics.h"
#include "TargetLayout.h"
#include "Units.h"

using namespace report_pages;

namespace {

// Velocities are stored in one unit and converted with the distance factor Units.CvrtDist1, then
// printed by FormatFixedP with 8 and the decimals in VelocityDPFormat.
std::string Velocity(double v) {
  return FormatFixedP(v * Units.CvrtDist1, 8, VelocityDPFormat);
}

// The caller always formats the value first; when ok is false that text is thrown away and the
// no-value text goes into the tab instead, so an absent value never shows a misleading number.
std::string Cell(bool ok, const std::string& text) {
  return Tab(ok ? text : std::string(kNoValueText));
}

// A pressure column of a table row: its column, the value and the value's unit factor.
struct PressureCell {
  // column is matched against the row's column index j, which runs from 1, so a column number of 0
  // or below never matches. factor turns the stored value into the shown unit: Units.CvrtPress for
  // peaks, Units.CvrtArea for areas, 1 for times and rises.
  int column;
  double value;
  double factor;
};

// Adds the cell of column j when it is one of the pressure columns (the first that matches), "----"
// when present(value) fails; false when j is none of them.
bool AddPressureCell(std::string& line, int j, std::initializer_list<PressureCell> cells,
                     bool (*present)(double)) {
  // Cells are tried in the order given, so when two entries carry the same column number only the
  // first is printed.
  for (const PressureCell& p : cells)
    if (j == p.column) {
      // The value is scaled before formatting and printed with no decimals; present() sees the
      // unscaled value, so a shot with no reading is caught whatever the unit factor.
      line += Cell(present(p.value), FormatFixedP(p.value * p.factor, 7, 0));
      return true;
    }
  // PrintShotRow ignores this result, so a column that is none of its known kinds simply adds no
  // tab to the row.
  return false;
}

std::string Trimmed(const std::string& s) {
  return TrimText(s);
}

std::size_t U(int i) {
  return static_cast<std::size_t>(i);
}

}  // namespace

// NaN, infinity, zero, negative sizes and sizes of 1e6 or more all give 0. In ScaleTargetView a 0
// makes the margin around a multi-hit group 0, while a 0.308 size gives a margin of 4 × 0.308 =
// 1.232.
double ReportHoleSize() {
  const double size = CurrentTest.Gun.HoleSize;
  return std::isfinite(size) && size > 0 && size < 1e6 ? size : 0;
}

// The program-wide ShotCount is bounded by ClampShotCount against the current test before any loop
// over the shot table uses it.
int ReportPages::ShotCountClamped() const {
  return ClampShotCount(ShotCount, CurrentTest);
}

// ---- Text layout on the canvas ----

std::string ReportPages::FontName() const {
  return Settings.UseAltFont ? "Times New Roman" : "Arial";
}

double ReportPages::BodySize() const {
  return Settings.UseAltFont ? 9 : 8;
}

// Like every method that draws or measures here, this needs c_ to point at the page's canvas; c_
// starts out null.
void ReportPages::BodyFont() {
  c_->SetFont(FontName(), BodySize());
}

// The :: prefix calls the free function with the current canvas, not this member again.
void ReportPages::SetHeaderTabs(int layout, double M, double G) {
  ::SetHeaderTabs(*c_, layout, M, G);
}

// Widths come from the canvas in its current font and bold state, so callers set bold before
// fitting (as PrintHeaderBlock's print does) or the cut falls in the wrong place.
std::string ReportPages::FitToTab(const std::string& text, int tab) {
  return FitToWidth(text, c_->TabTextWidth(tab), [this](const std::string& s) { return c_->TextWidth(s); });
}

// The string check only sees what FormatParameterValue returns; any other text, including one that
// is cut or rounded, passes on to HeaderValueText unchanged.
std::string ReportPages::HeaderValue(int n, double value) {
  std::string text = FormatParameterValue(n, value);
  // A garbled stored value (not a number, or beyond what its unit can show) has no value.
  if (text == "NAN" || text == "INF" || text == "-INF") text = kNoValueText;
  return HeaderValueText(n, text, GroupFlags());
}

// Measurement uses the canvas's current font; the :: prefix picks the free function that does the
// wrapping.
bool ReportPages::WrapNote(const std::string& text, int lineCount, const std::array<double, 3>& NoteWidth,
                           std::array<std::string, 3>& NoteLine) {
  return ::WrapNote(
      text, lineCount, NoteWidth, [this](const std::string& s) { return c_->TextWidth(s); }, NoteLine);
}

int ReportPages::FitChars(const std::string& text, bool wordBreak, double width) {
  return ::FitChars(text, wordBreak, width, [this](const std::string& s) { return c_->TextWidth(s); });
}

// ---- Header block ----

namespace {

// One cell of a header row, printed into the next tab: a bold label or unit caption, a plain
// value, an entry parameter's value, or a text cut to fit its tab (plain, or bold for a caption).
struct HeaderCell {
  enum Kind { Bold, Plain, Parameter, Fitted, BoldFitted };
  Kind kind;
  std::string text;
  int number = 0;    // Parameter: the entry parameter; Fitted, BoldFitted: the tab to fit
  double value = 0;  // Parameter: the stored value
};

// Short builders, so the row tables below read as label, value and unit in order; Param leaves
// text empty because its value is formatted only at print time.
HeaderCell Bold(std::string s) {
  return {HeaderCell::Bold, std::move(s)};
}
HeaderCell Plain(std::string s) {
  return {HeaderCell::Plain, std::move(s)};
}
HeaderCell Param(int n, double v) {
  return {HeaderCell::Parameter, {}, n, v};
}
HeaderCell Fit(std::string s, int tab) {
  return {HeaderCell::Fitted, std::move(s), tab};
}
HeaderCell BoldFit(std::string s, int tab) {
  return {HeaderCell::BoldFitted, std::move(s), tab};
}

// A header row: the tab set it is printed in (0: the tabs already set) and its cells.
struct HeaderRow {
  // A row with tabs 0 keeps the tab set left by the rows or code before it.
  int tabs;
  std::vector<HeaderCell> cells;
};

}  // namespace

void ReportPages::PrintHeaderBlock(double top) {
  const TTestRecord& r = CurrentTest;
  const TGunRecord& gun = r.Gun;
  const TLoadRecord& load = r.Load;
  const TMeasurementFlags f = GroupFlags();
  c_->SetLinePos(top);
  // With the default geometry, M = 4.25 + 0.75 = 5.0 and G = 8.5 / 4 + 0.1 = 2.225, so the rules
  // drawn at the end stand at x = 2.75 and x = 4.975.
  const double M = PageCenterX + 0.75;  // HeaderMid
  const double G = UsableWidth / 4 + 0.1;

  // Fitted and BoldFitted cells set the bold state before FitToTab because fitting measures in the
  // current font. The bold state is then set once more for printing: only Bold and BoldFitted
  // cells print bold.
  auto print = [&](const HeaderRow& row) {
    if (row.tabs != 0) SetHeaderTabs(row.tabs, M, G);
    for (const HeaderCell& cell : row.cells) {
      std::string text = cell.text;
      if (cell.kind == HeaderCell::Parameter) {
        text = HeaderValue(cell.number, cell.value);
      } else if (cell.kind == HeaderCell::Fitted) {
        c_->SetBold(false);
        text = FitToTab(Trimmed(text), cell.number);
      } else if (cell.kind == HeaderCell::BoldFitted) {
        c_->SetBold(true);
        text = FitToTab(text, cell.number);
      }
      c_->SetBold(cell.kind == HeaderCell::Bold || cell.kind == HeaderCell::BoldFitted);
      c_->Print(Tab(text));
    }
    c_->NewLine();
  };
  // A filter index outside FilterDisplayNames prints as an empty cell instead of reading past the
  // list.
  auto filterName = [](int filter) {
    return filter >= 0 && filter < static_cast<int>(FilterDisplayNames.size())
               ? std::string(FilterDisplayNames[U(filter)])
               : std::string();
  };
  // With pressure transducers, a TimeBase of 5 shows "2" and 10 shows "4". Any other base shows
  // "8" when EightMsAllowed is set, else "2". Without transducers the cell reads "N/A".
  std::string timeScale = "N/A";
  if (f.EquipPressXducers) {
    const int base = r.TimeBase;
    timeScale = base == 5 ? "2" : base == 10 ? "4" : (EightMsAllowed ? "8" : "2");
  }
  const bool channelA = f.EquipPressXducers, channelB = f.EquipPressXducers && f.EquipXducerAB;

  // Row 1: the name picks the tab set.
  const std::string testName = Trimmed(r.TestName.text());
  // Plain weight first, since the name is printed plain and FitToTab measures in the current
  // weight.
  auto fitName = [&] {
    c_->SetBold(false);
    return FitToTab(testName, 2);
  };
  // If the name had to be cut in tab 2 of set 1, tab set 15 is tried and the name refitted. The
  // first header row has tabs 0, so it prints in whichever set is left here.
  SetHeaderTabs(1, M, G);
  std::string name = fitName();
  if (name != testName) {
    SetHeaderTabs(15, M, G);
    name = fitName();
  }

  // The test and setup, the gun, the load: a label, a value and a unit caption in each column.
  const HeaderRow rows[] = {
      {0,
       {Bold("Test:"), Plain(name), Plain(std::to_string(static_cast<int>(r.Group))), Bold("Gun:"),
        Fit(gun.GunName.text(), 5), Bold("Load:"), Fit(load.LoadName.text(), 7)}},
      {9,
       {Bold("Operator:"), Fit(r.Operator.text(), 2), Bold("Mfg/Model:"), Fit(gun.MfgModel.text(), 4),
        Bold("Bullet Mfg:"), Fit(load.BullMfg.text(), 6)}},
      {10,
       {Bold("Test Bay:"), Fit(r.TestBay.text(), 2), Bold("Caliber:"), Fit(gun.Caliber.text(), 4),
        Bold("Bullet Wgt:"), Param(30, load.BullWgt), Bold(Units.LabelBulWgt)}},
      {2,
       {Bold("Muzl to Scr1:"), Param(2, r.MuzlToScr1), Bold(Units.LabelDist1), Bold("Serial #:"),
        Fit(gun.SerNo.text(), 5), Bold("Bullet Style:"), Fit(load.BullStyle.text(), 7)}},
      {4,
       {Bold("Scr1 to Scr3:"), Param(3, r.Scr1ToScr3), Bold(Units.LabelDist1), Bold("Vel Correction:"),
        Param(46, gun.VelCrctn), Bold(Units.LabelVel), Bold("B.C.:"), Param(kParamBC, load.BC),
        BoldFit(Trimmed(load.DragTable.text()), 9)}},
      {5,
       {Bold("Muzl to Trgt:"), Param(5, r.MuzlToTrgt), Bold(Units.LabelDist1), Bold("Press Correction:"),
        Param(47, gun.PressCrctn), Bold(Units.LabelPress), Bold("Powder:"), Fit(load.Powder.text(), 8)}},
      {12,
       {Bold("Target Size:"), Param(6, r.TrgtSize), Bold(Units.LabelDist3), Bold("Xducer A ID:"),
        Fit(gun.XducerIDA.text(), 5), Bold("Powder Wgt:"), Param(34, load.PowderWgt), Bold(Units.LabelWgt1)}},
      {5,
       {Bold("Temperature:"), Param(7, r.Temp), Bold(Units.LabelTemp), Bold("Offset Press:"),
        Param(27, gun.OffsetA), Bold(Units.LabelPress), Bold("Lot Number:"), Fit(load.LotNumber.text(), 8)}},
      {5,
       {Bold("Humidity:"), Param(8, r.Humid), Bold("%"), Bold("PC/Press:"), Param(43, gun.PCPressA),
        Bold("PC/" + Units.LabelPress), Bold("Primer:"), Fit(load.Primer.text(), 8)}},
      {5,
       {Bold("Altitude:"), Param(9, r.Alt), Bold(Units.LabelDist1), Bold("Press/Volt:"),
        Param(44, gun.PressVoltA), Bold(Units.LabelPress), Bold("Brass:"), Fit(load.Brass.text(), 8)}},
      {16,
       {Bold("Baro Press:"), Param(10, r.Baro), Bold(Units.LabelBaroPress), Bold("Filter:"),
        channelA ? Fit(filterName(PressFilterA), 5) : Plain("N/A"),
        BoldFit(Trimmed(LabelLoad12Caption) + ":", 6), Fit(load.Load12.text(), 7)}},
      {17,
       {Bold("Time Scale:"), Plain(timeScale), Bold("Msec."), Bold("Xducer B ID:"),
        Fit(gun.XducerIDB.text(), 5), BoldFit(Trimmed(LabelLoad13Caption) + ":", 6),
        Fit(load.Load13.text(), 7)}},
  };
  // Each row prints its cells and ends its line, so the rows stack downward from top.
  for (const HeaderRow& row : rows) print(row);

  // The load note in three lines beside rows 13 to 15, widened when it does not fit.
  c_->SetBold(false);
  std::array<std::string, 3> NoteLine;
  {
    std::array<double, 3> NoteWidth;
    // The note's first line takes tab 7 of set 6 and its other two lines take tab 6 of set 7, each
    // less the tab's margin on both sides.
    const std::vector<ReportTab> l6 = HeaderTabs(6, M, G), l7 = HeaderTabs(7, M, G);
    NoteWidth[0] = l6[7].width - 2 * l6[7].margin;
    NoteWidth[1] = NoteWidth[2] = l7[6].width - 2 * l7[6].margin;
    const std::string note = load.LoadNote.text();
    // At most three tries: when the note does not fit, every width grows by 0.5 inch, e.g. 2.0 →
    // 2.5 → 3.0. After the third try the lines are kept even if text is left over.
    for (int pass = 0; pass < 3; ++pass) {
      if (WrapNote(note, 3, NoteWidth, NoteLine) || pass == 2) break;
      for (double& w : NoteWidth) w += 0.5;
    }
  }

  // These three rows print beside the note lines; a blank note line prints as an empty cell.
  const HeaderRow noteRows[] = {
      {14,
       {Bold(r.Edited ? "Test Edit:" : "Test Date:"), Plain(FormatDate(r.TestDate, Settings.DateFormat)),
        Bold("Offset Press:"), Param(39, gun.OffsetB), Bold(Units.LabelPress), Bold("Note:"),
        Plain(NoteLine[0])}},
      {7,
       {Bold("Test Time:"), Plain(FormatHoursMinutes(r.TestDate)), Plain(""), Bold("PC/Press:"),
        Param(38, gun.PCPressB), Bold("PC/" + Units.LabelPress), Plain(NoteLine[1])}},
      {18,
       {Bold("File:"), Fit(Settings.TestFile, 2), Bold("Press/Volt:"), Param(45, gun.PressVoltB),
        Bold(Units.LabelPress), Plain(NoteLine[2])}},
  };
  for (const HeaderRow& row : noteRows) print(row);
  // y15 is the line just below the note rows; PrintHeaderBlock returns there at the end when
  // pressure curve A is on.
  const double y15 = c_->LinePos();

  const bool reports = Settings.AutoGenerateReport;
  print({19,
         {reports ? Bold("Reports:") : Plain(""), reports ? Fit(Settings.AutoReportFolder, 2) : Plain(""),
          Bold("Filter:"), channelB ? Fit(filterName(PressFilterB), 4) : Plain("N/A")}});

  c_->SetPen(Settings.ColorPrint ? kRptBlue : kRptBlack, -2);
  // The two column rules run from 0.1 above the block to 0.1 above the current line. The second
  // rule reaches the full line when the third note line has text, so it clears that text.
  const double y = c_->LinePos();
  c_->MoveTo(M - G - 0.025, top - 0.1);
  c_->LineTo(M - G - 0.025, y - 0.1);
  c_->MoveTo(M - 0.025, top - 0.1);
  c_->LineTo(M - 0.025, NoteLine[2].empty() ? y - 0.1 : y);

  // The Excel row comes after the rules are drawn, so the rules do not run beside it.
  if (Settings.AutoExportTest) print({11, {Bold("Excel:"), Fit(Settings.AutoExportFolder, 2)}});
  c_->SetBold(false);
  // With pressure curves the next section starts at y15, not below the Reports and Excel rows.
  if (f.PressCurveA) c_->SetLinePos(y15);
}

// ---- Comment block ----

void ReportPages::PrintComments() {
  BodyFont();
  c_->SetBold(true);
  // The label is measured bold, in the body font just set, with two trailing spaces as its gap.
  const double lw = c_->TextWidth("Comment:  ");
  // The block is 2 inches narrower than the usable width and centred: with UsableWidth 8.5, a =
  // 6.5 and left = 4.25 − 3.25 = 1.0. The first line loses the label's width.
  const double a = UsableWidth - 2.0;
  const std::array<double, 3> NoteWidth = {a - lw, a, a};
  std::array<std::string, 3> NoteLine;
  // The result is ignored: a comment longer than three lines is cut off after the third.
  WrapNote(CurrentTest.Note.text(), 3, NoteWidth, NoteLine);
  c_->ClearTabs();
  const double left = PageCenterX - a / 2;
  c_->SetTab(left, TabJustify::Left, lw, 3, 0, 0);
  c_->SetTab(kTabAfterPrevious, TabJustify::Left, a - lw, 3, 0, 0);
  c_->Print("\tComment:");
  c_->SetBold(false);
  c_->PrintLn(Tab(NoteLine[0]));
  c_->ClearTabs();
  c_->SetTab(left, TabJustify::Left, a, 3, 0, 0);
  c_->PrintLn(Tab(NoteLine[1]));
  c_->PrintLn(Tab(NoteLine[2]));
}

// ---- Table headings ----

ReportTableHeading ReportPages::TableHeading() const {
  const ReportFont bold{FontName(), BodySize(), true};
  return TableHeadingLayout(Columns, GroupFlags(), UsableWidth,
                            TimeOfFlightHeading(CurrentTest, Units.CvrtDist1, Units.LabelDist0),
                            [this, &bold](const std::string& s) { return c_->Metric().TextWidth(s, bold); });
}

// The title bands are shaded only when printing in colour.
std::optional<RptColor> ReportPages::BandShade() {
  return Settings.ColorPrint ? std::optional<RptColor>(Settings.ColorShade) : std::nullopt;
}

ReportTableHeading ReportPages::DrawTableHeading(const std::string& title, bool isSummary) {
  // Bold comes first because the layout is measured with the canvas's current font; unlike
  // TableHeading, the size follows the caller's font.
  c_->SetBold(true);
  // Measured in the caller's font, bold.
  const ReportTableHeading h = TableHeadingLayout(
      Columns, GroupFlags(), UsableWidth, TimeOfFlightHeading(CurrentTest, Units.CvrtDist1, Units.LabelDist0),
      [this](const std::string& s) { return c_->TextWidth(s); });
  PrintTableHeading(*c_, h, title, isSummary, GroupFlags().BurstRateOfFire, BandShade());
  return h;
}

void PrintTableHeading(ReportCanvas& c, const ReportTableHeading& h, const std::string& title, bool isSummary,
                       bool burst, std::optional<RptColor> shade) {
  const int n = h.ColumnCount;
  // One right-justified tab per column of a set of columns that starts at left.
  auto columnTabs = [&](double left) {
    for (int col = 1; col <= n; ++col)
      c.SetTab(left + h.ReportColumnX[U(col)], TabJustify::Right, h.ColumnWidth(col), 3, 0, 0);
  };
  // The texts in the tabs, the line ended after the last.
  auto printRow = [&](const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k + 1 == texts.size())
        c.PrintLn(Tab(texts[k]));
      else
        c.Print(Tab(texts[k]));
    }
  };

  if (!burst) {
    PrintTitleBand(c, title, h.BandLeft, h.BandWidth, 0, shade);
    c.ClearTabs();
    std::vector<std::string> groupTexts;
    // Group headings are indexed from 1 and printed in the bold state the caller left, ahead of
    // the column titles.
    for (int g = 1; g <= h.GroupCount; ++g) {
      c.SetTab(h.TableLeft + h.ReportGroupX[U(g)], TabJustify::Right, h.ReportGroupWidth[U(g)], 3, 0, 0);
      groupTexts.push_back(h.ReportGroupText[U(g)]);
    }
    printRow(groupTexts);

    c.ClearTabs();
    columnTabs(h.TableLeft);
    c.SetBold(true);
    std::vector<std::string> titles;
    // In a summary table with more than one column the first title is a blank space, because the
    // row labels (Avg .. ES) are printed in that column.
    for (int col = 1; col <= n; ++col)
      titles.push_back(isSummary && col == 1 && n > 1 ? std::string(" ")
                                                      : Trimmed(h.ReportColumnTitle[U(col)]));
    printRow(titles);
    c.SetBold(false);
    return;
  }

  // A burst test: the summary table has no heading; the shot table's columns in sets.
  if (isSummary) return;
  PrintTitleBand(c, title, h.BandLeft, h.BandWidth, 0, shade);
  c.ClearTabs();
  // Every column set gets the same n tabs, shifted by SetStride, and all the titles go on one
  // line. With no sets the line is empty.
  for (int s = 0; s < h.BurstColumnSets; ++s) columnTabs(h.TableLeft + s * h.SetStride);
  std::string line;
  for (int s = 0; s < h.BurstColumnSets; ++s)
    for (int col = 1; col <= n; ++col) line += Tab(h.ReportColumnTitle[U(col)]);
  c.PrintLn(line);
  c.SetBold(false);
}

// ---- Table rows ----

void ReportPages::PrintShotRow(int n, const ReportTableHeading& table, ReportCurveScale& curves) {
  const ReportColumnTable& t = Columns;
  const TMeasurementFlags f = GroupFlags();
  // An omitted shot is still printed, struck through, and it draws no pressure curve.
  const bool omitted = ShotOmitted(n);
  // n is clamped into 0..kShotTableSize before indexing, so an out-of-range round reads an edge
  // record instead of leaving the table.
  const TShotResultRecord& s = ShotTable[U(std::clamp(n, 0, kShotTableSize))];
  c_->SetStrikeOut(omitted);
  const double crctn = CurrentTest.Gun.VelCrctn;
  std::string line;
  // At most 20 columns are printed whatever ColumnCount says. The else-if chain gives each column
  // its first matching role.
  const int count = std::clamp(t.ColumnCount, 0, 20);
  for (int j = 1; j <= count; ++j) {
    if (j == t.ColRnd)
      line += Tab(std::to_string(n));
    else if (j == t.ColTime)
      line += Cell(s.TimeFired > 0, FormatTimeOfDay(s.TimeFired));
    else if (j == t.ColVel)
      line += Cell(s.Velocity > 0, Velocity(s.Velocity + crctn));
    else if (j == t.ColPrf)
      line += Cell(HasSignedValue(s.ProofDiff), Velocity(s.ProofDiff));
    else if (j == t.ColTOF)
      line += Cell(s.TimeOfFlight > 0, FormatFixedP(s.TimeOfFlight * 1000000, 9, 0));
    else if (j == t.ColVelT) {
      // A negative downrange velocity shows, for a normal shot, the MissingMics text stored for
      // that round when there is one, otherwise the no-value text.
      if (s.DownrangeVel >= 0)
        line += Tab(Velocity(s.DownrangeVel));
      else if (n >= 1 && n <= kMaxNormalShots && !MissingMics[n].empty())
        line += Tab(MissingMics[n]);
      else
        line += Tab(kNoValueText);
    } else if (j == t.ColBC)
      line += Cell(s.BC > 0, FormatFixedP(s.BC, 7, ParamDPFormat[kParamBC]));
    else if (j == t.ColVert) {
      // The vertical column prints two cells, X then Y, both converted with Units.CvrtDist3to5.
      // This matches the summary row's horizontal-then-vertical order.
      line += Cell(HasSignedValue(s.TargetX),
                   FormatFixedP(s.TargetX * Units.CvrtDist3to5, 7, ParamDPFormat[kParamTarget]));
      line += Cell(HasSignedValue(s.TargetY),
                   FormatFixedP(s.TargetY * Units.CvrtDist3to5, 7, ParamDPFormat[kParamTarget]));
    } else
      AddPressureCell(line, j,
                      {{t.ColPeakA, s.PeakA, Units.CvrtPress},
                       {t.ColTimeA, s.TimeA, 1},
                       {t.ColRiseA, s.RiseA, 1},
                       {t.ColAreaA, s.AreaA, Units.CvrtArea},
                       {t.ColPeakB, s.PeakB, Units.CvrtPress},
                       {t.ColTimeB, s.TimeB, 1},
                       {t.ColRiseB, s.RiseB, 1},
                       {t.ColAreaB, s.AreaB, Units.CvrtArea}},
                      [](double v) { return v > 0; });
    // The horizontal target column prints nothing itself: the vertical one prints both.
  }
  // Print without a line end, so the curves are drawn at this row's line position before NewLine
  // moves on.
  c_->Print(line);

  if (f.PressCurveA && !omitted && n >= 1 && n <= kMaxNormalShots) {
    auto sample = [&](const TPressureSamples& p, int k) {
      // The samples are stored sample-major: [sample − 1][shot − 1].
      return static_cast<double>(p[k - 1][n - 1].get());
    };
    // Only the first curve of a page sets the scale. The peak of channel A (and B if shown) at the
    // default 0.007 in per count may not exceed 0.15n + 1.15 inches. For n = 1 and a peak of 400,
    // 2.8 > 1.3 gives a scale of 1.3 / 400 = 0.00325. A peak of 0 keeps 0.007 and never divides.
    if (curves.FirstCurve) {
      curves.FirstCurve = false;
      curves.CurveScale = 0.007;
      double m = 0;
      for (int k = 1; k <= kPressureSamples; ++k) {
        m = std::max(m, sample(PressSamplesA, k));
        if (f.PressCurveB) m = std::max(m, sample(PressSamplesB, k));
      }
      if (0.15 * n + 1.15 < 0.007 * m) curves.CurveScale = (0.15 * n + 1.15) / m;
    }
    const double x0 = table.TableRight + 0.1;
    const double y0 = c_->LinePos();
    auto curve = [&](const TPressureSamples& p, RptColor color) {
      c_->SetPen(color, -1);
      c_->MoveTo(x0, y0);
      // Each sample steps 0.004375 inch to the right. Pressure is subtracted from y0, so higher
      // pressure draws higher up the page, since line positions grow downward.
      for (int k = 1; k <= kPressureSamples; ++k)
        c_->LineTo(x0 + k * 0.004375, y0 - sample(p, k) * curves.CurveScale);
    };
    curve(PressSamplesA, Settings.ColorPrint ? CurveColorA : kRptBlack);
    if (f.PressCurveB) curve(PressSamplesB, Settings.ColorPrint ? CurveColorB : kRptSilver);
    // After coloured curves the pen goes back to black for whatever is drawn next.
    if (Settings.ColorPrint) c_->SetPen(kRptBlack, -1);
  }
  c_->NewLine();
}

namespace {

// The quantities of the statistics rows whose cells count in LeadTabs: the "Rad SD:" lines go
// in the tab after them.
bool CountsInLeadTabs(StatQuantity q) {
  switch (q) {
    case StatQuantity::Velocity:
    case StatQuantity::Proof:
    case StatQuantity::TimeOfFlight:
    case StatQuantity::DownrangeVel:
    case StatQuantity::BC:
      return true;
    default:
      return false;
  }
}

// The quantity a statistics row prints in column j: a burst test its velocity and rate, any
// other test the rest; the vertical column prints the horizontal coordinate too, the horizontal
// one nothing of its own.
const ShownQuantity* RowQuantity(const ReportColumnTable& t, int j, bool burst) {
  // A burst test shows only velocity and rate; other tests show everything but rate and
  // horizontal, whose cell the vertical column prints. The first matching quantity wins, and null
  // means column j prints nothing.
  for (const ShownQuantity& q : kShownQuantities) {
    const bool burstQuantity = q.quantity == StatQuantity::Velocity || q.quantity == StatQuantity::Rate;
    if (burst ? !burstQuantity : q.quantity == StatQuantity::Rate || q.quantity == StatQuantity::Horizontal)
      continue;
    if (ColumnOf(q.quantity, t) == j) return &q;
  }
  return nullptr;
}

}  // namespace

int ReportPages::PrintSummaryRow(int k) {
  static const char* const labels[] = {"Avg", "SD", "HI", "LO", "ES"};
  // k is clamped into 1..5, so entry indexes the five labels and result rows safely.
  k = std::clamp(k, 1, 5);
  const int entry = k - 1;
  const ReportColumnTable& t = Columns;
  const bool burst = GroupFlags().BurstRateOfFire;
  const ShownUnits units = ShownUnitsInEffect();
  constexpr StatisticsOutput kRows = StatisticsOutput::ReportRows;
  c_->SetBold(true);
  c_->Print(Tab(labels[entry]));
  c_->SetBold(false);
  // leadTabs counts the label's tab plus one per printed velocity, proof, time-of-flight,
  // downrange or BC cell. Label, velocity and time of flight give 3.
  int leadTabs = 1;
  // The row's entry as printed; the ES is the difference of the HI and LO as printed.
  auto cell = [&](const ShownQuantity& q) {
    // Clock quantities print as a time of day, others at their width with decimals set by the
    // units in effect. ShowsNoValue decides whether the no-value text replaces either.
    const std::string text = q.clock ? FormatTimeOfDay(ShownEntry(q, kRows, Results, entry, units))
                                     : FormatFixedP(ShownEntry(q, kRows, Results, entry, units), q.width,
                                                    units.Decimals(q.decimals));
    return Cell(!ShowsNoValue(q, kRows, Results, entry), text);
  };
  const int count = std::clamp(t.ColumnCount, 0, 20);
  std::string line;
  for (int j = 1; j <= count; ++j) {
    const ShownQuantity* q = RowQuantity(t, j, burst);
    // A column with no quantity adds no tab, so later cells move left.
    if (!q) continue;
    if (q->quantity == StatQuantity::Vertical) line += cell(ShownQuantityOf(StatQuantity::Horizontal));
    line += cell(*q);
    // Burst rows never add to leadTabs, so a burst test always returns 1.
    if (!burst && CountsInLeadTabs(q->quantity)) ++leadTabs;
  }
  c_->Print(line);
  c_->NewLine();
  return leadTabs;
}

void ReportPages::PrintBurstRow(int n) {
  const ReportColumnTable& t = Columns;
  const TShotResultRecord& s = ShotTable[U(std::clamp(n, 0, kShotTableSize))];
  // The strike-out is turned off again at the end. The row ends no line, so the caller can set
  // several rounds side by side.
  c_->SetStrikeOut(ShotOmitted(n));
  std::string line;
  const int count = std::clamp(t.ColumnCount, 0, 20);
  for (int j = 1; j <= count; ++j) {
    if (j == t.ColRnd)
      line += Tab(std::to_string(n));
    else if (j == t.ColEpoch)
      line += Cell(s.EpochTime >= 0, FormatFixedP(s.EpochTime, 15, 6));
    else if (j == t.ColVel)
      line += Cell(s.Velocity > 0, Velocity(s.Velocity + CurrentTest.Gun.VelCrctn));
    else if (j == t.ColRate)
      line += Tab(s.RateOfFire > 0 ? FormatFixedP(s.RateOfFire, 7, 0)
                                   : std::string(n == 1 ? "xxx" : kNoValueText));
  }
  c_->Print(line);
  c_->SetStrikeOut(false);
}

int RawTimeColumns(const TMeasurementFlags& f) {
  // Without muzzle screens the table has only the round column, whatever else is fitted.
  if (!f.EquipMuzzleScreens) return 1;
  if (f.EquipAcousticTarget) return f.EquipThreeScreens ? 8 : 7;
  return f.EquipThreeScreens ? 4 : 3;
}

double ReportPages::PrintRawTimeHeading() {
  const TMeasurementFlags f = GroupFlags();
  // A burst test uses a fixed layout: a 7-inch band at 0.7 and three sets of round, screen 1 and
  // screen 3 starting at 0.7, 3.2 and 5.6, each 0.4 + 0.8 + 0.8 = 2.0 inches wide.
  if (f.BurstRateOfFire) {
    c_->SetPen(kRptBlack, -2);
    const double band = PrintTitleBand(*c_, "RAW  TIME  DATA", 0.7, 7.0, 3, BandShade());
    c_->ClearTabs();
    for (double left : {0.7, 3.2, 5.6}) {
      c_->SetTab(left, TabJustify::Right, 0.4, 3, 0, 0);
      c_->SetTab(kTabAfterPrevious, TabJustify::Right, 0.8, 3, 0, 0);
      c_->SetTab(kTabAfterPrevious, TabJustify::Right, 0.8, 3, 0, 0);
    }
    c_->PrintLn("\tRnd\tScreen 1\tScreen 3\tRnd\tScreen 1\tScreen 3\tRnd\tScreen 1\tScreen 3");
    c_->SetBold(false);
    return band;
  }
  const int columns = RawTimeColumns(f);
  // The band is 0.8 inch per column but at least 3 inches, centred half an inch left of the page
  // centre. Eight columns give w = 6.4 and x = 4.25 − 0.5 − 3.2 = 0.55; three give w = 3.0 and x =
  // 2.25.
  const double w = std::max(3.0, 0.8 * columns);
  const double x = PageCenterX - 0.5 - w / 2;
  c_->SetPen(kRptBlack, -2);
  const double band = PrintTitleBand(*c_, "RAW  TIME  DATA", x, w, 3, BandShade());
  c_->ClearTabs();
  for (int k = 0; k < columns; ++k)
    c_->SetTab(k == 0 ? x - 0.3 : kTabAfterPrevious, TabJustify::Right, 0.8, 3, 0, 0);
  // A one-column table replaces the titles with a single centred message across the band.
  if (columns < 2) {
    c_->ClearTabs();
    c_->SetTab(x, TabJustify::Center, w, 3, 0, 0);
    c_->PrintLn("\tThere is no time data for this test");
  } else {
    // The titles follow RawTimeColumns: round, screen 1, screen 2 with three screens, screen 3,
    // and the four microphones only when there are more than 4 columns (7 or 8).
    std::string line = "\tRnd\tScreen 1";
    if (f.EquipThreeScreens) line += "\tScreen 2";
    line += "\tScreen 3";
    if (columns > 4)
      for (char mic : {'A', 'B', 'C', 'D'}) line += std::string("\tMic. ") + mic;
    c_->PrintLn(line);
  }
  c_->SetBold(false);
  return band;
}

void ReportPages::PrintRawTimeRow(int n) {
  const TMeasurementFlags f = GroupFlags();
  c_->SetBold(false);
  // Negative times print as the no-value text; others print with 9 and no decimals.
  auto micro = [](double v) { return Cell(v >= 0, FormatNumberP(v, 9, 0)); };
  // Burst rows print channels 0 and 2 (screen 1 and screen 3) as stored, unscaled, and end no
  // line, so three rounds share a line.
  if (f.BurstRateOfFire) {
    std::string line = Tab(std::to_string(n));
    if (n >= 1 && n <= kMaxBurstRounds && CurrentTest.IsBurst()) {
      line += micro(CurrentTest.Burst.BurstChannels[0][n - 1]);
      line += micro(CurrentTest.Burst.BurstChannels[2][n - 1]);
    } else {
      line += Tab(kNoValueText) + Tab(kNoValueText);
    }
    c_->Print(line);
    return;
  }
  std::string line = Tab(std::to_string(n));
  // For a burst record or an out-of-range round, the row holds only the round number.
  if (n >= 1 && n <= kMaxNormalShots && !CurrentTest.IsBurst()) {
    auto channel = [&](int c) { return CurrentTest.Normal.Channels[c][n - 1].get() * 1000000; };
    // The channel list mirrors the heading: 0, 1 only with three screens, 2, then 3 to 6 for the
    // microphones. Normal channels are scaled by 1,000,000.
    std::vector<int> channels = {0};
    if (f.EquipThreeScreens) channels.push_back(1);
    channels.push_back(2);
    if (RawTimeColumns(f) > 4)
      for (int c = 3; c <= 6; ++c) channels.push_back(c);
    for (int c : channels) line += micro(channel(c));
  }
  c_->PrintLn(line);
}

// ---- Target view ----

TargetPlotView ReportPages::ScaleTargetView(double size) {
  TargetPlotView v;
  double& minX = v.ViewMinX;
  double& maxX = v.ViewMaxX;
  double& minY = v.ViewMinY;
  double& maxY = v.ViewMaxY;
  // The loop reads ShotTable[n] directly, so the count is also capped at the table size.
  const int count = std::min(ShotCountClamped(), kShotTableSize);
  int hits = 0;
  double sumX = 0, sumY = 0;
  // The shared extents and centre are reset only when there are shots. With shots but no hits they
  // keep the ±99999 starting values, and the centre stays 0.
  if (count > 0) {
    HitMinX = HitMinY = 99999;
    HitMaxX = HitMaxY = -99999;
    GroupCenterX = GroupCenterY = 0;
    for (int n = 1; n <= count; ++n) {
      // Omitted shots and shots that are not hits count neither in the extents nor in the centre.
      if (ShotOmitted(n)) continue;
      const TShotResultRecord& s = ShotTable[n];
      if (!IsHit(s)) continue;
      ++hits;
      HitMinX = std::min(HitMinX, s.TargetX);
      HitMaxX = std::max(HitMaxX, s.TargetX);
      HitMinY = std::min(HitMinY, s.TargetY);
      HitMaxY = std::max(HitMaxY, s.TargetY);
      sumX += s.TargetX;
      sumY += s.TargetY;
    }
  }
  // A group without shots has no hits either (the hit extents of the views stay as they are).
  if (hits == 0) {
    // Without hits the view is the default 1.5-inch square around the origin.
    minX = minY = -0.75;
    maxX = maxY = 0.75;
  } else if (hits == 1) {
    // A single hit gets a fixed ±0.75 inch around it, whatever the hole size; the sum is that
    // hit's own position.
    minX = HitMinX - 0.75;
    maxX = HitMaxX + 0.75;
    minY = HitMinY - 0.75;
    maxY = HitMaxY + 0.75;
    GroupCenterX = sumX;
    GroupCenterY = sumY;
  } else {
    // Several hits get a margin of four hole sizes around their extents. X from −0.5 to 0.3 with a
    // 0.25 hole gives −1.5 .. 1.3, a width of 2.8. With no hole size the margin is 0.
    const double e = 4 * ReportHoleSize();
    minX = HitMinX - e;
    maxX = HitMaxX + e;
    minY = HitMinY - e;
    maxY = HitMaxY + e;
    GroupCenterX = sumX / hits;
    GroupCenterY = sumY / hits;
  }
  // Coincident hits without a hole size would give a view of no width.
  const double larger = std::max({maxX - minX, maxY - minY, kMinimumTargetView});
  // The scale maps the larger side onto the square: a size of 2 over 2.8 gives about 0.714 inch
  // per inch. A size of 0 or less gives 1.
  v.ViewScale = size > 0 ? size / larger : 1;
  // The shorter side is widened about its middle to match the larger, so the view stays square. Y
  // from −1.2 to 1.4 (width 2.6) with larger 2.8 becomes −1.3 .. 1.5.
  if (maxX - minX < larger) {
    const double mid = (minX + maxX) / 2;
    minX = mid - larger / 2;
    maxX = mid + larger / 2;
  }
  if (maxY - minY < larger) {
    const double mid = (minY + maxY) / 2;
    minY = mid - larger / 2;
    maxY = mid + larger / 2;
  }
  return v;
}

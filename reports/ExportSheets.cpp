/*
 * Builds each exported workbook sheet as a SheetContent, a list of cells and column widths;
 * WriteSheetContent then copies that list into an XlsSheet. PlanExport chooses the file name and
 * which sheets are made. The setup sheet reads the setup window's texts through a FieldTexts
 * lookup. The data and summary sheets read the test record, shot results and statistics through
 * the ExportColumns map. The raw sheets read stored channel times and pressure samples. Numbers go
 * through ShownValue so cells hold the values as displayed, and missing values become dashes.
 */
#include "ExportSheets.h"

#include <cmath>
#include <string>

#include "ExportNumbers.h"
#include "Helpers.h"
#include "PressureAnalysis.h"
#include "ReportFiles.h"
#include "ShownStatistics.h"
#include "Statistics.h"
#include "XlsWorkbook.h"

namespace {

std::u16string Ascii(std::string_view s) {
  // Each char becomes one code unit; this is used for ASCII texts such as formatted numbers.
  return std::u16string(s.begin(), s.end());
}

std::u16string Trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

// A field's text as a number: non-ASCII characters make it no number.
double FieldNumber(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  // Any non-ASCII character becomes '?', which fails ExactTextToDouble's character check, so the
  // result is 0.
  for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return ExactTextToDouble(narrow, 0);
}

const std::u16string kDashes = u"----";
const std::u16string kNoDistance = u"xxx";

// What a column of the data and summary sheets shows.
enum class Quantity {
  None,
  Round,
  Time,
  Velocity,
  Proof,
  TimeOfFlight,
  DownrangeVel,
  BC,
  Horizontal,
  Vertical,
  PeakA,
  TimeA,
  RiseA,
  AreaA,
  PeakB,
  TimeB,
  RiseB,
  AreaB,
  Epoch,
  Rate
};

Quantity QuantityOf(const ExportColumns& k, int c) {
  // Column fields that are 0 or less never match, because c starts at 1. When two fields hold the
  // same column, the first check wins.
  if (c <= 0) return Quantity::None;
  if (c == k.ColRnd) return Quantity::Round;
  if (c == k.ColTime) return Quantity::Time;
  if (c == k.ColVel) return Quantity::Velocity;
  if (c == k.ColPrf) return Quantity::Proof;
  if (c == k.ColTOF) return Quantity::TimeOfFlight;
  if (c == k.ColVelT) return Quantity::DownrangeVel;
  if (c == k.ColBC) return Quantity::BC;
  if (k.ColVert > 0 && c == k.ColVert) return Quantity::Vertical;
  // Horizontal is the column just left of ColVert, so it exists only when ColVert is at least 2.
  if (k.ColVert > 1 && c == k.ColVert - 1) return Quantity::Horizontal;
  if (c == k.ColPeakA) return Quantity::PeakA;
  if (c == k.ColTimeA) return Quantity::TimeA;
  if (c == k.ColRiseA) return Quantity::RiseA;
  if (c == k.ColAreaA) return Quantity::AreaA;
  if (c == k.ColPeakB) return Quantity::PeakB;
  if (c == k.ColTimeB) return Quantity::TimeB;
  if (c == k.ColRiseB) return Quantity::RiseB;
  if (c == k.ColAreaB) return Quantity::AreaB;
  if (c == k.ColEpoch) return Quantity::Epoch;
  if (c == k.ColRate) return Quantity::Rate;
  return Quantity::None;
}

// The group heading above a column, or empty.
std::u16string GroupHeading(Quantity q, const std::u16string& distanceText) {
  switch (q) {
    case Quantity::Velocity:
    case Quantity::Proof:
      return u"Muzzle";
    case Quantity::TimeOfFlight:
      return distanceText;
    case Quantity::Horizontal:
    case Quantity::Vertical:
      return u"Target";
    case Quantity::PeakA:
    case Quantity::TimeA:
    case Quantity::RiseA:
    case Quantity::AreaA:
    case Quantity::PeakB:
    case Quantity::TimeB:
    case Quantity::RiseB:
    case Quantity::AreaB:
      return u"Pressure";
    default:
      return {};
  }
}

// The screen-2-to-target distance in display units with its unit, as the report heads the
// time-of-flight column.
std::u16string DistanceHeading(const TTestRecord& test, const ExportFormats& f) {
  // Measured from halfway between screens 1 and 3. For example, 100 - 10 - 4/2 = 88 ft gives
  // "88.0" plus the label; a non-positive or non-finite distance gives "xxx".
  const double d = (test.MuzlToTrgt - test.MuzlToScr1 - test.Scr1ToScr3 / 2) * f.CvrtDist1;
  return (d > 0 && std::isfinite(d) ? Ascii(FixedText(d, 9, 1)) : kNoDistance) + u" " + f.LabelDist0;
}

// Headings and titles of rows 1 and 2; `sheetColumn` maps a column of the table to the sheet's.
template <class Map>
void HeadingRows(SheetContent& out, const TTestRecord& test, const ExportColumns& k, const ExportFormats& f,
                 Map sheetColumn) {
  const std::u16string distance = DistanceHeading(test, f);
  // Only the first 20 table columns are used. A negative sheet column skips a table column, as the
  // summary sheet does with the round and epoch.
  for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
    const int col = sheetColumn(c);
    if (col < 0) continue;
    std::u16string heading = GroupHeading(QuantityOf(k, c), distance);
    // Row 1 holds only the group headings; ungrouped columns leave it empty.
    if (!heading.empty()) out.Text(1, col, heading, true);
  }
  for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
    const int col = sheetColumn(c);
    // ColumnTitle is indexed by the 1-based table column.
    if (col >= 0) out.Text(2, col, Trim(k.ColumnTitle[static_cast<std::size_t>(c)]), true);
  }
}

// A numeric cell as shown, or the dashes.
void ValueCell(SheetContent& out, int row, int col, bool has, double value, int precision, int decimals) {
  if (has)
    out.Number(row, col, ShownValue(value, precision, decimals), false);
  else
    out.Text(row, col, kDashes, false);
}

int SampleInterval(const TTestRecord& test) {
  return PressureSampleInterval(test.TimeBase);
}

// Time of the first pressure sample of shot n: the threshold time less 80 samples, not below 0.
double FirstSampleTime(const TTestRecord& test, int n) {
  // ThresholdTime is 0-based by shot, while n is 1-based.
  double threshold = test.Normal.ThresholdTime[n - 1];
  if (!std::isfinite(threshold)) threshold = 0;
  // Clamped and truncated before the subtraction, so a huge or NaN threshold gives a bounded whole
  // number.
  threshold = std::trunc(std::fmax(-1e15, std::fmin(1e15, threshold)));
  // For example, a threshold of 1000 with an interval of 5 gives 600; with an interval of 20 the
  // result is below 0 and becomes 0.
  const double t = threshold - 80.0 * SampleInterval(test);
  return t < 0 ? 0 : t;
}

}  // namespace

const SheetContent::Cell* SheetContent::Find(int row, int col) const {
  // Every cell is scanned and the last match kept, so a later write to the same position wins.
  // WriteSheetContent behaves the same, since it writes cells in order.
  const Cell* found = nullptr;
  for (const Cell& c : cells)
    if (c.row == row && c.col == col) found = &c;
  return found;
}

void WriteSheetContent(const SheetContent& content, XlsSheet& sheet) {
  for (const SheetContent::Cell& c : content.cells) {
    XlsCell& cell = sheet.Cell(c.row, c.col);
    if (c.isText)
      cell.SetText(c.text);
    else
      cell.SetNumber(c.number);
    // Boldness is set on every cell, false included, so a later cell at the same position also
    // resets the font.
    cell.SetBold(c.bold);
  }
  for (auto [col, pixels] : content.widths) sheet.SetColumnWidth(col, pixels);
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Only bytes 0x80 to 0x9F go through the table; every other byte becomes the code point of the
    // same value.
    out += (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

int ExportShotCount(const TTestRecord& test, int burstLimit) {
  const int n = test.ShotCount;
  const int limit = test.IsBurst() ? burstLimit : kMaxNormalShots;
  // A negative count becomes 0, and counts above the limit are cut to it.
  return n < 0 ? 0 : (n > limit ? limit : n);
}

ExportPlan PlanExport(const TProgramSettings& settings, const TTestRecord& test) {
  ExportPlan plan;
  // A standard export comes from either report setting. Raw sheets come with every non-standard
  // export, and with a standard one only when they are to be added.
  plan.standard = settings.StandardReport || settings.LargeSampleReport;
  plan.rawSheets = !plan.standard || settings.AddRawToStdExcel;
  // The pressure sheet is only ever made together with the raw sheets.
  plan.pressureSheet = plan.rawSheets && test.Equipment[0];  // pressure transducers
  plan.file = GroupOutputFileName(settings.AutoExportFolder, test.TestName.text(),
                                  static_cast<int>(test.Group), plan.standard ? ".xls" : " Raw.xls");
  // The order of the names is the order of the sheets; Test Setup always comes first.
  plan.sheetNames.push_back(u"Test Setup");
  if (plan.standard) {
    plan.sheetNames.push_back(u"Test Data");
    plan.sheetNames.push_back(u"Test Summary");
  }
  if (plan.rawSheets) plan.sheetNames.push_back(u"Raw Time Data");
  if (plan.pressureSheet) plan.sheetNames.push_back(u"Raw Pressure Data");
  return plan;
}

// ---- Test Setup ----

namespace {

enum class Value { Text, Number, Filter, BC, Note };

// Each name is a window component, turned into text by the FieldTexts lookup.
struct SetupRow {
  int row;
  const char* label;  // component whose caption labels the row
  const char* value;  // component whose text is the value
  Value kind;
  const char* unit;  // component whose caption is the unit, or null
};

constexpr SetupRow kBlock1[] = {
    {2, "Label73", "EditOperator", Value::Text, nullptr},
    {3, "Label74", "EditTestBay", Value::Text, nullptr},
    {4, "Label2", "EditMuzlToScr1", Value::Number, "Label15"},
    {5, "Label3", "EditScr1ToScr3", Value::Number, "Label16"},
    {6, "Label5", "EditMuzlToTrgt", Value::Number, "Label18"},
    {7, "Label6", "EditTrgtSize", Value::Number, "Label19"},
    {8, "Label7", "EditTemperature", Value::Number, "Label20"},
    {9, "Label8", "EditHumidity", Value::Number, "Label21"},
    {10, "Label9", "EditAltitude", Value::Number, "Label22"},
    {11, "Label10", "EditBaroPress", Value::Number, "Label23"},
    {12, "Label70", "EditTimeBase", Value::Number, "Label71"},
    {13, "LabelDateEdit", "EditDate", Value::Text, nullptr},
    {14, "Label14", "EditTime", Value::Text, nullptr},
};

constexpr SetupRow kBlock2[] = {
    {1, "Label45", "EditGunName", Value::Text, nullptr},
    {2, "Label26", "EditMfgModel", Value::Text, nullptr},
    {3, "Label27", "EditCaliber", Value::Text, nullptr},
    {4, "Label28", "EditSerNo", Value::Text, nullptr},
    {5, "LabelGun17", "EditGun17", Value::Number, "LabelGunUnit17"},
    {6, "LabelGun18", "EditGun18", Value::Number, "LabelGunUnit18"},
    {7, "Label4", "EditXducerIDA", Value::Text, nullptr},
    {8, "Label37", "EditOffsetPressA", Value::Number, "LabelOffsetA"},
    {9, "LabelGun14", "EditGunPCA", Value::Number, "LabelPCPA"},
    {10, "LabelGun15", "EditGunPPVA", Value::Number, "LabelPPVA"},
    {11, "Label30", "cbPressFilterA", Value::Filter, nullptr},
    {12, "Label11", "EditXducerIDB", Value::Text, nullptr},
    {13, "Label12", "EditOffsetPressB", Value::Number, "LabelOffsetB"},
    {14, "Label24", "EditGunPCB", Value::Number, "LabelPCPB"},
    {15, "Label29", "EditGunPPVB", Value::Number, "LabelPPVB"},
    {16, "Label32", "cbPressFilterB", Value::Filter, nullptr},
};

constexpr SetupRow kBlock3[] = {
    {1, "Label55", "EditLoadName", Value::Text, nullptr},
    {2, "Label39", "EditBullMfg", Value::Text, nullptr},
    {3, "Label40", "EditBullWgt", Value::Number, "Label58"},
    {4, "Label41", "EditBullStyle", Value::Text, nullptr},
    {5, "Label42", "EditBC", Value::BC, nullptr},
    {6, "Label43", "EditPowder", Value::Text, nullptr},
    {7, "Label44", "EditPowderWgt", Value::Number, "Label59"},
    {8, "Label46", "EditLotNumber", Value::Text, nullptr},
    {9, "Label47", "EditPrimer", Value::Text, nullptr},
    {10, "Label48", "EditBrass", Value::Text, nullptr},
    {11, "LabelLoad12", "EditLoad12", Value::Text, nullptr},
    {12, "LabelLoad13", "EditLoad13", Value::Text, nullptr},
    {13, "Label51", "MemoLoadNote", Value::Note, nullptr},
};

// The memo's lines, each followed by one blank, joined and trimmed.
std::u16string NoteText(std::u16string_view memo) {
  // Each line is followed by one space and a CR before its newline is dropped. "a\r\nb\r\n" builds
  // "a b  " and trims to "a b"; an empty memo gives empty text.
  std::u16string out;
  std::size_t start = 0;
  while (start <= memo.size()) {
    std::size_t end = memo.find(u'\n', start);
    if (end == std::u16string_view::npos) end = memo.size();
    std::u16string_view line = memo.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    out.append(line);
    out += u' ';
    if (end == memo.size()) break;
    start = end + 1;
  }
  return Trim(out);
}

void SetupBlock(SheetContent& out, const FieldTexts& field, int firstCol, const SetupRow* rows,
                std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const SetupRow& r = rows[i];
    std::u16string label = field(r.label);
    const std::u16string text = field(r.value);
    // The BC label is prefixed with the drag table's text.
    if (r.kind == Value::BC) label = field("sbnDragTable") + u" " + label;
    out.Text(r.row, firstCol, label, true);
    switch (r.kind) {
      case Value::Text:
      case Value::Filter:
        out.Text(r.row, firstCol + 1, text, false);
        break;
      case Value::Number:
      case Value::BC:
        // A field showing a value that is no number (a garbled record) keeps the window's and
        // the report's dashes rather than becoming 0.
        if (Trim(text) == kDashes)
          out.Text(r.row, firstCol + 1, kDashes, false);
        else if (r.kind == Value::Number)
          out.Number(r.row, firstCol + 1, FieldNumber(text), false);
        else
          out.Number(r.row, firstCol + 1, CutToThousandths(FieldNumber(text)), false);
        break;
      case Value::Note:
        out.Text(r.row, firstCol + 1, NoteText(text), false);
        break;
    }
    // The unit goes in the block's third column.
    if (r.unit) out.Text(r.row, firstCol + 2, field(r.unit), true);
  }
}

}  // namespace

SheetContent SetupSheetContent(const FieldTexts& field, const SetupFolders& folders) {
  SheetContent out;
  // Block 1: the test, with the group number beside the name.
  out.Text(1, 0, field("Label1"), true);
  out.Text(1, 1, field("EditTestName"), false);
  out.Number(1, 2, FieldNumber(field("EditTestGroup")), false);
  SetupBlock(out, field, 0, kBlock1, std::size(kBlock1));
  out.Text(15, 0, u"File:", true);
  out.Text(15, 1, folders.TestFile, false);
  // When there is no report folder, the export folder row moves up to 16.
  int row = 16;
  if (folders.AutoReport) {
    out.Text(row, 0, u"Report Folder:", true);
    out.Text(row, 1, folders.ReportFolder, false);
    ++row;
  }
  if (folders.AutoExport) {
    out.Text(row, 0, u"Export Folder:", true);
    out.Text(row, 1, folders.ExportFolder, false);
  }
  SetupBlock(out, field, 3, kBlock2, std::size(kBlock2));
  SetupBlock(out, field, 6, kBlock3, std::size(kBlock3));
  constexpr int kWidths[9] = {100, 150, 60, 120, 150, 60, 120, 150, 60};
  for (int c = 0; c < 9; ++c) out.Width(c, kWidths[c]);
  return out;
}

// ---- Test Data ----

SheetContent DataSheetContent(const TTestRecord& test, const TShotResultRecord* shots,
                              const std::string* missingMics, const ExportColumns& k,
                              const ExportFormats& f) {
  SheetContent out;
  // Sheet column is table column - 1. Rows 1 and 2 hold the headings, and shot n goes in row n +
  // 2.
  HeadingRows(out, test, k, f, [](int c) { return c - 1; });
  const int count = ExportShotCount(test, kShotTableSize);
  const double velCrctn = test.Gun.VelCrctn;
  for (int n = 1; n <= count; ++n) {
    // shots is indexed by the 1-based n; shots[0] is never read.
    const TShotResultRecord& s = shots[n];
    const int row = n + 2;
    // An omitted shot keeps its round number, and every other column shows dashes.
    const bool omitted = test.Omitted[n - 1];
    for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
      const int col = c - 1;
      const Quantity q = QuantityOf(k, c);
      if (q == Quantity::None) continue;
      if (q == Quantity::Round) {
        out.Number(row, col, n, false);
        continue;
      }
      if (omitted) {
        out.Text(row, col, kDashes, false);
        continue;
      }
      switch (q) {
        case Quantity::Time:
          // A fired time of 0 or less shows dashes.
          out.Text(row, col, s.TimeFired > 0 ? Ascii(TimeOfDayText(s.TimeFired)) : kDashes, false);
          break;
        case Quantity::Velocity:
          ValueCell(out, row, col, s.Velocity > 0, (s.Velocity + velCrctn) * f.CvrtDist1, 8,
                    f.VelocityDecimals);
          break;
        case Quantity::Proof:
          ValueCell(out, row, col, HasSignedValue(s.ProofDiff), s.ProofDiff * f.CvrtDist1, 8,
                    f.VelocityDecimals);
          break;
        case Quantity::TimeOfFlight:
          // The precision argument is the number of significant digits FixedText allows before it
          // switches to scientific notation.
          ValueCell(out, row, col, s.TimeOfFlight > 0, s.TimeOfFlight * 1000000, 9, 0);
          break;
        case Quantity::DownrangeVel:
          // 0 passes. A negative value shows the missing-mic text, converted from code page 1252,
          // or dashes when there is none.
          if (s.DownrangeVel >= 0) {
            ValueCell(out, row, col, true, s.DownrangeVel * f.CvrtDist1, 8, f.VelocityDecimals);
          } else {
            const std::string mics = n <= kMaxNormalShots && missingMics ? missingMics[n] : std::string();
            out.Text(row, col, mics.empty() ? kDashes : Cp1252ToUtf16(mics), false);
          }
          break;
        case Quantity::BC:
          ValueCell(out, row, col, s.BC > 0, s.BC, 7, f.BCDecimals);
          break;
        case Quantity::Horizontal:
          ValueCell(out, row, col, HasSignedValue(s.TargetX), s.TargetX * f.CvrtDist3to5, 7,
                    f.TargetDecimals);
          break;
        case Quantity::Vertical:
          ValueCell(out, row, col, HasSignedValue(s.TargetY), s.TargetY * f.CvrtDist3to5, 7,
                    f.TargetDecimals);
          break;
        case Quantity::PeakA:
          ValueCell(out, row, col, s.PeakA > 0, s.PeakA * f.CvrtPress, 7, 0);
          break;
        case Quantity::PeakB:
          ValueCell(out, row, col, s.PeakB > 0, s.PeakB * f.CvrtPress, 7, 0);
          break;
        case Quantity::TimeA:
          ValueCell(out, row, col, s.TimeA > 0, s.TimeA, 7, 0);
          break;
        case Quantity::TimeB:
          ValueCell(out, row, col, s.TimeB > 0, s.TimeB, 7, 0);
          break;
        case Quantity::RiseA:
          ValueCell(out, row, col, s.RiseA > 0, s.RiseA, 7, 0);
          break;
        case Quantity::RiseB:
          ValueCell(out, row, col, s.RiseB > 0, s.RiseB, 7, 0);
          break;
        case Quantity::AreaA:
          ValueCell(out, row, col, s.AreaA > 0, s.AreaA * f.CvrtArea, 7, 0);
          break;
        case Quantity::AreaB:
          ValueCell(out, row, col, s.AreaB > 0, s.AreaB * f.CvrtArea, 7, 0);
          break;
        case Quantity::Epoch:
          // 15 significant digits leave room for the 6 decimals of the epoch time.
          ValueCell(out, row, col, s.EpochTime >= 0, s.EpochTime, 15, 6);
          break;
        case Quantity::Rate:
          if (s.RateOfFire > 0)
            ValueCell(out, row, col, true, s.RateOfFire, 7, 0);
          else
            out.Text(row, col, n == 1 ? kNoDistance : kDashes, false);
          break;
        default:
          break;
      }
    }
  }
  return out;
}

// ---- Test Summary ----

SheetContent SummarySheetContent(const TTestRecord& test, const TResultsTable& results,
                                 const ExportColumns& k, const ExportFormats& f) {
  SheetContent out;
  // Sheet columns from 1 on, leaving out the round number and the epoch time.
  std::array<int, 21> sheetCol;
  sheetCol.fill(-1);
  int next = 1;
  for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
    const Quantity q = QuantityOf(k, c);
    if (q == Quantity::Round || q == Quantity::Epoch) continue;
    sheetCol[static_cast<std::size_t>(c)] = next++;
  }
  HeadingRows(out, test, k, f, [&](int c) { return sheetCol[static_cast<std::size_t>(c)]; });

  // The quantity of each sheet column, in the formats of the data sheet.
  std::array<const ShownQuantity*, 21> quantity{};
  for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
    if (sheetCol[static_cast<std::size_t>(c)] < 0) continue;
    // The first ShownQuantity mapped to column c is used. A column with none keeps its heading but
    // gets no values.
    for (const ShownQuantity& q : kShownQuantities)
      if (ColumnOf(q.quantity, k) == c) {
        quantity[static_cast<std::size_t>(c)] = &q;
        break;
      }
  }
  ShownUnits units;
  units.CvrtDist1 = f.CvrtDist1;
  units.CvrtDist3to5 = f.CvrtDist3to5;
  units.CvrtPress = f.CvrtPress;
  units.CvrtArea = f.CvrtArea;
  units.VelocityDecimals = f.VelocityDecimals;
  units.BCDecimals = f.BCDecimals;
  units.TargetDecimals = f.TargetDecimals;
  constexpr StatisticsOutput kSheet = StatisticsOutput::SummarySheet;

  static const char16_t* const kRowNames[5] = {u"Avg", u"SD", u"HI", u"LO", u"ES"};
  // kRowNames is indexed by i, so ResAverage to ResSpread must run 0 to 4, putting the rows at 3
  // to 7.
  for (int i = ResAverage; i <= ResSpread; ++i) {
    const int row = 3 + i;
    out.Text(row, 0, kRowNames[i], true);
    for (int c = 1; c <= k.ColumnCount && c <= 20; ++c) {
      const int col = sheetCol[static_cast<std::size_t>(c)];
      const ShownQuantity* q = quantity[static_cast<std::size_t>(c)];
      if (col < 0 || !q) continue;
      // The row's entry as shown; the ES is the difference of the HI and LO as shown.
      const bool has = !ShowsNoValue(*q, kSheet, results, i);
      const double v = ShownEntry(*q, kSheet, results, i, units);
      // Clock quantities are written as time-of-day text rather than numbers.
      if (q->clock)
        out.Text(row, col, has ? Ascii(TimeOfDayText(v)) : kDashes, false);
      else
        ValueCell(out, row, col, has, v, q->width, units.Decimals(q->decimals));
    }
  }
  return out;
}

// ---- Raw Time Data ----

SheetContent RawTimeSheetContent(const TTestRecord& test) {
  SheetContent out;
  out.Text(0, 1, u"Times are in microseconds", true);
  // Flags come from the record itself, not from the current MeasurementFlags.
  const TMeasurementFlags flags = FlagsFromRecord(test);
  const bool burst = test.IsBurst();
  // Columns after "Rnd": the threshold time (channel 0), screens 1..3 and microphones A..D
  // (channels 1..7 of the record).
  struct Column {
    const char16_t* title;
    int channel;
  };
  std::vector<Column> columns;
  if (burst) {
    // A burst sheet has only screens 1 and 3, whatever else is fitted.
    columns = {{u"Screen 1", 1}, {u"Screen 3", 3}};
  } else {
    // The screen columns are always there, so that every sheet of this kind has its times in
    // the same places (a test without muzzle screens shows the channel times as stored).
    if (flags.EquipPressXducers) columns.push_back({u"PrA Thresh", 0});
    columns.push_back({u"Screen 1", 1});
    if (flags.EquipThreeScreens) columns.push_back({u"Screen 2", 2});
    columns.push_back({u"Screen 3", 3});
    if (flags.EquipAcousticTarget)
      for (int m = 0; m < 4; ++m)
        columns.push_back({std::array{u"Mic. A", u"Mic. B", u"Mic. C", u"Mic. D"}[m], 4 + m});
  }
  out.Text(1, 0, u"Rnd", true);
  for (std::size_t i = 0; i < columns.size(); ++i)
    out.Text(1, static_cast<int>(i) + 1, columns[i].title, true);

  // Up to 400 burst rounds; normal tests are limited to kMaxNormalShots.
  const int count = ExportShotCount(test, 400);
  for (int n = 1; n <= count; ++n) {
    const int row = n + 1;
    out.Number(row, 0, n, false);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int col = static_cast<int>(i) + 1;
      const int ch = columns[i].channel;
      double v;
      // Burst times are written as stored, and normal channel times are multiplied by 1000000.
      // Channel 0 is the first sample time, not the raw threshold.
      if (burst)
        v = test.Burst.BurstChannels[ch - 1][n - 1];
      else if (ch == 0)
        v = FirstSampleTime(test, n);
      else
        v = test.Normal.Channels[ch - 1][n - 1] * 1000000;
      out.Number(row, col, v, false);
    }
  }
  return out;
}

// ---- Raw Pressure Data ----

SheetContent RawPressureSheetContent(const TTestRecord& test) {
  SheetContent out;
  out.Text(0, 1, u"Raw Pressure Readings, 4000 units = 10 volts", true);
  out.Text(1, 0, u"Time Column", true);
  out.Width(0, 90);
  const bool ab = test.Equipment[1];  // transducers A and B
  const int count = ExportShotCount(test, kMaxNormalShots);
  // With both transducers, shot n's A and B take columns 2n - 1 and 2n; otherwise A alone takes
  // column n.
  auto colA = [&](int n) { return ab ? 2 * n - 1 : n; };
  for (int n = 1; n <= count; ++n) {
    out.Text(1, colA(n), u"PrA R" + Ascii(std::to_string(n)), true);
    if (ab) out.Text(1, 2 * n, u"PrB R" + Ascii(std::to_string(n)), true);
  }
  // With no shots the sheet holds only its title and headings.
  if (count == 0) return out;

  const int t = SampleInterval(test);
  // Row 2 gives each shot's first sample time. From row 3 on, the rows show offsets of (k - 1)
  // intervals, for example "0 µs", "5 µs" and so on at an interval of 5.
  out.Text(2, 0, u"Sample 0 \u00B5s", true);
  for (int n = 1; n <= count; ++n) {
    const double first = FirstSampleTime(test, n);
    out.Number(2, colA(n), first, false);
    if (ab) out.Number(2, 2 * n, first, false);
  }
  for (int k = 1; k <= kPressureSamples; ++k) {
    const int row = k + 2;
    out.Text(row, 0, Ascii(std::to_string((k - 1) * t)) + u" \u00B5s", false);
    for (int n = 1; n <= count; ++n) {
      // The raw samples are indexed [sample][shot].
      out.Number(row, colA(n), test.Normal.RawPressA[k - 1][n - 1].get(), false);
      if (ab) out.Number(row, 2 * n, test.Normal.RawPressB[k - 1][n - 1].get(), false);
    }
  }
  return out;
}

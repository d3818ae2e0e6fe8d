// The export of a group: workbooks of fixture groups for every kind, read back by xlrd against
// tables of every cell, and converted by a spreadsheet program when one is installed; the file
// name; failures reported with the file and the reason.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "ExportFixtures.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "ScriptedUserInterface.h"
#include "SpreadsheetExport.h"
#include "TempFolder.h"
#include "XlsTestSupport.h"
#include "XlsWorkbook.h"

using namespace export_fixtures;
using namespace xlstest;
namespace fs = std::filesystem;

namespace {

// Test Setup's folder cells come from plain std::string paths, and this turns them into the UTF-16
// text the expected cells hold. It goes through Cp1252ToUtf16, so a byte above 0x7F in a path is
// read as that code page and not as UTF-8.
std::u16string U(const std::string& s) {
  return Cp1252ToUtf16(s);
}

// Passed as the last argument of T() and N(), so a bold label reads T(r, c, text, B). Cells
// without it default to not bold.
constexpr bool B = true;  // bold

// The Setup sheet is laid out as three label/value/unit blocks in columns 0-2, 3-5 and 6-8, with
// rows starting at 1. Its nine column widths are in 1/256 of a digit. The folder rows at the
// bottom depend on whether a report folder is given.
ExpectedSheet ExpectedSetup(const std::string& exportFolder, const std::string& reportFolder) {
  ExpectedSheet s{
      u"Test Setup",
      {},
      {{0, 3657}, {1, 5486}, {2, 2194}, {3, 4389}, {4, 5486}, {5, 2194}, {6, 4389}, {7, 5486}, {8, 2194}}};
  s.cells = {
      T(1, 0, u"Test:", B),
      T(1, 1, u"Lot A/12"),
      N(1, 2, 7),
      T(2, 0, u"Operator:", B),
      T(2, 1, u"\u0141ukasz \u03A9"),
      T(3, 0, u"Test Bay:", B),
      T(3, 1, u"Bay 3"),
      T(4, 0, u"Muzl to Scr1:", B),
      N(4, 1, 10),
      T(4, 2, u"feet", B),
      T(5, 0, u"Scr1 to Scr3:", B),
      N(5, 1, 4),
      T(5, 2, u"feet", B),
      T(6, 0, u"Muzl to Trgt:", B),
      N(6, 1, 320.5),
      T(6, 2, u"feet", B),
      T(7, 0, u"Target Size:", B),
      N(7, 1, 12),
      T(7, 2, u"inches", B),
      T(8, 0, u"Temperature:", B),
      N(8, 1, 59),
      T(8, 2, u"\u00B0F", B),
      T(9, 0, u"Humidity:", B),
      N(9, 1, 78),
      T(9, 2, u"%", B),
      T(10, 0, u"Altitude:", B),
      N(10, 1, 2850.47),
      T(10, 2, u"feet", B),
      T(11, 0, u"Baro Press:", B),
      N(11, 1, 29.92),
      T(11, 2, u"in Hg", B),
      T(12, 0, u"Time Scale:", B),
      N(12, 1, 4),
      T(12, 2, u"Msec.", B),
      T(13, 0, u"Test Date:", B),
      T(13, 1, u"15.12.2025"),
      T(14, 0, u"Test Time:", B),
      T(14, 1, u"13:05:07"),
      T(15, 0, u"File:", B),
      T(15, 1, u"/data/tests/Quellon Tests.qln"),

      T(1, 3, u"Gun:", B),
      T(1, 4, u"Mauser 98"),
      T(2, 3, u"Mfg / Model:", B),
      T(2, 4, u"Mauser / K98"),
      T(3, 3, u"Caliber:", B),
      T(3, 4, u".308 Win"),
      T(4, 3, u"Serial #:", B),
      T(4, 4, u"12345"),
      T(5, 3, u"Vel Correction:", B),
      N(5, 4, 10),
      T(5, 5, u"fps", B),
      T(6, 3, u"Press Correction:", B),
      N(6, 4, -150),
      T(6, 5, u"PSI", B),
      T(7, 3, u"Xducer A ID:", B),
      T(7, 4, u"XA-1"),
      T(8, 3, u"Offset Press:", B),
      N(8, 4, 0),
      T(8, 5, u"PSI", B),
      T(9, 3, u"PC/Press:", B),
      N(9, 4, 1.25),
      T(9, 5, u"PC/PSI", B),
      T(10, 3, u"Press/Volt:", B),
      N(10, 4, 12500),
      T(10, 5, u"PSI", B),
      T(11, 3, u"Filter:", B),
      T(11, 4, u"Filter 3"),
      T(12, 3, u"Xducer B ID:", B),
      T(12, 4, u"XB-2"),
      T(13, 3, u"Offset Press:", B),
      N(13, 4, 5.5),
      T(13, 5, u"PSI", B),
      T(14, 3, u"PC/Press:", B),
      N(14, 4, 1.3),
      T(14, 5, u"PC/PSI", B),
      T(15, 3, u"Press/Volt:", B),
      N(15, 4, 12000),
      T(15, 5, u"PSI", B),
      T(16, 3, u"Filter:", B),
      T(16, 4, u"None"),

      T(1, 6, u"Load:", B),
      T(1, 7, u"Match 168"),
      T(2, 6, u"Bullet Mfg:", B),
      T(2, 7, u"Sierra"),
      T(3, 6, u"Bullet Wgt:", B),
      N(3, 7, 168),
      T(3, 8, u"grains", B),
      T(4, 6, u"Bullet Style:", B),
      T(4, 7, u"HPBT"),
      T(5, 6, u"G1 B.C.:", B),
      N(5, 7, 0.456),
      T(6, 6, u"Powder:", B),
      T(6, 7, u"Varget"),
      T(7, 6, u"Powder Wgt:", B),
      N(7, 7, 44.5),
      T(7, 8, u"grains", B),
      T(8, 6, u"Lot Number:", B),
      T(8, 7, u"L-2025/3"),
      T(9, 6, u"Primer:", B),
      T(9, 7, u"CCI BR2"),
      T(10, 6, u"Brass:", B),
      T(10, 7, u"Lapua"),
      T(11, 6, u"Max Avg Press", B),
      T(11, 7, u"62000"),
      T(12, 6, u"Avg Velocity", B),
      T(12, 7, u"2650"),
      T(13, 6, u"Note:", B),
      T(13, 7, u"First line second    last"),
  };
  // Row 15 (File:) is the last row of the column-0 block, so the folder rows start at 16. Column
  // 3's Filter on row 16 does not collide with them.
  int row = 16;
  // With "/data/reports/" the Report Folder takes row 16 and the Export Folder row 17. With an
  // empty string only the Export Folder row is written, on row 16.
  if (!reportFolder.empty()) {
    s.cells.push_back(T(row, 0, u"Report Folder:", B));
    s.cells.push_back(T(row++, 1, U(reportFolder)));
  }
  s.cells.push_back(T(row, 0, u"Export Folder:", B));
  s.cells.push_back(T(row, 1, U(exportFolder)));
  return s;
}

// The dash text expected wherever a cell has no value: omitted shots, missing measurements and the
// statistics a column has none of.
const std::u16string D = u"----";

// Row 1 holds the group heading above each title and row 2 the column titles, with one row per
// shot from row 3. Shot 2 is omitted, so every cell but its round number is dashes. Shot 3 has no
// values, but its Vel-T cell names the microphones that did not trigger ("BD") instead of a dash.
// The empty widths map writes "widths": {} for this sheet.
ExpectedSheet ExpectedData() {
  return {u"Test Data",
          {
              T(1, 2, u"Muzzle", B),
              T(1, 3, u"Muzzle", B),
              T(1, 4, u"308.5 ft", B),
              T(1, 7, u"Target", B),
              T(1, 8, u"Target", B),
              T(1, 9, u"Pressure", B),
              T(1, 10, u"Pressure", B),
              T(1, 11, u"Pressure", B),
              T(2, 0, u"Rnd", B),
              T(2, 1, u"Time", B),
              T(2, 2, u"Vel13", B),
              T(2, 3, u"Prf", B),
              T(2, 4, u"TOF2T", B),
              T(2, 5, u"Vel-T", B),
              T(2, 6, u"BC", B),
              T(2, 7, u"Horz", B),
              T(2, 8, u"Vert", B),
              T(2, 9, u"PeakA", B),
              T(2, 10, u"TimeA", B),
              T(2, 11, u"PeakB", B),
              // Shot 1: every value as shown.
              N(3, 0, 1),
              T(3, 1, u"13:05:07"),
              N(3, 2, 2850.5),
              N(3, 3, -3.3),
              N(3, 4, 110765),
              N(3, 5, 2650.4),
              N(3, 6, 0.457),
              N(3, 7, -1.23),
              N(3, 8, 2.35),
              N(3, 9, 45678),
              N(3, 10, 1235),
              N(3, 11, 40124),
              // Shot 2, omitted.
              N(4, 0, 2),
              T(4, 1, D),
              T(4, 2, D),
              T(4, 3, D),
              T(4, 4, D),
              T(4, 5, D),
              T(4, 6, D),
              T(4, 7, D),
              T(4, 8, D),
              T(4, 9, D),
              T(4, 10, D),
              T(4, 11, D),
              // Shot 3, without values; microphones B and D did not trigger.
              N(5, 0, 3),
              T(5, 1, D),
              T(5, 2, D),
              T(5, 3, D),
              T(5, 4, D),
              T(5, 5, u"BD"),
              T(5, 6, D),
              T(5, 7, D),
              T(5, 8, D),
              T(5, 9, D),
              T(5, 10, D),
              T(5, 11, D),
          },
          {}};
}

// Unlike the Data sheet, row 2 here has no "Rnd" title in column 0. Rows 3-7 hold Avg, SD, HI, LO
// and ES, labelled in bold in that column instead.
ExpectedSheet ExpectedSummary() {
  ExpectedSheet s{
      u"Test Summary",
      {
          T(1, 2, u"Muzzle", B), T(1, 3, u"Muzzle", B),   T(1, 4, u"308.5 ft", B),  T(1, 7, u"Target", B),
          T(1, 8, u"Target", B), T(1, 9, u"Pressure", B), T(1, 10, u"Pressure", B), T(1, 11, u"Pressure", B),
          T(2, 1, u"Time", B),   T(2, 2, u"Vel13", B),    T(2, 3, u"Prf", B),       T(2, 4, u"TOF2T", B),
          T(2, 5, u"Vel-T", B),  T(2, 6, u"BC", B),       T(2, 7, u"Horz", B),      T(2, 8, u"Vert", B),
          T(2, 9, u"PeakA", B),  T(2, 10, u"TimeA", B),   T(2, 11, u"PeakB", B),
      },
      {}};
  // The arrays run in parallel and are indexed by the statistic. For example i = 2 gives row 5:
  // "HI", "14:24:00", velocity 2870, Prf -2.9, TOF 111000, BC 0.457, and so on.
  const char16_t* names[5] = {u"Avg", u"SD", u"HI", u"LO", u"ES"};
  const char16_t* times[5] = {u"12:00:00", u"00:00:08", u"14:24:00", u"09:36:00", u"04:48:00"};
  const double vel[5] = {2850.5, 12.3, 2870, 2830, 40};
  const double prf[5] = {-3.2, 0.5, -2.9, -3.6, 0.7};
  const double tof[5] = {110765, 12, 111000, 110500, 500};
  const double bc[5] = {0.457, 0, 0.457, 0.457, 0};
  const double horz[5] = {-1.23, 0.5, -1, -1.5, 0.5};
  const double peak[5] = {45678, 123, 45800, 45555, 245};
  const double timeA[5] = {1235, 10, 1250, 1220, 30};
  for (int i = 0; i < 5; ++i) {
    const int r = 3 + i;
    s.cells.push_back(T(r, 0, names[i], B));
    s.cells.push_back(T(r, 1, times[i]));
    s.cells.push_back(N(r, 2, vel[i]));
    s.cells.push_back(N(r, 3, prf[i]));
    s.cells.push_back(N(r, 4, tof[i]));
    // Vel-T and PeakB (columns 5 and 11) are dashes in every statistic row. Vert (column 8) has a
    // number, 2.35, only in the Avg row.
    s.cells.push_back(T(r, 5, D));
    s.cells.push_back(N(r, 6, bc[i]));
    s.cells.push_back(N(r, 7, horz[i]));
    s.cells.push_back(i == 0 ? N(r, 8, 2.35) : T(r, 8, D));
    s.cells.push_back(N(r, 9, peak[i]));
    s.cells.push_back(N(r, 10, timeA[i]));
    s.cells.push_back(T(r, 11, D));
  }
  return s;
}

// First sample time of the fixture's shots: threshold less 80 samples of 10 us, not below 0.
double FirstSample(int n) {
  // Shot 1 gives 1000 + 1 - 800 = 201, and shot 2 gives 202. Shot 3 is pinned to 0.
  return n == 3 ? 0 : 1000 + n - 800;
}

// The raw time sheet has a note at row 0, column 1, headings on row 1, and shot n on row n + 1.
// With pressure, a "PrA Thresh" column at 1 pushes the seven channel columns to 2-8. Without
// pressure they sit at 1-7.
ExpectedSheet ExpectedRawTime(int shots, bool pressure) {
  ExpectedSheet s{u"Raw Time Data", {T(0, 1, u"Times are in microseconds", B), T(1, 0, u"Rnd", B)}, {}};
  int col = 1;
  if (pressure) s.cells.push_back(T(1, col++, u"PrA Thresh", B));
  const int firstChannelCol = col;
  for (const char16_t* t :
       {u"Screen 1", u"Screen 2", u"Screen 3", u"Mic. A", u"Mic. B", u"Mic. C", u"Mic. D"})
    s.cells.push_back(T(1, col++, t, B));
  for (int n = 1; n <= shots; ++n) {
    s.cells.push_back(N(n + 1, 0, n));
    if (pressure) s.cells.push_back(N(n + 1, 1, FirstSample(n)));
    // ScreenTime(c, n) is scaled by 1e6 to match the sheet's note that times are in microseconds.
    for (int c = 1; c <= 7; ++c) s.cells.push_back(N(n + 1, firstChannelCol + c - 1, ScreenTime(c, n) * 1e6));
  }
  return s;
}

// Shot n takes two columns: 2n - 1 for transducer A and 2n for B, so shot 3 uses columns 5 and 6.
// Column 0 holds the time labels and is the only column given a width.
ExpectedSheet ExpectedRawPressure(int shots) {
  ExpectedSheet s{u"Raw Pressure Data",
                  {T(0, 1, u"Raw Pressure Readings, 4000 units = 10 volts", B), T(1, 0, u"Time Column", B)},
                  {{0, 3291}}};
  for (int n = 1; n <= shots; ++n) {
    s.cells.push_back(T(1, 2 * n - 1, u"PrA R" + Ascii(std::to_string(n)), B));
    s.cells.push_back(T(1, 2 * n, u"PrB R" + Ascii(std::to_string(n)), B));
  }
  // With no shots only the note and the "Time Column" heading remain. There is no sample-0 row and
  // there are no sample rows.
  if (shots == 0) return s;
  s.cells.push_back(T(2, 0, u"Sample 0 \u00B5s", B));
  for (int n = 1; n <= shots; ++n) {
    s.cells.push_back(N(2, 2 * n - 1, FirstSample(n)));
    s.cells.push_back(N(2, 2 * n, FirstSample(n)));
  }
  // Rows 3 to 402 hold 400 samples, 10 µs apart. Sample k = 1 is labelled "0 µs" on row 3, and k =
  // 400 is labelled "3990 µs" on row 402.
  for (int k = 1; k <= 400; ++k) {
    s.cells.push_back(T(k + 2, 0, Ascii(std::to_string((k - 1) * 10)) + u" \u00B5s"));
    for (int n = 1; n <= shots; ++n) {
      s.cells.push_back(N(k + 2, 2 * n - 1, SampleA(k, n)));
      s.cells.push_back(N(k + 2, 2 * n, SampleB(k, n)));
    }
  }
  return s;
}

// The fixture exported in each kind, each into a folder of its own.
struct Kind {
  // The subfolder of the temp folder each kind exports into. Every kind writes the same group
  // name, so separate folders keep one kind's workbook from taking another's file or its next
  // variant.
  const char* folder;
  bool raw;
  bool addRaw;
  bool pressure;
  bool noShots;
  bool autoReport;
};
// The order here is fixed by the tests: names(0..3) index it, and the converter test takes entries
// 2 and 1. The last entry, raw-noshots, is only checked by xlrd.
constexpr Kind kKinds[] = {
    {"standard", false, false, true, false, false},  {"raw", true, false, true, false, true},
    {"addraw", false, true, true, false, false},     {"addraw-nopressure", false, true, false, false, false},
    {"raw-noshots", true, false, true, true, false},
};

// Loads the fixture into the kind's folder, applies the kind's settings and exports with the
// fixture's columns. It returns the book that xlrd must find. Settings persist between calls, so
// each field a kind depends on is set on every call.
ExpectedBook ExportKind(const TempFolder& tmp, const Kind& k) {
  const std::string folder = tmp / k.folder + "/";
  fs::create_directory(folder);
  LoadFixtureGroup(folder);
  Settings.StandardReport = !k.raw;
  Settings.RawDataReport = k.raw;
  Settings.AddRawToStdExcel = k.addRaw;
  Settings.AutoGenerateReport = k.autoReport;
  Settings.AutoReportFolder = "/data/reports/";
  // The kind without pressure clears both transducer flags. Its expected book then has no PrA
  // Thresh column and no Raw Pressure sheet.
  if (!k.pressure) CurrentTest.Equipment[0] = CurrentTest.Equipment[1] = false;
  if (k.noShots) CurrentTest.ShotCount = 0;

  ExportResult r = ExportGroupWith(FixtureColumns());
  EXPECT_TRUE(r.ok) << k.folder << ": " << r.reason;
  // Only the raw-only kind carries the " Raw" suffix. Kinds that add raw sheets to the standard
  // workbook keep the plain name.
  const std::string expectedFile = folder + (k.raw ? "Lot_AS12 Group 7 Raw.xls" : "Lot_AS12 Group 7.xls");
  EXPECT_EQ(r.file, expectedFile);

  // Sheets follow the workbook's order: Setup first, then Data and Summary unless the kind is
  // raw-only, then the raw sheets whenever the kind is raw or adds them.
  ExpectedBook book{expectedFile, {ExpectedSetup(folder, k.autoReport ? "/data/reports/" : "")}};
  if (!k.raw) {
    book.sheets.push_back(ExpectedData());
    book.sheets.push_back(ExpectedSummary());
  }
  if (k.raw || k.addRaw) {
    const int shots = k.noShots ? 0 : 3;
    book.sheets.push_back(ExpectedRawTime(shots, k.pressure));
    if (k.pressure) book.sheets.push_back(ExpectedRawPressure(shots));
  }
  return book;
}

// Tests here change globals: Settings, CurrentTest, the column table and the main form's note.
// TearDown resets them so no test sees another's state.
class ExportGroupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetProgramState();
    Settings = TProgramSettings{};
  }
  StandInMainForm form_;
  ScriptedUserInterface ui_;
};

// The spreadsheet converter installed here: gnumeric's ssconvert or LibreOffice; empty if none.
QString Converter() {
  // The first executable found wins, with ssconvert ahead of the LibreOffice names, so a machine
  // with both is tested only through ssconvert.
  for (const char* p : {"ssconvert", "libreoffice", "soffice"}) {
    QString path = QStandardPaths::findExecutable(p);
    if (!path.isEmpty()) return path;
  }
  return {};
}

}  // namespace

// Exports all five kinds, then writes every book into one expectations file checked by a single
// xlrd run. The script's report is printed whether the check passes or fails.
TEST_F(ExportGroupTest, EveryKindReadBackByXlrd) {
  TempFolder tmp;
  std::vector<ExpectedBook> books;
  for (const Kind& k : kKinds) books.push_back(ExportKind(tmp, k));
  // Sheet order per kind, as the independent reader will check it.
  auto names = [&](int i) {
    std::vector<std::u16string> out;
    for (const auto& s : books[static_cast<std::size_t>(i)].sheets) out.push_back(s.name);
    return out;
  };
  EXPECT_EQ(names(0), (std::vector<std::u16string>{u"Test Setup", u"Test Data", u"Test Summary"}));
  EXPECT_EQ(names(1), (std::vector<std::u16string>{u"Test Setup", u"Raw Time Data", u"Raw Pressure Data"}));
  EXPECT_EQ(names(2), (std::vector<std::u16string>{u"Test Setup", u"Test Data", u"Test Summary",
                                                   u"Raw Time Data", u"Raw Pressure Data"}));
  EXPECT_EQ(names(3),
            (std::vector<std::u16string>{u"Test Setup", u"Test Data", u"Test Summary", u"Raw Time Data"}));
  WriteExpectations(tmp / "expected.json", books);
  auto agreed = XlrdAgrees(tmp / "expected.json");
  EXPECT_TRUE(agreed);
  std::cout << agreed.message() << std::endl;
}

TEST_F(ExportGroupTest, SpreadsheetProgramConvertsEverySheet) {
  const QString converter = Converter();
  if (converter.isEmpty()) GTEST_SKIP() << "neither ssconvert nor LibreOffice is installed";
  TempFolder tmp;
  // The two books have different file stems ("Lot_AS12 Group 7" and its " Raw" form), so their CSV
  // folders under tmp/csv never mix.
  const ExpectedBook standard = ExportKind(tmp, kKinds[2]);  // all five sheets
  const ExpectedBook raw = ExportKind(tmp, kKinds[1]);
  for (const ExpectedBook* book : {&standard, &raw}) {
    const QString out = QString::fromStdString(tmp / "csv") + "/" +
                        QString::fromStdString(fs::path(book->file).stem().string());
    QDir().mkpath(out);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (converter.endsWith("ssconvert")) {
      // -S writes one CSV per sheet, with %s replaced by the sheet name. The name lookup below
      // relies on this.
      p.start(converter, {"-S", QString::fromStdString(book->file), out + "/%s.csv"});
    } else {
      // All sheets, UTF-8, one file per sheet.
      p.start(converter, {"--headless", "--convert-to",
                          "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                          "--outdir", out, QString::fromStdString(book->file)});
    }
    ASSERT_TRUE(p.waitForFinished(180000)) << "the converter did not finish";
    const QString log = QString::fromUtf8(p.readAll());
    ASSERT_EQ(p.exitCode(), 0) << log.toStdString();
    const QStringList files = QDir(out).entryList({"*.csv"}, QDir::Files, QDir::Name);
    // Exactly one CSV per expected sheet, so a dropped or extra sheet fails here before any text
    // is compared.
    ASSERT_EQ(files.size(), static_cast<int>(book->sheets.size())) << files.join(", ").toStdString();
    // Each sheet's CSV holds the sheet's texts.
    for (const ExpectedSheet& sheet : book->sheets) {
      const QString name = QString::fromStdU16String(sheet.name);
      QString csvName;
      // A CSV is matched by the sheet name appearing in its file name. If several match, the last
      // one in name order is taken.
      for (const QString& f : files)
        if (f.contains(name)) csvName = f;
      ASSERT_FALSE(csvName.isEmpty()) << "no CSV of " << name.toStdString();
      QFile f(out + "/" + csvName);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QString csv = QString::fromUtf8(f.readAll());
      // Only text cells are checked, and only for appearing somewhere in the CSV. Numbers and
      // positions are left to the xlrd test.
      for (const ExpectedCell& c : sheet.cells) {
        if (c.type != CellType::Text) continue;
        EXPECT_TRUE(csv.contains(QString::fromStdU16String(c.text)))
            << name.toStdString() << ": " << Utf16ToUtf8(c.text);
      }
      std::cout << converter.toStdString() << ": " << csvName.toStdString() << ", " << csv.count('\n')
                << " lines" << std::endl;
    }
  }
}

// The expected name shows how the test name is made safe: outer spaces are trimmed, inner spaces
// become '_', and '.', '<', '>', '*' and '?' become D, L, G, A and Q. "Lot A/12" turns into
// "Lot_AS12" the same way. The Large Sample report keeps the standard name, and only the raw
// report adds " Raw".
TEST_F(ExportGroupTest, FileNameFromTheSafeTestName) {
  TempFolder tmp;
  LoadFixtureGroup(tmp.path());
  CurrentTest.TestName = "  Lot A.1 <x>*?  ";
  CurrentTest.Group = 12;
  // PlanExport only names the file. The name is checked first, and the write at the end confirms
  // the raw name is the one used.
  ExportPlan plan = PlanExport(Settings, CurrentTest);
  EXPECT_EQ(plan.file, tmp.path() + "Lot_AD1_LxGAQ Group 12.xls");
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  EXPECT_EQ(PlanExport(Settings, CurrentTest).file, plan.file);
  Settings.LargeSampleReport = false;
  Settings.RawDataReport = true;
  EXPECT_EQ(PlanExport(Settings, CurrentTest).file, tmp.path() + "Lot_AD1_LxGAQ Group 12 Raw.xls");
  ExportResult r = ExportGroupWith(FixtureColumns());
  EXPECT_TRUE(r.ok) << r.reason;
  EXPECT_TRUE(FileExists(tmp.path() + "Lot_AD1_LxGAQ Group 12 Raw.xls"));
}

TEST_F(ExportGroupTest, FailureComesBackWithTheFileAndTheReason) {
  TempFolder tmp;
  // The export folder does not exist, so the write fails. The result still carries the planned
  // path and the system's error text.
  LoadFixtureGroup(tmp / "missing/");
  ExportResult r;
  EXPECT_NO_THROW(r = ExportGroupWith(FixtureColumns()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.file, tmp / "missing/Lot_AS12 Group 7.xls");
  EXPECT_NE(r.reason.find("No such file or directory"), std::string::npos) << r.reason;

  // The run shows it and asks whether to go on.
  ui_.answers.push_back(MsgResult::No);
  // A Yes answer means cancel the remaining printouts, so it returns true. Each call takes the
  // next scripted answer and records one message.
  EXPECT_FALSE(AskCancelAfterExportFailure(r));
  ui_.answers.push_back(MsgResult::Yes);
  EXPECT_TRUE(AskCancelAfterExportFailure(r));
  ASSERT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.shown[0].text, "Could not write the workbook\r\n" + r.file + "\r\n" + r.reason +
                                   "\r\n\r\nCancel any remaining printouts?");
  EXPECT_EQ(ui_.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(ui_.shown[0].kind, MsgKind::Error);

  // A failure inside the workbook (a text longer than a cell holds) is caught the same way,
  // and the old workbook of that name stays.
  LoadFixtureGroup(tmp.path());
  Settings.AddRawToStdExcel = true;
  ASSERT_TRUE(ExportGroupWith(FixtureColumns()).ok);
  const std::string old = ReadFileBytes(tmp / "Lot_AS12 Group 7.xls");
  auto* note = MainFormChild<QPlainTextEdit>("MemoLoadNote");
  ASSERT_NE(note, nullptr);
  const QString kept = note->toPlainText();
  // 40000 characters exceed the 32767 a cell's text may hold. The note is restored right after the
  // export so later exports use the fixture's text.
  note->setPlainText(QString(40000, QChar('x')));
  r = ExportGroupWith(FixtureColumns());
  note->setPlainText(kept);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.reason.find("32767 characters"), std::string::npos) << r.reason;
  // The failed export left the earlier workbook's bytes untouched, so a workbook that fails midway
  // never replaces the file.
  EXPECT_EQ(ReadFileBytes(tmp / "Lot_AS12 Group 7.xls"), old);

  // A garbled record's channel time that is no number is no failure: its cell shows the
  // report's dashes and the rest of the workbook is written.
  CurrentTest.Normal.Channels[0][0] = std::numeric_limits<double>::infinity();
  r = ExportGroupWith(FixtureColumns());
  EXPECT_TRUE(r.ok) << r.reason;
  // The bytes differ from the old file, which shows this export really rewrote the workbook
  // instead of leaving it as it was.
  EXPECT_NE(ReadFileBytes(tmp / "Lot_AS12 Group 7.xls"), old);
}

TEST_F(ExportGroupTest, NameTakenByAFolderGivesTheNextVariant) {
  TempFolder tmp;
  LoadFixtureGroup(tmp.path());
  // A directory holding the workbook's name forces the "_1" variant. Reading the Workbook stream
  // back shows that file is a real compound file.
  fs::create_directory(tmp / "Lot_AS12 Group 7.xls");
  ExportResult r = ExportGroupWith(FixtureColumns());
  EXPECT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.file, tmp / "Lot_AS12 Group 7_1.xls");
  EXPECT_TRUE(ReadWorkbookStream(r.file).has_value());
}

TEST_F(ExportGroupTest, ColumnsOfTheMainWindowsColumnTable) {
  TempFolder tmp;
  LoadFixtureGroup(tmp.path());
  MeasurementFlags = FlagsFromRecord(CurrentTest);
  // Each title's width is six times its length. The table must build, since ExportColumnsFrom
  // reads the global ColumnTable.
  ASSERT_TRUE(BuildColumnTable([](const std::string& t) { return 6 * static_cast<int>(t.size()); }, nullptr));
  const ExportColumns got = ExportColumnsFrom(ColumnTable);
  ExportColumns want = FixtureColumns();
  // The table's title for column 5 differs from the fixture's, so that one title is overridden
  // before the titles are compared. Titles are compared at indexes 1 to 20.
  want.ColumnTitle[5] = u"TOF2T";
  EXPECT_EQ(got.ColumnCount, want.ColumnCount);
  for (int c = 1; c <= 20; ++c) EXPECT_EQ(got.ColumnTitle[c], want.ColumnTitle[c]) << c;
  const int ExportColumns::*fields[] = {
      &ExportColumns::ColRnd,   &ExportColumns::ColTime,  &ExportColumns::ColVel,   &ExportColumns::ColPrf,
      &ExportColumns::ColTOF,   &ExportColumns::ColVelT,  &ExportColumns::ColBC,    &ExportColumns::ColVert,
      &ExportColumns::ColPeakA, &ExportColumns::ColTimeA, &ExportColumns::ColRiseA, &ExportColumns::ColAreaA,
      &ExportColumns::ColPeakB, &ExportColumns::ColTimeB, &ExportColumns::ColRiseB, &ExportColumns::ColAreaB,
      &ExportColumns::ColEpoch, &ExportColumns::ColRate};
  // Pointers to members compare each listed column number in one loop.
  for (auto f : fields) EXPECT_EQ(got.*f, want.*f);

  // ExportGroup takes the group's own columns, the same as the table's of a selection that fits:
  // the same workbook as with the fixture's columns.
  ExportResult r = ExportGroup();
  ASSERT_TRUE(r.ok) << r.reason;
  // Both exports write to the same path, so the first workbook is read before the second
  // overwrites it. The streams are then compared byte for byte.
  const auto fromTable = ReadWorkbookStream(r.file);
  ASSERT_TRUE(ExportGroupWith(FixtureColumns()).ok);
  EXPECT_EQ(fromTable, ReadWorkbookStream(r.file));

  // A garbled table: column numbers beyond the count are not shown.
  ColumnTable.ColumnCount = 3;
  // With the count cut to 3, ColVel at 3 survives, while columns numbered above the count come
  // back as 0.
  const ExportColumns cut = ExportColumnsFrom(ColumnTable);
  EXPECT_EQ(cut.ColVel, 3);
  EXPECT_EQ(cut.ColPrf, 0);
  EXPECT_EQ(cut.ColPeakB, 0);
}

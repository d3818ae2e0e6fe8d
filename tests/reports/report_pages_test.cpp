// Whole report pages of fixture groups, drawn with the program's own metric into PDF files that
// independent tools read back: pdftotext for the texts and their boxes, pdfinfo for the document
// information and page counts, pdftoppm for pictures a person looks at (build/snapshots/).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "GroupRecompute.h"
#include "Helpers.h"
#include "ReportColumns.h"
#include "ReportEngine.h"
#include "ReportPages.h"
#include "ReportPainter.h"
#include "ReportTestSupport.h"
#include "ShotCalculation.h"
#include "ShownStatistics.h"
#include "SpreadsheetExport.h"
#include "TwoValueStatistics.h"

namespace {

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;  // inches
};

// The words of each page of a PDF, with their boxes, by pdftotext -bbox.
std::vector<std::vector<Word>> PdfWords(const std::string& pdf) {
  const std::string html = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  std::vector<std::vector<Word>> pages;
  QRegularExpression page("<page ");
  QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    const QString l = QString::fromStdString(line);
    if (page.match(l).hasMatch()) pages.emplace_back();
    auto m = word.match(l);
    if (m.hasMatch() && !pages.empty())
      pages.back().push_back({m.captured(5).toStdString(), m.captured(1).toDouble() / 72,
                              m.captured(2).toDouble() / 72, m.captured(3).toDouble() / 72,
                              m.captured(4).toDouble() / 72});
  }
  return pages;
}

const Word* FindWord(const std::vector<Word>& words, const std::string& text, int nth = 0) {
  for (const Word& w : words)
    if (w.text == text && nth-- == 0) return &w;
  return nullptr;
}

// The value of a pdfinfo field ("Title", "Creator", "Pages").
std::string PdfInfo(const std::string& pdf, const std::string& key) {
  std::istringstream in(RunTool("pdfinfo", {QString::fromStdString(pdf)}));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return TrimText(line.substr(key.size() + 1));
  return {};
}

std::string PdfText(const std::string& pdf) {
  return RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
}

class ReportPagesTest : public ReportStateTest {
 protected:
  void SetUp() override {
    ReportStateTest::SetUp();
    QDir().mkpath(SnapshotDir());
    pages.Logo = LoadReportImage(ProgramFolder + "BWLogo.bmp");
    ASSERT_NE(pages.Logo, nullptr);
    pages.LabelLoad12Caption = "Case Lot";
    pages.LabelLoad13Caption = "Crimp";
  }
  static QString SnapshotDir() { return QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/reports"; }

  // Recomputes the group in CurrentTest as the batch does and draws its report.
  void Recompute() {
    FileErrorState = 0;
    const GroupRecomputeResult r = RecomputeCurrentGroup();
    ASSERT_TRUE(r.DragTableLoaded) << FileErrorText;
    pages.Columns = ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
  }
  ReportDocument Draw() {
    pages.PageNumber = 1;
    return GenerateReport([this](ReportCanvas& c) { pages.ReportSystem1BeforePrint(c); },
                          [this](ReportCanvas& c) { pages.ReportSystem1NewPage(c); }, 8.5, 11);
  }
  // The document as a PDF in build/snapshots/reports/<name>.pdf, and its pages as PNG pictures.
  std::string WritePdf(const ReportDocument& doc, const std::string& name) {
    PdfInformation info;
    info.Title = TrimText(CurrentTest.TestName.text()) + " Group " + std::to_string(int(CurrentTest.Group));
    info.Creator = kReportCreatorText;
    const QByteArray bytes = RenderReportPdf(doc, info);
    EXPECT_FALSE(bytes.isEmpty());
    const std::string path = (SnapshotDir() + "/" + QString::fromStdString(name) + ".pdf").toStdString();
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    RunTool("pdftoppm", {"-png", "-r", "60", QString::fromStdString(path),
                         SnapshotDir() + "/" + QString::fromStdString(name)});
    return path;
  }

  static constexpr const char* kReportCreatorText = "Brantmoor Quellon";
  ReportPages pages;
};

void PressureABWithTarget(TMeasurementFlags& f) {
  f.EquipPressXducers = f.EquipXducerAB = f.EquipAcousticTarget = true;
  f.InstrumentalVelocity = f.ProofDifference = true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
  f.PressCurveB = f.PeakPressB = true;
  f.TargetCoordinates = f.TimeOfFlight = true;
}

TEST_F(ReportPagesTest, StandardPageWithPressureAAndBAndTarget) {
  NewGroup("Lot A/12", 7, PressureABWithTarget);
  TargetShots();
  CurrentTest.Gun.PressVoltA = 10000;
  CurrentTest.Gun.PressVoltB = 16000;
  for (int n = 1; n <= 5; ++n) {
    Curve(n, 4000 + 300 * n, false);
    Curve(n, 2500 + 200 * n, true);
  }
  CurrentTest.Omitted[3] = true;  // shot 4: struck out, no curves
  CurrentTest.ShotCount = 5;
  CurrentTest.Load.LoadNote = "Lot from the spring batch, conditioned at 70 F for 24 hours before firing.";
  CurrentTest.Note = "Acceptance group for the pressure and dispersion requirement of the contract.";
  Settings.FillBulletHoles = true;
  Settings.ShowGroupCenter = true;
  Recompute();
  const ReportDocument doc = Draw();
  ASSERT_EQ(doc.pages.size(), 1u);
  const std::string pdf = WritePdf(doc, "standard_pressure_ab_target");

  EXPECT_EQ(PdfInfo(pdf, "Title"), "Lot A/12 Group 7");
  EXPECT_EQ(PdfInfo(pdf, "Creator"), "Brantmoor Quellon");
  for (const char* empty : {"Author", "Subject", "Keywords", "Producer"})
    EXPECT_EQ(PdfInfo(pdf, empty), "") << empty;
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  const std::string text = PdfText(pdf);
  for (const char* s : {"QUELLON SHOT DATA", "SUMMARY", "Target", "Rad SD:", "Mean Radius:", "Grid:",
                        "Comment:", "PeakA", "PeakB", "Vel13", "300.0 ft", "Case Lot:"})
    EXPECT_NE(text.find(s), std::string::npos) << s;

  // Positions against the layout's inches (within 0.01 in). The header's first label is
  // right-justified in a 0.4 in tab at M - 2G = 0.55 with a margin of 0.03; its baseline is the
  // body top 0.6. A word box's bottom is the baseline plus the font's descent.
  const auto words = PdfWords(pdf);
  ASSERT_EQ(words.size(), 1u);
  const ReportFont body{"Arial", 8, true};
  const double descent = ReportMetric().Descent(body);
  const Word* test = FindWord(words[0], "Test:");
  ASSERT_NE(test, nullptr);
  EXPECT_NEAR(test->xMax, 0.55 + 0.4 - 0.03, 0.01);
  EXPECT_NEAR(test->yMax - descent, 0.6, 0.01);
  // "Gun:" at M - G = 2.775, tab 0.4: right edge 3.145; "Load:" at M = 5.0: right edge 5.37.
  EXPECT_NEAR(FindWord(words[0], "Gun:")->xMax, 2.775 + 0.37, 0.01);
  EXPECT_NEAR(FindWord(words[0], "Load:")->xMax, 5.0 + 0.37, 0.01);
  // The target caption: centred over the square's middle, baseline 0.075 above its top.
  const Word* target = FindWord(words[0], "Target", 1);  // the first "Target" is the group heading
  ASSERT_NE(target, nullptr);
  // The square's top edge: 1.75 in long, right of the table with its pressure curves.
  const ReportTableHeading table =
      TableHeadingLayout(pages.Columns, FlagsFromRecord(CurrentTest), 8.5,
                         TimeOfFlightHeading(CurrentTest, Units.CvrtDist1, Units.LabelDist0),
                         [&](const std::string& s) { return ReportMetric().TextWidth(s, body); });
  const double l = table.TableRight + 0.2;
  double t = -1;
  for (const ReportItem& it : doc.pages[0].items)
    if (it.kind == ReportItem::Line && std::fabs(it.x1 - l) < 1e-9 && std::fabs(it.x2 - (l + 1.75)) < 1e-9 &&
        it.y1 == it.y2 && t < 0)
      t = it.y1;
  ASSERT_GT(t, 0) << "the target square";
  EXPECT_NEAR((target->xMin + target->xMax) / 2, l + 0.875, 0.01);
  EXPECT_NEAR(target->yMax - descent, t - 0.075, 0.01);
  // The comment label: left-justified at PageCenterX - a / 2 + margin = 4.25 - 3.25 + 0.03.
  EXPECT_NEAR(FindWord(words[0], "Comment:")->xMin, 1.03, 0.01);
  // Group centre and the square are there; the omitted shot has no curve: 4 shots x 2 curves.
  int curveSegments = 0;
  for (const ReportItem& it : doc.pages[0].items)
    if (it.kind == ReportItem::Line && std::fabs(it.x2 - it.x1 - 0.004375) < 1e-9) ++curveSegments;
  EXPECT_EQ(curveSegments, 4 * 2 * 400);
}

TEST_F(ReportPagesTest, StandardPageWithoutTarget) {
  NewGroup("Velocity Lot", 2,
           [](TMeasurementFlags& f) { f.InstrumentalVelocity = f.ProofDifference = true; });
  for (int n = 1; n <= 8; ++n) Screens(n, 0, 0.0018 + n * 0.00001, 0.004 + n * 0.00002);
  CurrentTest.ShotCount = 8;
  Recompute();
  const ReportDocument doc = Draw();
  const std::string pdf = WritePdf(doc, "standard_no_target");
  const std::string text = PdfText(pdf);
  EXPECT_EQ(text.find("Rad SD:"), std::string::npos);
  EXPECT_EQ(text.find("Grid:"), std::string::npos);
  EXPECT_NE(text.find("Muzzle"), std::string::npos);
  // The comments follow 0.4 below the line after the last statistics row.
  const auto words = PdfWords(pdf);
  const ReportFont bold{"Arial", 8, true};
  const Word* es = FindWord(words[0], "ES");
  const Word* comment = FindWord(words[0], "Comment:");
  ASSERT_TRUE(es && comment);
  const double expected =
      (es->yMax - ReportMetric().Descent(bold)) + ReportMetric().LineHeight(bold) + 0.025 + 0.4;
  EXPECT_NEAR(comment->yMax - ReportMetric().Descent(bold), expected, 0.01);
}

namespace {

// The texts printed on the baseline of the first text `label` of the page, left to right, the
// label left out.
std::vector<std::string> RowTexts(const ReportDocument& doc, const std::string& label) {
  const ReportItem* at = doc.FindText(0, label);
  if (!at) return {};
  std::vector<const ReportItem*> row;
  for (const ReportItem& it : doc.pages[0].items)
    if (it.kind == ReportItem::Text && &it != at && std::fabs(it.y1 - at->y1) < 1e-9 && it.x1 > at->x1)
      row.push_back(&it);
  std::sort(row.begin(), row.end(), [](const ReportItem* a, const ReportItem* b) { return a->x1 < b->x1; });
  std::vector<std::string> texts;
  for (const ReportItem* it : row) texts.push_back(it->text);
  return texts;
}

// high - low as a text with the decimals of `like`.
std::string Difference(const std::string& high, const std::string& low, const std::string& like) {
  const auto point = like.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(like.size() - point - 1);
  return FormatFixed(std::stod(high) - std::stod(low), decimals);
}

}  // namespace

// The ES printed beside a HI and a LO is their difference as printed, at the decimals and in the
// units of the page, halves away from zero: in the statistics rows of a group and on the
// multi-report summary page.
TEST_F(ReportPagesTest, TheSpreadIsTheDifferenceOfTheHighAndLowPrinted) {
  struct Case {
    const char* name;
    int velocityDecimals, targetDecimals;
    bool metric;
    std::vector<std::string> spreads;  // velocity, proof, horizontal, PeakA in the group's rows
  };
  const Case cases[] = {
      {"whole velocities", 0, 1, false, {"1", "5", "1.2", "1"}},
      {"one decimal", 1, 2, false, {"1.0", "4.0", "1.10", "1"}},
      {"metric", 0, 1, true, {"0", "1", "2.8", "0"}},  // cm: 3.2 - 0.4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.UseEnglishUnits = !c.metric;
    ReadMeasurementUnits();
    NewGroup("Halves Lot", 3, [](TMeasurementFlags& f) {
      f.EquipPressXducers = f.EquipAcousticTarget = true;
      f.InstrumentalVelocity = f.ProofDifference = f.TargetCoordinates = true;
      f.PressCurveA = f.PeakPressA = true;
    });
    TargetShots();
    CurrentTest.ShotCount = 2;
    Recompute();
    VelocityDPFormat = c.velocityDecimals;
    ParamDPFormat[kParamTarget] = c.targetDecimals;
    // Halves where the rule matters, the gun's correction on the velocities.
    CurrentTest.Gun.VelCrctn = 0;
    const double velocity[] = {2970.5, 2969.5}, proof[] = {-2.5, 1.5}, x[] = {1.25, 0.15}, y[] = {0.5, -0.5},
                 peak[] = {45000.5, 44999.5};
    for (int n = 1; n <= 2; ++n) {
      TShotResultRecord& s = ShotTable[n];
      s.Velocity = velocity[n - 1];
      s.ProofDiff = proof[n - 1];
      s.TargetX = x[n - 1];
      s.TargetY = y[n - 1];
      s.PeakA = peak[n - 1];
    }
    ComputeGroupStatistics();
    const ReportDocument doc = Draw();
    const std::vector<std::string> hi = RowTexts(doc, "HI"), lo = RowTexts(doc, "LO"),
                                   es = RowTexts(doc, "ES");
    ASSERT_EQ(hi.size(), es.size());
    ASSERT_EQ(lo.size(), es.size());
    ASSERT_GE(es.size(), 5u) << doc.PageText(0);
    for (std::size_t k = 0; k < es.size(); ++k) {
      if (es[k] == "----") continue;
      EXPECT_EQ(es[k], Difference(hi[k], lo[k], es[k])) << hi[k] << " - " << lo[k];
    }
    // Velocity, proof, horizontal and vertical, peak pressure.
    EXPECT_EQ((std::vector<std::string>{es[0], es[1], es[2], es[4]}), c.spreads);
    if (!c.metric && c.velocityDecimals == 0) {
      EXPECT_EQ(hi[0], "2971");
      EXPECT_EQ(lo[0], "2970");
    }

    // The same shots as the whole of a multi-report run.
    Settings.StandardReport = false;
    Settings.LargeSampleReport = true;
    ClearTestSummary();
    AddGroupToTestSummary();
    ComputeTestSummaryStatistics();
    pages.SummaryItems = {"Halves Lot |3"};
    pages.SummaryPage = true;
    const ReportDocument summary = Draw();
    pages.SummaryPage = false;
    Settings.StandardReport = true;
    Settings.LargeSampleReport = false;
    for (const char* line :
         {"Instrument Velocity", "Instrument Proof Velocity", "Pressure PeakA", "Target Horz"}) {
      SCOPED_TRACE(line);
      const std::vector<std::string> r = RowTexts(summary, line);  // shots, Avg, SD, High, Low, ES
      ASSERT_EQ(r.size(), 6u) << summary.PageText(0);
      EXPECT_EQ(r[5], Difference(r[3], r[4], r[5]));
    }
    EXPECT_EQ(RowTexts(summary, "Instrument Velocity")[5], c.spreads[0]);
  }
}

// Every quantity of the table of the shown statistics, in every output of the reports that shows
// it (the statistics rows, the multi-report summary page, the workbook's summary sheet): its ES
// is the High minus the Low shown beside it, never the ES the statistics stored.
TEST_F(ReportPagesTest, EveryQuantityShowsTheHighMinusTheLowAsItsSpread) {
  const int numeric = [] {
    int n = 0;
    for (const ShownQuantity& q : kShownQuantities) n += q.clock ? 0 : 1;
    return n;
  }();
  for (const two_values::Case& c : two_values::kCases) {
    SCOPED_TRACE(c.name);
    Settings.UseEnglishUnits = !c.metric;
    ReadMeasurementUnits();
    std::set<std::string> sheet;  // the quantities of the summary sheet
    for (const bool burst : {false, true}) {
      if (burst)
        NewGroup("Spread Lot", 2, [](TMeasurementFlags& f) {
          f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
        });
      else
        NewGroup("Spread Lot", 1, SelectEveryColumn);
      CurrentTest.ShotCount = burst ? 2 : 0;
      Recompute();
      Results = two_values::Results();
      VelocityDPFormat = ParamDPFormat[kParamTarget] = c.decimals;
      ParamDPFormat[kParamBC] = c.BCDecimals();

      // The statistics rows: one cell per column, the HI, LO and ES of each beside each other.
      const ReportDocument doc = Draw();
      const std::size_t page = doc.pages.size() - 1;
      auto rowTexts = [&](const char* label) {
        const ReportItem* at = doc.FindText(page, label);
        std::vector<std::string> texts;
        for (const ReportItem& it : doc.pages[page].items)
          if (at && it.kind == ReportItem::Text && std::fabs(it.y1 - at->y1) < 1e-9 && it.x1 > at->x1)
            texts.push_back(it.text);
        return texts;
      };
      const std::vector<std::string> hi = rowTexts("HI"), lo = rowTexts("LO"), es = rowTexts("ES");
      ASSERT_EQ(hi.size(), es.size());
      ASSERT_EQ(lo.size(), es.size());
      for (std::size_t k = 0; k < es.size(); ++k) {
        if (es[k].find(':') != std::string::npos) continue;  // the time of day
        EXPECT_NE(hi[k], lo[k]);
        EXPECT_EQ(es[k], two_values::Difference(hi[k], lo[k], es[k])) << "row cell " << k;
      }

      // The summary sheet, one column per quantity.
      const ExportColumns columns = ExportColumnsFrom(pages.Columns);
      const SheetContent s = SummarySheetContent(CurrentTest, Results, columns, CurrentExportFormats());
      for (const ShownQuantity& q : kShownQuantities) {
        const int c0 = ColumnOf(q.quantity, columns);
        if (c0 <= 0 || q.clock) continue;
        SCOPED_TRACE(q.pageLabel);
        int col = 0;  // the sheet leaves out the round number and the epoch time
        for (int k = 1; k <= c0; ++k) col += k != columns.ColRnd && k != columns.ColEpoch ? 1 : 0;
        const SheetContent::Cell *h = s.Find(5, col), *l = s.Find(6, col), *e = s.Find(7, col);
        ASSERT_TRUE(h && l && e && !h->isText && !l->isText && !e->isText);
        EXPECT_NE(h->number, l->number);
        EXPECT_NEAR(e->number, h->number - l->number, 1e-9 * std::fabs(h->number));
        sheet.insert(q.pageLabel);
      }
      EXPECT_EQ(es.size(), burst ? 2u : 16u) << "every column of the group, the time of day too";
    }
    EXPECT_EQ(static_cast<int>(sheet.size()), numeric - 1) << "all but the downrange proof, never shown";

    // The summary page: one line for every quantity.
    Settings.StandardReport = false;
    Settings.LargeSampleReport = true;
    for (const ShownQuantity& q : kShownQuantities) TestSummaryCounts.*q.counter = 2;
    pages.SummaryItems = {"Spread Lot |1", "Spread Lot |2"};
    pages.SummaryPage = true;
    const ReportDocument summary = Draw();
    pages.SummaryPage = false;
    Settings.StandardReport = true;
    Settings.LargeSampleReport = false;
    for (const ShownQuantity& q : kShownQuantities) {
      if (q.clock) continue;
      SCOPED_TRACE(q.pageLabel);
      const std::vector<std::string> r = RowTexts(summary, q.pageLabel);  // shots, Avg, SD, High, Low, ES
      ASSERT_EQ(r.size(), 6u) << summary.PageText(0);
      EXPECT_NE(r[3], r[4]);
      EXPECT_EQ(r[5], two_values::Difference(r[3], r[4], r[5]));
    }
  }
}

// A page shows its own group, whatever report was drawn before it: the closing block of a burst
// without rounds is laid out on its own columns, the target plot of a group without shots shows
// the view of no hits.
TEST_F(ReportPagesTest, APageDoesNotDependOnTheReportDrawnBeforeIt) {
  auto items = [](const ReportDocument& doc) {
    std::vector<std::string> out;
    for (const ReportPage& p : doc.pages)
      for (const ReportItem& it : p.items) {
        char where[160];
        std::snprintf(where, sizeof where, "%d %.6f %.6f %.6f %.6f ", static_cast<int>(it.kind), it.x1, it.y1,
                      it.x2, it.y2);
        out.push_back(where + it.text);
      }
    return out;
  };
  void (*emptyGroups[])() = {
      [] {
        NewGroup("Empty Burst", 1, [](TMeasurementFlags& f) {
          f.EquipThreeScreens = false;
          f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
        });
      },
      [] {
        NewGroup("Empty Target", 2, [](TMeasurementFlags& f) {
          f.EquipAcousticTarget = true;
          f.InstrumentalVelocity = f.TargetCoordinates = true;
        });
      },
  };
  for (auto emptyGroup : emptyGroups) {
    emptyGroup();
    CurrentTest.ShotCount = 0;
    Recompute();
    ReportPages fresh;  // what the report window hands in
    fresh.Logo = pages.Logo;
    fresh.LabelLoad12Caption = pages.LabelLoad12Caption;
    fresh.LabelLoad13Caption = pages.LabelLoad13Caption;
    fresh.Columns = pages.Columns;
    const ReportDocument first =
        GenerateReport([&](ReportCanvas& c) { fresh.ReportSystem1BeforePrint(c); },
                       [&](ReportCanvas& c) { fresh.ReportSystem1NewPage(c); }, 8.5, 11);
    // The same group again on the pages that drew a group with every column and five hits.
    NewGroup("Full Lot", 3, SelectEveryColumn);
    TargetShots();
    CurrentTest.ShotCount = 5;
    Recompute();
    Draw();
    emptyGroup();
    CurrentTest.ShotCount = 0;
    Recompute();
    const ReportDocument again = Draw();
    SCOPED_TRACE(CurrentTest.TestName.text());
    EXPECT_EQ(items(again), items(first));
  }
}

TEST_F(ReportPagesTest, RawDataPage) {
  Settings.StandardReport = false;
  Settings.RawDataReport = true;
  NewGroup("Raw Lot", 3, [](TMeasurementFlags& f) {
    f.EquipAcousticTarget = true;
    f.InstrumentalVelocity = f.TargetCoordinates = true;
  });
  TargetShots();
  CurrentTest.ShotCount = 5;
  ShotCount = 5;
  MeasurementFlags = FlagsFromRecord(CurrentTest);
  pages.Columns = ReportColumnsFromFlags(MeasurementFlags, Units.LabelDist0);
  const ReportDocument doc = Draw();
  const std::string pdf = WritePdf(doc, "raw_data");
  const std::string text = PdfText(pdf);
  EXPECT_NE(doc.PageText(0).find("RAW  TIME  DATA"), std::string::npos);
  for (const char* s : {"Screen 1", "Screen 2", "Screen 3", "Mic. A", "Mic. D",
                        "Time data is in microseconds", "3,571", "114,154"})
    EXPECT_NE(text.find(s), std::string::npos) << s;

  // Without screens and target: the line of no data, no rows.
  NewGroup("Raw Lot", 4, [](TMeasurementFlags& f) { f.EquipMuzzleScreens = f.EquipThreeScreens = false; });
  CurrentTest.ShotCount = 2;
  ShotCount = 2;
  const std::string none = PdfText(WritePdf(Draw(), "raw_no_time_data"));
  EXPECT_NE(none.find("There is no time data for this test"), std::string::npos);
  EXPECT_EQ(none.find("Time data is in microseconds"), std::string::npos);
}

TEST_F(ReportPagesTest, BurstOf400RoundsOverSeveralPages) {
  NewGroup("Burst Lot", 5, [](TMeasurementFlags& f) {
    f.EquipThreeScreens = false;
    f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  });
  auto& ch = CurrentTest.Burst.BurstChannels;
  for (int k = 1; k <= 400; ++k) {
    ch[0][k - 1] = (k - 1) * 60000.0;
    ch[2][k - 1] = (k - 1) * 60000.0 + (k % 2 ? 4000 : 5000);
  }
  CurrentTest.ShotCount = 400;
  Recompute();
  const ReportDocument doc = Draw();
  ASSERT_GE(doc.pages.size(), 3u);
  const std::string pdf = WritePdf(doc, "burst_400");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(doc.pages.size()));
  const auto words = PdfWords(pdf);
  ASSERT_EQ(words.size(), doc.pages.size());
  for (std::size_t p = 1; p < words.size(); ++p) {
    const std::string number = std::to_string(p + 1);
    // "---- Page N ----" centred at 4.25 with its baseline at 0.6.
    const auto& ws = words[p];
    std::size_t i = 0;
    while (i < ws.size() && ws[i].text != "Page") ++i;
    ASSERT_TRUE(i >= 1 && i + 2 < ws.size()) << p;
    EXPECT_EQ(ws[i + 1].text, number);
    EXPECT_NEAR((ws[i - 1].xMin + ws[i + 2].xMax) / 2, 4.25, 0.01);
    EXPECT_NEAR(ws[i].yMax - ReportMetric().Descent(ReportFont{"Arial", 12, true}), 0.6, 0.01);
    EXPECT_NE(doc.PageText(p).find("---- Page " + number + " ----"), std::string::npos);
  }
  // Every round printed once, the summary at the end.
  std::string all;
  for (std::size_t p = 0; p < doc.pages.size(); ++p) all += doc.PageText(p);
  EXPECT_NE(all.find("\n400\n"), std::string::npos);
  EXPECT_NE(doc.PageText(doc.pages.size() - 1).find("SUMMARY"), std::string::npos);
  EXPECT_NE(doc.PageText(0).find("xxx"), std::string::npos);  // round 1 has no rate of fire
  // Each statistics row of the closing block is followed by an empty line.
  const std::size_t last = doc.pages.size() - 1;
  const char* rows[] = {"Avg", "SD", "HI", "LO", "ES"};
  const double line = ReportMetric().LineHeight(ReportFont{"Arial", 8});
  for (int k = 0; k + 1 < 5; ++k) {
    const ReportItem* a = doc.FindText(last, rows[k]);
    const ReportItem* b = doc.FindText(last, rows[k + 1]);
    ASSERT_TRUE(a && b) << rows[k];
    EXPECT_NEAR(b->y1 - a->y1, 2 * line, 1e-9) << rows[k];
  }
}

// The closing block (SUMMARY, five statistics rows with their empty lines, the comments) is
// printed where it fits above the bottom limit, else on the next page: never below the paper.
TEST_F(ReportPagesTest, BurstClosingBlockStaysAboveTheBottomLimit) {
  for (int rounds : {349, 360, 400}) {
    SCOPED_TRACE(rounds);
    NewGroup("Burst Lot", 5, [](TMeasurementFlags& f) {
      f.EquipThreeScreens = false;
      f.BurstRateOfFire = f.BurstInstVelocity = true;
    });
    for (int k = 1; k <= 400; ++k) {
      CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
      CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + 4000;
    }
    CurrentTest.ShotCount = static_cast<std::int16_t>(rounds);
    CurrentTest.Note = "Closing comment of the burst.";
    Recompute();
    const ReportDocument doc = Draw();
    ASSERT_TRUE(pages.BurstSummaryDone);
    const std::size_t last = doc.pages.size() - 1;
    bool inBlock = false;
    for (const ReportItem& it : doc.pages[last].items) {
      if (it.kind != ReportItem::Text) continue;
      if (it.text == "SUMMARY") inBlock = true;
      if (inBlock) {
        EXPECT_LE(it.y1, pages.BottomLimit + 1e-9) << it.text;
      }
    }
    EXPECT_TRUE(inBlock);
    EXPECT_NE(doc.FindText(last, "Closing comment of the burst."), nullptr);
  }
}

// The burst rows of every page, in both kinds, end above the bottom limit: the rows a page takes
// are counted with the height they advance by. 384 .. 399 rounds fill a second page to its limit.
TEST_F(ReportPagesTest, BurstRowsOfEveryPageStayAboveTheBottomLimit) {
  for (bool raw : {false, true})
    for (int rounds : {384, 391, 399}) {
      SCOPED_TRACE(std::string(raw ? "raw " : "standard ") + std::to_string(rounds));
      Settings.StandardReport = !raw;
      Settings.RawDataReport = raw;
      NewGroup("Burst Lot", 5, [](TMeasurementFlags& f) {
        f.EquipThreeScreens = false;
        f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
      });
      for (int k = 1; k <= 400; ++k) {
        CurrentTest.Burst.BurstChannels[0][k - 1] = (k - 1) * 60000.0;
        CurrentTest.Burst.BurstChannels[2][k - 1] = (k - 1) * 60000.0 + 4000;
      }
      CurrentTest.ShotCount = static_cast<std::int16_t>(rounds);
      Recompute();
      const ReportDocument doc = Draw();
      ASSERT_TRUE(pages.BurstSummaryDone);
      std::string all;
      for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        all += doc.PageText(p);
        double lowest = 0;
        for (const ReportItem& it : doc.pages[p].items)
          if (it.kind == ReportItem::Text) lowest = std::max(lowest, it.y1);
        EXPECT_LE(lowest, pages.BottomLimit + 1e-9) << "page " << p + 1;
      }
      EXPECT_NE(all.find("\n" + std::to_string(rounds) + "\n"), std::string::npos);  // the last round
    }
}

TEST_F(ReportPagesTest, BurstThatNeedsMoreThan19PagesStopsWithoutItsClosingBlock) {
  NewGroup("Burst Lot", 6, [](TMeasurementFlags& f) {
    f.EquipThreeScreens = false;
    f.BurstRateOfFire = f.BurstInstVelocity = true;
  });
  CurrentTest.ShotCount = 400;
  Recompute();
  pages.BottomLimit = 1.5;  // a page holding a few rows only
  pages.PageNumber = 1;
  ReportDocument doc = GenerateReport([](ReportCanvas& c) { c.SetMargins(0, 0, 0, 0); },
                                      [this](ReportCanvas& c) {
                                        pages.ReportSystem1NewPage(c);
                                        pages.BottomLimit = 1.5;
                                      },
                                      8.5, 11);
  EXPECT_EQ(doc.pages.size(), 19u);
  EXPECT_FALSE(pages.BurstSummaryDone);
}

// A garbled record: a shot count far beyond the record, empty names, values that are not numbers
// or are infinite or huge. Every page kind draws without a crash, prints no "NAN" or "INF" and
// places everything at finite positions; the PDF writer takes the pages.
// Every counter of the summary set, so that it prints all its statistics lines.
void CountEveryQuantity() {
  TTestSummaryCounts& c = TestSummaryCounts;
  c.Rate = c.Time = c.Velocity = c.Proof = c.TimeOfFlight = c.DownrangeVel = c.DownrangeProof = c.BC = 7;
  c.PeakA = c.AreaA = c.RiseA = c.TimeA = c.PeakB = c.AreaB = c.RiseB = c.TimeB = c.Target = 7;
  for (std::size_t k = 0; k < Results.size(); ++k) Results[k] = 100 + static_cast<double>(k);
}

// A large-sample run of many groups: the summary goes on over as many pages as it needs, each
// with the summary page's frame, no line below the bottom limit, every group and every line
// printed once.
TEST_F(ReportPagesTest, SummaryOfManyGroupsGoesOnOverSeveralPages) {
  Settings.StandardReport = false;
  Settings.LargeSampleReport = true;
  NewGroup("Summary Lot", 1, PressureABWithTarget);
  CountEveryQuantity();
  const std::vector<std::string> lines = SummaryQuantityLabels();
  ASSERT_EQ(lines.size(), 18u);
  bool statisticsSplit = false;
  // Runs whose list ends at places all over the second page, the statistics with it.
  for (int groups : {1, 150, 219, 400, 420, 425, 430, 435, 440, 445, 450, 455, 460, 500}) {
    SCOPED_TRACE(groups);
    pages.SummaryItems.clear();
    for (int g = 1; g <= groups; ++g) pages.SummaryItems.push_back("Summary Lot |" + std::to_string(g));
    pages.SummaryPage = true;
    const ReportDocument doc = Draw();
    pages.SummaryPage = false;
    EXPECT_TRUE(pages.SummaryDone);
    std::map<std::string, int> seen;
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
      const std::string heading = std::to_string(groups) + " Tests Included in Summary";
      EXPECT_NE(doc.FindText(p, heading), nullptr) << "page " << p + 1;
      const ReportItem* summary = doc.FindText(p, "Summary");
      for (const ReportItem& it : doc.pages[p].items) {
        if (it.kind != ReportItem::Text) continue;
        EXPECT_LE(it.y1, pages.BottomLimit + 1e-9) << "page " << p + 1 << ": " << it.text;
        ++seen[it.text];
        // A statistics line has the title and the column headings above it on its page.
        if (std::find(lines.begin(), lines.end(), it.text) != lines.end() || it.text == "Rad SD:") {
          ASSERT_NE(summary, nullptr) << "page " << p + 1 << ": " << it.text;
          EXPECT_LT(summary->y1, it.y1);
          const ReportItem* shots = doc.FindText(p, "Shots");
          ASSERT_NE(shots, nullptr);
          EXPECT_LT(shots->y1, it.y1);
          if (it.text != lines.front() && p > 0 && doc.FindText(p - 1, "Summary")) statisticsSplit = true;
        }
      }
    }
    for (int g = 1; g <= groups; ++g) EXPECT_EQ(seen["Summary Lot |" + std::to_string(g)], 1) << g;
    for (const std::string& l : lines) EXPECT_EQ(seen[l], 1) << l;
    for (const char* g : {"Rad SD:", "Group Size:", "Mean Radius:"}) EXPECT_EQ(seen[g], 1) << g;
    if (groups == 1) {
      EXPECT_EQ(doc.pages.size(), 1u);
    }

    if (groups == 500) {
      // The run of 500 groups takes three pages; read back from the PDF.
      ASSERT_EQ(doc.pages.size(), 3u);
      const std::string pdf = WritePdf(doc, "summary_500_groups");
      EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
      const std::vector<std::vector<Word>> words = PdfWords(pdf);
      ASSERT_EQ(words.size(), 3u);
      std::map<int, int> groupsRead;
      for (std::size_t p = 0; p < words.size(); ++p) {
        EXPECT_NE(FindWord(words[p], "Tests"), nullptr) << "page " << p + 1;
        for (const Word& w : words[p]) {
          // The boxes reach the descent below the baseline.
          EXPECT_LE(w.yMax, pages.BottomLimit + 0.05) << "page " << p + 1 << ": " << w.text;
          if (w.text.size() > 1 && w.text[0] == '|') ++groupsRead[std::stoi(w.text.substr(1))];
        }
      }
      for (int g = 1; g <= groups; ++g) EXPECT_EQ(groupsRead[g], 1) << g;
      EXPECT_EQ(groupsRead.size(), 500u);
      EXPECT_NE(FindWord(words[2], "Mean"), nullptr);
    }
  }
  EXPECT_TRUE(statisticsSplit) << "no run broke its statistics lines over two pages";
}

TEST_F(ReportPagesTest, GarbledRecordDrawsEveryPageKind) {
  const double garbage[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300};
  auto check = [&](const ReportDocument& doc, const std::string& what) {
    ASSERT_FALSE(doc.pages.empty()) << what;
    for (const ReportPage& page : doc.pages)
      for (const ReportItem& it : page.items) {
        EXPECT_TRUE(std::isfinite(it.x1) && std::isfinite(it.y1) && std::isfinite(it.x2) &&
                    std::isfinite(it.y2))
            << what << ": item " << it.kind << " " << it.text;
        std::string upper = it.text;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(upper.find("NAN"), std::string::npos) << what << ": " << it.text;
        EXPECT_EQ(upper.find("INF"), std::string::npos) << what << ": " << it.text;
      }
    EXPECT_FALSE(RenderReportPdf(doc, PdfInformation{}).isEmpty()) << what;
  };
  for (double g : garbage) {
    SCOPED_TRACE(g);
    Settings.StandardReport = true;
    Settings.RawDataReport = Settings.LargeSampleReport = false;
    NewGroup("", 7, PressureABWithTarget);
    CurrentTest.Gun.GunName = "";
    CurrentTest.Load.LoadName = "";
    TargetShots();
    for (int n = 1; n <= 5; ++n) Curve(n, 4000, n % 2 == 0);
    CurrentTest.ShotCount = 32767;
    for (LeDouble* v : {&CurrentTest.MuzlToTrgt, &CurrentTest.TrgtSize, &CurrentTest.Temp, &CurrentTest.Baro,
                        &CurrentTest.Alt, &CurrentTest.TestDate, &CurrentTest.Gun.VelCrctn,
                        &CurrentTest.Gun.HoleSize, &CurrentTest.Gun.OffsetA, &CurrentTest.Gun.PressVoltA,
                        &CurrentTest.Load.BC, &CurrentTest.Load.BullWgt})
      *v = g;
    for (int n = 0; n < kMaxNormalShots; n += 2) CurrentTest.Normal.Channels[4][n] = g;
    Recompute();
    // What the calculation could not have given is put into the results by hand.
    for (int n = 1; n <= 20; n += 3) {
      ShotTable[n].Velocity = ShotTable[n].PeakA = ShotTable[n].TimeFired = g;
      ShotTable[n].TargetX = ShotTable[n].TargetY = g;
      ShotTable[n].TimeOfFlight = ShotTable[n].BC = ShotTable[n].DownrangeVel = g;
    }
    for (std::size_t k = 0; k < Results.size(); k += 2) Results[k] = g;
    check(Draw(), "standard");

    Settings.StandardReport = false;
    Settings.RawDataReport = true;
    check(Draw(), "raw");

    Settings.LargeSampleReport = true;
    TestSummaryCounts.Velocity = TestSummaryCounts.Time = TestSummaryCounts.Target = TestSummaryCounts.PeakA =
        3;
    pages.SummaryItems = {"", " |0"};
    pages.SummaryPage = true;
    check(Draw(), "summary");
    pages.SummaryPage = false;

    NewGroup("", 8, [](TMeasurementFlags& f) {
      f.EquipThreeScreens = false;
      f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
    });
    CurrentTest.ShotCount = 32767;
    for (int k = 0; k < kMaxBurstRounds; ++k) {
      CurrentTest.Burst.BurstChannels[0][k] = k % 5 ? k * 60000.0 : g;
      CurrentTest.Burst.BurstChannels[2][k] = k * 60000.0 + 4000;
    }
    CurrentTest.Gun.VelCrctn = g;
    Settings.LargeSampleReport = false;
    Settings.StandardReport = true;
    Settings.RawDataReport = false;
    Recompute();
    for (int n = 1; n <= 418; n += 7) ShotTable[n].EpochTime = ShotTable[n].RateOfFire = g;
    check(Draw(), "burst");
    Settings.StandardReport = false;
    Settings.RawDataReport = true;
    check(Draw(), "burst raw");
  }
}

}  // namespace

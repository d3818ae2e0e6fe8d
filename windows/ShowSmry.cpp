/*
 * Runs the summary window: a heading strip image on top, a read-only statistics grid below it, and
 * an optional bottom panel with the group size and radial SD. LayoutSummary asks PlanSummaryLayout
 * for the columns, widths, titles, headings and client size. It rebuilds the grid from that plan,
 * keeps the velocity and rate column numbers in globals, and repaints the strip; Arrange then fits
 * the three parts to the window. FillSummary and FillVelocity collect the results and unit factors
 * through Input, let the logic functions produce the texts, and WriteValues puts them into cells
 * and labels. The first programmatic show lays out and fills once.
 */
#include "ShowSmry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QShowEvent>
#include <algorithm>

#include "Cp1252.h"
#include "FormHelpers.h"
#include "FramePosition.h"
#include "MainFormFields.h"
#include "Units.h"

TFormShowSmry* FormShowSmry = nullptr;
// Both stay 0 until the first LayoutSummary, and Input passes them on unchanged.
int SummaryVelColumn = 0;
// Changed only when a layout's plan has a rate column, so otherwise the value from an earlier
// layout remains.
int SummaryRateColumn = 0;

namespace {

constexpr int kRowHeight = 23;
constexpr int kTopHeight = 23;
// Height of the target panel; Arrange takes it from the grid's height only while that panel is
// shown.
constexpr int kBottomHeight = 40;
constexpr Rgb kGridColor = 0xF0F0F0;
// Labels for grid rows 1 onward (row r takes entry r-1), because row 0 holds the column titles.
const char* const kRowLabels[] = {"Avg", "SD", "High", "Low", "ES"};

}  // namespace

TFormShowSmry::TFormShowSmry(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormShowSmry"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Summary"));
  setFont(FormFont(15));

  PanelTopOfGrid = new QWidget(this);
  PanelTopOfGrid->setObjectName(QStringLiteral("PanelTopOfGrid"));
  ImageTopOfGrid = new CanvasView(PanelTopOfGrid);
  ImageTopOfGrid->setObjectName(QStringLiteral("ImageTopOfGrid"));

  // Starts with no columns; the five set below only serve until LayoutSummary sets the count from
  // its plan.
  StringGridSummary = new QTableWidget(kSummaryRows, 0, this);
  StringGridSummary->setObjectName(QStringLiteral("StringGridSummary"));
  // The classic grid's columns are 64 pixels wide until they are laid out; a burst test without
  // an epoch column keeps that width for column 0.
  StringGridSummary->horizontalHeader()->setDefaultSectionSize(kNewColumnWidth);
  StringGridSummary->setColumnCount(5);
  StringGridSummary->setFont(FormFont(17));
  StringGridSummary->horizontalHeader()->hide();
  StringGridSummary->verticalHeader()->hide();
  StringGridSummary->setShowGrid(false);
  StringGridSummary->setFrameShape(QFrame::NoFrame);
  StringGridSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGridSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGridSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridSummary->setSelectionMode(QAbstractItemView::NoSelection);
  StringGridSummary->setFocusPolicy(Qt::NoFocus);
  StringGridSummary->verticalHeader()->setMinimumSectionSize(1);
  StringGridSummary->horizontalHeader()->setMinimumSectionSize(1);
  for (int r = 0; r < kSummaryRows; ++r) StringGridSummary->setRowHeight(r, kRowHeight);
  SetBackground(StringGridSummary, kGridColor);

  PanelBottom = new QFrame(this);
  PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
  static_cast<QFrame*>(PanelBottom)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Bold labels are right-aligned titles in a 90-pixel box. Plain labels hold the values, stay
  // left-aligned, and are widened to 120 below.
  auto label = [&](const char* name, const char* text, int y, bool bold) {
    auto* l = new QLabel(QString::fromLatin1(text), PanelBottom);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(FormFont(15, bold));
    l->setGeometry(0, y, 90, 18);
    if (bold) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  // The two label rows sit at y 2 and 21 inside the 40-pixel bottom panel.
  Label1 = label("Label1", "Group Size:", 2, true);
  Label2 = label("Label2", "Radial SD:", 21, true);
  LabelGroupSize = label("LabelGroupSize", "", 2, false);
  LabelRadialSD = label("LabelRadialSD", "", 21, false);
  LabelGroupSize->resize(120, 18);
  LabelRadialSD->resize(120, 18);

  // Only the first size; LayoutSummary later fixes the size from its plan.
  resize(659, 203);
  Arrange();
}

void TFormShowSmry::Arrange() {
  const int w = width(), h = height();
  // Without the target panel the grid runs to the bottom edge and the panel is hidden. Its
  // geometry is still set, so showing it again needs no other step.
  const int bottom = targetPanel_ ? kBottomHeight : 0;
  PanelTopOfGrid->setGeometry(0, 0, w, kTopHeight);
  // The strip image is rebuilt only when the width changes, so a layout that keeps the width
  // repaints the existing image.
  if (ImageTopOfGrid->Image().width() != w) ImageTopOfGrid->ResizeImage(w, kTopHeight, HeadingColor);
  StringGridSummary->setGeometry(0, kTopHeight, w, h - kTopHeight - bottom);
  PanelBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  PanelBottom->setVisible(targetPanel_);
}

QString TFormShowSmry::CellText(int row, int col) const {
  const QTableWidgetItem* i = StringGridSummary->item(row, col);
  // Cells never written yet read as an empty string.
  return i ? i->text() : QString();
}

void TFormShowSmry::SetCell(int row, int col, const QString& text) {
  QTableWidgetItem* i = StringGridSummary->item(row, col);
  // Items are created on first write, with only the enabled flag, so the user cannot select or
  // edit them.
  if (!i) {
    i = new QTableWidgetItem;
    i->setFlags(Qt::ItemIsEnabled);
    StringGridSummary->setItem(row, col, i);
  }
  i->setText(text);
  // Row 0 and column 0 are headings. For example, (0,3) and (2,0) get HeadingColor, while (2,3)
  // gets the grid colour.
  i->setBackground(ToQColor(row == 0 || col == 0 ? HeadingColor : kGridColor));
}

void TFormShowSmry::LayoutSummary() {
  setWindowTitle(QStringLiteral("Summary for test:  ") + FromCp1252(CurrentTest.TestName.text()));
  // The current width of column 0 goes into the plan so it can keep it; before any columns exist
  // the default new-column width is used.
  const int firstWidth =
      StringGridSummary->columnCount() > 0 ? StringGridSummary->columnWidth(0) : kNewColumnWidth;
  const SummaryLayoutPlan p = PlanSummaryLayout(ColumnTable, MeasuredOf(CurrentTest), firstWidth);
  // clearContents deletes every item, so the loop below recreates each cell through SetCell with a
  // fresh background.
  StringGridSummary->clearContents();
  StringGridSummary->setRowCount(kSummaryRows);
  StringGridSummary->setColumnCount(static_cast<int>(p.Columns.size()));
  for (int c = 0; c < static_cast<int>(p.Columns.size()); ++c) {
    StringGridSummary->setColumnWidth(c, p.Columns[static_cast<std::size_t>(c)].Width);
    for (int r = 0; r < kSummaryRows; ++r) SetCell(r, c, QString());
    SetCell(0, c, FromCp1252(p.Columns[static_cast<std::size_t>(c)].Title));
  }
  SummaryVelColumn = p.VelColumn;
  if (p.RateColumn) SummaryRateColumn = *p.RateColumn;
  targetPanel_ = p.TargetPanel;
  // The titles end at TargetX (90 wide, starting at TargetX-90), and the values start 6 pixels to
  // the right of it.
  if (p.TargetPanel) {
    Label1->move(p.TargetX - 90, Label1->y());
    Label2->move(p.TargetX - 90, Label2->y());
    LabelGroupSize->move(p.TargetX + 6, LabelGroupSize->y());
    LabelRadialSD->move(p.TargetX + 6, LabelRadialSD->y());
  }
  // Row labels need column 0, so an empty plan gets none.
  if (!p.Columns.empty())
    for (int r = 1; r < kSummaryRows; ++r) SetCell(r, 0, QString::fromLatin1(kRowLabels[r - 1]));
  // The fixed size must come before Arrange, which resizes the strip image to the new width before
  // it is painted below.
  setFixedSize(p.ClientWidth, p.ClientHeight);
  Arrange();
  // The heading strip in the heading colour, with the group headings of a normal test.
  QImage& strip = ImageTopOfGrid->Image();
  Canvas c(strip);
  c.penColor = HeadingColor;
  c.brushColor = HeadingColor;
  c.Rectangle(0, 0, strip.width(), strip.height());
  c.font = StringGridSummary->font();
  for (const THeadingText& t : p.Headings) c.TextOut(t.x, t.y, FromCp1252(t.text));
  // Kept so HeadingTexts reports what the strip shows.
  headings_ = p.Headings;
  ImageTopOfGrid->update();
}

// Starts at row 1 and column 1, so titles and row labels survive. It uses the current column
// count, so it depends on the last layout.
void TFormShowSmry::ClearSummary() {
  for (int r = 1; r < kSummaryRows; ++r)
    for (int c = 1; c < StringGridSummary->columnCount(); ++c)
      SetCell(r, c, QString::fromLatin1(kMissingValue));
  LabelGroupSize->clear();
  LabelRadialSD->clear();
  setWindowTitle(QStringLiteral("Summary"));
}

SummaryInput TFormShowSmry::Input() const {
  SummaryInput in;
  // Results and ColumnTable are passed by address, so the input is only valid while those globals
  // are unchanged.
  in.Results = &Results;
  in.Measured = MeasuredOf(CurrentTest);
  in.Table = &ColumnTable;
  in.VelColumn = SummaryVelColumn;
  in.RateColumn = SummaryRateColumn;
  // The count comes from the grid, so the logic writes only into columns the last layout made.
  in.ColumnCount = StringGridSummary->columnCount();
  in.CvrtDist1 = Units.CvrtDist1;
  in.CvrtDist3to5 = Units.CvrtDist3to5;
  in.CvrtPress = Units.CvrtPress;
  in.VelocityDecimals = VelocityDPFormat;
  in.BCDecimals = ParamDPFormat[kParamBC];
  in.TargetDecimals = ParamDPFormat[kParamTarget];
  return in;
}

void TFormShowSmry::WriteValues(const SummaryValues& v) {
  // Cells are addressed as (row, column) pairs. A label changes only when its value is present;
  // otherwise it keeps its old text.
  for (const auto& [at, text] : v.Cells) SetCell(at.first, at.second, FromCp1252(text));
  if (v.GroupSize) LabelGroupSize->setText(FromCp1252(*v.GroupSize));
  if (v.RadialSD) LabelRadialSD->setText(FromCp1252(*v.RadialSD));
}

void TFormShowSmry::FillSummary() {
  WriteValues(FillSummaryValues(Input()));
}

void TFormShowSmry::FillVelocity() {
  // Starts empty, so only the velocity cells that FillVelocityValues sets are written.
  SummaryValues v;
  FillVelocityValues(Input(), v);
  WriteValues(v);
}

void TFormShowSmry::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, which come from the window system, are skipped. Only the first programmatic
  // show lays out and fills; later updates come from the main window.
  if (!activated_ && !event->spontaneous()) {
    activated_ = true;
    LayoutSummary();
    FillSummary();
  }
}

TFormShowSmry::~TFormShowSmry() {
  if (FormShowSmry == this) FormShowSmry = nullptr;
}

void TFormShowSmry::closeEvent(QCloseEvent* event) {
  // The frame position goes into Settings so the next window can open where this one was.
  const QPoint at = FramePosition(this);
  Settings.SummaryFrmLeft = at.x();
  Settings.SummaryFrmTop = at.y();
  SummaryOpen = false;
  ReleaseToolbarButton(MainFormField::SummaryButton);
  event->accept();  // hidden; the main window frees it
}

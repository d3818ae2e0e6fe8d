/*
 * Implements the testing page: the constructor connects the toolbar buttons, the grid, the burst
 * panel and the test-loop timer to TTestLoop handlers and to the page's own window toggles, and
 * the TTestWindow overrides turn the loop's requests into widget changes. PrepareTestingPage must
 * run before a group is shown; it clears the background, lays out the equipment picture, rebuilds
 * the grid, reconciles the three result windows and draws the group headings, in that order. Shot
 * rows are written from ShotRowCells, and each cell carries an omitted flag that the grid delegate
 * draws as struck-out text. The selecting_ flag brackets every row move the program makes, so that
 * only user moves run the selection handler. viewChanges_ counts rows written and page
 * preparations, and CurrentView hands it to the input gate together with the scroll positions.
 */
#include "TestingPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "BurstDat.h"
#include "Canvas.h"
#include "Cp1252.h"
#include "DiagMsg.h"
#include "FramePosition.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "MainWindowState.h"
#include "PlaceFormOnDesktop.h"
#include "Pressure.h"
#include "ReadyUSBUnit.h"
#include "RptCtrl.h"
#include "SelectionGating.h"
#include "ShotFlags.h"
#include "ShowSmry.h"
#include "Statistics.h"
#include "Target.h"
#include "TargetDrawing.h"
#include "TestingPageLogic.h"
#include "UserInterface.h"

namespace {

// Null until SetAutoReportExportRunner registers a runner; while null, RunAutoReportExport calls
// the library routine.
AutoReportExportFn gAutoReport = nullptr;

// The grid's top and height go to setGeometry in PrepareGrid, and the base height sizes the scroll
// box's content. The burst grid is shorter and scrolls inside itself; the normal grid is scrolled
// by the scroll box.
constexpr int kNormalGridTop = 49, kNormalGridHeight = 490, kNormalBaseHeight = 565;
constexpr int kBurstGridTop = 25, kBurstGridHeight = 280, kBurstBaseHeight = 315;
// Added to the burst grid's width because its vertical scroll bar is always on, so the columns
// keep their full widths beside it.
constexpr int kScrollBarWidth = 17;

// Reads red from bits 16–23, green from bits 8–15 and blue from bits 0–7, with no alpha; for
// example, 0x808080 gives (128, 128, 128).
QColor Color(TColor c) {
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

// A pixel size rather than a point size, so the titles and the group headings keep the same height
// in pixels on any screen.
QFont TestingGridFont() {
  QFont f("Liberation Sans");
  f.setPixelSize(17);
  return f;
}

// Whether the shot of a cell's row was omitted when the row was written: the row keeps its look
// while the next group's start clears the record (its connection dialog, a start that fails).
constexpr int kOmittedRole = Qt::UserRole + 1;

// The cells of the testing grid as the display draws them: the text from the cell's left edge,
// the title row in the heading colour, the data rows of omitted shots struck out.
class TestingGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // Selection colours apply only to data rows; row 0 is the hidden title row.
    const bool selected = row > 0 && (option.state & QStyle::State_Selected);
    QColor back = row == 0 ? Color(HeadingColor) : Color(BackgroundColor);
    QColor text = Qt::black;
    if (selected) {
      back = option.palette.color(QPalette::Highlight);
      text = option.palette.color(QPalette::HighlightedText);
    }
    p->fillRect(option.rect, back);
    QFont f = option.font;
    // kOmittedRole is set by WriteRowCells. A cell that has no such data reads false and is drawn
    // plain.
    if (row > 0 && index.data(kOmittedRole).toBool()) f.setStrikeOut(true);
    p->setFont(f);
    p->setPen(text);
    p->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
  }
};

// Sets both Base and Text, so the status colour shows behind black text whatever the current
// style.
void SetPanelColor(QLineEdit* e, TColor c) {
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, Color(c));
  pal.setColor(QPalette::Text, Qt::black);
  e->setPalette(pal);
}

}  // namespace

// Passing nullptr restores the default routine.
void SetAutoReportExportRunner(AutoReportExportFn runner) {
  gAutoReport = runner;
}

// The initializers run in member order: parts_ is filled from the host before c_ and window_
// dereference it, so controls and window must not be null. loop_ receives this page as its
// TTestWindow. gate_ receives the window, a view snapshot, a predicate that exempts the tool-bar
// buttons except Omit/Restore, and the two notebooks.
TTestingPage::TTestingPage(TTestingPageHost& host)
    : host_(host),
      parts_(host.TestingPageParts()),
      c_(*parts_.controls),
      window_(*parts_.window),
      loop_(*this),
      gate_(
          window_, [this] { return CurrentView(); },
          [this](const QWidget* w) {
            // The tool bars' buttons stay where they are whatever the rows; Omit/Restore acts on
            // the selected row.
            return w && c_.NotebookTools->isAncestorOf(w) && w != c_.bbnOmitRestore;
          },
          {c_.NotebookMain, c_.NotebookTools}) {
  setObjectName("TestingPage");
  // These cached pointers may be null, and each use below checks them; the c_ members used
  // directly are not checked.
  grid_ = c_.StringGridTesting;
  curves_ = c_.ImageTestingCurves;
  heading_ = c_.ImageTopOfShotGrid;
  background_ = c_.ImageTesting;
  smallTarget_ = c_.ImageTestTarget;
  targetPanel_ = c_.PanelTestTarget;
  scroll_ = c_.ScrollBoxTesting;
  scrollContent_ = scroll_ ? scroll_->widget() : nullptr;
  readBurst_ = c_.StaticTextReadBurst;
  readBurstPanel_ = c_.PanelReadBurst;
  // Each entry gives access to a result window's program-wide pointer (look it up, create into it,
  // delete and clear it), its open flag, its stored position, the main window's slot for it and
  // its toolbar button.
  resultWindows_[kSummaryWindow] = {
      []() -> QWidget* { return FormShowSmry; },
      [](QWidget* parent) -> QWidget* { return FormShowSmry = new TFormShowSmry(parent); },
      [] {
        // Deleting a null pointer does nothing, so release also works when no window exists.
        delete FormShowSmry;
        FormShowSmry = nullptr;
      },
      &SummaryOpen,
      &Settings.SummaryFrmLeft,
      &Settings.SummaryFrmTop,
      parts_.summaryWindow,
      c_.sbnSummary};
  resultWindows_[kPressureWindow] = {
      []() -> QWidget* { return FormPress; },
      [](QWidget* parent) -> QWidget* { return FormPress = new TFormPress(parent); },
      [] {
        delete FormPress;
        FormPress = nullptr;
      },
      &PressureOpen,
      &Settings.PressFrmLeft,
      &Settings.PressFrmTop,
      parts_.pressureWindow,
      c_.sbnPressure};
  resultWindows_[kTargetWindow] = {
      []() -> QWidget* { return FormTarget; },
      [](QWidget* parent) -> QWidget* { return FormTarget = new TFormTarget(parent); },
      [] {
        delete FormTarget;
        FormTarget = nullptr;
      },
      &TargetOpen,
      &Settings.TargetFrmLeft,
      &Settings.TargetFrmTop,
      parts_.targetWindow,
      c_.sbnTarget};
  if (grid_) {
    // Row n holds shot n. The titles are the grid's fixed row: the header, so that they stay
    // when a burst's rows scroll, with row 0 kept hidden under them.
    grid_->setItemDelegate(new TestingGridDelegate(grid_));
    grid_->setFrameShape(QFrame::NoFrame);
    // A minimum section size of 1 lets the fixed row height of kTestingRowHeight take effect
    // without being raised to the style's minimum.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->verticalHeader()->setDefaultSectionSize(kTestingRowHeight);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* titles = grid_->horizontalHeader();
    titles->setVisible(true);
    titles->setMinimumSectionSize(1);
    titles->setSectionResizeMode(QHeaderView::Fixed);
    // The header is exactly one row high, so the titles sit where the hidden row 0 would be.
    titles->setFixedHeight(kTestingRowHeight);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setFont(TestingGridFont());
  }
  // Runs after grid_ is assigned, because Wire connects the grid's signals only when grid_ is set.
  Wire();
  if (readBurst_) readBurst_->installEventFilter(this);
}

TTestingPage::~TTestingPage() = default;

void TTestingPage::Wire() {
  // Connects a button's clicked signal to a TTestLoop member function. The page is the
  // connection's context, so the connection ends when the page is destroyed.
  auto click = [this](QAbstractButton* button, void (TTestLoop::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (loop_.*handler)(); });
  };
  click(c_.bbnBeginTest1, &TTestLoop::BeginTestClick);
  click(c_.bbnToMainScrn2, &TTestLoop::ToMainScreenClick);
  click(c_.sbnNewGroup, &TTestLoop::NewGroupClick);
  click(c_.bbnOmitRestore, &TTestLoop::OmitRestoreClick);
  click(c_.sbnBoxOn2, &TTestLoop::BoxOn2Click);
  click(c_.sbnBoxOff2, &TTestLoop::BoxOff2Click);
  auto toggle = [this](QAbstractButton* button, void (TTestingPage::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  toggle(c_.sbnSummary, &TTestingPage::sbnSummaryClick);
  toggle(c_.sbnPressure, &TTestingPage::sbnPressureClick);
  toggle(c_.sbnTarget, &TTestingPage::sbnTargetClick);
  connect(c_.TimerTestLoop, &QTimer::timeout, this, [this] { loop_.TimerTestLoopTimer(); });
  if (grid_) {
    // currentCellChanged also fires when the program calls setCurrentCell or setRowCount. The
    // selecting_ guard keeps those changes from highlighting, drawing curves or moving the
    // pressure round.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
      if (!selecting_) StringGridTestingSelectCell(row);
    });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int, int) { StringGridTestingClick(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGridTestingDblClick(); });
  }
}

// Only a left-button release inside the label's rect counts as a click, so a press dragged off the
// label does nothing. Returning true consumes the release.
bool TTestingPage::eventFilter(QObject* watched, QEvent* event) {
  // The panel is clicked through this filter, which sees the clicks of a disabled window too:
  // those are not clicks.
  if (watched == readBurst_ && event->type() == QEvent::MouseButtonRelease && readBurst_->isEnabled()) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() == Qt::LeftButton && readBurst_->rect().contains(m->position().toPoint())) {
      loop_.ReadBurstClick();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Fields stay at their TWindowView defaults when the grid or the scroll box is missing.
TWindowView TTestingPage::CurrentView() const {
  TWindowView v;
  v.screen = host_.ScreenShown();
  if (grid_) {
    v.rows = grid_->rowCount();
    v.currentRow = grid_->currentRow();
    v.gridScroll = grid_->verticalScrollBar()->value();
  }
  if (scroll_) v.scroll = scroll_->verticalScrollBar()->value();
  v.changes = viewChanges_;
  return v;
}

// ---- Timers, status, lock, buttons, pages

void TTestingPage::SetTestLoopTimer(bool enabled) {
  // start() uses the timer's configured interval.
  if (enabled)
    c_.TimerTestLoop->start();
  else
    c_.TimerTestLoop->stop();
}

bool TTestingPage::TestLoopTimerEnabled() {
  return c_.TimerTestLoop->isActive();
}

void TTestingPage::SetSafetyTimer(bool running) {
  if (running)
    c_.TimerSafety->start();
  else
    c_.TimerSafety->stop();
}

// Every status line gets the same text (converted from CP1252), colour and visibility.
void TTestingPage::ShowStatus(const std::string& text, TColor color, bool visible) {
  for (QLineEdit* e : c_.EditTestStatus) {
    e->setText(FromCp1252(text));
    SetPanelColor(e, color);
    e->setVisible(visible);
  }
}

// The input gate is locked first, then the host shows the hourglass.
void TTestingPage::LockWindow(bool locked) {
  // The window's own pages and tool bars; the windows it owns (result windows, dialogs) stay
  // usable.
  gate_.SetLocked(locked);
  host_.ShowHourglass(locked);
}

void TTestingPage::LinkBusyChanged(bool busy) {
  gate_.SetLinkBusy(busy);
}

void TTestingPage::ShowLinkButtons(bool connected) {
  c_.sbnBoxOn2->setVisible(connected);
  c_.sbnBoxOff2->setVisible(!connected);
}

// Only enables or disables these buttons; whether the link buttons are visible is decided
// separately by ShowLinkButtons.
void TTestingPage::EnableRunButtons(bool enabled) {
  const TMainComponents& c = c_;
  for (QWidget* w : std::initializer_list<QWidget*>{c.sbnBoxOn2, c.sbnBoxOff2, c.sbnNewGroup})
    w->setEnabled(enabled);
}

void TTestingPage::ShowPage(int page) {
  host_.ShowScreen(page);
}

void TTestingPage::ShowSetupFirstPage() {
  c_.NotebookSetup->setCurrentIndex(0);
}

void TTestingPage::SetAutoOmitVisible(bool visible) {
  c_.EditAutoOmit->setVisible(visible);
}
void TTestingPage::SetEditSignVisible(bool visible) {
  c_.LabelEditSign->setVisible(visible);
}
void TTestingPage::SetReadBurstVisible(bool visible) {
  if (readBurstPanel_) readBurstPanel_->setVisible(visible);
}
void TTestingPage::SetTestNameLabel(const std::string& name) {
  c_.LabelTestName->setText(FromCp1252(name));
}
void TTestingPage::SetTestGroupLabel(int group) {
  c_.LabelTestGroup->setText(QString::number(group));
}
void TTestingPage::SetTestShotsLabel(int shots) {
  c_.LabelTestShots->setText(QString::number(shots));
}

// ---- Grid

void TTestingPage::SelectGridRow(int row) {
  // A row outside the grid is ignored. The selecting_ bracket stops the selection handler from
  // running for this programmatic move.
  if (!grid_ || row < 0 || row >= grid_->rowCount()) return;
  selecting_ = true;
  grid_->setCurrentCell(row, 0);
  grid_->selectRow(row);
  selecting_ = false;
}

int TTestingPage::SelectedRow() {
  return grid_ ? grid_->currentRow() : -1;
}

void TTestingPage::SetGridRows(int rows) {
  if (!grid_) return;
  selecting_ = true;
  // The grid keeps at least two rows: the hidden row 0 and one data row. For example,
  // SetGridRows(0) gives 2 rows.
  grid_->setRowCount(std::max(rows, 2));
  grid_->setRowHidden(0, true);
  selecting_ = false;
}

void TTestingPage::WriteRowCells(int n) {
  // n must be a data row, must be within the omitted-shot record (read below at index n-1) and
  // must already exist in the grid.
  if (!grid_ || n < 1 || n > kOmittedShots || n >= grid_->rowCount()) return;
  // Counted so that input held by the gate sees that the rows have changed.
  ++viewChanges_;
  for (const TRowCell& c : ShotRowCells(n)) {
    // ShotRowCells numbers columns from 1; a cell outside the grid's columns is skipped.
    const int col = c.column - 1;
    if (col < 0 || col >= grid_->columnCount()) continue;
    QTableWidgetItem* item = grid_->item(n, col);
    if (!item) {
      item = new QTableWidgetItem;
      grid_->setItem(n, col, item);
    }
    item->setText(FromCp1252(c.text));
  }
  // Omitted is indexed from 0, so shot n is at index n-1. The flag goes onto every existing cell
  // of the row, including cells not rewritten this time.
  const bool omitted = CurrentTest.Omitted[n - 1];
  for (int col = 0; col < grid_->columnCount(); ++col)
    if (QTableWidgetItem* item = grid_->item(n, col)) item->setData(kOmittedRole, omitted);
}

void TTestingPage::ShowShotRow(int n) {
  if (!grid_ || n < 1 || n > kShotTableSize || !ShotPresent[n]) return;
  // Normal mode sizes the grid to the shot count plus the hidden row; for example, ShotCount 5
  // gives 6 rows. The first shot selects row 1, scrolls to the top and gives the grid focus.
  if (!MeasurementFlags.BurstRateOfFire) {
    SetGridRows(std::clamp(ShotCount, 0, kShotTableSize) + 1);
    if (ShotCount < 11 && scroll_) scroll_->verticalScrollBar()->setValue(0);
    if (n == 1) {
      SelectGridRow(1);
      if (scroll_) scroll_->verticalScrollBar()->setValue(0);
      grid_->setFocus();
    }
  } else if (grid_->rowCount() < ClampShotCount(CurrentTest.ShotCount, CurrentTest) + 1) {
    SetGridRows(ClampShotCount(CurrentTest.ShotCount, CurrentTest) + 1);
  }
  WriteRowCells(n);
  // Pressure curves are drawn only in normal mode.
  if (MeasurementFlags.PressCurveA && !MeasurementFlags.BurstRateOfFire) DrawShotCurves(n);
}

void TTestingPage::DrawShotCurves(int n) {
  if (!curves_ || n < 1 || n > kMaxNormalShots || !ShotPresent[n]) return;
  const TCurveColors colors = CurveColorsOf(n);
  // ShotCurveColors remembers the channel-A colour last drawn for each shot, so an unchanged shot
  // is not drawn again. PrepareGrid resets every entry to BackgroundColor, which forces a redraw
  // after each preparation.
  if (ShotCurveColors[n] == colors.a) return;
  const int top = grid_ ? grid_->y() : kNormalGridTop;
  const int baseline = CurveBaseline(n, top, kTestingRowHeight, curves_->y());
  // A baseline that falls outside the strip's image skips the drawing entirely.
  if (baseline < 0 || baseline >= curves_->Image().height()) return;
  Canvas c(curves_->Image());
  auto draw = [&](bool channelA, TColor color) {
    const std::vector<TPixel> points = ShotCurvePoints(n, channelA, baseline);
    c.penColor = color;
    c.MoveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) c.LineTo(points[i].x, points[i].y);
  };
  draw(true, colors.a);
  ShotCurveColors[n] = colors.a;
  // Channel B is drawn only when that curve is measured, and its colour is not recorded.
  if (MeasurementFlags.PressCurveB) draw(false, colors.b);
  curves_->update();
}

void TTestingPage::RefreshGridRow(int row) {
  if (!grid_ || row < 1 || row >= grid_->rowCount()) return;
  // A row without a shot (a short burst's grid has at least 13 rows) keeps its empty cells.
  if (row <= kShotTableSize && ShotPresent[row]) WriteRowCells(row);
  for (int col = 0; col < grid_->columnCount(); ++col) grid_->update(grid_->model()->index(row, col));
}

void TTestingPage::ScrollToRow(int row) {
  // Burst mode does nothing here because the burst grid scrolls itself. ScrollPositionForRow works
  // from the row height, the grid's top, the current value and the viewport height.
  if (!scroll_ || MeasurementFlags.BurstRateOfFire) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int top = grid_ ? grid_->y() : kNormalGridTop;
  bar->setValue(
      ScrollPositionForRow(row, kTestingRowHeight, top, bar->value(), scroll_->viewport()->height()));
}

// Order: select the row without running the selection handler, highlight the target, scroll, then
// move the pressure round. Unlike a user selection, it does not draw curves.
void TTestingPage::SelectShot(int n) {
  SelectGridRow(n);
  HighlightShot(n);
  ScrollToRow(n);
  ShowPressureRound(n);
}

void TTestingPage::StringGridTestingSelectCell(int row) {
  // User selections are ignored in burst mode and while the link is busy.
  if (MeasurementFlags.BurstRateOfFire || loop_.LinkBusy()) return;
  HighlightShot(row);
  if (MeasurementFlags.PressCurveA) DrawShotCurves(row);
  ShowPressureRound(row);
  if (grid_) grid_->setFocus();
}

void TTestingPage::StringGridTestingClick() {
  if (grid_) ScrollToRow(grid_->currentRow());
}

void TTestingPage::StringGridTestingDblClick() {
  // While the link is busy the diagnostic dialog is not opened; otherwise it runs modally.
  if (loop_.LinkBusy()) return;
  TFormDiagMsg diag(&window_);
  diag.exec();
}

// ---- Targets

void TTestingPage::DrawHit(int n) {
  // ShotTable is indexed by shot number from 1. The :: qualifier calls the free drawing function,
  // not this member.
  if (!smallTarget_ || n < 1 || n > kShotTableSize) return;
  ::DrawHit(smallTarget_->Image(), ShotTable[n].TargetX, ShotTable[n].TargetY);
  smallTarget_->update();
}

void TTestingPage::RedrawTarget() {
  if (!smallTarget_) return;
  RedrawTargetViews(smallTarget_->Image());
  smallTarget_->update();
}

void TTestingPage::HighlightShot(int n) {
  HighlightTargetShot(n);
}

// ---- Page preparation

void TTestingPage::PrepareTestingPage() {
  // The order matters. The background is cleared before PrepareEquipment draws the arrow on it.
  // DrawGroupHeadings comes after PrepareEquipment, which writes the time-of-flight heading text,
  // and after PrepareGrid, which sizes the heading image.
  ++viewChanges_;
  // 1. The background, the target panel and the status hidden.
  if (background_) Canvas(background_->Image()).Clear(BackgroundColor);
  c_.LabelTest3Scr2ToTrgt->setVisible(false);
  if (targetPanel_) targetPanel_->setVisible(false);
  StatusIndicatorState = -1;
  ShowStatus("", 0x808080, false);
  PrepareEquipment();
  PrepareGrid();
  PrepareResultWindows();
  DrawGroupHeadings();
  ShowStatus("", 0x808080, false);
  if (background_) background_->update();
}

// EquipmentPicture picks the notebook page: 1 → 1, 5 → 4, 3 → 3, 7 → 6, and any other value → 0
// with width 120 instead of 285. Pictures 3 and 7 also reset the small and magnified targets, draw
// the arrow and place the screen-2-to-target label.
void TTestingPage::PrepareEquipment() {
  QStackedWidget* book = c_.NotebookTestingEquip;
  // After adjustSize, the left function receives the label's new width and returns its x; the
  // label's y is kept.
  auto copyCaption = [](const QLabel* from, std::initializer_list<QLabel*> to, int (*left)(int)) {
    const QString caption = from->text();
    for (QLabel* l : to) {
      l->setText(caption);
      l->adjustSize();
      l->move(left(l->width()), l->y());
    }
  };
  int width = 285;
  switch (EquipmentPicture) {
    case 1:
    case 5:
      book->setCurrentIndex(EquipmentPicture == 1 ? 1 : 4);
      copyCaption(c_.LabelEquip1MuzToScr1, {c_.LabelTest1MuzToScr1, c_.LabelTest4MuzToScr1},
                  MuzToScr1TestLabelLeft);
      copyCaption(c_.LabelEquip1Scr1ToScr3, {c_.LabelTest1Scr1ToScr3, c_.LabelTest4Scr1ToScr3},
                  Scr1ToScr3TestLabelLeft);
      break;
    case 3:
    case 7: {
      book->setCurrentIndex(EquipmentPicture == 3 ? 3 : 6);
      SetSmallTargetGeometry(CurrentTest.TrgtSize);
      if (targetPanel_) targetPanel_->move(kTestTargetPanelLeft, kTestTargetPanelTop);
      if (smallTarget_) {
        ClearSmallTargetImage(smallTarget_->Image(), CurrentSmallTarget(), BackgroundColor);
        smallTarget_->update();
      }
      if (TargetOpen && FormTarget) {
        ClearMagnifiedImage(FormTarget->Image());
        FormTarget->ImageChanged();
      }
      // Reset together with the cleared target images.
      HighlightedShot = 0;
      QLabel* scr2 = c_.LabelTest3Scr2ToTrgt;
      const QString caption = c_.LabelEquip3Scr2ToTrgt->text();
      // The arrow is drawn onto the background image from the equipment notebook's position to the
      // target panel's. The pen width is restored to 1 afterwards.
      if (background_ && targetPanel_) {
        Canvas c(background_->Image());
        c.penColor = 0x000000;
        for (const TArrowLine& l :
             DownrangeArrow(book->x(), book->y(), targetPanel_->x(), targetPanel_->y())) {
          c.penWidth = l.width;
          c.MoveTo(l.x1, l.y1);
          c.LineTo(l.x2, l.y2);
        }
        c.penWidth = 1;
      }
      scr2->setText(caption);
      // Writes the caption into the time-of-flight group heading, which DrawGroupHeadings draws
      // later in the preparation.
      PutDistanceIntoTofHeading();
      copyCaption(c_.LabelEquip3MuzToScr1, {c_.LabelTest3MuzToScr1, c_.LabelTest6MuzToScr1},
                  MuzToScr1TestLabelLeft);
      copyCaption(c_.LabelEquip3Scr1ToScr3, {c_.LabelTest3Scr1ToScr3, c_.LabelTest6Scr1ToScr3},
                  Scr1ToScr3TestLabelLeft);
      // The magnified window's labels LabelTrgtMagUnits1 to 5 are found by name; any that are
      // missing are skipped.
      if (TargetOpen && FormTarget)
        for (int i = 1; i <= 5; ++i)
          if (auto* l = FormTarget->findChild<QLabel*>(QStringLiteral("LabelTrgtMagUnits%1").arg(i)))
            l->setText(FromCp1252(Units.LabelDist5));
      if (targetPanel_) targetPanel_->setVisible(true);
      scr2->adjustSize();
      // Placed after the panel is shown, at an x worked out from the notebook's x, the panel's x
      // and the label's width.
      if (targetPanel_)
        scr2->move(Scr2ToTrgtTestLabelLeft(book->x(), targetPanel_->x(), scr2->width()),
                   kScr2ToTrgtTestLabelTop);
      scr2->setVisible(true);
      break;
    }
    default:
      book->setCurrentIndex(0);
      width = 120;
      break;
  }
  // Every case applies its width here.
  book->resize(width, book->height());
}

void TTestingPage::PutDistanceIntoTofHeading() {
  if (EquipmentPicture != 3 && EquipmentPicture != 7) return;
  // The group index must lie in 1..kMaxGroups. The heading stores the trimmed CP1252 form of the
  // setup page's caption.
  if (ColumnTable.TOFGroup > 0 && ColumnTable.TOFGroup <= kMaxGroups)
    ColumnTable.GroupText[ColumnTable.TOFGroup] = TrimText(ToCp1252(c_.LabelEquip3Scr2ToTrgt->text()));
}

void TTestingPage::PrepareGrid() {
  if (!grid_) return;
  const TColumnTable& t = ColumnTable;
  const bool burst = MeasurementFlags.BurstRateOfFire;
  // clear() removes the items and the header labels. The selecting_ bracket covers the row changes
  // this causes.
  selecting_ = true;
  grid_->clear();
  grid_->setColumnCount(std::max(t.ColumnCount, 1));
  grid_->setRowCount(2);
  grid_->setRowHidden(0, true);
  int width = 0;
  QStringList titles;
  for (int c = 1; c <= t.ColumnCount; ++c) {
    grid_->setColumnWidth(c - 1, t.ColumnWidth(c));
    // The grid's width is the sum of the column widths; for example, columns of 60 and 80 give
    // 140, or 157 in burst mode with the scroll bar.
    width += t.ColumnWidth(c);
    titles << FromCp1252(t.Title(c));
  }
  grid_->setHorizontalHeaderLabels(titles);
  // Header sections are painted by the style, not by the item delegate, so the heading colour is
  // set through a style sheet.
  grid_->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: %1; color: black; border: none; "
                     "border-right: 1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0; padding: 0px; }")
          .arg(Color(HeadingColor).name()));
  QPalette pal = grid_->palette();
  pal.setColor(QPalette::Base, Color(BackgroundColor));
  grid_->setPalette(pal);
  const int top = burst ? kBurstGridTop : kNormalGridTop;
  const int height = burst ? kBurstGridHeight : kNormalGridHeight;
  if (burst) width += kScrollBarWidth;
  grid_->setVerticalScrollBarPolicy(burst ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (scrollContent_)
    scrollContent_->resize(scrollContent_->width(), burst ? kBurstBaseHeight : kNormalBaseHeight);
  const int left = TestingGridLeft(width, MeasurementFlags.PressCurveA);
  grid_->setGeometry(left, top, width, height);
  if (heading_) {
    // The heading image is placed 24 pixels above the grid, and its width is kept at least 1.
    heading_->move(left, top - 24);
    heading_->ResizeImage(std::max(width, 1), 24, HeadingColor);
  }
  if (curves_) {
    // The strip spans the page from its top: a curve may rise over the rows above its own.
    curves_->move(650, 0);
    // Lowered behind the other widgets and shown only when channel-A curves are measured.
    curves_->ResizeImage(kCurveStripWidth, top + height, BackgroundColor);
    curves_->lower();
    curves_->setVisible(MeasurementFlags.PressCurveA);
    curves_->update();
  }
  // Resets the colour memory so that DrawShotCurves draws every shot again.
  for (int n = 1; n <= kMaxNormalShots; ++n) ShotCurveColors[n] = BackgroundColor;
  // A new group starts at the top of the page, with its headings in view, whatever the last one
  // scrolled to.
  if (scroll_) scroll_->verticalScrollBar()->setValue(0);
  selecting_ = false;
}

void TTestingPage::DrawGroupHeadings() {
  if (!heading_) return;
  Canvas c(heading_->Image());
  c.Clear(HeadingColor);
  c.font = TestingGridFont();
  c.fontColor = 0x000000;
  c.brushStyle = BrushStyle::Clear;
  // The grid's first column starts at the image's left edge; the layout's x are from its origin,
  // a little to the left of that column.
  const int origin = ColumnTable.ColumnCount > 0 ? ColumnTable.ColumnX[1] : 0;
  for (int g = 1; g <= ColumnTable.GroupCount && g <= kMaxGroups; ++g)
    c.TextOut(ColumnTable.GroupX[g] - origin, 1, FromCp1252(ColumnTable.GroupText[g]));
  heading_->update();
}

// ---- Result windows

bool TTestingPage::ResultWindowOpen(ResultWindowKind kind) const {
  const ResultWindow& w = resultWindows_[kind];
  // Needs both the flag and a live program-wide pointer; a window deleted while its flag is still
  // set counts as closed.
  return *w.open && w.shown();
}

void TTestingPage::OpenResultWindow(ResultWindowKind kind) {
  ResultWindow& w = resultWindows_[kind];
  // Any existing instance is deleted first, so opening never leaves two. The new window is
  // parented to the main window.
  w.release();
  *w.held = nullptr;
  QWidget* window = w.make(&window_);
  *w.held = window;
  PlaceFormOnDesktop(window, *w.left, *w.top);
  *w.open = true;
  window->show();
  // setChecked does not emit clicked, so checking the button does not toggle the window again.
  w.button->setChecked(true);
}

void TTestingPage::CloseResultWindow(ResultWindowKind kind) {
  ResultWindow& w = resultWindows_[kind];
  // The frame position is stored only if a window exists; the flag, the window and the button are
  // reset in every case.
  if (QWidget* window = w.shown()) {
    const QPoint at = FramePosition(window);
    *w.left = at.x();
    *w.top = at.y();
  }
  *w.open = false;
  w.release();
  *w.held = nullptr;
  w.button->setChecked(false);
}

// For target and pressure: an open window whose measurement is off is closed, an open one is
// retitled with the test name, and a closed one is opened if its auto-open setting is on. The
// summary is never closed here.
void TTestingPage::PrepareResultWindows() {
  const std::string name = CurrentTest.TestName.text();
  const bool coords = MeasurementFlags.TargetCoordinates;
  if (ResultWindowOpen(kTargetWindow) && !coords) {
    CloseResultWindow(kTargetWindow);
  } else if (ResultWindowOpen(kTargetWindow)) {
    FormTarget->setWindowTitle("Target for test:  " + FromCp1252(name));
  } else if (coords && Settings.AutoOpenTarget) {
    OpenResultWindow(kTargetWindow);
    RedrawTarget();
  }
  c_.sbnTarget->setEnabled(coords);

  const bool curves = MeasurementFlags.PressCurveA;
  if (ResultWindowOpen(kPressureWindow) && !curves) {
    CloseResultWindow(kPressureWindow);
  } else if (ResultWindowOpen(kPressureWindow)) {
    FormPress->setWindowTitle("Pressure Curves for test:  " + FromCp1252(name));
  } else if (curves && Settings.AutoOpenPressure) {
    OpenResultWindow(kPressureWindow);
  }
  c_.sbnPressure->setEnabled(curves);

  if (!ResultWindowOpen(kSummaryWindow) && Settings.AutoOpenSummary) {
    // Overwrites the program-wide ShotCount before the statistics are computed.
    ShotCount = ClampShotCount(CurrentTest.ShotCount, CurrentTest);
    ComputeGroupStatistics();
    OpenResultWindow(kSummaryWindow);
  }
}

void TTestingPage::sbnSummaryClick() {
  // Ignored while the link is busy; otherwise an open window is closed and a closed one is opened.
  if (loop_.LinkBusy()) return;
  if (ResultWindowOpen(kSummaryWindow)) return CloseResultWindow(kSummaryWindow);
  // The statistics are recomputed first, so the window opens with the current group's numbers.
  ShotCount = ClampShotCount(CurrentTest.ShotCount, CurrentTest);
  ComputeGroupStatistics();
  OpenResultWindow(kSummaryWindow);
}

void TTestingPage::sbnPressureClick() {
  if (loop_.LinkBusy()) return;
  if (ResultWindowOpen(kPressureWindow)) return CloseResultWindow(kPressureWindow);
  OpenResultWindow(kPressureWindow);
}

void TTestingPage::sbnTargetClick() {
  if (loop_.LinkBusy()) return;
  if (ResultWindowOpen(kTargetWindow)) return CloseResultWindow(kTargetWindow);
  OpenResultWindow(kTargetWindow);
  RedrawTarget();
  const int row = SelectedRow();
  // The selected row is highlighted only if it is a shot, 1..ShotCount.
  if (row >= 1 && row <= ShotCount) HighlightShot(row);
}

void TTestingPage::ShowPressureRound(int n) {
  // Only when both the open flag and the window exist.
  if (PressureOpen && FormPress) FormPress->ShowRound(n);
}

void TTestingPage::LayoutSummary() {
  if (!(SummaryOpen && FormShowSmry)) return;
  // A report run lays the setup out again for each group it prints, which puts the placeholder
  // back into the column table's time-of-flight heading.
  PutDistanceIntoTofHeading();
  FormShowSmry->LayoutSummary();
}
void TTestingPage::ClearSummary() {
  if (SummaryOpen && FormShowSmry) FormShowSmry->ClearSummary();
}
void TTestingPage::FillSummary() {
  if (SummaryOpen && FormShowSmry) FormShowSmry->FillSummary();
}

void TTestingPage::TidyResultWindows() {
  // For each open window, an auto-open setting closes it, and PrepareResultWindows opens it again
  // at the next preparation (for target and pressure only when that measurement is on). Without
  // the setting, the window stays open and its contents are cleared.
  if (ResultWindowOpen(kSummaryWindow)) {
    if (Settings.AutoOpenSummary)
      CloseResultWindow(kSummaryWindow);
    else
      FormShowSmry->ClearSummary();
  }
  if (ResultWindowOpen(kTargetWindow)) {
    if (Settings.AutoOpenTarget) {
      CloseResultWindow(kTargetWindow);
    } else {
      ClearMagnifiedImage(FormTarget->Image());
      FormTarget->ImageChanged();
      for (int n = 1; n <= 20; ++n) PlaceShotShape(n, -1, 0, 0x000000, false);
      FormTarget->ClearTargetLabels();
    }
  }
  if (ResultWindowOpen(kPressureWindow)) {
    if (Settings.AutoOpenPressure)
      CloseResultWindow(kPressureWindow);
    else
      FormPress->ClearCurves();
  }
}

// ---- Fields and dialogs

TSetupFields& TTestingPage::Fields() {
  return host_.Fields();
}
void TTestingPage::EnableSetupEdits(bool enabled) {
  host_.EnableSetupEdits(enabled);
}
void TTestingPage::StampSetupDate() {
  host_.StampSetupDate();
}
void TTestingPage::SetLoadLabels(const std::string& label12, const std::string& label13) {
  c_.LabelLoad12->setText(FromCp1252(label12));
  c_.LabelLoad13->setText(FromCp1252(label13));
}

bool TTestingPage::RunConnectionDialog(const std::string& testCommand) {
  bool connected = false;
  // Any exception while building, setting up or running the dialog returns false.
  try {
    TfrmReadyUSB dialog(&window_);
    dialog.SetTestType(testCommand);
    dialog.exec();
    connected = dialog.Connected();
  } catch (...) {
    connected = false;
  }
  return connected;
}

void TTestingPage::ShowBurstDataDialog() {
  // Runs modally over the main window.
  TFormBurstDat dialog(&window_);
  dialog.exec();
}

void TTestingPage::RunAutoReportExport(const std::string& file, const std::string& name, int group) {
  try {
    // A registered runner takes precedence over the library routine.
    if (gAutoReport)
      gAutoReport(&window_, file, name, group);
    else
      ::RunAutoReportExport(file, name, group, &window_);
  } catch (const std::exception& e) {
    UI().ShowMessage(std::string("The automatic report of the group could not be made: ") + e.what(),
                     MsgKind::Error, MsgButtons::Ok);
  }
  AutoReportRequest = false;
}

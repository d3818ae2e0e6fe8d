// The summary window: the statistics of the current group (average, SD, high, low, extreme
// spread of every measured quantity) in columns lined up with the main window's shot grid, and
// the group size and radial SD of the target.
//
// The main window creates it (button `sbnSummary`, or `AutoOpenSummary` when testing starts),
// keeps it in FormShowSmry with SummaryOpen set, lays it out when a test or a replay starts,
// clears it at the start and end of a test, fills it after each shot, omit or restore and when a
// stored group is shown, and frees it; the close box only hides it.
#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "Canvas.h"
#include "ShowSmryLogic.h"

// The summary's own column numbers (1-based, as in ColumnTable) of the velocity and of the burst
// rate of fire, set by LayoutSummary.
extern int SummaryVelColumn;
extern int SummaryRateColumn;

class TFormShowSmry : public QWidget {
  Q_OBJECT
 public:
  explicit TFormShowSmry(QWidget* parent = nullptr);
  // Clears FormShowSmry when it points at this window, however the window goes (freed by the main
  // window, or with it as its parent).
  ~TFormShowSmry() override;

  // Caption, columns, titles and widths from ColumnTable, the target panel, the heading strip.
  void LayoutSummary();
  // Every value cell "----", the target values empty, caption "Summary".
  void ClearSummary();
  // The statistics of Results.
  void FillSummary();
  // The velocity and proof statistics (part of FillSummary).
  void FillVelocity();

  QTableWidget* Grid() const { return StringGridSummary; }
  QString CellText(int row, int col) const;
  QImage& HeadingImage() { return ImageTopOfGrid->Image(); }
  // The group headings the strip shows, as the last layout wrote them.
  const std::vector<THeadingText>& HeadingTexts() const { return headings_; }
  bool Activated() const { return activated_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Arrange();
  void WriteValues(const SummaryValues& v);
  SummaryInput Input() const;
  void SetCell(int row, int col, const QString& text);

  bool activated_ = false;
  bool targetPanel_ = true;
  std::vector<THeadingText> headings_;
  QWidget* PanelTopOfGrid;
  CanvasView* ImageTopOfGrid;
  QTableWidget* StringGridSummary;
  QWidget* PanelBottom;
  QLabel *Label1, *Label2, *LabelGroupSize, *LabelRadialSD;
};

// The summary window while the main window holds one (null otherwise).
extern TFormShowSmry* FormShowSmry;

// The target window: the magnified view of the current group's impacts. Every shot is a round
// shape that selects its row in the main window when clicked; beside the view the grid size,
// group size, radial SD and mean radius, the bullet-hole size and the small/large choice.
//
// The main window creates it (button `sbnTarget`, or `AutoOpenTarget` when a test is prepared),
// keeps it in FormTarget with TargetOpen set, and frees it; the close box only hides it. The
// drawing inside it is done by the target drawing routines (TargetDrawing.h).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

#include "Canvas.h"

class QGroupBox;
class QRadioButton;
class QToolButton;

// A round shape over the magnified view: a circle in its fill colour with a black outline.
class ShotShape : public QWidget {
  Q_OBJECT
 public:
  explicit ShotShape(QWidget* parent = nullptr);
  Rgb FillColor() const { return fill_; }
  void SetFillColor(Rgb c);
  // A mouse button released over the shape.
  std::function<void()> onMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Rgb fill_ = 0x000000;
};

// An up-down control: two arrow buttons (`Up`, `Down`) stepping a position between its limits.
// Every click of an arrow raises onClick, also at a limit.
class UpDownControl : public QWidget {
  Q_OBJECT
 public:
  UpDownControl(int min, int max, int position, QWidget* parent = nullptr);
  int Position() const { return position_; }
  void SetPosition(int p);
  int Min() const { return min_; }
  int Max() const { return max_; }
  std::function<void()> onClick;

 private:
  void Step(int by);
  int min_, max_, position_;
};

class TFormTarget : public QWidget {
  Q_OBJECT
 public:
  explicit TFormTarget(QWidget* parent = nullptr);
  // Clears FormTarget when it points at this window, however the window goes (freed by the main
  // window, or with it as its parent).
  ~TFormTarget() override;

  // Empties the four value labels, hides the centre mark, caption "Target".
  void ClearTargetLabels();
  // The window's size from `rgTargetSize`; then the main window redraws the targets and the
  // highlight of its selected row.
  void ApplyTargetSize();
  // The up-down's hole size into `lblHoleSize` and into the current test (inches).
  void ApplyHoleSize();

  // The magnified image and its place in `PanelTestTrgtMag`, the parent of the shapes and of the
  // centre mark.
  int ImageWidth() const;
  int ImageHeight() const;
  int ImageLeft() const;
  int ImageTop() const;
  QImage& Image();
  // Shows what was drawn on Image().
  void ImageChanged();

  ShotShape* Shape(int n) const;  // n = 1 .. 20, else null
  QLabel* CenterMark() const { return LabelCenterOfGroup; }
  QLabel* GridSizeLabel() const { return LabelTrgtGridSize; }
  QLabel* GroupSizeLabel() const { return LabelTrgtGroupSize; }
  QLabel* RadialSDLabel() const { return LabelTrgtRSD; }
  QLabel* MeanRadiusLabel() const { return LabelTrgtMeanRad; }
  bool Activated() const { return activated_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormActivate();
  void rgTargetSizeClick();
  void UpDownShotSizeClick();
  void ShapeShotMouseUp(int n);
  bool SmallSelected() const;

  bool activated_ = false;
  bool constructing_ = false;
  QFrame* PanelTestTrgtMag;
  CanvasView* ImageTestTrgtMag;
  std::array<ShotShape*, 20> shapes_{};
  QLabel* LabelCenterOfGroup;
  QWidget* pnlContolsBase;
  QLabel *LabelTrgtGridSize, *LabelTrgtGroupSize, *LabelTrgtRSD, *LabelTrgtMeanRad;
  std::array<QLabel*, 5> unitLabels_{};
  QLabel* lblHoleSize;
  UpDownControl* UpDownShotSize;
  QGroupBox* rgTargetSize;
  QRadioButton *rbSmall, *rbLarge;
};

// The target window while the main window holds one (null otherwise); the drawing routines act
// on it when TargetOpen is set.
extern TFormTarget* FormTarget;

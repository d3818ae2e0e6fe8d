// The pressure window: the curves of channels A and B of one round over a common grid, scaled
// so that the higher peak fills most of the height, with the round, the pressure and the time
// per division written under them.
//
// The main window creates it (button `sbnPressure`, or `AutoOpenPressure` when a test is
// prepared), keeps it in FormPress with PressureOpen set, shows a round whenever a grid row is
// selected, a shot omitted or restored, or the target window selects a shot, clears it at the end
// of a test and frees it; the close box only hides it.
#pragma once

#include <QLabel>
#include <QWidget>

#include "Canvas.h"
#include "PressureLogic.h"

class TFormPress : public QWidget {
  Q_OBJECT
 public:
  explicit TFormPress(QWidget* parent = nullptr);
  // Clears FormPress when it points at this window, however the window goes (freed by the main
  // window, or with it as its parent).
  ~TFormPress() override;

  // Draws round n of the current test (the filtered working curves).
  void ShowRound(int n);
  // The empty grid, no text, caption "Pressure Curves".
  void ClearCurves();
  // The image filled with BackgroundColor and the grid every `step` pixels.
  void DrawGrid(int step, QImage& image);
  // The 400 samples of channel 1 (A) or 2 (B) of round n in the colour, `scale` pixels per count.
  void DrawCurve(int n, int channel, Rgb color, double scale, int step);
  // The peak counts of round n (channel B only when it is measured).
  void FindPeaks(int n, int& peakA, int& peakB);

  int GridStep() const { return gridStep_; }
  QImage& Image() { return ImagePressDisplayA->Image(); }
  QLabel* ChannelLabel() const { return lblChannelA; }
  bool Activated() const { return activated_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormActivate();
  void EmptyGrid();

  bool activated_ = false;
  int gridStep_ = 40;
  QWidget* pnlPressureBase;
  CanvasView* ImagePressDisplayA;
  QLabel* lblChannelA;
};

// The pressure window while the main window holds one (null otherwise).
extern TFormPress* FormPress;

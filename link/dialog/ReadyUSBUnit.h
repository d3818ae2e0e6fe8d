// The connection dialog shown before every test: connects to the instrument with retries and
// advice, then polls it until the operator begins the test or cancels. Pressure tests see the
// two live pressure inputs; when the test begins, the mean of each channel's last live picture
// becomes that channel's zero offset.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QFrame;
class CanvasView;

class TfrmReadyUSB : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmReadyUSB(QWidget* parent = nullptr);

  // "A", "G" or "P": a pressure test with the live pictures; any other letter: no pictures and a
  // dialog 120 pixels high.
  void SetTestType(const std::string& letter);
  // The dialog's result: the instrument is connected and ready.
  bool Connected() const { return connected_; }
  bool PressureMode() const { return pressureMode_; }

  QLabel* lblTitle;
  QProgressBar* ProgressBar1;
  QFrame* pnlPressureBaseA;
  CanvasView* ImagePressDisplayA;
  QLabel* lblChannelA;
  QFrame* pnlPressureBaseB;
  CanvasView* ImagePressDisplayB;
  QLabel* lblChannelB;
  QFrame* pnlBottom;
  QPushButton* bbnBeginTest;
  QPushButton* bbnAbort;
  QLabel* lblBottom;
  QLabel* lblFirmwareVer;
  QTimer* TimerProgress;
  QTimer* TimerClose;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A close request from the window manager is the Cancel button.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormActivate();
  void ConnectLoop();
  // False when the operator chose to connect again after a link error.
  bool ReadyLoop();
  void bbnBeginTestClick();
  void bbnAbortClick();
  void TimerProgressTimer();
  void TimerCloseTimer();
  void DrawGrid(CanvasView* view);
  void DrawTrace(CanvasView* view, const std::array<int, 400>& samples, double voltsPerDivision);

  bool connected_ = false;
  bool pressureMode_ = false;
  bool stopRequest_ = false;
  int gridStep_ = 25;
  bool activated_ = false;
  bool looping_ = false;  // the connect or ready loop runs; the dialog ends only after it
};

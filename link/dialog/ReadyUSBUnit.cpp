/*
 * Builds the frameless modal pre-test dialog in code and drives its connection and polling loops.
 * On the first show, FormActivate is queued on a zero timer. It draws the grids, then runs
 * ConnectLoop, which retries ConnectInstrument until it succeeds or the operator cancels, and
 * hands over to ReadyLoop. ReadyLoop polls the instrument until Begin Test, Cancel or a link
 * error. The loops keep the window alive through UI().ProcessMessages, so the button handlers only
 * set flags (stopRequest_, AbortRequested) that the loops check. The dialog ends only through
 * TimerClose, which waits until looping_ is false before calling done.
 */
#include "ReadyUSBUnit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "Canvas.h"
#include "Cp1252.h"
#include "PrjConst.h"
#include "ReadyUSBUnitLogic.h"
#include "USBUnit.h"
#include "UserInterface.h"

namespace {
// The heights stack as title area, two channel panels and bottom panel: 50 + 153 + 153 + 70 = 426,
// and the short form keeps only 50 + 70 = 120.
constexpr int kWidth = 459;
constexpr int kHeight = 426;
constexpr int kShortHeight = 120;
constexpr int kImageWidth = 412;
constexpr int kImageHeight = 131;
constexpr int kTopHeight = 50;     // title and progress bar
constexpr int kPanelHeight = 153;  // image and channel label
constexpr int kBottomHeight = 70;

constexpr Rgb kGreen = 0x008000;
constexpr Rgb kGray = 0x808080;
constexpr Rgb kLime = 0x00FF00;

QFrame* MakePanel(QWidget* parent, const char* name, int top, int height) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Raised);
  f->setGeometry(0, top, kWidth, height);
  return f;
}
}  // namespace

TfrmReadyUSB::TfrmReadyUSB(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmReadyUSB");
  setModal(true);
  setFixedSize(kWidth, kHeight);

  lblTitle = new QLabel(this);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setGeometry(8, 6, kWidth - 16, 18);
  lblTitle->setAlignment(Qt::AlignCenter);
  QFont bold = font();
  bold.setBold(true);
  lblTitle->setFont(bold);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(24, 28, kWidth - 48, 16);
  // At one step per 250 ms tick, a sweep from 1 to 30 takes about 7.5 seconds before wrapping.
  ProgressBar1->setRange(0, 30);
  ProgressBar1->setTextVisible(false);

  auto makeChannel = [this](const char* panel, const char* image, const char* label, int top, QFrame*& p,
                            CanvasView*& v, QLabel*& l) {
    p = MakePanel(this, panel, top, kPanelHeight);
    v = new CanvasView(p);
    v->setObjectName(image);
    // Centred horizontally: (459 - 412) / 2 = 23; the label goes just under the image at 4 + 131 +
    // 1 = 136.
    v->move((kWidth - kImageWidth) / 2, 4);
    v->ResizeImage(kImageWidth, kImageHeight, kGreen);
    l = new QLabel(p);
    l->setObjectName(label);
    l->setGeometry((kWidth - kImageWidth) / 2, 4 + kImageHeight + 1, kImageWidth, 16);
    l->setAutoFillBackground(true);
    l->setStyleSheet("QLabel { color: #00FF00; background-color: #008000; }");
  };
  makeChannel("pnlPressureBaseA", "ImagePressDisplayA", "lblChannelA", kTopHeight, pnlPressureBaseA,
              ImagePressDisplayA, lblChannelA);
  makeChannel("pnlPressureBaseB", "ImagePressDisplayB", "lblChannelB", kTopHeight + kPanelHeight,
              pnlPressureBaseB, ImagePressDisplayB, lblChannelB);

  pnlBottom = MakePanel(this, "pnlBottom", kHeight - kBottomHeight, kBottomHeight);
  bbnBeginTest = new QPushButton("Begin Test", pnlBottom);
  bbnBeginTest->setObjectName("bbnBeginTest");
  bbnBeginTest->setGeometry(96, 8, 100, 28);
  bbnAbort = new QPushButton("Cancel", pnlBottom);
  bbnAbort->setObjectName("bbnAbort");
  bbnAbort->setGeometry(264, 8, 100, 28);
  lblBottom = new QLabel(pnlBottom);
  lblBottom->setObjectName("lblBottom");
  lblBottom->setGeometry(8, 44, 300, 18);
  lblFirmwareVer = new QLabel(pnlBottom);
  lblFirmwareVer->setObjectName("lblFirmwareVer");
  lblFirmwareVer->setGeometry(kWidth - 108, 44, 100, 18);
  lblFirmwareVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  TimerProgress = new QTimer(this);
  TimerProgress->setObjectName("TimerProgress");
  TimerProgress->setInterval(250);
  TimerClose = new QTimer(this);
  TimerClose->setObjectName("TimerClose");
  TimerClose->setInterval(250);

  connect(bbnBeginTest, &QPushButton::clicked, this, [this] { bbnBeginTestClick(); });
  connect(bbnAbort, &QPushButton::clicked, this, [this] { bbnAbortClick(); });
  connect(TimerProgress, &QTimer::timeout, this, [this] { TimerProgressTimer(); });
  connect(TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });

  // FormCreate
  connected_ = false;
  activated_ = false;
  stopRequest_ = false;
  AbortRequested = false;
  gridStep_ = 25;
  // Begin Test stays disabled until ReadyLoop completes a good poll.
  bbnBeginTest->setEnabled(false);
}

void TfrmReadyUSB::SetTestType(const std::string& letter) {
  pressureMode_ = letter == "A" || letter == "G" || letter == "P";
  pnlPressureBaseA->setVisible(pressureMode_);
  pnlPressureBaseB->setVisible(pressureMode_);
  // The bottom panel sits at the dialog's foot: 426 - 70 = 356 in pressure mode, 120 - 70 = 50
  // otherwise, right under the title area.
  pnlBottom->move(0, (pressureMode_ ? kHeight : kShortHeight) - kBottomHeight);
  setFixedSize(kWidth, pressureMode_ ? kHeight : kShortHeight);
}

void TfrmReadyUSB::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (parentWidget() == nullptr || !parentWidget()->isVisible()) {
    // Centred on the screen when there is no window to centre on.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  }
  // activated_ keeps later shows from starting the loop again; the zero-delay timer lets showEvent
  // return and the dialog paint before the blocking loop begins.
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TfrmReadyUSB::keyPressEvent(QKeyEvent* event) {
  // Escape is the Cancel button, never a silent close while a loop runs.
  if (event->key() == Qt::Key_Escape) {
    // After a cancel the button is disabled, so further Escape presses do nothing.
    if (bbnAbort->isEnabled()) bbnAbort->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmReadyUSB::closeEvent(QCloseEvent* event) {
  // Never hidden while a loop polls the instrument: the loop ends, then TimerClose ends the
  // dialog without a connection.
  event->ignore();
  if (bbnAbort->isEnabled()) bbnAbortClick();
}

void TfrmReadyUSB::FormActivate() {
  if (pressureMode_) DrawGrid(ImagePressDisplayA);
  DrawGrid(ImagePressDisplayB);
  // looping_ makes TimerCloseTimer wait until ConnectLoop has unwound, so done() never runs inside
  // the loop.
  looping_ = true;
  ConnectLoop();
  looping_ = false;
}

void TfrmReadyUSB::ConnectLoop() {
  // The outer loop restarts only when ReadyLoop returns false, that is, when the operator chose OK
  // after a polling failure; attempt then starts again at 0.
  for (;;) {
    int attempt = 0;
    bool again = false;
    for (;;) {
      lblTitle->setText("Connecting to the Quellon");
      lblBottom->clear();
      ProgressBar1->setVisible(true);
      ProgressBar1->setValue(1);
      UI().ProcessMessages();
      if (AbortRequested) return;
      TimerProgress->start();
      connected_ = ConnectInstrument();
      TimerProgress->stop();
      // A cancel during the connect call wins even if the connection succeeded, so the dialog ends
      // rejected.
      if (AbortRequested) {
        connected_ = false;
        return;
      }
      if (connected_) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        again = !ReadyLoop();
        break;
      }
      // attempt grows with each OK, so ConnectAdvice escalates its advice: attempts 0, 1 and 2 get
      // their own text, and 3 and later share the last.
      int code = LinkErrorCode;
      lblTitle->setText(QString::fromStdString(ConnectFailureTitle(code)));
      ProgressBar1->setVisible(false);
      MsgResult r = UI().ShowMessage(ConnectAdvice(code, attempt), MsgKind::Error, MsgButtons::OkCancel);
      // A device left open by the failed attempt is closed before the next try.
      if (DeviceOpen) CloseInstrumentNoCycle();
      if (r != MsgResult::Ok) {
        TimerClose->start();
        return;
      }
      ++attempt;
    }
    if (!again) return;
  }
}

bool TfrmReadyUSB::ReadyLoop() {
  // The offsets are cleared first, so a poll that never measures a picture leaves them at 0.
  ZeroOffsetA = 0;
  ZeroOffsetB = 0;
  stopRequest_ = false;
  int code = 0;
  LivePicture lastA, lastB;
  while (!stopRequest_ && code == 0 && !AbortRequested) {
    if (pressureMode_) {
      lblTitle->setText("Pressure Outputs.  S/N: " + FromCp1252(SelectedSerial));
      UI().ProcessMessages();
      if (AbortRequested) break;
      // In pressure mode, command "C" is sent before each data request; a nonzero status ends the
      // loop as a link error.
      code = SendInstrumentCommand("C", 0);
      if (code == 0) {
        RequestDataSet();
        code = LinkErrorCode;
        if (AbortRequested) break;
        if (code == 0) {
          lastA = MeasureLivePicture(RawShot.ChannelA);
          lastB = MeasureLivePicture(RawShot.ChannelB);
          double va = VoltsPerDivision(lastA.maximum);
          double vb = VoltsPerDivision(lastB.maximum);
          lblChannelA->setText(FromCp1252(ChannelLabelText('A', va)));
          lblChannelB->setText(FromCp1252(ChannelLabelText('B', vb)));
          // Redrawing the grid clears the previous trace before the new one is drawn; each channel
          // is scaled by its own volts per division.
          DrawGrid(ImagePressDisplayA);
          DrawGrid(ImagePressDisplayB);
          DrawTrace(ImagePressDisplayA, RawShot.ChannelA, va);
          DrawTrace(ImagePressDisplayB, RawShot.ChannelB, vb);
        }
      }
    } else {
      RequestDataSet();
      code = LinkErrorCode;
      if (AbortRequested) break;
      if (code == 0) {
        lblTitle->setText("Quellon is ready.  S/N: " + FromCp1252(SelectedSerial));
        UI().ProcessMessages();
        if (AbortRequested) break;
        // A readiness failure that came with a cancel leaves code at 0, so the abort path, not the
        // error box, handles it.
        if (!TestInstrumentReady() && !AbortRequested) code = LinkErrorCode;
      }
    }
    if (AbortRequested) break;
    if (code == 0 && !stopRequest_) {
      lblBottom->setText("<-- Click \"Begin Test\" to start testing");
      lblFirmwareVer->setText(FromCp1252(FirmwareText));
      // A refused firmware shows its message and then cancels, which disables Cancel and starts
      // TimerClose.
      if (FirmwareRefusesEightMs(EightMsTest, FirmwareNumber)) {
        UI().ShowMessage(
            "8 Msec. time scale pressure testing requires\r\n"
            "firmware version 1.0.2 or higher.",
            MsgKind::Error, MsgButtons::Cancel);
        bbnAbortClick();
        break;
      }
      // If Begin Test was clicked while events were processed, stopRequest_ is already set and the
      // button stays disabled.
      bbnBeginTest->setEnabled(!stopRequest_);
    }
    // Events are pumped once per pass; this is where button clicks reach their handlers.
    UI().ProcessMessages();
  }
  // These assignments run on every exit from the loop and take the means of the last measured
  // pictures.
  ZeroOffsetA = lastA.mean;
  ZeroOffsetB = lastB.mean;
  // A cancel returns true so ConnectLoop does not reconnect; bbnAbortClick has already started
  // TimerClose.
  if (AbortRequested) return true;
  if (code != 0) {
    lblTitle->setText("Connection failed.  Error code: " + QString::number(code));
    lblBottom->clear();
    connected_ = false;
    bbnBeginTest->setEnabled(false);
    MsgResult r = UI().ShowMessage(PollingFailureText(code), MsgKind::Error, MsgButtons::OkCancel);
    // Cancel closes the dialog rejected, because connected_ is false; OK returns false so
    // ConnectLoop connects again.
    if (r != MsgResult::Ok) {
      TimerClose->start();
      return true;
    }
    return false;
  }
  // A stop with no error is Begin Test, and connected_ is still true, so TimerClose accepts.
  if (stopRequest_) TimerClose->start();
  return true;
}

void TfrmReadyUSB::bbnBeginTestClick() {
  bbnBeginTest->setEnabled(false);
  UI().ProcessMessages();
  stopRequest_ = true;
}

void TfrmReadyUSB::bbnAbortClick() {
  // Disabling Cancel makes a second click, Escape or close request do nothing after the first.
  bbnAbort->setEnabled(false);
  AbortRequested = true;
  connected_ = false;
  stopRequest_ = true;
  UI().ProcessMessages();
  TimerClose->start();
}

void TfrmReadyUSB::TimerProgressTimer() {
  // Up by one to the maximum, then from the maximum (or beyond it) back to 1.
  int p = ProgressBar1->value();
  // With maximum 30: value 5 becomes 6, and 30 becomes 1.
  ProgressBar1->setValue(p >= ProgressBar1->maximum() ? 1 : p + 1);
}

void TfrmReadyUSB::TimerCloseTimer() {
  if (looping_) return;  // the next tick, once the loop has seen the stop
  TimerClose->stop();
  // Accepted only when connected_ survived; any cancel or failure has cleared it.
  done(connected_ ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmReadyUSB::DrawGrid(CanvasView* view) {
  QImage& image = view->Image();
  Canvas c(image);
  c.Clear(kGreen);
  c.penColor = kGray;
  // For the 412 by 131 images with step 25, vertical lines run at 6, 31, … 406 and horizontal
  // lines at 3, 28, … 128.
  for (int x = GridStart(image.width(), gridStep_); x < image.width(); x += gridStep_) {
    c.MoveTo(x, 0);
    c.LineTo(x, image.height());
  }
  for (int y = GridStart(image.height(), gridStep_); y < image.height(); y += gridStep_) {
    c.MoveTo(0, y);
    c.LineTo(image.width(), y);
  }
  view->update();
}

void TfrmReadyUSB::DrawTrace(CanvasView* view, const std::array<int, 400>& samples, double voltsPerDivision) {
  QImage& image = view->Image();
  Canvas c(image);
  c.penColor = kLime;
  // For height 131 and step 25, the baseline is 128, the lowest horizontal grid line.
  auto points = LiveTrace(samples, voltsPerDivision, GridStart(image.width(), gridStep_),
                          GridBaseline(image.height(), gridStep_), gridStep_);
  // The first point is (left, baseline), so the trace rises from the baseline to the first sample.
  c.MoveTo(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) c.LineTo(points[i].x, points[i].y);
  view->update();
}

/*
 * Provides the launcher's window: a fixed 445 x 39 raised frame, centred on the screen, holding
 * the splash picture. The constructor builds it and runs FormCreate. If LaunchAtCreation started
 * the main program, started_ is set and TimerClose closes the window after 50 ms. Otherwise the
 * first showEvent queues FormActivate once. FormActivate runs the activation steps and then starts
 * the same close timer. closeEvent keeps the window open while InstallerRunning is true.
 */
#include "LaunchMain.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <utility>

#include "Canvas.h"

namespace LaunchMain {

namespace {
// The client area is one pixel wider and taller than the picture, which sits at (1,1) inside the
// raised panel.
constexpr int kClientWidth = 445;
constexpr int kClientHeight = 39;
constexpr int kPictureWidth = 443;
constexpr int kPictureHeight = 38;
constexpr int kCloseDelayMs = 50;
}  // namespace

QImage SplashPicture() {
  // An RGB32 image has no alpha channel; the gradient fill below sets every pixel.
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  QPainter p(&image);
  // A horizontal band from x 0 to x 443, dark blue on the left and lighter blue on the right.
  QLinearGradient band(0, 0, kPictureWidth, 0);
  band.setColorAt(0, QColor(0x00, 0x00, 0x80));
  band.setColorAt(1, QColor(0x40, 0x70, 0xC0));
  p.fillRect(image.rect(), band);
  p.setPen(Qt::white);
  p.setFont(PointFont(QStringLiteral("Liberation Sans"), 16, true));
  p.drawText(QRect(12, 0, 200, kPictureHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quellon"));
  p.setFont(PointFont(QStringLiteral("Liberation Sans"), 9, false));
  // The right-aligned box ends 12 px short of the right edge, matching the 12 px left margin of
  // the name.
  p.drawText(QRect(0, 0, kPictureWidth - 12, kPictureHeight), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Starting ..."));
  return image;
}

TForm1::TForm1(LaunchSetup setup, QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      setup_(std::move(setup)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Launch Quellon"));
  setFixedSize(kClientWidth, kClientHeight);
  // Places the window's centre on the centre of the screen's free area; without a screen the
  // window stays where it was created.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);

  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(SplashPicture()));
  Image1->setGeometry(1, 1, kPictureWidth, kPictureHeight);

  TimerClose = new QTimer(this);
  TimerClose->setObjectName(QStringLiteral("TimerClose"));
  TimerClose->setInterval(kCloseDelayMs);
  connect(TimerClose, &QTimer::timeout, this, &TForm1::TimerCloseTimer);

  // Runs inside the constructor, so the main program can start before the window is ever shown.
  FormCreate();
}

void TForm1::FormCreate() {
  TimerClose->stop();
  started_ = false;
  if (LaunchAtCreation(setup_)) {
    TimerClose->start();
    started_ = true;
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Nothing runs after a start at creation, and at most one activation is queued even if the
  // window is shown again.
  if (started_ || activationQueued_) return;
  activationQueued_ = true;
  // A zero-delay single shot runs from the event loop after the show has finished, so the boxes
  // appear over a visible window.
  QTimer::singleShot(0, this, &TForm1::FormActivate);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (InstallerRunning()) {
    // Ignoring the event keeps the window, and the waiting loop inside it, alive until the
    // installer's outcome is shown.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::FormActivate() {
  if (started_) return;
  // started_ is set before the steps, so a second call made from inside a box's event loop returns
  // at once.
  started_ = true;
  LaunchAtActivation(setup_);
  // The close timer starts only after LaunchAtActivation has returned, which is after every box
  // and the installer run have ended.
  TimerClose->start();
}

void TForm1::TimerCloseTimer() {
  // Stopping first keeps the timer from calling close again.
  TimerClose->stop();
  close();
}

}  // namespace LaunchMain

#include "CentreOverWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "FramePosition.h"

namespace {

// How long a box waits for the window manager to frame it and to answer a move (a loaded
// machine's window manager can take seconds), how often it looks, and for how many looks it must
// stay at its place.
constexpr int kFrameWaitMs = 60000;
constexpr int kPollMs = 10;
constexpr int kAnswerMs = 200;
constexpr int kSteadyChecks = 3;

QMargins KnownMargins(const QWidget* w) {
  const QWindow* window = w && w->testAttribute(Qt::WA_WState_Created) ? w->windowHandle() : nullptr;
  return window && w->isVisible() ? window->frameMargins() : QMargins();
}

// The margins a window manager gives a framed window of the program: those of the box itself once
// it is framed, else those of another framed window (the window it belongs to may have no frame).
QMargins ExpectedMargins(const QWidget* box, const QWidget* over) {
  QMargins m = KnownMargins(box);
  if (!m.isNull()) return m;
  m = KnownMargins(over);
  if (!m.isNull()) return m;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    m = KnownMargins(w);
    if (!m.isNull()) return m;
  }
  return {};
}

// The window's frame from its client area and margins. Not the native window's frame position:
// a window without a frame (the connection dialog) gets the origin of the desktop there.
QRect FrameRect(const QWidget* w) {
  return w->geometry().marginsAdded(KnownMargins(w));
}

// Where the box's frame goes: centred over the window's frame, then moved onto the desktop.
QPoint CentredFrame(const QWidget* over, QSize frame) {
  const QRect target = FrameRect(over);
  QPoint at = target.center() - QPoint((frame.width() - 1) / 2, (frame.height() - 1) / 2);
  const QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect desk = screen->availableGeometry();
    at.setX(std::max(desk.left(), std::min(at.x(), desk.left() + desk.width() - frame.width())));
    at.setY(std::max(desk.top(), std::min(at.y(), desk.top() + desk.height() - frame.height())));
  }
  return at;
}

// Named as the main window's placement of its forms: while it exists the window's placement is
// not done.
class CentredPlacement : public QObject {
 public:
  CentredPlacement(QWidget* box, QWidget* over) : QObject(box), box_(box), over_(over) {
    setObjectName(QStringLiteral("FramedPlacement"));
    box->installEventFilter(this);
    connect(&poll_, &QTimer::timeout, this, &CentredPlacement::Check);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) return false;
    if (event->type() == QEvent::Show && !started_) {
      started_ = true;
      waited_.start();
      poll_.start(kPollMs);
      PlaceByExpectedFrame();
    } else if (event->type() == QEvent::Resize && started_ && KnownMargins(box_).isNull()) {
      // A box sets its final size in its own show event, after this filter saw the event.
      PlaceByExpectedFrame();
    }
    return false;
  }

 private:
  // Before the window manager has framed the box: by the frame it is expected to have.
  void PlaceByExpectedFrame() {
    if (over_) MoveFrameTo(box_, CentredFrame(over_, box_->size().grownBy(ExpectedMargins(box_, over_))));
  }

  void Check() {
    if (!over_ || !box_->isVisible() || waited_.elapsed() > kFrameWaitMs) {
      deleteLater();
      return;
    }
    const QMargins m = KnownMargins(box_);
    if (m.isNull()) return;  // not framed yet
    const QPoint at = CentredFrame(over_, box_->size().grownBy(m));
    if (FrameRect(box_).topLeft() == at) {
      if (++steady_ >= kSteadyChecks) deleteLater();
      return;
    }
    steady_ = 0;
    if (asked_.isValid() && asked_.elapsed() < kAnswerMs && askedFor_ == at) return;
    MoveFrameTo(box_, at);
    askedFor_ = at;
    asked_.start();
  }

  QWidget* box_;
  QPointer<QWidget> over_;
  bool started_ = false;
  int steady_ = 0;
  QPoint askedFor_;
  QTimer poll_;
  QElapsedTimer waited_, asked_;
};

}  // namespace

void CentreOverWindow(QWidget* box, QWidget* over) {
  if (!box || !over || over == box) return;
  new CentredPlacement(box, over->window());
}

#include "PlaceFormOnDesktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

#include "FramePosition.h"

namespace {

// The rule on one axis, on the desktop's own coordinates.
std::int64_t Clamp(std::int64_t at, std::int64_t size, std::int64_t desktop) {
  if (at + size > desktop) at = desktop - size;
  return std::max<std::int64_t>(at, 0);
}

// How long a form waits for the window manager to frame it, and how often it looks.
constexpr int kFrameWaitMs = 5000;
constexpr int kFramePollMs = 10;
// How long the window manager has to answer a move, and for how many looks a framed form must
// stay at its place.
constexpr int kAnswerMs = 100;
constexpr int kSteadyChecks = 3;

QRect DesktopOf(const QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The frame's size once the window manager has framed the form (its margins are known), else
// an empty size.
QSize KnownFrameSize(const QWidget* form) {
  const QWindow* window = form->windowHandle();
  if (!window || !form->isVisible()) return {};
  const QMargins m = window->frameMargins();
  if (m.isNull()) return {};
  return form->size().grownBy(m);
}

QPoint Place(const QWidget* form, int left, int top, QSize frame) {
  const QRect desk = DesktopOf(form);
  const TPlacement p = PlaceOnDesktop(left, top, frame.width(), frame.height(), desk.width(), desk.height(),
                                      desk.left(), desk.top());
  return {p.left, p.top};
}

// Places the form again by the rule once it is shown (a form may change its size when it is
// shown), and once its frame is known until the window manager has it there: a request made
// while the window manager frames the window can be lost, so it is made again until the frame
// stays at its place. Gives up when the form is never framed (no window manager, or a platform
// without frames).
class FramedPlacement : public QObject {
 public:
  FramedPlacement(QWidget* form, int left, int top) : QObject(form), form_(form), left_(left), top_(top) {
    setObjectName(QStringLiteral("FramedPlacement"));
    waited_.start();
    connect(&poll_, &QTimer::timeout, this, &FramedPlacement::Check);
    poll_.start(0);
  }

 private:
  void Check() {
    poll_.setInterval(kFramePollMs);
    if (waited_.elapsed() > kFrameWaitMs) {
      deleteLater();
      return;
    }
    if (!form_->isVisible() || !form_->windowHandle()) return;
    const QSize frame = KnownFrameSize(form_);
    if (frame.isEmpty()) {
      // Shown, not framed yet: once, by its size as shown.
      if (!shownPlaced_) {
        shownPlaced_ = true;
        const QPoint at = Place(form_, left_, top_, form_->size());
        if (FramePosition(form_) != at) MoveFrameTo(form_, at);
      }
      return;
    }
    const QPoint at = Place(form_, left_, top_, frame);
    if (FramePosition(form_) == at) {
      if (++steady_ >= kSteadyChecks) deleteLater();
      return;
    }
    steady_ = 0;
    // A new request once the window manager has had time to answer the last one.
    if (asked_.isValid() && asked_.elapsed() < kAnswerMs && askedFor_ == at) return;
    MoveFrameTo(form_, at);
    askedFor_ = at;
    asked_.start();
  }

  QWidget* form_;
  int left_, top_;
  bool shownPlaced_ = false;
  int steady_ = 0;
  QPoint askedFor_;
  QTimer poll_;
  QElapsedTimer waited_, asked_;
};

}  // namespace

TPlacement PlaceOnDesktop(int left, int top, int width, int height, int desktopWidth, int desktopHeight,
                          int desktopLeft, int desktopTop) {
  std::int64_t x, y;
  if (left == -99 && top == -99) {
    x = (std::int64_t{desktopWidth} - width) / 2;
    y = (std::int64_t{desktopHeight} - height) / 2;
  } else {
    x = std::int64_t{left} - desktopLeft;
    y = std::int64_t{top} - desktopTop;
  }
  x = Clamp(x, width, desktopWidth);
  y = Clamp(y, height, desktopHeight);
  // Between the desktop's corner and its far edge: an int again.
  return {static_cast<int>(x + desktopLeft), static_cast<int>(y + desktopTop)};
}

void PlaceFormOnDesktop(QWidget* form, int left, int top) {
  if (!form) return;
  delete form->findChild<QObject*>(QStringLiteral("FramedPlacement"), Qt::FindDirectChildrenOnly);
  const QSize known = KnownFrameSize(form);
  const QPoint at = Place(form, left, top, known.isEmpty() ? form->size() : known);
  if (FramePosition(form) != at) MoveFrameTo(form, at);
  if (known.isEmpty()) new FramedPlacement(form, left, top);
}

void PlaceFormOnDesktop(QWidget* form) {
  if (form) PlaceFormOnDesktop(form, form->x(), form->y());
}

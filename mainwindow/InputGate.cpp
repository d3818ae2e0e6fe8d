#include "InputGate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <iterator>

#include "TestLoop.h"

namespace {

// Input that is held back and delivered afterwards, in order (a press with its release).
bool IsHeldInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// Input that a link operation drops: shortcuts come before their key press reaches the window.
bool IsDroppedInput(QEvent::Type t) {
  switch (t) {
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

TInputGate::TInputGate(QWidget& window, std::function<TWindowView()> view,
                       std::function<bool(const QWidget*)> pageOnly)
    : window_(window), view_(std::move(view)), pageOnly_(std::move(pageOnly)) {
  setObjectName("InputGate");
  qApp->installEventFilter(this);
  SetLinkIdleHook([this] { ScheduleDelivery(); });
}

TInputGate::~TInputGate() {
  SetLinkIdleHook(nullptr);
  if (qApp) qApp->removeEventFilter(this);
}

void TInputGate::SetLocked(bool locked) {
  locked_ = locked;
  if (!locked) ScheduleDelivery();
}

bool TInputGate::Holding() const {
  return locked_ || LinkOperationRunning();
}

bool TInputGate::InsideWindow(QObject* o) const {
  for (QObject* p = o; p; p = p->parent()) {
    if (p == &window_) {
      // A window of its own (a dialog, a box, a result window) is not the main window.
      auto* w = qobject_cast<QWidget*>(o);
      return !w || w->window() == &window_;
    }
  }
  if (auto* win = qobject_cast<QWindow*>(o)) return window_.windowHandle() == win;
  return false;
}

QWidget* TInputGate::TargetOf(QObject* receiver, const QEvent* event) const {
  if (auto* w = qobject_cast<QWidget*>(receiver)) return w;
  // Input to the window itself, as the platform delivers it: the widget under the pointer, or for
  // keys the widget with the focus.
  QPoint at;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      at = static_cast<const QMouseEvent*>(event)->position().toPoint();
      break;
    case QEvent::Wheel:
      at = static_cast<const QWheelEvent*>(event)->position().toPoint();
      break;
    case QEvent::ContextMenu:
      at = static_cast<const QContextMenuEvent*>(event)->pos();
      break;
    default:
      return QApplication::focusWidget();
  }
  QWidget* under = window_.childAt(at);
  return under ? under : &window_;
}

bool TInputGate::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!IsHeldInput(type) && !IsDroppedInput(type)) return false;
  const bool holding = Holding();
  // What a delivery sends passes, and so does what it dispatches to the widgets.
  if (delivering_ && !holding) return false;
  if (!holding && held_.empty()) return false;
  if (!InsideWindow(watched)) return false;
  if (IsHeldInput(type)) {
    // A click in the window while the link works would run its handler inside the wait, or reach
    // a widget the lock disabled: it acts once the link is done and the window is given back.
    QWidget* target = TargetOf(watched, event);
    const bool pageOnly = pageOnly_ && pageOnly_(target);
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone()), view_(), target, pageOnly});
    if (!holding) ScheduleDelivery();
    return true;
  }
  return holding;
}

bool TInputGate::StillAimed(const HeldInput& h) const {
  const TWindowView now = view_();
  if (h.pageOnly ? h.view.screen != now.screen : !(h.view == now)) return false;
  // The widget under the pointer is still the one the input was made on (a button that another
  // took the place of meanwhile is not pressed).
  return h.target && TargetOf(h.receiver, h.event.get()) == h.target;
}

void TInputGate::ScheduleDelivery() {
  if (deliveryScheduled_) return;
  deliveryScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    deliveryScheduled_ = false;
    Deliver();
  });
}

void TInputGate::Deliver() {
  // Another operation began (its end delivers), or a delivery is under way further up.
  if (delivering_ || Holding() || held_.empty()) return;
  // A box or dialog came up meanwhile: the input was not made on it and does not act behind it.
  // Otherwise when the window changed under any of it, all of it is dropped (a press never
  // arrives without its release).
  bool aimed = !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
  for (const HeldInput& h : held_) aimed = aimed && h.receiver && StillAimed(h);
  if (!aimed) {
    held_.clear();
    return;
  }
  // Sent one by one from here, so that nothing the platform delivers meanwhile overtakes them.
  std::vector<HeldInput> batch;
  batch.swap(held_);
  delivering_ = true;
  for (auto it = batch.begin(); it != batch.end(); ++it) {
    if (Holding()) {
      // A handler began a link operation: the rest waits for it, before what came meanwhile.
      held_.insert(held_.begin(), std::make_move_iterator(it), std::make_move_iterator(batch.end()));
      break;
    }
    if (it->receiver) QCoreApplication::sendEvent(it->receiver, it->event.get());
  }
  delivering_ = false;
  if (!held_.empty() && !Holding()) ScheduleDelivery();
}

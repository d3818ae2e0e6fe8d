#include "InputGate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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

// Input that is dropped while the window holds its input (no part of this window takes it).
bool IsDroppedInput(QEvent::Type t) {
  switch (t) {
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

bool IsMouseButton(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

// The widget a click on `w` gives the focus to, as the application gives it; nullptr for none.
QWidget* ClickFocusOf(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QWidget* f = w;
    while (f->focusProxy()) f = f->focusProxy();
    if ((f->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) return f;
    if (w->isWindow()) break;
  }
  return nullptr;
}

}  // namespace

TInputGate::TInputGate(QWidget& window, std::function<TWindowView()> view,
                       std::function<bool(const QWidget*)> pageOnly, std::vector<QWidget*> lockedParts)
    : window_(window),
      view_(std::move(view)),
      pageOnly_(std::move(pageOnly)),
      lockedParts_(lockedParts.begin(), lockedParts.end()) {
  setObjectName("InputGate");
  qApp->installEventFilter(this);
}

TInputGate::~TInputGate() {
  if (qApp) qApp->removeEventFilter(this);
}

void TInputGate::SetLocked(bool locked) {
  if (locked) {
    if (!locked_) focusBeforeLock_ = window_.focusWidget();
    locked_ = true;
    for (const QPointer<QWidget>& w : lockedParts_)
      if (w) w->setEnabled(false);
    // Disabling moves the focus on or takes it away; where it went is given back at the end.
    focusAfterLock_ = window_.focusWidget();
    return;
  }
  const bool wasLocked = locked_;
  for (const QPointer<QWidget>& w : lockedParts_)
    if (w) w->setEnabled(true);
  locked_ = false;
  if (wasLocked && focusBeforeLock_ && window_.focusWidget() == focusAfterLock_ &&
      focusBeforeLock_->isEnabled() && focusBeforeLock_->isVisible())
    focusBeforeLock_->setFocus(Qt::OtherFocusReason);
  focusBeforeLock_ = nullptr;
  focusAfterLock_ = nullptr;
  ScheduleDelivery();
}

void TInputGate::SetLinkBusy(bool busy) {
  if (busy) ++linkOperations_;
  linkBusy_ = busy;
  if (!busy) ScheduleDelivery();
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
    default: {
      QWidget* f = window_.focusWidget();
      return f ? f : &window_;
    }
  }
  QWidget* under = window_.childAt(at);
  return under ? under : &window_;
}

QWidget* TInputGate::KeyTarget() const {
  // A click held before the key gives its widget the focus first.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    if (it->event->type() != QEvent::MouseButtonPress || !it->target) continue;
    if (QWidget* f = ClickFocusOf(it->target)) return f;
    break;
  }
  // The lock takes the focus away and gives it back once it is lifted.
  if (locked_ && focusBeforeLock_) return focusBeforeLock_;
  QWidget* f = window_.focusWidget();
  return f ? f : &window_;
}

bool TInputGate::EnabledApartFromLock(const QWidget* w) const {
  for (; w; w = w->parentWidget()) {
    const bool lockedPart =
        locked_ && std::find(lockedParts_.begin(), lockedParts_.end(), w) != lockedParts_.end();
    if (w->testAttribute(Qt::WA_ForceDisabled) && !lockedPart) return false;
    if (w == &window_) break;
  }
  return true;
}

QAbstractButton* TInputGate::ShortcutButton(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  QAbstractButton* found = nullptr;
  for (QAbstractButton* b : window_.findChildren<QAbstractButton*>()) {
    if (b->shortcut().isEmpty() || b->shortcut().matches(pressed) != QKeySequence::ExactMatch) continue;
    if (b->window() != &window_ || !b->isVisible() || !EnabledApartFromLock(b)) continue;
    if (found) return nullptr;  // two buttons of one shortcut: neither is meant
    found = b;
  }
  return found;
}

bool TInputGate::Hold(QObject* receiver, const QEvent* event) {
  const QEvent::Type type = event->type();
  HeldInput h;
  h.receiver = receiver;
  h.view = view_();
  h.boxes = boxes_;
  switch (type) {
    case QEvent::MouseButtonPress:
      h.gesture = openPress_ = ++gestures_;
      openPressDropped_ = false;
      h.target = TargetOf(receiver, event);
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const bool dropped = openPress_ != 0 && openPressDropped_;
      h.gesture = openPress_ ? openPress_ : ++gestures_;
      if (type == QEvent::MouseButtonRelease) {
        openPress_ = 0;
        openPressDropped_ = false;
      }
      // The press of it did not act: neither does the rest.
      if (dropped) return false;
      h.target = TargetOf(receiver, event);
      break;
    }
    case QEvent::KeyPress: {
      h.gesture = ++gestures_;
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (QAbstractButton* b = ShortcutButton(key)) {
        h.target = b;
        h.command = true;
      } else {
        h.target = KeyTarget();
      }
      break;
    }
    case QEvent::KeyRelease: {
      // With its press, when that is held.
      const int key = static_cast<const QKeyEvent*>(event)->key();
      for (auto it = held_.rbegin(); it != held_.rend() && !h.gesture; ++it)
        if (it->event->type() == QEvent::KeyPress &&
            static_cast<const QKeyEvent*>(it->event.get())->key() == key)
          h = {receiver, nullptr, it->gesture, it->view, it->boxes, it->target, it->pageOnly, it->command};
      if (!h.gesture) {
        h.gesture = ++gestures_;
        h.target = KeyTarget();
      }
      break;
    }
    case QEvent::Shortcut:
      // A shortcut the application matched itself: the button it is bound to, or nothing.
      h.gesture = ++gestures_;
      h.target = qobject_cast<QAbstractButton*>(receiver);
      h.command = true;
      if (!h.target) return false;
      break;
    default:
      h.gesture = ++gestures_;
      h.target = TargetOf(receiver, event);
      break;
  }
  h.pageOnly = pageOnly_ && pageOnly_(h.target);
  h.event.reset(event->clone());
  held_.push_back(std::move(h));
  return true;
}

bool TInputGate::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Show) {
    // A box, a dialog or a menu came up: what was made before it never acts behind it.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup)) ++boxes_;
    return false;
  }
  const bool shortcut = type == QEvent::ShortcutOverride || type == QEvent::Shortcut;
  if (!IsHeldInput(type) && !shortcut && !IsDroppedInput(type)) return false;
  const bool holding = Holding();
  // What a delivery sends passes, and so does what it dispatches to the widgets.
  if (delivering_ && !holding) return false;
  if (!InsideWindow(watched)) return false;
  if (type == QEvent::Shortcut && !holding && held_.empty()) {
    // A button's shortcut clicks it now, as a click does, rather than a moment later (by then a
    // link operation may run or the lock have let the button go).
    auto* b = qobject_cast<QAbstractButton*>(watched);
    if (!b || static_cast<QShortcutEvent*>(event)->isAmbiguous()) return false;
    b->click();
    return true;
  }
  if (!holding && held_.empty()) {
    // The release of a press that was dropped does not reach the widget alone.
    if (type == QEvent::MouseButtonRelease && openPressDropped_) {
      openPress_ = 0;
      openPressDropped_ = false;
      return true;
    }
    return false;
  }
  if (IsDroppedInput(type)) return true;
  if (type == QEvent::ShortcutOverride) {
    // Taken by the window, so that the key press comes as it is and is held with the button
    // its shortcut names now.
    event->accept();
    return true;
  }
  Hold(watched, event);
  if (!holding) ScheduleDelivery();
  return true;
}

bool TInputGate::StillAimed(const HeldInput& h) const {
  // A box or dialog is up, or came up after the input was made: it was not made on the box and
  // does not act behind it.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || h.boxes != boxes_)
    return false;
  if (!h.receiver || !h.target) return false;
  const TWindowView now = view_();
  if (h.pageOnly ? h.view.screen != now.screen : !(h.view == now)) return false;
  // A shortcut's button still shown and on; a click's widget still the one under the pointer (a
  // button that another took the place of meanwhile is not pressed); a key's widget still the
  // one with the focus.
  if (h.command) return h.target->isVisible() && h.target->isEnabled();
  return TargetOf(h.receiver, h.event.get()) == h.target;
}

QAbstractButton* TInputGate::ButtonClicked(const std::vector<HeldInput>& gesture) const {
  auto* b = qobject_cast<QAbstractButton*>(gesture.front().target.data());
  if (!b || gesture.front().command) return b;
  // A whole click of the left button: press and release on the button, nothing else. Sent as
  // events it would meet the pointer where it is now, elsewhere, and the button would let go.
  if (gesture.size() != 2) return nullptr;
  for (const HeldInput& h : gesture) {
    // A key's press and release on a button with the focus are no click: only mouse buttons.
    const QEvent::Type type = h.event->type();
    if (!IsMouseButton(type) || type == QEvent::MouseButtonDblClick) return nullptr;
    const auto* m = static_cast<const QMouseEvent*>(h.event.get());
    if (m->button() != Qt::LeftButton || TargetOf(h.receiver, m) != b) return nullptr;
  }
  return gesture.back().event->type() == QEvent::MouseButtonRelease ? b : nullptr;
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
  // A delivery is under way further up (it goes on once its gesture is done).
  if (delivering_) return;
  delivering_ = true;
  // One gesture at a time, each checked as it comes to act: what one before it did (another page
  // shown, a box) decides whether it still acts. A gesture that begins a link operation holds
  // the rest, before what comes meanwhile.
  while (!held_.empty() && !Holding()) {
    const int gesture = held_.front().gesture;
    std::vector<HeldInput> inputs;
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->gesture == gesture) {
        inputs.push_back(std::move(*it));
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
    if (!StillAimed(inputs.front())) {
      if (gesture == openPress_) openPressDropped_ = true;
      continue;
    }
    const TWindowView before = view_();
    const std::uint64_t operations = linkOperations_;
    if (auto* b = ButtonClicked(inputs)) {
      b->click();
    } else {
      for (const HeldInput& h : inputs)
        if (h.receiver) QCoreApplication::sendEvent(h.receiver, h.event.get());
    }
    // What the operator's own input moved (the selection, a scroll position) is what the input
    // after it was made on; a page shown or a link operation between them is not.
    const TWindowView after = view_();
    if (after.screen == before.screen && operations == linkOperations_ && !(after == before))
      for (HeldInput& h : held_)
        if (h.view == before) h.view = after;
  }
  delivering_ = false;
}

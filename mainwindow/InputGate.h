// The main window's user input while the window works with the instrument link: while the test
// loop's link is busy (TTestLoop::LinkBusy(), TestLoop.h) or the window is locked by the
// " Working" state, what the operator does in the window (clicks, keys, shortcuts, the wheel) is
// held back instead of reaching a handler inside the wait or a disabled widget. It is taken as
// what it was made on when it is made: a click is the widget under the pointer, a key the widget
// with the focus (the one that had it before the lock took it away, or the one a click held
// before it gives it to), a shortcut the button it is bound to. Once both are over the held input
// acts in the order made, one gesture at a time (a press with its release, a key with its
// release), before any input made later; each gesture is checked just before it acts and dropped
// alone when what it was made on is gone: another page shown, a box or dialog came up since, a
// row written, or for what the rows decide (the grid, the selection, Omit/Restore) the selection
// or a scroll position moved by anything but held input acting before it; for a click another
// widget under the pointer now, for a key another focus, for a shortcut its button hidden or off.
// A gesture that starts a link operation of its own holds the rest back again, in its place.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QEvent;
class QKeyEvent;
class QWidget;

// What lies under the pointer and the keys: the page, the rows and their contents, the selection
// and the scroll positions.
struct TWindowView {
  int screen = 0;
  int rows = 0;
  int currentRow = 0;
  int scroll = 0;
  int gridScroll = 0;
  std::uint64_t changes = 0;  // rows written, the page prepared
  bool operator==(const TWindowView&) const = default;
};

class TInputGate : public QObject {
 public:
  // `view` tells the window's view as it is now; `pageOnly` whether input aimed at a widget acts
  // the same whatever the rows (it is held against the page and the widget under the pointer
  // only).
  // `lockedParts` are what the " Working" lock disables.
  TInputGate(QWidget& window, std::function<TWindowView()> view, std::function<bool(const QWidget*)> pageOnly,
             std::vector<QWidget*> lockedParts);
  ~TInputGate() override;
  TInputGate(const TInputGate&) = delete;
  TInputGate& operator=(const TInputGate&) = delete;

  // The " Working" lock of the window: its parts disabled, or enabled again with the focus the
  // lock took away given back; input made while it held acts then.
  void SetLocked(bool locked);
  bool Locked() const { return locked_; }
  // The test loop's link is busy (a link operation runs); input made meanwhile acts once it is not.
  void SetLinkBusy(bool busy);
  // A link operation runs or the window is locked: input is held.
  bool Holding() const { return locked_ || linkBusy_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HeldInput {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    int gesture = 0;           // the inputs of one gesture share it
    TWindowView view;          // the window as it was when the input was made
    std::uint64_t boxes = 0;   // boxes and dialogs shown before it was made
    QPointer<QWidget> target;  // the widget it was made on
    bool pageOnly = false;
    bool command = false;  // a shortcut: `target` is its button, clicked when it acts
  };
  bool InsideWindow(QObject* o) const;
  QWidget* TargetOf(QObject* receiver, const QEvent* event) const;
  // The widget a key made now goes to once the held input before it has acted.
  QWidget* KeyTarget() const;
  // The one visible button of the window a key press is the shortcut of, or nullptr.
  QAbstractButton* ShortcutButton(const QKeyEvent& key) const;
  bool EnabledApartFromLock(const QWidget* w) const;
  // false: the input is dropped (the rest of a gesture that did not act).
  bool Hold(QObject* receiver, const QEvent* event);
  bool StillAimed(const HeldInput& h) const;
  // The button a gesture clicks (a shortcut, or a whole click made on it), or nullptr.
  QAbstractButton* ButtonClicked(const std::vector<HeldInput>& gesture) const;
  void ScheduleDelivery();
  void Deliver();

  QWidget& window_;
  std::function<TWindowView()> view_;
  std::function<bool(const QWidget*)> pageOnly_;
  std::vector<HeldInput> held_;
  const std::vector<QPointer<QWidget>> lockedParts_;
  QPointer<QWidget> focusBeforeLock_;
  QPointer<QWidget> focusAfterLock_;
  std::uint64_t linkOperations_ = 0;
  std::uint64_t boxes_ = 0;
  int gestures_ = 0;
  int openPress_ = 0;  // the gesture of the mouse button down, 0 for none
  bool openPressDropped_ = false;
  bool locked_ = false;
  bool linkBusy_ = false;
  bool delivering_ = false;
  bool deliveryScheduled_ = false;
};

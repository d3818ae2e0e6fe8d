// The main window's user input while the window works with the instrument link: while one of the
// test loop's link operations runs (LinkOperationRunning(), TestLoop.h) or the window is locked
// by the " Working" state, what the operator does in the window (clicks, keys, the wheel) is held
// back instead of reaching a handler inside the wait or a disabled widget. Once both are over it
// is delivered, in order and before any input made later, to the widget it was made on, so that a
// click on a button presses that button then, once. It is dropped, all of it, when the window
// changed under it meanwhile: input aimed at what the rows decide (the grid, the selection,
// Omit/Restore) when a row was written, the selection or a scroll position moved or the page
// changed; input aimed at a widget the rows do not move (the tool bar's buttons) when the page
// changed or another widget is under the pointer now; any of it when a box or dialog is up.
// Shortcuts made during a link operation are dropped (they act before the key press reaches the
// window).
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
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
  TInputGate(QWidget& window, std::function<TWindowView()> view,
             std::function<bool(const QWidget*)> pageOnly);
  ~TInputGate() override;
  TInputGate(const TInputGate&) = delete;
  TInputGate& operator=(const TInputGate&) = delete;

  // The " Working" lock of the window; input made while it holds waits until it is lifted.
  void SetLocked(bool locked);
  // A link operation runs or the window is locked: input is held.
  bool Holding() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HeldInput {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    TWindowView view;          // the window as it was when the input was made
    QPointer<QWidget> target;  // the widget it was made on
    bool pageOnly = false;
  };
  bool InsideWindow(QObject* o) const;
  QWidget* TargetOf(QObject* receiver, const QEvent* event) const;
  bool StillAimed(const HeldInput& h) const;
  void ScheduleDelivery();
  void Deliver();

  QWidget& window_;
  std::function<TWindowView()> view_;
  std::function<bool(const QWidget*)> pageOnly_;
  std::vector<HeldInput> held_;
  bool locked_ = false;
  bool delivering_ = false;
  bool deliveryScheduled_ = false;
};

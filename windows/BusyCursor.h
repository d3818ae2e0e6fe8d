// The hourglass while a form works: set on construction (or by set()), put back by restore()
// or at the end of the scope, whichever comes first.
#pragma once

#include <QApplication>
#include <QCursor>

class BusyCursor {
 public:
  BusyCursor() { set(); }
  ~BusyCursor() { restore(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void set() {
    if (active_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    active_ = true;
  }
  void restore() {
    if (!active_) return;
    QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = false;
};

// A dialog whose handlers run work that keeps the events going (a report batch, a rename, a
// file conversion). A close request meanwhile (the window manager's close box or Alt+F4,
// Escape, a button wired to reject()) never hides it while the work goes on: the request is
// kept, the work may look at it to stop early, and the dialog closes as rejected once the
// work is over.
#pragma once

#include <QDialog>

class BusyDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void reject() override;

 protected:
  // Marks the work for its lifetime; when the outermost one ends, a close asked for meanwhile
  // is carried out.
  class Work {
   public:
    explicit Work(BusyDialog& dialog);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

   private:
    BusyDialog& dialog_;
  };
  bool Busy() const { return depth_ > 0; }
  bool CloseRequested() const { return closeRequested_; }

 private:
  int depth_ = 0;
  bool closeRequested_ = false;
};

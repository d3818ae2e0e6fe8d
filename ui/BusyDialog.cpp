/*
 * reject() only records a close while any Work is alive; the outermost Work's destructor then
 * rejects the dialog if it is still visible.
 */
#include "BusyDialog.h"

void BusyDialog::reject() {
  if (Busy()) {
    closeRequested_ = true;
    return;
  }
  QDialog::reject();
}

// Works nest: depth_ counts those alive, so only the last to end acts on a held close.
BusyDialog::Work::Work(BusyDialog& dialog) : dialog_(dialog) {
  ++dialog_.depth_;
}

BusyDialog::Work::~Work() {
  if (--dialog_.depth_ > 0 || !dialog_.closeRequested_) return;
  dialog_.closeRequested_ = false;
  if (dialog_.isVisible()) dialog_.QDialog::reject();
}

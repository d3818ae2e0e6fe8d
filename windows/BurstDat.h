// The burst data dialog: before a burst test is armed the operator confirms the maximum
// expected rate of fire and the minimum expected velocity (Settings.BurstMaxExpRate,
// Settings.BurstMinExpVel). Shown modally by the test type's setup; only a valid OK closes it.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct BurstEntryCheck;

class TFormBurstDat : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBurstDat(QWidget* parent = nullptr);

  // The exit checks of the two edits: the value shown with 0 decimals and stored in Settings,
  // or the error flag set, the limits in a box and the focus back in the edit. True when the
  // value passed.
  bool EditMaxRateExit();
  bool EditMinVelExit();
  bool InputError() const { return inputError_; }

 public slots:
  void reject() override;  // Escape does not close it

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void bbnOKClick();
  // A check's outcome into its edit: a value that passed goes into the setting, and the edit is
  // shown from it; a failure shows its box and puts the focus back.
  bool TakeCheck(QLineEdit* edit, const BurstEntryCheck& check, double& setting);

  bool inputError_ = false;
  bool closing_ = false;
  QLineEdit* EditMaxRate;
  QLineEdit* EditMinVel;
  QLabel* LabelVel;
  QPushButton* bbnOK;
};

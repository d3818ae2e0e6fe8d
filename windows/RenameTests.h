// The rename dialog: gives the test chosen in the record browser's rename mode (RenameRecord) a
// new name, for that group, its template, all its groups, or all its groups and its template,
// and keeps the open test and the main window's test name in step.
#pragma once

#include <string>

#include "BusyDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TFormRename : public BusyDialog {
  Q_OBJECT

 public:
  explicit TFormRename(QWidget* parent = nullptr);  // FormCreate

  std::string CurrentName;
  int CurrentGroup = 0;
  bool Activated = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormActivate();
  void RadioGroupOptionsClick();
  void bbnRenameClick();
  int Option() const;

  QLabel *Label1, *Label2, *Label3;
  QLineEdit *EditCurrName, *EditCurrGroup, *EditNewName, *EditNewGroup;
  QGroupBox* RadioGroupOptions;
  QButtonGroup* options_;
  QPushButton *bbnCancel, *bbnRename;
  QTimer* TimerClose;
};

// The name picker of the record browser's gun and load search pages: the names found in the
// records of the current test file, sorted and each once. The caller sets NameListKind, shows
// the form modally and takes PickedName when PickResult is 0.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

class TFormNameList : public QDialog {
  Q_OBJECT

 public:
  explicit TFormNameList(QWidget* parent = nullptr);

  // Fills the list box from Settings.TestFile (NameListKind: 1 test, 2 gun, 3 load names).
  void ListNames();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void bbnOKClick();
  void bbnCancelClick();

  QWidget* PanelTop;
  QPushButton* bbnOK;
  QPushButton* bbnCancel;
  QLabel* Label1;
  QListWidget* ListBoxNames;
  bool activated_ = false;
};

// The humidity calculator of the parameter page: TFormWetBulb writes the relative humidity,
// from the dry- and wet-bulb temperatures, into the main window's `EditHumidity`. Shown
// modally by the main window's calculator button; values are in displayed units.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormWetBulb : public QDialog {
  Q_OBJECT
 public:
  explicit TFormWetBulb(QWidget* parent = nullptr);  // FormCreate

  // The exit checks; true when the entry passed (a failure has shown its box and put the focus
  // back into the edit).
  bool EditDryBulbExit();
  bool EditWetBulbExit();
  void bbnOKClick();

 private:
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QLineEdit *EditDryBulb, *EditWetBulb;
  QPushButton *bbnOK, *bbnCancel;
};

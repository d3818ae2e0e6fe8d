// The pressure calculator of the parameter page: TFormAbsoPres writes the reported barometric
// pressure, from the altitude and the absolute pressure, into the main window's
// `EditBaroPress`. Shown modally by the main window's calculator button; values are in
// displayed units.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormAbsoPres : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbsoPres(QWidget* parent = nullptr);  // FormCreate

  // The exit checks; true when the entry passed (a failure has shown its box and put the focus
  // back into the edit).
  bool EditAltitudeExit();
  bool EditAbsoluteExit();
  void bbnOKClick();

 private:
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QLineEdit *EditAltitude, *EditAbsolute;
  QPushButton *bbnOK, *bbnCancel;
};

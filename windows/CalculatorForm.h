// What the two calculators of the parameter page share (TFormAbsoPres, TFormWetBulb): the
// dialog's frame of explanation, two rows of label, edit and unit label, OK and Cancel, and the
// way their edits take values from and give values to the main window's edits. Values are in
// displayed units.
#pragma once

#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
struct TCalculatedValue;

// The dialog's common frame: explanation, two rows of label, edit and unit label, OK and
// Cancel.
struct CalculatorFrame {
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QLineEdit *Edit1, *Edit2;
  QPushButton *bbnOK, *bbnCancel;
};

// Names, sizes and fills the dialog with the frame; Cancel closes it without the exit checks.
CalculatorFrame BuildFrame(QDialog* d, const char* formName, const QString& explanation,
                           const QString& caption1, const char* edit1, const QString& caption2,
                           const char* edit2);

// A main-window edit into a calculator's edit, with the stored value it shows.
void TakeMainFormEdit(const char* name, QLineEdit* edit);

// A calculated value into a main-window edit, which then stores it as calculated.
void ShowInMainFormEdit(const char* name, const TCalculatedValue& value);

// The value of an edit in stored units: the one it was shown from while it is unedited, else
// its text converted.
double StoredValueOf(const QLineEdit* edit, double (*convert)(const std::string&));

// The exit check of an entry-parameter edit: the text checked and put back; a failure has
// shown its box and puts the focus back.
bool CheckEntryEdit(QLineEdit* edit, int parameter, bool refocus);

// The focus back into an edit whose entry was refused.
void FocusBack(QLineEdit* edit);

/*
 * Builds the pressure calculator on the common calculator frame, and takes the altitude, with its
 * stored value and the unit captions, from the main window. Each edit's exit check runs when the
 * focus leaves it and again from OK, altitude first. On OK the reported pressure is worked out
 * from the altitude in feet and the absolute pressure text, and goes into the main window's
 * pressure edit.
 */
#include "AbosPres.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CalculatorForm.h"
#include "Calculators.h"
#include "Cp1252.h"
#include "ExitCheck.h"
#include "MainFormAccess.h"
#include "UserInterface.h"

TFormAbsoPres::TFormAbsoPres(QWidget* parent) : QDialog(parent) {
  const CalculatorFrame f = BuildFrame(
      this, "FormAbsoPres",
      QStringLiteral(
          "Calculate reported barometric pressure from altitude and absolute barometric pressure."),
      QStringLiteral("Altitude:"), "EditAltitude", QStringLiteral("Absolute Baro Press:"), "EditAbsolute");
  Label1 = f.Label1, Label2 = f.Label2, Label3 = f.Label3, Label4 = f.Label4, Label5 = f.Label5;
  EditAltitude = f.Edit1, EditAbsolute = f.Edit2;
  bbnOK = f.bbnOK, bbnCancel = f.bbnCancel;

  setWindowTitle(QStringLiteral("Calculate Relative Pressure"));
  Label5->setText(MainFormFieldText(MainFormField::AltitudeUnit));
  Label4->setText(MainFormFieldText(MainFormField::BaroPressUnit));
  // The copy keeps the main window's stored altitude while the text is unedited, so a rounded
  // display does not drift.
  TakeMainFormEdit(MainFormField::Altitude, EditAltitude);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  InstallExitCheck(EditAltitude, [this] { EditAltitudeExit(); });
  InstallExitCheck(EditAbsolute, [this] { EditAbsoluteExit(); });
  // The altitude usually arrives filled in, so the entry starts at the absolute pressure.
  EditAbsolute->setFocus();
}

bool TFormAbsoPres::EditAltitudeExit() {
  return CheckEntryEdit(EditAltitude, 9, true);
}

bool TFormAbsoPres::EditAbsoluteExit() {
  const TCalculatorCheck c = CheckAbsolutePressure(ToCp1252(EditAbsolute->text()));
  if (c.Ok) {
    // Only the reformatted text is kept; OK reads the pressure from this text again.
    EditAbsolute->setText(FromCp1252(c.Shown));
    return true;
  }
  UI().ShowMessage(c.Message, MsgKind::Error, MsgButtons::Ok);
  FocusBack(EditAbsolute);
  return false;
}

void TFormAbsoPres::bbnOKClick() {
  // Enter on the default button leaves the focused edit without its exit check: both run here
  // first, and the first that fails keeps the dialog open.
  if (!EditAltitudeExit()) return;
  if (!EditAbsoluteExit()) return;
  // While the altitude edit is unedited its stored value is used as it is; otherwise its text goes
  // through AltitudeFeet.
  ShowInMainFormEdit(MainFormField::BaroPress, RelativePressure(StoredValueOf(EditAltitude, AltitudeFeet),
                                                                ToCp1252(EditAbsolute->text())));
  accept();
}

/*
 * Builds the humidity dialog on the shared calculator frame, takes the temperature unit for its
 * labels and the dry-bulb value from the main window, and checks each temperature edit when it is
 * left. OK checks both edits again, reads them in °F through BulbFahrenheit and passes them to
 * CalculateHumidity. A result is written into the main window's humidity field and closes the
 * dialog. Each refusal shows its message and keeps the dialog open, with the focus back on the
 * edit at fault where there is one.
 */
#include "WetBulb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CalculatorForm.h"
#include "Calculators.h"
#include "Cp1252.h"
#include "ExitCheck.h"
#include "MainFormAccess.h"
#include "UserInterface.h"

TFormWetBulb::TFormWetBulb(QWidget* parent) : QDialog(parent) {
  const CalculatorFrame f = BuildFrame(
      this, "FormWetBulb", QStringLiteral("Calculate humidity from the dry bulb and wet bulb temperatures."),
      QStringLiteral("Dry Bulb Temperature:"), "EditDryBulb", QStringLiteral("Wet Bulb Temperature:"),
      "EditWetBulb");
  Label1 = f.Label1, Label2 = f.Label2, Label3 = f.Label3, Label4 = f.Label4, Label5 = f.Label5;
  EditDryBulb = f.Edit1, EditWetBulb = f.Edit2;
  bbnOK = f.bbnOK, bbnCancel = f.bbnCancel;

  setWindowTitle(QStringLiteral("Calculate Humidity"));
  const QString unit = MainFormFieldText(MainFormField::TemperatureUnit);
  Label4->setText(unit);
  Label5->setText(unit);
  // The dry bulb starts from the main window's current temperature, which is why the focus is put
  // on the wet bulb below.
  TakeMainFormEdit(MainFormField::Temperature, EditDryBulb);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  InstallExitCheck(EditDryBulb, [this] { EditDryBulbExit(); });
  InstallExitCheck(EditWetBulb, [this] { EditWetBulbExit(); });
  EditWetBulb->setFocus();
}

// Both edits are checked as entry parameter 7, the temperature, so they are refused on the same
// limits.
bool TFormWetBulb::EditDryBulbExit() {
  return CheckEntryEdit(EditDryBulb, 7, true);
}

bool TFormWetBulb::EditWetBulbExit() {
  return CheckEntryEdit(EditWetBulb, 7, true);
}

void TFormWetBulb::bbnOKClick() {
  // Both temperatures are checked again; an entry that fails keeps the dialog open rather than
  // giving a humidity from the default temperature.
  if (!EditDryBulbExit()) return;
  if (!EditWetBulbExit()) return;
  // Each text is converted with BulbFahrenheit, so the calculation runs in °F whatever unit the
  // edits display.
  const THumidityOutcome o = CalculateHumidity(StoredValueOf(EditDryBulb, BulbFahrenheit),
                                               StoredValueOf(EditWetBulb, BulbFahrenheit));
  switch (o.Refusal) {
    case HumidityRefusal::None:
      ShowInMainFormEdit(MainFormField::Humidity, o.Humidity);
      accept();
      return;
    // Only the wet bulb is at fault here, so the focus returns to it; the dry-bulb refusal below
    // returns to the dry edit instead.
    case HumidityRefusal::WetAboveDry:
      UI().ShowMessage(o.Message, MsgKind::Error, MsgButtons::Ok);
      FocusBack(EditWetBulb);
      return;
    case HumidityRefusal::DryBulbOutOfTable:
      UI().ShowMessage(o.Message, MsgKind::Error, MsgButtons::Ok);
      FocusBack(EditDryBulb);
      return;
    case HumidityRefusal::TableUnreadable:
      // The humidity field keeps its value.
      UI().ShowMessage(o.Message, MsgKind::Error, MsgButtons::Ok);
      return;
  }
}

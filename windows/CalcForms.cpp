#include "CalcForms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Calculators.h"
#include "Cp1252.h"
#include "ExitCheck.h"
#include "FormHelpers.h"
#include "MainFormAccess.h"
#include "SetupEntry.h"
#include "ShownValue.h"
#include "UserInterface.h"

namespace {

constexpr int kClientWidth = 287;
constexpr int kClientHeight = 168;

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(geometry);
  return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(x, 128, 80, 27);
  // A click leaves the focus in the edit: OK runs the exit checks itself, once, and Cancel
  // closes without them.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// The dialog's common frame: explanation, two rows of label, edit and unit label, OK and
// Cancel.
struct CalculatorFrame {
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QLineEdit *Edit1, *Edit2;
  QPushButton *bbnOK, *bbnCancel;
};

CalculatorFrame BuildFrame(QDialog* d, const char* formName, const QString& explanation,
                           const QString& caption1, const char* edit1, const QString& caption2,
                           const char* edit2) {
  d->setObjectName(QString::fromLatin1(formName));
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  d->setFont(FormFont(13));
  d->setFixedSize(kClientWidth, kClientHeight);
  CalculatorFrame f;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  f.Label2 = MakeLabel(d, "Label2", explanation, QRect(10, 8, kClientWidth - 20, 36));
  f.Label2->setWordWrap(true);
  f.Label1 = MakeLabel(d, "Label1", caption1, QRect(4, 56, 142, 21), right);
  f.Edit1 = MakeEdit(d, edit1, QRect(152, 56, 72, 21));
  f.Label5 = MakeLabel(d, "Label5", QString(), QRect(230, 56, 54, 21));
  f.Label3 = MakeLabel(d, "Label3", caption2, QRect(4, 88, 142, 21), right);
  f.Edit2 = MakeEdit(d, edit2, QRect(152, 88, 72, 21));
  f.Label4 = MakeLabel(d, "Label4", QString(), QRect(230, 88, 54, 21));
  f.bbnOK = MakeButton(d, "bbnOK", QStringLiteral("&OK"), 52);
  f.bbnOK->setDefault(true);
  f.bbnCancel = MakeButton(d, "bbnCancel", QStringLiteral("&Cancel"), 155);
  f.bbnCancel->setAutoDefault(false);
  QObject::connect(f.bbnCancel, &QPushButton::clicked, d, &QDialog::reject);
  return f;
}

// A main-window edit into a calculator's edit, with the stored value it shows.
void TakeMainFormEdit(const char* name, QLineEdit* edit) {
  if (auto* e = MainFormChild<QLineEdit>(name)) CopyShownValue(e, edit);
}

// A calculated value into a main-window edit, which then stores it as calculated.
void ShowInMainFormEdit(const char* name, const TCalculatedValue& value) {
  if (auto* e = MainFormChild<QLineEdit>(name)) {
    ShowStoredValue(e, FromCp1252(value.Shown), value.Stored);
    e->setCursorPosition(0);
  }
}

// The value of an edit in stored units: the one it was shown from while it is unedited, else
// its text converted.
double StoredValueOf(const QLineEdit* edit, double (*convert)(const std::string&)) {
  if (const std::optional<double> shown = UneditedStoredValue(edit)) return *shown;
  return convert(ToCp1252(edit->text()));
}

// The exit check of an entry-parameter edit: the text checked and put back; a failure has
// shown its box and puts the focus back.
bool CheckEntryEdit(QLineEdit* edit, int parameter, bool refocus) {
  std::string result;
  const bool ok = CheckSetupEntry(parameter, ToCp1252(edit->text()), result);
  SetEditText(edit, FromCp1252(result));
  if (!ok && refocus) {
    edit->setFocus();
    RefocusLater(edit);
  }
  return ok;
}

void FocusBack(QLineEdit* edit) {
  edit->setFocus();
  RefocusLater(edit);
}

}  // namespace

// ---- TFormAbsoPres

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
  Label5->setText(MainFormFieldText("Label22"));
  Label4->setText(MainFormFieldText("Label23"));
  TakeMainFormEdit("EditAltitude", EditAltitude);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  InstallExitCheck(EditAltitude, [this] { EditAltitudeExit(); });
  InstallExitCheck(EditAbsolute, [this] { EditAbsoluteExit(); });
  EditAbsolute->setFocus();
}

bool TFormAbsoPres::EditAltitudeExit() {
  return CheckEntryEdit(EditAltitude, 9, true);
}

bool TFormAbsoPres::EditAbsoluteExit() {
  const TCalculatorCheck c = CheckAbsolutePressure(ToCp1252(EditAbsolute->text()));
  if (c.Ok) {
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
  ShowInMainFormEdit("EditBaroPress", RelativePressure(StoredValueOf(EditAltitude, AltitudeFeet),
                                                       ToCp1252(EditAbsolute->text())));
  accept();
}

// ---- TFormWetBulb

TFormWetBulb::TFormWetBulb(QWidget* parent) : QDialog(parent) {
  const CalculatorFrame f = BuildFrame(
      this, "FormWetBulb", QStringLiteral("Calculate humidity from the dry bulb and wet bulb temperatures."),
      QStringLiteral("Dry Bulb Temperature:"), "EditDryBulb", QStringLiteral("Wet Bulb Temperature:"),
      "EditWetBulb");
  Label1 = f.Label1, Label2 = f.Label2, Label3 = f.Label3, Label4 = f.Label4, Label5 = f.Label5;
  EditDryBulb = f.Edit1, EditWetBulb = f.Edit2;
  bbnOK = f.bbnOK, bbnCancel = f.bbnCancel;

  setWindowTitle(QStringLiteral("Calculate Humidity"));
  const QString unit = MainFormFieldText("Label20");
  Label4->setText(unit);
  Label5->setText(unit);
  TakeMainFormEdit("EditTemperature", EditDryBulb);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  InstallExitCheck(EditDryBulb, [this] { EditDryBulbExit(); });
  InstallExitCheck(EditWetBulb, [this] { EditWetBulbExit(); });
  EditWetBulb->setFocus();
}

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
  const THumidityOutcome o = CalculateHumidity(StoredValueOf(EditDryBulb, BulbFahrenheit),
                                               StoredValueOf(EditWetBulb, BulbFahrenheit));
  switch (o.Refusal) {
    case HumidityRefusal::None:
      ShowInMainFormEdit("EditHumidity", o.Humidity);
      accept();
      return;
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

/*
 * Builds the shared frame of the two-row calculator dialogs and moves values between their edits
 * and the main window's edits. BuildFrame fixes the dialog's size, places each widget by absolute
 * geometry and hands the widgets back in a CalculatorFrame. Of the buttons it wires only Cancel,
 * to reject. The value helpers look up a main-window edit by name and do nothing when there is
 * none. An unedited edit gives back the stored value it was shown from, not a value rebuilt from
 * its text.
 */
#include "CalculatorForm.h"

#include <QDialog>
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

namespace {

// Client size in pixels. The explanation label spans it less 10 px on each side, so it is 287 - 20
// = 267 px wide.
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
  // Both buttons sit at y 128 and are 80 by 27. OK at x 52 ends at 132 and Cancel starts at 155,
  // which leaves a 23 px gap.
  b->setGeometry(x, 128, 80, 27);
  // A click leaves the focus in the edit: OK runs the exit checks itself, once, and Cancel
  // closes without them.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

CalculatorFrame BuildFrame(QDialog* d, const char* formName, const QString& explanation,
                           const QString& caption1, const char* edit1, const QString& caption2,
                           const char* edit2) {
  d->setObjectName(QString::fromLatin1(formName));
  // With CustomizeWindowHint only the listed hints apply, so the dialog has a title bar but no
  // close, minimize or maximize buttons.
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
  // Only Cancel is connected here. OK's click is not wired by this function.
  QObject::connect(f.bbnCancel, &QPushButton::clicked, d, &QDialog::reject);
  return f;
}

void TakeMainFormEdit(const char* name, QLineEdit* edit) {
  if (auto* e = MainFormChild<QLineEdit>(name)) CopyShownValue(e, edit);
}

void ShowInMainFormEdit(const char* name, const TCalculatedValue& value) {
  if (auto* e = MainFormChild<QLineEdit>(name)) {
    ShowStoredValue(e, FromCp1252(value.Shown), value.Stored);
    // Putting the cursor at 0 scrolls a long value back to its start.
    e->setCursorPosition(0);
  }
}

double StoredValueOf(const QLineEdit* edit, double (*convert)(const std::string&)) {
  if (const std::optional<double> shown = UneditedStoredValue(edit)) return *shown;
  return convert(ToCp1252(edit->text()));
}

bool CheckEntryEdit(QLineEdit* edit, int parameter, bool refocus) {
  std::string result;
  // result receives the checked text, and it is written back whether or not the check passed.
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

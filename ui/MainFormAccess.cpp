/*
 * Keeps the registered main window in a file-level pointer and reads or writes its named child
 * widgets by their Qt type. FieldText and SetFieldText find the widget through Required, which
 * stops the program when the name is missing, and then act on the first widget class that matches.
 */
#include "MainFormAccess.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ButtonCaption.h"
#include "ShownValue.h"

namespace {
// Not owned; SetMainForm replaces it, and SetMainForm(nullptr) clears it.
MainFormAccess* gMainForm = nullptr;
}

MainFormAccess* MainForm() {
  return gMainForm;
}

void SetMainForm(MainFormAccess* form) {
  gMainForm = form;
}

QObject* MainFormAccess::FindField(const char* name) {
  QWidget* form = Form();
  // findChild searches all descendants, not just direct children, and returns the first object of
  // that name.
  return form ? form->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
}

QString MainFormAccess::FieldText(const char* name) {
  QWidget* w = Required<QWidget>(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return ButtonName(b);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  if (auto* m = qobject_cast<QTextEdit*>(w)) return m->toPlainText();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
  // A widget of none of these types gives empty text.
  return {};
}

void MainFormAccess::SetFieldText(const char* name, const QString& text) {
  // Combo boxes, spin boxes and rich text edits are left unchanged.
  QWidget* w = Required<QWidget>(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    SetEditText(e, text);
    // The caret goes to the start so that a long value shows from its beginning.
    e->setCursorPosition(0);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    SetButtonName(b, text);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    m->setPlainText(text);
  }
}

QString MainFormFieldText(const char* name) {
  MainFormAccess* m = MainForm();
  return m ? m->FieldText(name) : QString();
}

void SetMainFormFieldText(const char* name, const QString& text) {
  if (MainFormAccess* m = MainForm()) m->SetFieldText(name, text);
}

// What the other windows, the dialogs and the reports ask of the main window. The main window
// implements it and registers itself at creation; tests register a stand-in. The window's
// fields are its children, found by the names the forms give them (MainFormFields.h, and the
// tables of the export's setup sheet); Required, FieldText and SetFieldText reach one by its
// name, and a name the window lacks is a fault of the program that stops it, naming the field.
#pragma once

#include <QString>
#include <QWidget>

#include "MainFormFields.h"
#include "RequiredChild.h"

class MainFormAccess {
 public:
  virtual ~MainFormAccess() = default;

  // The main window itself: parent of dialogs, owner of the named fields.
  virtual QWidget* Form() = 0;

  // Testing display: select row n of the shot grid (highlight, scroll, pressure window), redraw
  // both target views, highlight shot n in the views.
  virtual void SelectShot(int n) = 0;
  virtual void RedrawTarget() = 0;
  virtual void HighlightShot(int n) = 0;
  // Setup pages: bring the pages and the column table up to the current selection.
  virtual void RefreshSetup() = 0;
  // CurrentTest (with its gun and load copies) into the window's fields.
  virtual void ShowTestRecord() = 0;
  virtual void EnableSetupEdits(bool enable) = 0;
  // Runs the old test file converter on the file; true when the file was converted.
  virtual bool RunFileConverter(const std::string& file) = 0;

  // The window's component of that name and type. A missing one (renamed, removed, or of
  // another type) ends the program with a fatal error that names it.
  template <class T>
  T* Required(const char* name) {
    T* c = qobject_cast<T*>(FindField(name));
    if (!c) RequiredChildMissing(Form(), name, T::staticMetaObject.className());
    return c;
  }
  // A field of the window by its name: an edit's text, a label's caption, a button's name (the
  // caption without its mnemonic marks), a list's current item, a memo's or spin box's text.
  QString FieldText(const char* name);
  // Puts the text into an edit (caret at the start; a stored value it showed is dropped), a
  // label, a button's name or a memo.
  void SetFieldText(const char* name, const QString& text);

 protected:
  // The window's child of that name, or null; the main window answers from its own table.
  virtual QObject* FindField(const char* name);
};

// The registered main window, or null (the two small programs, some tests).
MainFormAccess* MainForm();
void SetMainForm(MainFormAccess* form);

// FieldText and SetFieldText of the registered main window; empty, and nothing, when there is
// none (the two small programs, some tests). A name that the registered window lacks stops the
// program.
QString MainFormFieldText(const char* name);
void SetMainFormFieldText(const char* name, const QString& text);

// Required of the registered main window; null when there is none.
template <class T>
T* MainFormChild(const char* name) {
  MainFormAccess* m = MainForm();
  return m ? m->Required<T>(name) : nullptr;
}

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "MainFormAccess.h"
#include "MainFormStandIn.h"
#include "ShownValue.h"

namespace {

template <class T>
T* Child(QWidget& form, const char* name) {
  auto* w = new T(&form);
  w->setObjectName(name);
  return w;
}

// The one way to a main-window field by name, for every kind of field the windows, reports and
// export read: a button gives its name, not its caption with the doubled "&" of a mnemonic.
TEST(MainFormFieldText, ReadsAndSetsEachKindOfFieldByName) {
  EXPECT_EQ(MainFormFieldText("EditTestName"), QString());  // no main window

  MainFormStandIn main;
  QLineEdit* edit = Child<QLineEdit>(main.form, "EditTestName");
  QLabel* label = Child<QLabel>(main.form, "Label20");
  QToolButton* button = Child<QToolButton>(main.form, "sbnDragTable");
  QComboBox* list = Child<QComboBox>(main.form, "cbPressFilterA");
  QPlainTextEdit* memo = Child<QPlainTextEdit>(main.form, "MemoLoadNote");
  list->addItems({"None", "Mild"});
  list->setCurrentIndex(1);

  SetMainFormFieldText("EditTestName", "A rather long test name");
  SetMainFormFieldText("Label20", "fps");
  SetMainFormFieldText("sbnDragTable", "G1 & G7");
  SetMainFormFieldText("MemoLoadNote", "one\ntwo");
  EXPECT_EQ(edit->cursorPosition(), 0);
  EXPECT_EQ(label->text(), "fps");
  EXPECT_EQ(button->text(), "G1 && G7");
  EXPECT_EQ(memo->toPlainText(), "one\ntwo");

  const struct {
    const char* name;
    QString text;
  } kCases[] = {{"EditTestName", "A rather long test name"},
                {"Label20", "fps"},
                {"sbnDragTable", "G1 & G7"},
                {"cbPressFilterA", "Mild"},
                {"MemoLoadNote", "one\ntwo"}};
  for (const auto& c : kCases) EXPECT_EQ(MainFormFieldText(c.name), c.text) << c.name;

  // A stored value an edit was shown from stays with the same text put in by name and goes
  // with another.
  ShowStoredValue(edit, "12.3", 12.345);
  SetMainFormFieldText("EditTestName", "12.3");
  EXPECT_EQ(UneditedStoredValue(edit), 12.345);
  SetMainFormFieldText("EditTestName", "12.4");
  EXPECT_FALSE(UneditedStoredValue(edit).has_value());
}

// A name the main window lacks (a field renamed or removed there) stops the program, naming the
// field, whichever way it is asked for; without a main window there is nothing to ask.
TEST(MainFormFieldText, AnUnknownNameStopsTheProgramNamingIt) {
  EXPECT_EQ(MainFormChild<QLabel>(MainFormField::TemperatureUnit), nullptr);  // no main window

  MainFormStandIn main;
  main.form.setObjectName("PrjMainForm");
  Child<QLineEdit>(main.form, MainFormField::TestName);
  Child<QLabel>(main.form, MainFormField::TemperatureUnit);
  EXPECT_NE(MainFormChild<QLabel>(MainFormField::TemperatureUnit), nullptr);

  EXPECT_DEATH(MainFormFieldText("Label20x"), "\"Label20x\".*PrjMainForm");
  EXPECT_DEATH(SetMainFormFieldText("EditTestGroup", "3"), "\"EditTestGroup\".*PrjMainForm");
  EXPECT_DEATH(MainFormChild<QLineEdit>(MainFormField::TemperatureUnit), "\"Label20\".*QLineEdit");
}

}  // namespace

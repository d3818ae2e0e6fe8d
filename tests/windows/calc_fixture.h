// The dialogs of the parameter page under test: a stand-in main window with the fields they read
// and write, the shipped settings and units, boxes through a scripted user interface.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "GuiTestSupport.h"
#include "MainFormStandIn.h"
#include "PrjConst.h"
#include "Settings.h"
#include "Units.h"

// The main window's fields the drag-table dialog and the calculators use.
class CalcMainForm : public MainFormStandIn {
 public:
  CalcMainForm() {
    form.setObjectName(QStringLiteral("PrjMainForm"));
    for (const char* name : {"EditBaroPress", "EditHumidity", "EditAltitude", "EditTemperature"}) {
      auto* e = new QLineEdit(&form);
      e->setObjectName(QString::fromLatin1(name));
    }
    for (const char* name : {"Label20", "Label22", "Label23"}) {
      auto* l = new QLabel(&form);
      l->setObjectName(QString::fromLatin1(name));
    }
    auto* b = new QToolButton(&form);
    b->setObjectName(QStringLiteral("sbnDragTable"));
    b->setText(QStringLiteral("G1"));
  }

  QLineEdit* Edit(const char* name) { return form.findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QLabel* Label(const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name)); }
  QAbstractButton* DragTableButton() {
    return form.findChild<QAbstractButton*>(QStringLiteral("sbnDragTable"));
  }
};

// The shipped settings (English units unless a test asks for metric) and the stand-in window,
// its unit labels as the units reader writes them.
class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    UseUnits(false);
  }
  void TearDown() override { ResetProgramState(); }
  void UseUnits(bool metric) {
    Settings.UseEnglishUnits = !metric;
    ReadMeasurementUnits();
    main.Label("Label20")->setText(QString::fromLatin1(Units.LabelTemp.c_str()));
    main.Label("Label22")->setText(QString::fromLatin1(Units.LabelDist1.c_str()));
    main.Label("Label23")->setText(QString::fromLatin1(Units.LabelBaroPress.c_str()));
  }

  GuiScriptedInterface ui;
  CalcMainForm main;
};

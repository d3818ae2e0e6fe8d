// The GUI side of the stored-record tests: a stand-in main window with the fields the browser
// and the rename dialog read, the program state as the main window sets it up, and scripted
// boxes that pump Qt's events.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "GuiTestSupport.h"
#include "MainFormStandIn.h"
#include "records_fixtures.h"

namespace records_test {

class StandInMainForm : public MainFormStandIn {
 public:
  StandInMainForm() {
    auto* layout = new QVBoxLayout(&form);
    for (const char* name : {"EditTestName", "EditTestGroup", "EditGunName", "EditLoadName"}) {
      auto* e = new QLineEdit(&form);
      e->setObjectName(QString::fromLatin1(name));
      layout->addWidget(e);
    }
  }

  QLineEdit* Field(const char* name) { return form.findChild<QLineEdit*>(QString::fromLatin1(name)); }
};

// Acts on the next modal window once its first activation has run: the activation is a zero
// timer of its own, which cannot run from inside the timer that finds the window.
inline void WhenModalReady(std::function<void(QWidget*)> act) {
  WhenModalShown([act](QWidget* w) {
    QPointer<QWidget> window(w);
    QTimer::singleShot(1, w, [act, window] {
      if (window) act(window);
    });
  });
}

class GuiRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
    DefaultPressFilter = 1;
    Settings.DateFormat = "mm/dd/yyyy";
    const int widths[18] = {0,   45,  180, 260, 45,  95,  165, 165, 45,
                            160, 145, 145, 45,  160, 145, 145, 150, 100};
    for (int i = 1; i <= 17; ++i) Settings.GridSetting[i] = widths[i];
    Settings.DataDirShots = Settings.DataDirEquip = Settings.DataDirDate = true;
    Settings.DataDirBgnDate = Settings.DataDirEndDate = 45000;
    Settings.TestFile = folder / "Tests.qln";
    Settings.GunFile = folder / "Guns.qln";
    Settings.LoadFile = folder / "Loads.qln";
  }
  void TearDown() override { ResetProgramState(); }

  static void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  GuiScriptedInterface ui;
  StandInMainForm main;
  TempFolder folder;
};

}  // namespace records_test

// A main window started on a private data folder: the shipped settings and units copied there
// (or left out), boxes through a scripted interface whose main-window hooks reach the window,
// a fixed clock, and a splash that closes at once.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <memory>

#include "DateTexts.h"
#include "GuiTestSupport.h"
#include "MainUserInterface.h"
#include "MainWindowState.h"
#include "Prj_main.h"
#include "TempFolder.h"

inline TDateTime MainFormTestNow() {
  return EncodeDateTime(2024, 3, 5, 14, 7, 30);
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetMainWindowState();
    SetMainWindowClock(MainFormTestNow);
    ui.hooks = &hooks;
  }
  void TearDown() override {
    form.reset();
    SetMainWindowClock(nullptr);
    ResetProgramState();
    ResetMainWindowState();
  }

  // The shipped file into the data folder, with `replace` applied to its lines (key=value).
  void CopyDataFile(const char* name, const std::vector<std::pair<std::string, std::string>>& replace = {}) {
    std::string text = ReadFileBytes(std::string(QUELLON_DATA_DIR) + "/" + name);
    for (const auto& [key, value] : replace) {
      const std::string from = "\n" + key + "=";
      auto p = text.find(from);
      ASSERT_NE(p, std::string::npos) << key;
      auto end = text.find('\n', p + 1);
      text.replace(p, end - p, from + value);
    }
    WriteFileBytes(folder / name, text);
  }
  void CopySettings(const std::vector<std::pair<std::string, std::string>>& replace = {}) {
    CopyDataFile("qlnparam.ini", replace);
    CopyDataFile("qlnsysunits.ini");
  }

  // Creates the window (its start-up runs); Activate() shows it and waits for the first
  // activation.
  void Create() {
    TMainFormOptions options;
    options.programFolder = folder.path();
    options.splashMs = 0;
    form = std::make_unique<TPrjMainForm>(options);
  }
  void Activate() {
    bool done = false;
    QObject::connect(form.get(), &TPrjMainForm::FirstActivationDone, [&] { done = true; });
    form->show();
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < kGuiDeadlineMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done) << "the first activation did not run";
  }
  void Start() {
    Create();
    Activate();
  }

  template <class T>
  T* C(const char* name) {
    return Child<T>(form.get(), name);
  }
  std::string Text(const char* edit) { return C<QLineEdit>(edit)->text().toStdString(); }

  TempFolder folder;
  GuiScriptedInterface ui;
  TMainUserInterface hooks;
  std::unique_ptr<TPrjMainForm> form;
};

// The main window as the windows, dialogs, reports and export under test reach it: a form for the
// named children a test gives it, registered as the main window while it lives, and hooks that do
// nothing unless a stand-in overrides them.
#pragma once

#include <QWidget>
#include <string>

#include "MainFormAccess.h"

class MainFormStandIn : public MainFormAccess {
 public:
  MainFormStandIn() { SetMainForm(this); }
  ~MainFormStandIn() override { SetMainForm(nullptr); }
  MainFormStandIn(const MainFormStandIn&) = delete;
  MainFormStandIn& operator=(const MainFormStandIn&) = delete;

  QWidget* Form() override { return &form; }
  void SelectShot(int) override {}
  void RedrawTarget() override {}
  void HighlightShot(int) override {}
  void RefreshSetup() override {}
  void ShowTestRecord() override {}
  void EnableSetupEdits(bool) override {}
  bool RunFileConverter(const std::string&) override { return false; }

  QWidget form;
};

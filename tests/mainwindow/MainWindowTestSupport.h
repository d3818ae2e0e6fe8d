// State of the main-window tests: the shipped settings and units of the data folder, boxes
// through a scripted user interface.
#pragma once

#include "GuiTestSupport.h"
#include "HeadingLayout.h"
#include "MainWindowState.h"
#include "ShippedSettings.h"

// The shipped settings with the main window's own variables at their start.
class ShippedSettingsTest : public ShippedSettingsFixture<GuiScriptedInterface> {
 protected:
  void SetUp() override {
    ResetMainWindowState();
    ShippedSettingsFixture::SetUp();
  }
  void TearDown() override {
    ShippedSettingsFixture::TearDown();
    ResetMainWindowState();
  }
};

// State of the main-window tests: the shipped settings and units of the data folder, boxes
// through a scripted user interface.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "HeadingLayout.h"
#include "MainWindowState.h"
#include "PrjConst.h"
#include "Settings.h"
#include "Units.h"

// The shipped qlnparam.ini (and, for metric units, qlnsysunits.ini) read as at start-up.
class ShippedSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetMainWindowState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    UseUnits(false);
    for (int k = 1; k <= kParamCount; ++k) ParamActive[k] = true;
  }
  void TearDown() override {
    ResetProgramState();
    ResetMainWindowState();
  }
  void UseUnits(bool metric) {
    Settings.UseEnglishUnits = !metric;
    ReadMeasurementUnits();
  }

  GuiScriptedInterface ui;
};

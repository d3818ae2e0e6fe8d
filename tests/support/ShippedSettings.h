// The shipped settings of the data folder read as at start-up, boxes through a scripted user
// interface of type Ui.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PrjConst.h"
#include "Settings.h"
#include "Units.h"

// The shipped qlnparam.ini (and, for metric units, qlnsysunits.ini) read as at start-up, every
// entry parameter active.
template <class Ui>
class ShippedSettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    UseUnits(false);
    for (int k = 1; k <= kParamCount; ++k) ParamActive[k] = true;
  }
  void TearDown() override { ResetProgramState(); }
  void UseUnits(bool metric) {
    Settings.UseEnglishUnits = !metric;
    ReadMeasurementUnits();
  }

  Ui ui;
};

// State of the display-logic tests: the shipped settings and units of the data folder, boxes
// through a scripted user interface.
#pragma once

#include "ScriptedUserInterface.h"
#include "ShippedSettings.h"

using ShippedSettingsTest = ShippedSettingsFixture<ScriptedUserInterface>;

// The core's user interface in Quellon: Qt's boxes and event pump, and the main-window hooks
// passed on to the registered main window (unit captions, pressure-filter lists, the test-name
// field, the old test file converter). Without a main window the hooks do nothing.
#pragma once

#include "QtUserInterface.h"

class TMainUserInterface : public QtUserInterface {
 public:
  void SetLabelCaption(std::string_view label, std::string_view caption) override;
  void SetPressureFilterLists(const std::vector<FilterListItem>& items) override;
  std::string TestNameFieldText() override;
  bool RunFileConverter(const std::string& file) override;
};

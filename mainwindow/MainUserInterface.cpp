/*
 * Each hook asks PrjMainForm() or MainForm() for the registered window and passes the call on;
 * with none, the setters do nothing, TestNameFieldText gives an empty string and RunFileConverter
 * gives false.
 */
#include "MainUserInterface.h"

#include "Prj_main.h"

void TMainUserInterface::SetLabelCaption(std::string_view label, std::string_view caption) {
  if (TPrjMainForm* f = PrjMainForm()) f->SetLabelCaption(label, caption);
}

void TMainUserInterface::SetPressureFilterLists(const std::vector<FilterListItem>& items) {
  if (TPrjMainForm* f = PrjMainForm()) f->SetPressureFilterLists(items);
}

std::string TMainUserInterface::TestNameFieldText() {
  TPrjMainForm* f = PrjMainForm();
  return f ? f->TestNameFieldText() : std::string();
}

bool TMainUserInterface::RunFileConverter(const std::string& file) {
  MainFormAccess* f = MainForm();
  return f ? f->RunFileConverter(file) : false;
}

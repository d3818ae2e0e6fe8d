#include "MainFormAccess.h"

namespace {
MainFormAccess* gMainForm = nullptr;
}

MainFormAccess* MainForm() {
  return gMainForm;
}

void SetMainForm(MainFormAccess* form) {
  gMainForm = form;
}

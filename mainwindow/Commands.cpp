// The commands of the tool bar and its menus: setup, templates and gun/load storage, the file and
// tools commands, options and help. The commands connect their handlers to the window's
// components here.
#include "PrjMainForm.h"

void TPrjMainForm::WireCommands() {}

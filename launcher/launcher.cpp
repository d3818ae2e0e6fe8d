// The launcher: checks the instrument's USB driver and starts Quellon, or offers the driver
// installer; it takes no arguments and reads or writes no files.
#include <QApplication>

#include "DesktopLook.h"
#include "LaunchMain.h"
#include "PrjConst.h"
#include "QtUserInterface.h"
#include "Settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ApplyDesktopLook(app);
  QtUserInterface ui;
  SetUserInterface(&ui);
  SetProgramFolderFromExecutable();
  LaunchMain::TForm1 form(LaunchMain::DefaultLaunchSetup(ProgramFolder));
  form.show();
  return app.exec();
}

// Pathmere: switches Quellon's automatic report ("REPORT") or export ("EXPORT") on or off and
// chooses its folder, in the settings file beside the program.
#include <QApplication>
#include <string>
#include <utility>
#include <vector>

#include "DesktopLook.h"
#include "Main.h"
#include "PrjConst.h"
#include "QtUserInterface.h"
#include "Settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes Qt's own options off the command line
  ApplyDesktopLook(app);
  QtUserInterface ui;
  SetUserInterface(&ui);
  SetProgramFolderFromExecutable();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  PathmereMain::TForm1 form(std::move(arguments), ProgramFolder);
  if (form.EndRequested()) return 1;
  form.show();
  return app.exec();
}

// Quellon: the main program. It installs the Qt user interface, creates the main window and runs
// the message loop until the window closes.
//
// QUELLON_EXIT_AFTER_START=1 (for the start-up check of the test script) lets the splash close at
// once and closes the window after its first activation; the exit code is then 0 only when the
// window was shown and activated.
#include <QApplication>

#include "DesktopLook.h"
#include "FileConvert.h"
#include "MainUserInterface.h"
#include "MainWindowState.h"
#include "Prj_main.h"
#include "RptCtrl.h"
#include "TestingPage.h"

namespace {
// The report window on one completed group.
void AutoReportExport(QWidget* parent, const std::string& file, const std::string& name, int group) {
  RunAutoReportExport(file, name, group, parent);
}
}  // namespace

int QLNMainBlock(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quellon");
  ApplyDesktopLook(app);
  TMainUserInterface ui;
  SetUserInterface(&ui);

  const bool exitAfterStart = qEnvironmentVariable("QUELLON_EXIT_AFTER_START") == "1";
  TPrjMainForm::SetFileConverter(&RunOldFileConverter);
  SetAutoReportExportRunner(&AutoReportExport);
  TMainFormOptions options;
  if (exitAfterStart) options.splashMs = 0;
  TPrjMainForm form(options);
  if (exitAfterStart)
    QObject::connect(&form, &TPrjMainForm::FirstActivationDone, &form, &QWidget::close, Qt::QueuedConnection);
  form.show();
  int rc = QApplication::exec();
  if (exitAfterStart && !StartupDone) rc = 3;
  SetUserInterface(nullptr);
  return rc;
}

int main(int argc, char** argv) {
  return QLNMainBlock(argc, argv);
}

/*
 * Decides, at the launcher's creation and at its first activation, whether to start the main
 * program or the driver installer. Every start goes through ShellOpenFile in the program folder,
 * and every box goes through UI(). LaunchAtCreation runs first. LaunchAtActivation handles only
 * what creation left undone: the driver question and the installer, or a second start of the main
 * program. The setup's driverInstalled is called anew at each step, so each step sees the driver
 * as it is at that moment.
 */
#include "Launch.h"

#include <utility>

#include "DriverCheck.h"
#include "Helpers.h"
#include "UserInterface.h"

namespace {

// Message lines are joined with CR LF; two in a row leave an empty line between paragraphs.
constexpr const char* kCrLf = "\r\n";

// Starts the named file inside programFolder with no arguments, using that folder as its working
// directory. A false result is what the callers report as a missing file.
bool StartProgram(const LaunchSetup& setup, const char* name) {
  return ShellOpenFile(setup.programFolder + name, "", setup.programFolder);
}

// A setup without a driverInstalled function counts as having no driver, so such a setup never
// starts the main program at creation.
bool DriverThere(const LaunchSetup& setup) {
  return setup.driverInstalled && setup.driverInstalled();
}

}  // namespace

LaunchSetup DefaultLaunchSetup(std::string programFolder) {
  LaunchSetup setup;
  setup.programFolder = AddTrailingBackslash(programFolder);
  // The lambda defers the check to each call, so creation and activation each test the library and
  // the rule file again.
  setup.driverInstalled = [] { return DriverInstalled(DriverLocation{}); };
  return setup;
}

std::string DriverQuestionText() {
  return std::string("The USB driver must be installed before the Quellon program can run.") + kCrLf + kCrLf +
         "Click \"OK\" to run the USB driver installation, or \"Cancel\" to exit" + kCrLf + kCrLf +
         "Wait for the USB driver installation to complete and then plug in the Quellon USB cable and "
         "turn the Quellon on.  Windows will complete setting up the hardware.  You can then run the "
         "Quellon program.";
}

std::string InstallerMissingText(const std::string& programFolder) {
  return std::string("Unable to launch USB driver installation due to missing file: ") + kCrLf +
         programFolder + kDriverInstallerName;
}

std::string MainProgramMissingText(const std::string& programFolder) {
  return std::string("Unable to launch the Quellon program due to missing file: ") + kCrLf + programFolder +
         kMainProgramName;
}

// The && stops at a missing driver without starting anything. The false result keeps the window
// open for the activation steps.
bool LaunchAtCreation(const LaunchSetup& setup) {
  return DriverThere(setup) && StartProgram(setup, kMainProgramName);
}

void LaunchAtActivation(const LaunchSetup& setup) {
  if (!DriverThere(setup)) {
    // Cancel, or an installer that did start, returns without a box. Only OK followed by a failed
    // start shows the missing-file box.
    if (UI().ShowMessage(DriverQuestionText(), MsgKind::Confirmation, MsgButtons::OkCancel) ==
            MsgResult::Ok &&
        !StartProgram(setup, kDriverInstallerName)) {
      UI().ShowMessage(InstallerMissingText(setup.programFolder), MsgKind::Error, MsgButtons::Cancel);
    }
    return;
  }
  // The driver is there, so the start at creation failed: once more.
  if (!StartProgram(setup, kMainProgramName))
    UI().ShowMessage(MainProgramMissingText(setup.programFolder), MsgKind::Error, MsgButtons::Cancel);
}

// What the launcher does, without its window: at creation it starts the main program when the
// USB driver is there; at its first activation it offers the driver installer when the driver is
// missing, or tries the main program once more. Boxes, the beep and the starts go through UI();
// the installer runs through the setup's runInstaller.
#pragma once

#include <functional>
#include <string>

// The programs the launcher starts, in its own folder.
inline constexpr const char* kMainProgramName = "Quellon";
inline constexpr const char* kDriverInstallerName = "install-usb-driver.sh";

// How a run of the driver installer ended. Its texts are Windows-1252, as every text of the core.
struct InstallerOutcome {
  enum Status {
    NotStarted,  // no executable installer at the path, or it could not be started
    Finished,    // it ended by itself with exitCode
    Stopped,     // it was killed, crashed, or could not be waited for
  };
  Status status = NotStarted;
  int exitCode = 0;
  std::string output;  // what it wrote to stdout
  std::string errors;  // and to stderr: its reasons
};

struct LaunchSetup {
  // The folder of the launcher, with a trailing "/"; both programs are expected there and run
  // with it as their working directory.
  std::string programFolder;
  // Whether the USB driver is installed; asked anew at creation and at activation.
  std::function<bool()> driverInstalled;
  // The driver's library is there but too old: what is missing and the version needed
  // (LibraryTooOldText), told before the driver question; "" otherwise.
  std::function<std::string()> libraryTooOld;
  // Runs the driver installer (path, working folder) and waits for its end.
  std::function<InstallerOutcome(const std::string&, const std::string&)> runInstaller;
};

std::string DriverQuestionText();
std::string InstallerMissingText(const std::string& programFolder);
std::string MainProgramMissingText(const std::string& programFolder);
// The boxes after the installer has run: success, success that the driver check does not
// confirm, and failure with the installer's own reason.
std::string InstallerDoneText(const InstallerOutcome& outcome);
std::string InstallerUnconfirmedText(const InstallerOutcome& outcome);
std::string InstallerFailedText(const InstallerOutcome& outcome);

// Creation: starts the main program when the driver is installed; true when it was started (the
// launcher then closes without asking anything).
bool LaunchAtCreation(const LaunchSetup& setup);
// The first activation after a creation that started nothing: a library without the functions
// the program calls named with the version needed, the driver question and the
// installer, waited for and its outcome shown (the main program is not started after it), or a
// second try of the main program; a failed start ends in a box naming the path.
void LaunchAtActivation(const LaunchSetup& setup);

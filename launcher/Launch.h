// What the launcher does, without its window: at creation it starts the main program when the
// USB driver is there; at its first activation it offers the driver installer when the driver is
// missing, or tries the main program once more. Boxes, the beep and the starts go through UI().
#pragma once

#include <functional>
#include <string>

// The programs the launcher starts, in its own folder.
inline constexpr const char* kMainProgramName = "Quellon";
inline constexpr const char* kDriverInstallerName = "install-usb-driver.sh";

struct LaunchSetup {
  // The folder of the launcher, with a trailing "/"; both programs are expected there and run
  // with it as their working directory.
  std::string programFolder;
  // Whether the USB driver is installed; asked anew at creation and at activation.
  std::function<bool()> driverInstalled;
};

// The launcher's folder with the real driver check (DriverCheck.h).
LaunchSetup DefaultLaunchSetup(std::string programFolder);

std::string DriverQuestionText();
std::string InstallerMissingText(const std::string& programFolder);
std::string MainProgramMissingText(const std::string& programFolder);

// Creation: starts the main program when the driver is installed; true when it was started (the
// launcher then closes without asking anything).
bool LaunchAtCreation(const LaunchSetup& setup);
// The first activation after a creation that started nothing: the driver question and the
// installer, or a second try of the main program; a failed start ends in a box naming the path.
void LaunchAtActivation(const LaunchSetup& setup);

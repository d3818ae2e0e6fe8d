/*
 * Implements the launch steps of LaunchMainLogic.h on top of UI() and the setup's callbacks.
 * Creation and the second start of the main program work as plain starts in the program folder.
 * When the driver is missing at activation, a too-old library is reported first, then the driver
 * question is asked. If the user answers OK, InstallDriver runs the installer through runInstaller
 * and chooses a box from the outcome and a new driver check. The outcome texts are reduced by
 * LastLines and InstallerReason.
 */
#include "LaunchMainLogic.h"

#include <utility>
#include <vector>

#include "Helpers.h"
#include "UserInterface.h"

namespace {

constexpr const char* kCrLf = "\r\n";

bool StartProgram(const LaunchSetup& setup, const char* name) {
  return ShellOpenFile(setup.programFolder + name, "", setup.programFolder);
}

// A setup without a check counts as having no driver.
bool DriverThere(const LaunchSetup& setup) {
  return setup.driverInstalled && setup.driverInstalled();
}

// The last lines of a text, trimmed, joined by CR LF (at most `count`).
std::string LastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // The <= catches a last line with no newline after it. After a final '\n', the leftover empty
  // piece is dropped, and an empty text gives "".
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = TrimText(text.substr(from, end - from));
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  std::string out;
  // Skips all but the last count lines; with fewer lines than count, every line is kept.
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    if (!out.empty()) out += kCrLf;
    out += lines[i];
  }
  return out;
}

// What the installer said about its end: its errors, else the last thing it wrote.
std::string InstallerReason(const InstallerOutcome& outcome) {
  // Up to 15 lines of stderr. Only when stderr is empty is the last stdout line used instead.
  std::string reason = LastLines(outcome.errors, 15);
  if (reason.empty()) reason = LastLines(outcome.output, 1);
  return reason.empty() ? "It gave no reason." : reason;
}

void InstallDriver(const LaunchSetup& setup) {
  const InstallerOutcome outcome =
      setup.runInstaller ? setup.runInstaller(setup.programFolder + kDriverInstallerName, setup.programFolder)
                         : InstallerOutcome{};
  if (outcome.status == InstallerOutcome::NotStarted) {
    UI().Beep();
    UI().ShowMessage(InstallerMissingText(setup.programFolder), MsgKind::Error, MsgButtons::Cancel);
  } else if (outcome.status == InstallerOutcome::Finished && outcome.exitCode == 0) {
    if (DriverThere(setup))
      UI().ShowMessage(InstallerDoneText(outcome), MsgKind::Information, MsgButtons::Ok);
    else
      UI().ShowMessage(InstallerUnconfirmedText(outcome), MsgKind::Error, MsgButtons::Ok);
  } else {
    // Covers both a nonzero exit code and Stopped; InstallerFailedText tells the two apart by
    // status.
    UI().ShowMessage(InstallerFailedText(outcome), MsgKind::Error, MsgButtons::Ok);
  }
}

}  // namespace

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

std::string InstallerDoneText(const InstallerOutcome& outcome) {
  std::string text = "The USB driver installation has completed.";
  const std::string last = LastLines(outcome.output, 1);
  // Without any stdout, only the completion sentence is shown.
  return last.empty() ? text : text + kCrLf + kCrLf + last;
}

std::string InstallerUnconfirmedText(const InstallerOutcome& outcome) {
  return std::string(
             "The USB driver installation ended without an error, but the USB driver is still "
             "not found.") +
         kCrLf + kCrLf + InstallerReason(outcome);
}

std::string InstallerFailedText(const InstallerOutcome& outcome) {
  std::string head =
      outcome.status == InstallerOutcome::Finished
          ? "The USB driver installation failed (exit status " + std::to_string(outcome.exitCode) + "):"
          : std::string("The USB driver installation did not finish:");
  return head + kCrLf + kCrLf + InstallerReason(outcome);
}

bool LaunchAtCreation(const LaunchSetup& setup) {
  return DriverThere(setup) && StartProgram(setup, kMainProgramName);
}

void LaunchAtActivation(const LaunchSetup& setup) {
  if (!DriverThere(setup)) {
    // A library that is there but too old: the installer may bring a newer one.
    const std::string tooOld = setup.libraryTooOld ? setup.libraryTooOld() : std::string();
    if (!tooOld.empty()) UI().ShowMessage(tooOld, MsgKind::Error, MsgButtons::Ok);
    // Returns after the installer's box, so the main program is never started in the same run.
    if (UI().ShowMessage(DriverQuestionText(), MsgKind::Confirmation, MsgButtons::OkCancel) == MsgResult::Ok)
      InstallDriver(setup);
    return;
  }
  // The driver is there, so the start at creation failed: once more.
  if (!StartProgram(setup, kMainProgramName))
    UI().ShowMessage(MainProgramMissingText(setup.programFolder), MsgKind::Error, MsgButtons::Cancel);
}

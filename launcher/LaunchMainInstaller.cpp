// The launch steps' Qt side: the launcher's setup on this machine, and the driver installer run
// through QProcess and waited for on the window thread.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "Cp1252.h"
#include "DriverCheck.h"
#include "Helpers.h"
#include "LaunchMain.h"

namespace LaunchMain {

namespace {
// True only while RunInstallerAndWait is waiting. closeEvent reads it through InstallerRunning,
// and a nested call made from the wait loop is turned away by it.
bool gRunning = false;

// Decodes the bytes in the local 8-bit encoding, then converts them to the Windows-1252 text that
// InstallerOutcome holds.
std::string TextOf(const QByteArray& bytes) {
  return ToCp1252(QString::fromLocal8Bit(bytes));
}
}  // namespace

LaunchSetup DefaultLaunchSetup(std::string programFolder) {
  LaunchSetup setup;
  setup.programFolder = AddTrailingBackslash(programFolder);
  setup.driverInstalled = [] { return DriverInstalled(DriverLocation{}); };
  // Checks the same library name that the default DriverLocation uses for DriverInstalled.
  setup.libraryTooOld = [] { return LibraryTooOldText(DriverLocation{}.library); };
  setup.runInstaller = RunInstallerAndWait;
  return setup;
}

bool InstallerRunning() {
  return gRunning;
}

InstallerOutcome RunInstallerAndWait(const std::string& program, const std::string& folder) {
  InstallerOutcome outcome;
  // A call from an event handled inside the wait loop below gets Stopped with this message; no
  // second installer is started.
  if (gRunning) {
    outcome.status = InstallerOutcome::Stopped;
    outcome.errors = "The USB driver installation is running already.";
    return outcome;
  }
  const QFileInfo info(QString::fromStdString(program));
  // A path that is not an executable file leaves the default outcome, NotStarted, which
  // InstallDriver reports as a missing file.
  if (!info.isFile() || !info.isExecutable()) return outcome;

  gRunning = true;
  // The destructor of Done clears gRunning on every return from here on, including the early
  // return after a failed start.
  struct Done {
    ~Done() { gRunning = false; }
  } done;
  QProcess process;
  process.setProgram(info.absoluteFilePath());
  process.setWorkingDirectory(QString::fromStdString(folder));
  // With the null device as input, a prompt in the script reads end of file instead of waiting for
  // the user.
  process.setStandardInputFile(QProcess::nullDevice());
  bool ended = false;
  QObject::connect(&process, &QProcess::finished, [&ended] { ended = true; });
  // Only FailedToStart ends the wait here; for other errors the loop keeps waiting for finished.
  QObject::connect(&process, &QProcess::errorOccurred, [&ended](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) ended = true;
  });
  // WaitForMoreEvents blocks until an event arrives, so the loop below sleeps between events while
  // repaints and the pkexec dialog are still served.
  process.start();
  while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // A failed start returns NotStarted with no texts.
  if (process.error() == QProcess::FailedToStart) return outcome;
  outcome.output = TextOf(process.readAllStandardOutput());
  outcome.errors = TextOf(process.readAllStandardError());
  // A normal exit is Finished with its code. A crash is Stopped, and exitCode keeps its default of
  // 0.
  if (process.exitStatus() == QProcess::NormalExit) {
    outcome.status = InstallerOutcome::Finished;
    outcome.exitCode = process.exitCode();
  } else {
    outcome.status = InstallerOutcome::Stopped;
  }
  return outcome;
}

}  // namespace LaunchMain

// The launcher's window: a one-line splash picture shown while the driver is checked and the
// main program or the driver installer is started; it closes itself 50 ms after that. Beside it
// the Qt side of the launch steps: the driver installer run through QProcess and waited for on
// the window thread (LaunchMainInstaller.cpp).
#pragma once

#include <QWidget>
#include <string>

#include "LaunchMainLogic.h"

class QFrame;
class QLabel;
class QTimer;

namespace LaunchMain {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(LaunchSetup setup, QWidget* parent = nullptr);

  // The main program was started at creation, or the activation work has been done.
  bool Started() const { return started_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Refused while the driver installer runs: its outcome is still to be shown.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  void TimerCloseTimer();

  LaunchSetup setup_;
  bool started_ = false;
  bool activationQueued_ = false;

  QFrame* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QTimer* TimerClose = nullptr;
};

// The splash picture: the program's name on a blue band, 443 x 38.
QImage SplashPicture();

// The launch steps on this machine: the launcher's folder, the real driver check (DriverCheck.h)
// and the installer run by RunInstallerAndWait.
LaunchSetup DefaultLaunchSetup(std::string programFolder);

// Runs the executable `program` without arguments in `folder`, its input empty, and waits for
// its end: the events go on while it runs (the window repaints, an authentication dialog of
// pkexec gets its answer), and what it wrote is kept for the box that reports its outcome. A call
// while a run is waited for returns at once as Stopped.
InstallerOutcome RunInstallerAndWait(const std::string& program, const std::string& folder);
// Whether RunInstallerAndWait is waiting for an installer now.
bool InstallerRunning();

}  // namespace LaunchMain

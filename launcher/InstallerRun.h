// Running the driver installer and waiting for it on the window thread: the events go on while
// it runs (the launcher's window repaints, an authentication dialog of pkexec gets its answer),
// and what it wrote is kept for the box that reports its outcome.
#pragma once

#include <string>

#include "LaunchMainLogic.h"

// Runs the executable `program` without arguments in `folder`, its input empty, and waits for
// its end. A call while a run is waited for returns at once as Stopped.
InstallerOutcome RunInstallerAndWait(const std::string& program, const std::string& folder);
// Whether RunInstallerAndWait is waiting for an installer now.
bool InstallerRunning();

/*
 * Picks a driver backend from QUELLON_INSTRUMENT and keeps one process-wide driver, which Driver()
 * builds lazily on first use and SetUsbDriver replaces.
 */
#include "UsbDriverFactory.h"

#include <cstdlib>
#include <string>

#include "FtdiDriver.h"
#include "LinkClock.h"
#include "SimulatedBench.h"
#include "SimulatedInstrument.h"

std::unique_ptr<UsbDriver> CreateUsbDriver() {
  const char* choice = std::getenv("QUELLON_INSTRUMENT");
  // An unset variable or any value other than exactly "simulator" falls through to the FTDI
  // driver.
  if (choice && std::string(choice) == "simulator") {
    SimulatorOptions options;
    options.autoFire = true;
    options.shots = ArmedTestShots();  // on the range of the test it is armed for
    options.seed = SimulatorSeed();    // other shots at every start
    return std::make_unique<SimulatedInstrument>(Clock(), options);
  }
  return std::make_unique<FtdiDriver>();
}

namespace {
std::unique_ptr<UsbDriver> currentDriver;
}

UsbDriver& Driver() {
  if (!currentDriver) currentDriver = CreateUsbDriver();
  return *currentDriver;
}

void SetUsbDriver(std::unique_ptr<UsbDriver> driver) {
  currentDriver = std::move(driver);
}

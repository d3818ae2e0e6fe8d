#include "UsbDriver.h"

#include <cstdlib>
#include <string>

#include "FtdiDriver.h"
#include "LinkClock.h"
#include "SimulatedInstrument.h"

std::unique_ptr<UsbDriver> CreateUsbDriver() {
  const char* choice = std::getenv("QUELLON_INSTRUMENT");
  if (choice && std::string(choice) == "simulator") {
    SimulatorOptions options;
    options.autoFire = true;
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

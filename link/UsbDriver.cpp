#include "UsbDriver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "FtdiDriver.h"
#include "LinkClock.h"
#include "SimulatedBench.h"
#include "SimulatedInstrument.h"

std::unique_ptr<UsbDriver> CreateUsbDriver() {
  const char* choice = std::getenv("QUELLON_INSTRUMENT");
  if (choice && std::string(choice) == "simulator") {
    SimulatorOptions options;
    options.autoFire = true;
    options.shots = ArmedTestShots();  // on the range of the test it is armed for
    return std::make_unique<SimulatedInstrument>(Clock(), options);
  }
  // Over the tests' emulated FTDI chip (a stand-in for libusb that has this call), the chip's
  // instrument shoots on the range of the test it is armed for, as the simulator does, so that a
  // whole test runs on the libftdi backend.
  using HandShots = void (*)(const ShotSource*);
  if (auto hand = reinterpret_cast<HandShots>(dlsym(RTLD_DEFAULT, "QuellonEmulatedUsbShots"))) {
    const ShotSource shots = ArmedTestShots();
    hand(&shots);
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

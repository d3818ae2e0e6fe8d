// The backend the program runs on, and the driver in use. Which backend runs is chosen once, at
// the first use, from the environment variable QUELLON_INSTRUMENT: "simulator" (an instrument
// simulated in-process that fires by itself on the range of the test it is armed for, its seed
// drawn at each start unless QUELLON_SIMULATOR_SEED fixes it), or "ftdi" (the default: the
// instrument's FTDI chip through libftdi).
#pragma once

#include <memory>

#include "UsbDriver.h"

// A new driver for the backend QUELLON_INSTRUMENT names.
std::unique_ptr<UsbDriver> CreateUsbDriver();

// The driver in use: the one installed last, else the one CreateUsbDriver gives (made once).
UsbDriver& Driver();
// Installs a driver (tests, start-up); nullptr makes the next Driver() create one again.
void SetUsbDriver(std::unique_ptr<UsbDriver> driver);

// The USB driver of the instrument's interface chip, as the real instrument backend needs it on
// Linux: the libftdi1 runtime library must load, and our udev rule must give the user access to
// the chip. The driver installer script beside the launcher installs that rule.
#pragma once

#include <string>

// The soname the instrument backend is linked against.
inline constexpr const char* kFtdiLibrary = "libftdi1.so.2";
// The udev rule the driver installer writes (same name as in install-usb-driver.sh).
inline constexpr const char* kInstrumentUdevRule = "/etc/udev/rules.d/60-quellon-instrument.rules";

struct DriverLocation {
  std::string library = kFtdiLibrary;
  std::string udevRule = kInstrumentUdevRule;
};

// The shared library can be loaded now, with every function it uses resolved (it is unloaded
// again at once).
bool LibraryLoadable(const std::string& soname);
// The driver counts as installed when its library loads and the udev rule file exists.
bool DriverInstalled(const DriverLocation& where);

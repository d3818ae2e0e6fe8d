// The USB driver of the instrument's interface chip, as the real instrument backend needs it on
// Linux: the libftdi1 runtime library must load, and our udev rule must give the user access to
// the chip. The driver installer script beside the launcher installs that rule.
#pragma once

#include <string>
#include <vector>

// The soname the instrument backend is linked against.
inline constexpr const char* kFtdiLibrary = "libftdi1.so.2";
// The udev rule the driver installer writes (same name as in install-usb-driver.sh).
inline constexpr const char* kInstrumentUdevRule = "/etc/udev/rules.d/60-quellon-instrument.rules";

struct DriverLocation {
  std::string library = kFtdiLibrary;
  std::string udevRule = kInstrumentUdevRule;
};

// The functions of libftdi the program calls that came only with a later version than the
// library's file name tells (a libftdi 1.4 is libftdi1.so.2 as well), with that version.
struct LibraryFunction {
  const char* name;
  const char* since;
};
inline constexpr LibraryFunction kFtdiLaterFunctions[] = {{"ftdi_tciflush", "1.5"}, {"ftdi_tcoflush", "1.5"}};

// The shared library can be loaded now, with every function it uses resolved (it is unloaded
// again at once).
bool LibraryLoadable(const std::string& soname);
// Of these functions, the ones the library does not export (all of them when it cannot be loaded).
std::vector<std::string> MissingFunctions(const std::string& soname, const std::vector<std::string>& names);
// A library that loads but lacks functions of kFtdiLaterFunctions: a sentence for the user that
// names them and the version needed; "" when it has them all or does not load at all.
std::string LibraryTooOldText(const std::string& soname);
// The driver counts as installed when its library loads with every function the program calls,
// and the udev rule file exists.
bool DriverInstalled(const DriverLocation& where);

#include "DriverCheck.h"

#include <dlfcn.h>

#include "Helpers.h"

bool LibraryLoadable(const std::string& soname) {
  if (soname.empty()) return false;
  // Every function is bound now: a library whose own dependencies lack one (a libusb too old for
  // libftdi) would otherwise load here and end the program at its first call.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

bool DriverInstalled(const DriverLocation& where) {
  return LibraryLoadable(where.library) && FileExists(where.udevRule);
}

#include "DriverCheck.h"

#include <dlfcn.h>

#include "Helpers.h"

bool LibraryLoadable(const std::string& soname) {
  if (soname.empty()) return false;
  void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

bool DriverInstalled(const DriverLocation& where) {
  return LibraryLoadable(where.library) && FileExists(where.udevRule);
}

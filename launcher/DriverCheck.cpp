/*
 * Decides whether a driver library is usable by opening it with dlopen. A library counts as usable
 * if it loads with every symbol bound at once and exports each function listed in
 * kFtdiLaterFunctions; DriverInstalled also requires the udev rule file to exist.
 * LibraryTooOldText names the missing functions and the highest since version among them.
 */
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

std::vector<std::string> MissingFunctions(const std::string& soname, const std::vector<std::string>& names) {
  // An empty name or a failed load reports every requested name as missing.
  void* handle = soname.empty() ? nullptr : ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return names;
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (!::dlsym(handle, name.c_str())) missing.push_back(name);
  ::dlclose(handle);
  return missing;
}

std::string LibraryTooOldText(const std::string& soname) {
  if (!LibraryLoadable(soname)) return "";
  std::vector<std::string> names;
  for (const LibraryFunction& f : kFtdiLaterFunctions) names.push_back(f.name);
  std::string list;
  std::string version;
  for (const std::string& name : MissingFunctions(soname, names)) {
    list += (list.empty() ? "" : ", ") + name;
    for (const LibraryFunction& f : kFtdiLaterFunctions)
      if (name == f.name && std::string(f.since) > version) version = f.since;
  }
  if (list.empty()) return "";
  return "The installed " + soname + " lacks " + list + ", which the Quellon program calls: libftdi " +
         version + " or later is needed.";
}

// LibraryTooOldText also returns empty for a library that does not load, so the LibraryLoadable
// check in front of it is what rejects such a library.
bool DriverInstalled(const DriverLocation& where) {
  return LibraryLoadable(where.library) && LibraryTooOldText(where.library).empty() &&
         FileExists(where.udevRule);
}

// The text rules of the settings file and of the units file, which is read the same way, and the
// names of the settings file's sections. The settings reader and the units and parameter-table
// reader both build on them.
#pragma once

#include <string>
#include <string_view>

class IniFile;

inline constexpr const char* kSettingsFileName = "qlnparam.ini";
inline constexpr const char* kSectionBehavior = "Program Behavior";
inline constexpr const char* kSectionSettings = "Program Settings";
inline constexpr const char* kSectionRangeFormat = "Range and Format";
inline constexpr const char* kSectionPressureFilters = "Pressure Filters";

// Boolean: true exactly when the value is "yes" or "true" in any case; a missing key or an
// empty value gives the default.
bool ReadSettingsBool(const IniFile& ini, std::string_view section, std::string_view key, bool def);
// Number: trimmed, its first "." made the locale's separator, read in single precision up to
// the first blank; the default (in single precision) when it does not convert.
double ReadSettingsNumber(const IniFile& ini, std::string_view section, std::string_view key, float def);
// Numbers are written with the locale's separator and 4 decimals.
std::string SettingsNumberText(double value);

// The settings file "qlnparam.ini" in the data folder: read at start-up, its four report and
// export keys re-read before several commands, the keys the operator can change written back
// at exit, and the pressure-filter lists built from its [Pressure Filters] section.
#pragma once

#include <string>
#include <string_view>

class IniFile;

inline constexpr const char* kSettingsFileName = "qlnparam.ini";
inline constexpr const char* kSectionBehavior = "Program Behavior";
inline constexpr const char* kSectionSettings = "Program Settings";
inline constexpr const char* kSectionRangeFormat = "Range and Format";
inline constexpr const char* kSectionPressureFilters = "Pressure Filters";

// Sets ProgramFolder to the folder of the running executable, with a trailing "/". False (and
// ProgramFolder unchanged) when it cannot be found.
bool SetProgramFolderFromExecutable();

// Reads [Range and Format], [Program Behavior] and [Program Settings] into Settings and the
// parameter tables and computes the derived values. A missing file sets FileErrorState := 2
// and changes nothing else.
void ReadSettings();
// Writes back the keys the operator can change; every error is swallowed.
void WriteSettings();
// Re-reads "Auto Generate Report", "Auto Report Folder", "Auto Export Test" and
// "Auto Export Folder" and sets ReportFolderExists and ExportFolderExists.
void ReadAutoReportExportSettings();
// Fills both pressure-filter lists of the main window and sets DefaultPressFilter.
void FillPressureFilterLists();

// The text rules of the settings file.
// Boolean: true exactly when the value is "yes" or "true" in any case; a missing key or an
// empty value gives the default.
bool ReadSettingsBool(const IniFile& ini, std::string_view section, std::string_view key, bool def);
// Number: trimmed, its first "." made the locale's separator, read in single precision up to
// the first blank; the default (in single precision) when it does not convert.
double ReadSettingsNumber(const IniFile& ini, std::string_view section, std::string_view key, float def);
// Numbers are written with the locale's separator and 4 decimals.
std::string SettingsNumberText(double value);

// Today's local date as a day number (days since 1899-12-30).
int TodayDayNumber();
// The C library's short date format of LC_TIME, in day/month/year letters (d, dd, m, mm, yy,
// yyyy) with its own separators.
std::string SystemShortDateFormat();

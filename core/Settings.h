// The settings file "qlnparam.ini" in the data folder: read at start-up, its four report and
// export keys re-read before several commands, the keys the operator can change written back
// at exit, and the pressure-filter lists built from its [Pressure Filters] section.
#pragma once

#include <string>

#include "SettingsText.h"

// Sets ProgramFolder to the folder of the running executable, with a trailing "/". False (and
// ProgramFolder unchanged) when it cannot be found.
bool SetProgramFolderFromExecutable();

// Reads [Range and Format], [Program Behavior] and [Program Settings] into Settings and the
// parameter tables and computes the derived values. A missing file sets FileErrorState := 2
// and changes nothing else.
void ReadSettings();
// The report kinds made exclusive: the first one on of standard, raw data and standard with
// multi-report summary stays on and the others go off; with none on, standard. ReadSettings
// applies it to what the file says, and the options menu when it opens.
void KeepOneReportKind(bool& standard, bool& raw, bool& largeSample);
// Writes back the keys the operator can change; every error is swallowed.
void WriteSettings();
// Re-reads "Auto Generate Report", "Auto Report Folder", "Auto Export Test" and
// "Auto Export Folder" and sets ReportFolderExists and ExportFolderExists.
void ReadAutoReportExportSettings();
// Fills both pressure-filter lists of the main window and sets DefaultPressFilter.
void FillPressureFilterLists();

// Today's local date as a day number (days since 1899-12-30).
int TodayDayNumber();
// The C library's short date format of LC_TIME, in day/month/year letters (d, dd, m, mm, yy,
// yyyy) with its own separators.
std::string SystemShortDateFormat();

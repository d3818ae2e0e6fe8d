// The display units ("qlnsysunits.ini", read only when metric units are chosen) and the tables
// of the 50 entry parameters, read from [Range and Format] of the settings file.
#pragma once

class IniFile;

inline constexpr const char* kUnitsFileName = "qlnsysunits.ini";
inline constexpr const char* kSectionMeasurementUnits = "Measurement Units";

// Decimals of velocities in the grid, reports and exports (0 or 1).
extern int VelocityDPFormat;

// Fills ParamMinRange, ParamMaxRange, ParamDefault, ParamDPFormat, ParamWidthFormat (1..50)
// and VelocityDPFormat from [Range and Format]; missing or bad values give the defaults.
void ReadParameterTables(const IniFile& settings);

// Fills Units and EnglishInEffect and writes the unit captions on the main window. When metric
// units are wanted but the units file is missing, says so and switches Settings to English
// units. With English units the units file is not opened.
void ReadMeasurementUnits();

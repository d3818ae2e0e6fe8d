// The main window's fields that the other windows, the dialogs and the reports reach by name,
// each the objectName the main window's design gives it. A name the main window lacks is a fault
// of the program: MainFormAccess stops it with a fatal error that names the field.
#pragma once

namespace MainFormField {

// The setup page's names of the test, its group, the gun and the load (the record browser's Goto,
// the rename dialog).
inline constexpr const char* TestName = "EditTestName";
inline constexpr const char* TestGroup = "EditTestGroup";
inline constexpr const char* GunName = "EditGunName";
inline constexpr const char* LoadName = "EditLoadName";

// The parameter edits the calculators take their start values from and fill, and the unit
// captions beside them.
inline constexpr const char* Temperature = "EditTemperature";
inline constexpr const char* Humidity = "EditHumidity";
inline constexpr const char* Altitude = "EditAltitude";
inline constexpr const char* BaroPress = "EditBaroPress";
inline constexpr const char* TemperatureUnit = "Label20";
inline constexpr const char* AltitudeUnit = "Label22";
inline constexpr const char* BaroPressUnit = "Label23";

// The drag-table button, whose name is the chosen table (the drag-table dialog).
inline constexpr const char* DragTable = "sbnDragTable";

// The two optional load labels (the report's load block).
inline constexpr const char* LoadLabel12 = "LabelLoad12";
inline constexpr const char* LoadLabel13 = "LabelLoad13";

// The testing page's shot grid and the tool-bar buttons of the three result windows, released
// when a window closes.
inline constexpr const char* ShotGrid = "StringGridTesting";
inline constexpr const char* SummaryButton = "sbnSummary";
inline constexpr const char* PressureButton = "sbnPressure";
inline constexpr const char* TargetButton = "sbnTarget";

}  // namespace MainFormField

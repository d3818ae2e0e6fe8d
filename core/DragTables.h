// Drag tables (text files "<name>.dct" in the program folder) and the wet/dry-bulb humidity table
// ("wdtable.tsr", binary).
//
// Drag table layout: lines end in CR (LF is ignored), are trimmed, empty lines are dropped and at
// most 1002 lines are read. Lines 1 and 2 are free text, line 3 is "value,description", and from
// line 4 on every line is "velocity,drag" with the velocity in whole ft/s rising by a constant
// step and the drag value the retardation coefficient of the standard projectile in the standard
// atmosphere (deceleration = DensityRatio x drag x v / BC).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kDragTableSize = 1004;  // entries 0..1003
inline constexpr int kDragTableMaxLines = 1002;

// A loaded drag table. Values[0] is 0, Values[1..Points] are the drag values of the data lines in
// order and Values[Points + 1] repeats the last; entry j belongs to the velocity
// (FirstIndex + j) x VelocityStep.
struct TDragTable {
  int MinVelocity = 0;   // ft/s, the first data line
  int MaxVelocity = 0;   // ft/s, the last data line
  int VelocityStep = 0;  // ft/s, second data line minus first
  int Points = 0;        // number of data lines
  int FirstIndex = 0;    // MinVelocity / VelocityStep - 1 (integer division)
  std::array<double, kDragTableSize> Values{};
};

// The loaded drag table (program-wide); the names below are views of its fields.
extern TDragTable LoadedDragTable;
extern std::string LoadedDragTableName;  // cache key; empty when no table is loaded
inline int& DragMinVelocity = LoadedDragTable.MinVelocity;
inline int& DragMaxVelocity = LoadedDragTable.MaxVelocity;
inline int& DragVelocityStep = LoadedDragTable.VelocityStep;
inline int& DragPoints = LoadedDragTable.Points;
inline int& DragFirstIndex = LoadedDragTable.FirstIndex;
inline std::array<double, kDragTableSize>& DragValues = LoadedDragTable.Values;

// Reads the trimmed non-empty lines of a text file (CR ends a line, LF is skipped, text after the
// last CR is dropped) into lines, at most maxLines of them. Failure sets FileErrorState: 2 missing
// file, 5 empty file, -1 open failed, 3 read fault (4 when the close failed too).
bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines, int maxLines);

// A data line "velocity,drag": the velocity, the whole number before the "," (0 when it is none
// or does not fit an int), and the drag value after it (0 when it is no number).
int DragLineVelocity(const std::string& line);
double DragLineValue(const std::string& line);

// Checks the lines of a drag table. Failure sets FileErrorState (5 too short, 8 a bad value) and
// FileErrorText; success clears FileErrorText.
bool CheckDragTable(const std::vector<std::string>& lines);

// Loads "<name>.dct" from ProgramFolder (the name compared without regard to ASCII case) into the
// loaded table, unless it is the one already loaded. Success leaves FileErrorState 0; failure
// leaves the state, the message in FileErrorText and an empty table (limits 0).
void LoadDragTable(const std::string& name);

// Relative humidity in percent from dry- and wet-bulb temperatures in °F, read from
// "wdtable.tsr" in ProgramFolder; 0 with FileErrorState set when it cannot be given.
double ComputeHumidity(double dryF, double wetF);

// Puts the loaded drag table back to none (for tests and a fresh start).
void ResetDragTableState();

// ---- The same work as pure functions ----

struct TDragCheck {
  int State = 0;     // 0 valid, 5 too short, 8 a bad value
  std::string Text;  // the message, empty when valid
  bool Valid() const { return State == 0; }
};
TDragCheck CheckDragLines(const std::vector<std::string>& lines);

// Builds the table from lines that pass CheckDragLines; false (table untouched) otherwise.
bool BuildDragTable(const std::vector<std::string>& lines, TDragTable& table);

// A name that stays inside its folder: not empty, no folder separator, no "..".
bool IsPlainFileName(std::string_view name);

// Full path of the file in folder (with its trailing separator) whose name equals fileName
// without regard to ASCII case, the exact spelling preferred; empty when there is none or
// fileName is not a plain file name.
std::string FindFileNoCase(const std::string& folder, const std::string& fileName);

struct THumidityResult {
  double Value = 0;  // percent
  int State = 0;     // FileErrorState to report, 0 when fine
};
// As ComputeHumidity, with the table file given by its full path.
THumidityResult HumidityFromTable(double dryF, double wetF, const std::string& tablePath);

// The interpolation of the humidity table: dC and wC in °C, row and next the 42 bytes of the two
// rows around dC (see ComputeHumidity).
double HumidityFromRows(double dC, double wC, const std::uint8_t* row, const std::uint8_t* next);

inline constexpr int kHumidityRows = 51;
inline constexpr int kHumidityRowBytes = 42;

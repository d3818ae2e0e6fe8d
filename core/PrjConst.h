// The state shared by the whole main program, its two shared types TMeasurementFlags and
// TShotResultRecord, and the constant tables. Every module reads and writes these variables
// directly; they live for the whole run and start zero-initialised.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ProgramSettings.h"
#include "Records.h"
#include "UnitsTable.h"

// Equipment and measurement selection: 26 switches in their stored order.
struct TMeasurementFlags {
  bool EquipPressXducers = false;     // 0  Equipment[0]
  bool EquipXducerAB = false;         // 1  Equipment[1]
  bool EquipMuzzleScreens = false;    // 2  Equipment[2]
  bool EquipThreeScreens = false;     // 3  Equipment[3]
  bool EquipAcousticTarget = false;   // 4  Equipment[4]
  bool PressCurveA = false;           // 5  Measured[0]
  bool PeakPressA = false;            // 6
  bool TimeToPeakA = false;           // 7
  bool RiseTimeA = false;             // 8
  bool AreaUnderCurveA = false;       // 9
  bool PressCurveB = false;           // 10
  bool PeakPressB = false;            // 11
  bool TimeToPeakB = false;           // 12
  bool RiseTimeB = false;             // 13
  bool AreaUnderCurveB = false;       // 14
  bool InstrumentalVelocity = false;  // 15
  bool ProofDifference = false;       // 16
  bool RoundNumber = false;           // 17
  bool TimeOfDayFired = false;        // 18
  bool TargetCoordinates = false;     // 19
  bool TimeOfFlight = false;          // 20
  bool BallisticCoefficient = false;  // 21
  bool DownrangeVelocity = false;     // 22
  bool BurstRateOfFire = false;       // 23 Measured[18]: a burst test
  bool BurstInstVelocity = false;     // 24
  bool BurstEpochTime = false;        // 25 Measured[20]

  static constexpr int kCount = 26;
  static constexpr int kEquipmentCount = 5;

  // Flag i (0..25) in the order above; an index outside that range is a programming error and
  // throws std::out_of_range.
  bool& operator[](int i);
  bool operator[](int i) const;

  // The built-in default setup: muzzle screens, three screens, velocity, proof difference and
  // round number.
  static TMeasurementFlags Defaults();
  bool operator==(const TMeasurementFlags&) const = default;
};

// Flags to and from a record's Equipment[0..4] and Measured[0..20].
TMeasurementFlags FlagsFromRecord(const TTestRecord& rec);
void FlagsToRecord(const TMeasurementFlags& flags, TTestRecord& rec);

// No value: signed quantities hold -99999 and count when above -99998; positive quantities
// count when above 0.
inline constexpr double kNoValue = -99999.0;
inline bool HasSignedValue(double v) {
  return v > -99998.0;
}
inline bool HasPositiveValue(double v) {
  return v > 0.0;
}

// The computed results of one shot, in stored English units; memory only.
struct TShotResultRecord {
  double Velocity = 0;        // ft/s, screens 1 to 3 (burst: start to stop screen)
  double ProofDiff = 0;       // ft/s, signed
  double SpareTime = 0;       // reserved
  double TimeOfFlight = 0;    // s
  double DownrangeVel = 0;    // ft/s
  double DownrangeProof = 0;  // reserved
  double BC = 0;
  double TargetX = 0;  // in, signed
  double TargetY = 0;  // in, signed
  double PeakA = 0, AreaA = 0, RiseA = 0, TimeA = 0;
  double PeakB = 0, AreaB = 0, RiseB = 0, TimeB = 0;
  int Spare136 = 0;
  double EpochTime = 0;   // burst: s since the first shot
  double RateOfFire = 0;  // burst: rounds/min from the previous shot
  TDateTime TimeFired = 0;

  // The 17 values the shot calculation resets first (Spare136 and TimeFired are kept).
  void ResetValues();
};

// An impact counts as a hit, for the target views, the report's target plot, the group geometry
// and the target statistics alike, when both its coordinates are values (above -99998) and
// finite: a shot with an x and no y is no hit. Whether the shot is omitted is the caller's test.
inline bool IsHit(double x, double y) {
  return HasSignedValue(x) && HasSignedValue(y) && std::isfinite(x) && std::isfinite(y);
}
inline bool IsHit(const TShotResultRecord& shot) {
  return IsHit(shot.TargetX, shot.TargetY);
}

inline constexpr int kShotTableSize = 420;

// One shot as decoded from the instrument's data set.
struct TRawShotRecord {
  std::uint8_t Valid = 0;  // 1 when a data set was decoded into the record
  std::string Kind;        // String[1]: kind letter of field 0
  int BurstCount = 0;
  int BurstStart = 0;
  int FireTime = 0;
  int Screen1 = 0, Screen2 = 0, Screen3 = 0;
  int MicA = 0, MicB = 0, MicC = 0, MicD = 0;
  int ThresholdTime = 0;
  std::array<int, kPressureSamples> ChannelA{};  // burst: kept start times
  std::array<int, kPressureSamples> ChannelB{};  // burst: kept stop times
  std::uint8_t RefSource = 0;                    // 1 none, 2 fire time, 3 threshold time, 4 screen 1
  int RefTime = 0;
};

// Group statistics: five entries (average, standard deviation, high, low, extreme spread) per
// quantity at its base index, plus the group geometry.
using TResultsTable = std::array<double, 94>;
// Single entries of Results: the group geometry of the target.
inline constexpr int ResRadialSD = 46;
inline constexpr int ResGroupSize = 47;
inline constexpr int ResMeanRadius = 48;

// The columns of the testing grid, the printed shot table and the spreadsheet, as the heading
// layout (HeadingLayout.h) builds them. THeadingRecord is the pixel layout of one selection by
// column kind; TColumnTable numbers the columns from 1 and says which column holds each quantity.
inline constexpr int kColumnKinds = 21;  // kinds 0..20; kind 20 is never shown
inline constexpr int kMaxColumns = 20;
inline constexpr int kMaxGroups = 6;

struct THeadingRecord {
  bool Valid = false;  // built and fits
  std::array<bool, kColumnKinds> GroupUsed{};
  std::array<std::string, kColumnKinds> GroupText{};
  std::array<int, kColumnKinds> GroupLeft{};
  std::array<int, kColumnKinds> GroupRight{};
  std::array<bool, kColumnKinds> ColumnUsed{};
  std::array<std::string, kColumnKinds> ColumnTitle{};
  std::array<int, kColumnKinds> ColumnLeft{};
  std::array<int, kColumnKinds> ColumnRight{};

  bool operator==(const THeadingRecord&) const = default;
};

// Arrays keep the 1-based numbering of columns and groups: entry 0 is never written.
struct TColumnTable {
  int Margin = 0;                            // x of the sample heading on the images
  std::array<int, kMaxGroups + 1> GroupX{};  // left x of group g, from the layout origin
  std::array<std::string, kMaxGroups + 1> GroupText{};
  std::array<int, kMaxGroups + 1> GroupColumn{};  // first column under group g
  std::array<int, kMaxColumns + 2> ColumnX{};     // left x of column c; [ColumnCount + 1] the right edge
  std::array<std::string, kMaxColumns + 1> ColumnTitle{};
  int GroupCount = 0;
  int ColumnCount = 0;
  // Column of each quantity, 0 = not shown. The horizontal impact is the column before ColVert.
  int ColVel = 0, ColTOF = 0;
  int TOFGroup = 0;  // group heading over the time-of-flight column, 0 = none
  int ColVelT = 0, ColBC = 0, ColVert = 0, ColEpoch = 0, ColRate = 0;
  int ColRnd = 0, ColTime = 0, ColPrf = 0;
  int ColPeakA = 0, ColTimeA = 0, ColRiseA = 0, ColAreaA = 0;
  int ColPeakB = 0, ColTimeB = 0, ColRiseB = 0, ColAreaB = 0;

  bool operator==(const TColumnTable&) const = default;

  // Column c (1..ColumnCount) exists; every reader checks a column number with this.
  bool HasColumn(int c) const { return c >= 1 && c <= ColumnCount; }
  // Width of column c in pixels; 0 for a column that does not exist.
  int ColumnWidth(int c) const { return HasColumn(c) ? ColumnX[c + 1] - ColumnX[c] : 0; }
  // Title of column c; empty for a column that does not exist.
  std::string Title(int c) const { return HasColumn(c) ? ColumnTitle[c] : std::string(); }
};

// An item of SelectionList: its text and the record number attached to it.
struct TSelectionItem {
  std::string text;
  int record = 0;
};
using TSelectionList = std::vector<TSelectionItem>;

// Records and file access.
extern TTestRecord CurrentTest;
extern TTestRecord TestBackup;
extern TGunRecord CurrentGun;
extern TLoadRecord CurrentLoad;
extern TOldTestRecord OldTestBuffer;
extern TTestHeader TestHeader;
extern TNameHeader NameHeader;
extern int FileErrorState;
extern std::string FileErrorText;
extern int ReadOpenMode;
extern int WriteOpenMode;
extern int FoundRecord;
extern bool FileTooLargeShown;
extern std::string ProgramFolder;
extern std::string DataFolder;
extern std::string TempFile;

// Open modes set at start-up.
inline constexpr int kReadOpenMode = 32;   // read access, others may read but not write
inline constexpr int kWriteOpenMode = 18;  // read and write access, no sharing

// Settings, units and entry parameters; arrays are indexed 1..50 ([0] unused).
inline constexpr int kParamCount = 50;
// The entries that other tables single out: the ballistic coefficient, and the target, whose
// decimals are those of target coordinates and sizes.
inline constexpr int kParamBC = 32;
inline constexpr int kParamTarget = 50;
extern TProgramSettings Settings;
extern TUnitsTable Units;
extern bool EnglishInEffect;
extern double ParamMinRange[kParamCount + 1];
extern double ParamMaxRange[kParamCount + 1];
extern double ParamDefault[kParamCount + 1];
extern int ParamDPFormat[kParamCount + 1];
extern int ParamWidthFormat[kParamCount + 1];
extern bool ParamActive[kParamCount + 1];
extern bool EntryError;
extern int DefaultPressFilter;
extern int PressFilterA;
extern int PressFilterB;
extern char LocaleDecimalChar;
extern double CurveStripScale;
extern TColor HeadingColor;
extern TColor CurveColorA;
extern TColor CurveColorB;
extern TColor OmittedCurveColor;
extern TColor BackgroundColor;

// Test set-up and the instrument.
extern TMeasurementFlags MeasurementFlags;
extern THeadingRecord HeadingLayout;   // layout of the current selection
extern THeadingRecord HeadingScratch;  // scratch layout of the fit test
extern TColumnTable ColumnTable;
extern int LinkErrorCode;
extern bool DataWaiting;
extern bool DeviceOpen;
extern bool AbortRequested;
extern TRawShotRecord RawShot;
extern bool LinkConnected;
extern std::string TestCommand;
extern int TestOption;
extern bool EightMsTest;
extern bool EightMsAllowed;

// Shots and results; per-shot arrays are indexed by shot number ([0] unused).
extern int ShotCount;
extern bool ShotPresent[kShotTableSize + 1];
extern TShotResultRecord ShotTable[kShotTableSize + 1];
extern std::string MissingMics[kMaxNormalShots + 1];
extern bool ShotErrorsFound;
extern TPressureSamples PressSamplesA;
extern TPressureSamples PressSamplesB;
extern TResultsTable Results;
extern int HighlightedShot;
extern TColor ShotCurveColors[kMaxNormalShots + 1];
extern int TargetCenterX;
extern int TargetCenterY;
extern double TargetPixelScale;
extern double TargetHalfSize;
extern double TargetDiagScale;
extern double GroupCenterX, GroupCenterY, HitMinX, HitMaxX, HitMinY, HitMaxY;

// Record browser, reports and windows.
extern TSelectionList SelectionList;
extern int DataDirMode;
extern bool DataDirTemplates;
extern int PickResult;
extern int RenameRecord;
extern int NameListKind;
extern std::string PickedName;
extern bool PrintRequest;
extern bool TitleRequest;
extern bool AutoReportRequest;
extern bool AutoExportRequest;
extern bool ReportFolderExists;
extern bool ExportFolderExists;
extern std::string AboutCaption;
extern bool SummaryOpen;
extern bool PressureOpen;
extern bool TargetOpen;

// Constant tables.
extern const std::array<const char*, 32> LinkErrorMessages;
extern const std::array<const char*, 50> ParameterNames;  // parameter k at [k-1]
extern const std::array<const char*, 9> FilterDisplayNames;
extern const std::array<const char*, 9> FilterKeyNames;

// Puts every variable above back to its start value (all zero), as before the main window is
// created, then runs every registered reset. For tests and for a fresh start.
void ResetProgramState();

// A module with program-wide state of its own (the drag table, the atmosphere, the target
// solution, the report-run table ...) registers the routine that puts it back to its start, so
// that ResetProgramState reaches it without this unit knowing the module. Registering is done
// once, from a namespace-scope initialiser of the module's own source file; the result is true so
// that it can initialise a constant.
using StateReset = void (*)();
bool RegisterStateReset(StateReset reset);

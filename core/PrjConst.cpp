/*
 * Defines the program-wide variables and constant tables declared in PrjConst.h, together with the
 * helpers behind TMeasurementFlags and TShotResultRecord. Flag access by number goes through a
 * table of member pointers. This lets FlagsFromRecord and FlagsToRecord copy the first five flags
 * to and from Equipment and the rest to and from Measured in one loop each. ResetProgramState
 * returns every variable here to zero or its default-constructed value and then calls each routine
 * other modules added through RegisterStateReset.
 */
#include "PrjConst.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
using FlagMember = bool TMeasurementFlags::*;
// Position i must be flag i, in the order of the struct's members and the record layout, because
// operator[] and the record copies rely on it.
constexpr FlagMember kFlagMembers[TMeasurementFlags::kCount] = {
    &TMeasurementFlags::EquipPressXducers,   &TMeasurementFlags::EquipXducerAB,
    &TMeasurementFlags::EquipMuzzleScreens,  &TMeasurementFlags::EquipThreeScreens,
    &TMeasurementFlags::EquipAcousticTarget, &TMeasurementFlags::PressCurveA,
    &TMeasurementFlags::PeakPressA,          &TMeasurementFlags::TimeToPeakA,
    &TMeasurementFlags::RiseTimeA,           &TMeasurementFlags::AreaUnderCurveA,
    &TMeasurementFlags::PressCurveB,         &TMeasurementFlags::PeakPressB,
    &TMeasurementFlags::TimeToPeakB,         &TMeasurementFlags::RiseTimeB,
    &TMeasurementFlags::AreaUnderCurveB,     &TMeasurementFlags::InstrumentalVelocity,
    &TMeasurementFlags::ProofDifference,     &TMeasurementFlags::RoundNumber,
    &TMeasurementFlags::TimeOfDayFired,      &TMeasurementFlags::TargetCoordinates,
    &TMeasurementFlags::TimeOfFlight,        &TMeasurementFlags::BallisticCoefficient,
    &TMeasurementFlags::DownrangeVelocity,   &TMeasurementFlags::BurstRateOfFire,
    &TMeasurementFlags::BurstInstVelocity,   &TMeasurementFlags::BurstEpochTime,
};

// Bounds check shared by both operator[] overloads; the array holds exactly kCount entries.
FlagMember FlagAt(int i) {
  if (i < 0 || i >= TMeasurementFlags::kCount) throw std::out_of_range("measurement flag index");
  return kFlagMembers[i];
}

template <typename T>
void Zero(T& v) {
  // Byte-wise zeroing suits only types without members that manage memory; string-holding types
  // such as THeadingRecord and TRawShotRecord are reset by assignment instead.
  std::memset(static_cast<void*>(&v), 0, sizeof(T));
}

// Built on first use, so that modules may register from their static initialisers in any order.
std::vector<StateReset>& RegisteredResets() {
  static std::vector<StateReset> resets;
  return resets;
}
}  // namespace

bool& TMeasurementFlags::operator[](int i) {
  // Applies the member pointer to this object, so the returned reference is the named field
  // itself.
  return this->*FlagAt(i);
}
bool TMeasurementFlags::operator[](int i) const {
  return this->*FlagAt(i);
}

TMeasurementFlags TMeasurementFlags::Defaults() {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = true;
  f.EquipThreeScreens = true;
  f.InstrumentalVelocity = true;
  f.ProofDifference = true;
  f.RoundNumber = true;
  return f;
}

TMeasurementFlags FlagsFromRecord(const TTestRecord& rec) {
  TMeasurementFlags f;
  // Flags 0..4 come from Equipment[0..4]; flag 5 onward comes from Measured[0] upward, so flag 25
  // reads Measured[20].
  for (int i = 0; i < TMeasurementFlags::kEquipmentCount; ++i) f[i] = rec.Equipment[i];
  for (int i = TMeasurementFlags::kEquipmentCount; i < TMeasurementFlags::kCount; ++i)
    f[i] = rec.Measured[i - TMeasurementFlags::kEquipmentCount];
  return f;
}

void FlagsToRecord(const TMeasurementFlags& f, TTestRecord& rec) {
  for (int i = 0; i < TMeasurementFlags::kEquipmentCount; ++i) rec.Equipment[i] = f[i];
  // Mirror of FlagsFromRecord, with the same index shift of kEquipmentCount.
  for (int i = TMeasurementFlags::kEquipmentCount; i < TMeasurementFlags::kCount; ++i)
    rec.Measured[i - TMeasurementFlags::kEquipmentCount] = f[i];
}

void TShotResultRecord::ResetValues() {
  // kNoValue makes HasSignedValue and HasPositiveValue both report no value for each listed field.
  for (double* v :
       {&Velocity, &ProofDiff, &SpareTime, &TimeOfFlight, &DownrangeVel, &DownrangeProof, &BC, &TargetX,
        &TargetY, &PeakA, &AreaA, &RiseA, &TimeA, &PeakB, &AreaB, &RiseB, &TimeB, &EpochTime, &RateOfFire})
    *v = kNoValue;
}

// Namespace-scope objects have static storage, so they are zeroed before any constructor runs and
// live for the whole run.
TTestRecord CurrentTest;
TTestRecord TestBackup;
TGunRecord CurrentGun;
TLoadRecord CurrentLoad;
TOldTestRecord OldTestBuffer;
TTestHeader TestHeader;
TNameHeader NameHeader;
int FileErrorState = 0;
std::string FileErrorText;
// Both open modes start at 0 here; the header's kReadOpenMode and kWriteOpenMode are the values
// set at start-up.
int ReadOpenMode = 0;
int WriteOpenMode = 0;
int FoundRecord = 0;
bool FileTooLargeShown = false;
std::string ProgramFolder;
std::string DataFolder;
std::string TempFile;

TProgramSettings Settings;
TUnitsTable Units;
bool EnglishInEffect = false;
// Each parameter array has one extra slot so parameter k sits at index k; index 0 stays unused.
double ParamMinRange[kParamCount + 1];
double ParamMaxRange[kParamCount + 1];
double ParamDefault[kParamCount + 1];
int ParamDPFormat[kParamCount + 1];
int ParamWidthFormat[kParamCount + 1];
bool ParamActive[kParamCount + 1];
bool EntryError = false;
int DefaultPressFilter = 0;
// Filter indexes as PressureFilterFor reads them: 0 and 1 leave the curve unfiltered, 2..8 select
// a filter.
int PressFilterA = 0;
int PressFilterB = 0;
char LocaleDecimalChar = '\0';
double CurveStripScale = 0;
TColor HeadingColor = 0;
TColor CurveColorA = 0;
TColor CurveColorB = 0;
TColor OmittedCurveColor = 0;
TColor BackgroundColor = 0;

TMeasurementFlags MeasurementFlags;
THeadingRecord HeadingLayout;
THeadingRecord HeadingScratch;
TColumnTable ColumnTable;
int LinkErrorCode = 0;
bool DataWaiting = false;
bool DeviceOpen = false;
bool AbortRequested = false;
TRawShotRecord RawShot;
bool LinkConnected = false;
std::string TestCommand;
int TestOption = 0;
bool EightMsTest = false;
bool EightMsAllowed = false;

int ShotCount = 0;
// Sized kShotTableSize + 1 so that shot numbers index directly, leaving entry 0 unused.
bool ShotPresent[kShotTableSize + 1];
TShotResultRecord ShotTable[kShotTableSize + 1];
std::string MissingMics[kMaxNormalShots + 1];
bool ShotErrorsFound = false;
TPressureSamples PressSamplesA;
TPressureSamples PressSamplesB;
TResultsTable Results{};
int HighlightedShot = 0;
TColor ShotCurveColors[kMaxNormalShots + 1];
int TargetCenterX = 0;
int TargetCenterY = 0;
double TargetPixelScale = 0;
double TargetHalfSize = 0;
double TargetDiagScale = 0;
double GroupCenterX = 0, GroupCenterY = 0, HitMinX = 0, HitMaxX = 0, HitMinY = 0, HitMaxY = 0;

TSelectionList SelectionList;
int DataDirMode = 0;
bool DataDirTemplates = false;
int PickResult = 0;
int RenameRecord = 0;
int NameListKind = 0;
std::string PickedName;
bool PrintRequest = false;
bool TitleRequest = false;
bool AutoReportRequest = false;
bool AutoExportRequest = false;
bool ReportFolderExists = false;
bool ExportFolderExists = false;
std::string AboutCaption;
bool SummaryOpen = false;
bool PressureOpen = false;
bool TargetOpen = false;

// Looked up by position, with entry 0 the text for success.
const std::array<const char*, 32> LinkErrorMessages = {
    "OK",
    "Error while looking for Quellon",
    "Error, no Quellon hardware found",
    "Error finding Quellon",
    "Error opening Quellon USB port",
    "Error configuring Quellon",
    "Error closing USB port",
    "Error reading USB for reset",
    "Error, Quellon not reseting within 15 seconds",
    "Error clearing reset signal",
    "Error setting reset signal",
    "Error reading from USB port",
    "Error writing while testing ready state",
    "Error reading while testing ready state",
    "Error, invalid device S/N",
    "Error writing data set done char",
    "Error writing initial request for data set",
    "User Aborted",
    "Error reading data set",
    "Error writing request for data set",
    "Error in the number of characters sent to USB port",
    "Error, more than the expected number of fields in a data block",
    "Error, not receiving data. Aborted data xfer",
    "Error, Invalid Checksum",
    "Error writing character to USB port",
    "Error, Purge In USB port",
    "Error, Purge Out USB port",
    "Error writing string to USB port",
    "Error, Quellon failed to acknowledge command",
    "Error, Quellon failed to acknowledge command option",
    "Error, Quellon is not responding as expected",
    "Error reading USB status",
};

// Built by an immediately invoked lambda, so the table is filled once during static
// initialisation.
const std::array<const char*, 50> ParameterNames = [] {
  std::array<const char*, 50> names{};
  // Unnamed parameters get an empty string rather than a null pointer.
  names.fill("");
  const std::pair<int, const char*> named[] = {
      {1, "TestName"},  {2, "MuzlToScr1"},  {3, "Scr1ToScr3"}, {5, "MuzlToTrgt"},  {6, "TrgtSize"},
      {7, "Temp"},      {8, "Humid"},       {9, "Alt"},        {10, "Baro"},       {15, "GunName"},
      {27, "OffsetA"},  {28, "LoadName"},   {30, "BullWgt"},   {32, "BC"},         {34, "PowderWgt"},
      {38, "PCPressB"}, {39, "OffsetB"},    {43, "PCPressA"},  {44, "PressVoltA"}, {45, "PressVoltB"},
      {46, "VelCrctn"}, {47, "PressCrctn"}, {50, "Target"},
  };
  // Parameter k goes to slot k-1, so parameter 50 lands in the last of the 50 slots.
  for (auto [k, name] : named) names[k - 1] = name;
  return names;
}();

// Indexed by filter index 0..8; entries 2..8 name the filters in the order of the coefficient
// tables in PressureAnalysis.cpp.
const std::array<const char*, 9> FilterDisplayNames = {
    "Use default",
    "No filtering",
    "Butterworth 22kHz 1st order",
    "Butterworth 22kHz 2nd order",
    "Butterworth 22kHz 3rd order",
    "Bessel 22kHz 2nd order",
    "Bessel 22kHz 4th order",
    "Bessel 10kHz 2nd order",
    "Bessel 10kHz 4th order",
};

// Same indexing as FilterDisplayNames.
const std::array<const char*, 9> FilterKeyNames = {
    "NotDefined", "NoneAtAll", "Butterworth221", "Butterworth222", "Butterworth223",
    "Bessel222",  "Bessel224", "Bessel102",      "Bessel104",
};

void ResetProgramState() {
  // Record-type globals are zeroed byte-wise; globals holding strings or vectors are cleared or
  // reassigned further down.
  Zero(CurrentTest);
  Zero(TestBackup);
  Zero(CurrentGun);
  Zero(CurrentLoad);
  Zero(OldTestBuffer);
  Zero(TestHeader);
  Zero(NameHeader);
  FileErrorState = 0;
  FileErrorText.clear();
  ReadOpenMode = 0;
  WriteOpenMode = 0;
  FoundRecord = 0;
  FileTooLargeShown = false;
  ProgramFolder.clear();
  DataFolder.clear();
  TempFile.clear();

  Settings = TProgramSettings{};
  Units = TUnitsTable{};
  EnglishInEffect = false;
  Zero(ParamMinRange);
  Zero(ParamMaxRange);
  Zero(ParamDefault);
  Zero(ParamDPFormat);
  Zero(ParamWidthFormat);
  Zero(ParamActive);
  EntryError = false;
  DefaultPressFilter = 0;
  PressFilterA = 0;
  PressFilterB = 0;
  LocaleDecimalChar = '\0';
  CurveStripScale = 0;
  // Chained assignment sets all five colours to 0.
  HeadingColor = CurveColorA = CurveColorB = OmittedCurveColor = BackgroundColor = 0;

  MeasurementFlags = TMeasurementFlags{};
  HeadingLayout = HeadingScratch = THeadingRecord{};
  ColumnTable = TColumnTable{};
  LinkErrorCode = 0;
  DataWaiting = DeviceOpen = AbortRequested = false;
  RawShot = TRawShotRecord{};
  LinkConnected = false;
  TestCommand.clear();
  TestOption = 0;
  EightMsTest = EightMsAllowed = false;

  ShotCount = 0;
  Zero(ShotPresent);
  // Each entry takes its default member values, all zero, by assignment rather than memset.
  for (auto& s : ShotTable) s = TShotResultRecord{};
  for (auto& m : MissingMics) m.clear();
  ShotErrorsFound = false;
  Zero(PressSamplesA);
  Zero(PressSamplesB);
  // All 94 group statistics go back to 0.
  Results.fill(0);
  HighlightedShot = 0;
  Zero(ShotCurveColors);
  TargetCenterX = TargetCenterY = 0;
  TargetPixelScale = TargetHalfSize = TargetDiagScale = 0;
  GroupCenterX = GroupCenterY = HitMinX = HitMaxX = HitMinY = HitMaxY = 0;

  SelectionList.clear();
  DataDirMode = 0;
  DataDirTemplates = false;
  PickResult = 0;
  RenameRecord = 0;
  NameListKind = 0;
  PickedName.clear();
  PrintRequest = TitleRequest = AutoReportRequest = AutoExportRequest = false;
  ReportFolderExists = ExportFolderExists = false;
  AboutCaption.clear();
  SummaryOpen = PressureOpen = TargetOpen = false;

  // Registered routines run last, after every variable above is reset, in the order they were
  // registered.
  for (StateReset reset : RegisteredResets()) reset();
}

bool RegisterStateReset(StateReset reset) {
  // A null routine is ignored; duplicates are not checked, so a routine registered twice runs
  // twice.
  if (reset) RegisteredResets().push_back(reset);
  return true;
}

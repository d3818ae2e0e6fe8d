/*
 * Sets up the display units and the entry parameters' range and format tables from INI data.
 * ReadMeasurementUnits chooses metric or English: with metric units it reads each label and factor
 * from the units file, and with English units it copies the built-in English values. It then
 * derives every inverse from its factor and writes the unit captions through UI(). Tables of
 * member pointers drive these loops, so a new unit or caption is one row in kLabels, kFactors or
 * kCaptions.
 */
#include "Units.h"

#include <cmath>
#include <string>

#include "Helpers.h"
#include "IniFile.h"
#include "PrjConst.h"
#include "SettingsText.h"
#include "UserInterface.h"

// Held at 0 or 1: ReadParameterTables clamps what it reads, and the reset callback below puts it
// back to 0.
int VelocityDPFormat = 0;

namespace {

[[maybe_unused]] const bool kResetRegistered = RegisterStateReset([] { VelocityDPFormat = 0; });

// Passed to LeftChars only for labels read from the units file; the English labels are stored as
// they stand.
constexpr int kLabelLength = 9;

// One label: its key in the units file, the TUnitsTable member it fills, the default passed to
// ReadString under metric units, and the value stored under English units.
struct LabelKey {
  const char* key;
  std::string TUnitsTable::*field;
  const char* metric;
  const char* english;
};

// Labels are Windows-1252 text: "\xB0" is the degree sign.
const LabelKey kLabels[] = {
    {"LabelDist1", &TUnitsTable::LabelDist1, "meters", "feet"},
    {"LabelDist0", &TUnitsTable::LabelDist0, "m", "ft"},
    {"LabelDist2", &TUnitsTable::LabelDist2, "meters", "yards"},
    {"LabelDist3", &TUnitsTable::LabelDist3, "cm", "inches"},
    {"LabelDist4", &TUnitsTable::LabelDist4, "mm", "inches"},
    {"LabelDist5", &TUnitsTable::LabelDist5, "cm", "in"},
    {"LabelSpeed", &TUnitsTable::LabelSpeed, "MPS", "MPH"},
    {"LabelTemp", &TUnitsTable::LabelTemp,
     "\xB0"
     "C",
     "\xB0"
     "F"},
    {"LabelBulWgt", &TUnitsTable::LabelBulWgt, "grams", "grains"},
    {"LabelWgt1", &TUnitsTable::LabelWgt1, "grams", "grains"},
    {"LabelWgt2", &TUnitsTable::LabelWgt2, "kg", "lb"},
    {"LabelVel", &TUnitsTable::LabelVel, "mps", "fps"},
    {"LabelBaroPress", &TUnitsTable::LabelBaroPress, "mm Hg", "in Hg"},
    {"LabelPress", &TUnitsTable::LabelPress, "bars", "PSI"},
    {"LabelEnergy", &TUnitsTable::LabelEnergy, "Joules", "ft-lbs"},
};

// One factor and, for every row but the temperature offset, the member that takes its reciprocal.
// The metric default is a float, so it reaches the double member with float precision: 0.3048f is
// not exactly 0.3048. The English value is 1 for each multiplier and 0 for the offset, so English
// units leave every value as it is.
struct FactorKey {
  const char* key;
  double TUnitsTable::*field;
  double TUnitsTable::*inverse;  // null for the temperature offset
  float metric;
  double english;
};

const FactorKey kFactors[] = {
    {"CvrtDist1", &TUnitsTable::CvrtDist1, &TUnitsTable::InvCvrtDist1, 0.3048f, 1},
    {"CvrtDist2", &TUnitsTable::CvrtDist2, &TUnitsTable::InvCvrtDist2, 0.9144f, 1},
    {"CvrtDist3-5", &TUnitsTable::CvrtDist3to5, &TUnitsTable::InvCvrtDist3to5, 2.540f, 1},
    {"CvrtDist4", &TUnitsTable::CvrtDist4, &TUnitsTable::InvCvrtDist4, 25.40f, 1},
    {"CvrtSpeed", &TUnitsTable::CvrtSpeed, &TUnitsTable::InvCvrtSpeed, 0.44704f, 1},
    {"CvrtTempMult", &TUnitsTable::CvrtTempMult, &TUnitsTable::InvCvrtTempMult, 0.555555f, 1},
    {"CvrtTempOffset", &TUnitsTable::CvrtTempOffset, nullptr, 32.0f, 0},
    {"CvrtBulWgt", &TUnitsTable::CvrtBulWgt, &TUnitsTable::InvCvrtBulWgt, 0.06479891f, 1},
    {"CvrtWgt1", &TUnitsTable::CvrtWgt1, &TUnitsTable::InvCvrtWgt1, 0.06479891f, 1},
    {"CvrtWgt2", &TUnitsTable::CvrtWgt2, &TUnitsTable::InvCvrtWgt2, 0.45359f, 1},
    {"CvrtVel", &TUnitsTable::CvrtVel, &TUnitsTable::InvCvrtVel, 0.3048f, 1},
    {"CvrtBaroPress", &TUnitsTable::CvrtBaroPress, &TUnitsTable::InvCvrtBaroPress, 25.40f, 1},
    {"CvrtPress", &TUnitsTable::CvrtPress, &TUnitsTable::InvCvrtPress, 0.0689476f, 1},
    {"CvrtEnergy", &TUnitsTable::CvrtEnergy, &TUnitsTable::InvCvrtEnergy, 1.35582f, 1},
    {"CvrtArea", &TUnitsTable::CvrtArea, &TUnitsTable::InvCvrtArea, 1.0f, 1},
};

// Unit captions of the main window's labels beside the entry fields.
struct Caption {
  const char* label;
  std::string TUnitsTable::*text;
  const char* prefix;
};

// Several labels share one unit text, and the prefix goes before it; with English units, LabelPCPA
// and LabelPCPB read "PC/PSI".
const Caption kCaptions[] = {
    {"Label15", &TUnitsTable::LabelDist1, ""},        {"Label16", &TUnitsTable::LabelDist1, ""},
    {"Label18", &TUnitsTable::LabelDist1, ""},        {"Label22", &TUnitsTable::LabelDist1, ""},
    {"Label19", &TUnitsTable::LabelDist3, ""},        {"Label20", &TUnitsTable::LabelTemp, ""},
    {"Label23", &TUnitsTable::LabelBaroPress, ""},    {"Label58", &TUnitsTable::LabelBulWgt, ""},
    {"Label59", &TUnitsTable::LabelWgt1, ""},         {"LabelOffsetA", &TUnitsTable::LabelPress, ""},
    {"LabelOffsetB", &TUnitsTable::LabelPress, ""},   {"LabelPCPA", &TUnitsTable::LabelPress, "PC/"},
    {"LabelPCPB", &TUnitsTable::LabelPress, "PC/"},   {"LabelPPVA", &TUnitsTable::LabelPress, ""},
    {"LabelPPVB", &TUnitsTable::LabelPress, ""},      {"LabelGunUnit17", &TUnitsTable::LabelVel, ""},
    {"LabelGunUnit18", &TUnitsTable::LabelPress, ""},
};

// A factor of the units file: read like the settings file's numbers. A factor that has an
// inverse must be a finite number other than 0; anything else gives the default.
double ReadFactor(const IniFile& ini, const FactorKey& f) {
  double v = ReadSettingsNumber(ini, kSectionMeasurementUnits, f.key, f.metric);
  // Example: a units file giving CvrtSpeed as 0 yields 0.44704f instead, so the reciprocal taken
  // later never divides by zero; CvrtTempOffset has no inverse and may be 0.
  if (f.inverse && (v == 0.0 || !std::isfinite(v))) v = f.metric;
  return v;
}
}  // namespace

void ReadParameterTables(const IniFile& ini) {
  for (int k = 1; k <= kParamCount; ++k) {
    // ParameterNames is 0-based while the Param tables are filled from index 1, so parameter k
    // takes name k-1; index 0 is not written here.
    const std::string p = ParameterNames[static_cast<std::size_t>(k - 1)];
    ParamMinRange[k] = ReadSettingsNumber(ini, kSectionRangeFormat, p + "MinRange", 0.0f);
    ParamMaxRange[k] = ReadSettingsNumber(ini, kSectionRangeFormat, p + "MaxRange", 999999.0f);
    ParamDefault[k] = ReadSettingsNumber(ini, kSectionRangeFormat, p + "Default", 0.0f);
    ParamDPFormat[k] = ini.ReadInteger(kSectionRangeFormat, p + "DPFormat", 2);
    ParamWidthFormat[k] = ini.ReadInteger(kSectionRangeFormat, p + "WidthFormat", 7);
  }
  int dp = ini.ReadInteger(kSectionRangeFormat, "VelocityDPFormat", 0);
  // Example: a stored 5 gives 1, and -2 gives 0.
  VelocityDPFormat = dp < 0 ? 0 : (dp > 1 ? 1 : dp);
}

void ReadMeasurementUnits() {
  const std::string path = DataFolder + kUnitsFileName;
  // Checked before the branch below, so a missing units file takes the English path; the switch is
  // written into Settings itself.
  if (!Settings.UseEnglishUnits && !FileExists(path)) {
    UI().ShowMessage(
        std::string("English units will be used because the Metric units definition file is missing.") +
            "\r\n\r\n" + "Can't find: " + path,
        MsgKind::Error, MsgButtons::Ok);
    Settings.UseEnglishUnits = true;
  }

  if (!Settings.UseEnglishUnits) {
    EnglishInEffect = false;
    IniFile ini(path);
    for (const LabelKey& l : kLabels)
      Units.*l.field = LeftChars(ini.ReadString(kSectionMeasurementUnits, l.key, l.metric), kLabelLength);
    for (const FactorKey& f : kFactors) Units.*f.field = ReadFactor(ini, f);
  } else {
    EnglishInEffect = true;
    for (const LabelKey& l : kLabels) Units.*l.field = l.english;
    for (const FactorKey& f : kFactors) Units.*f.field = f.english;
  }

  // Runs after either branch: English factors of 1 give inverses of 1, and metric factors are ones
  // ReadFactor has kept nonzero and finite.
  for (const FactorKey& f : kFactors)
    if (f.inverse) Units.*f.inverse = 1.0 / (Units.*f.field);

  // Needs Units filled first; with the NullUserInterface installed, the captions go nowhere.
  for (const Caption& c : kCaptions) UI().SetLabelCaption(c.label, std::string(c.prefix) + Units.*c.text);

  BackgroundColor = 0xF0F0F0;
}

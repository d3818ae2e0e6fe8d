/*
 * Checks the text an operator typed into a setup-page parameter edit. EntryCheckOf picks a length
 * check, a range check or no check from the parameter number. CheckSetupEntryText runs the check
 * without side effects and returns the text to put back plus any box text. CheckSetupEntry then
 * stores the outcome in EntryError and shows the box. The tables at the end map edit names to
 * parameter numbers and list the controls the page switches between edit and display mode.
 */
#include "SetupEntry.h"

#include <cmath>

#include "Helpers.h"
#include "ParameterValues.h"
#include "UserInterface.h"

namespace {

// The text reads back as a number (a formatted value always does, unless it was no number).
bool ReadsAsNumber(const std::string& text) {
  // NAN is the fallback, so a text that fails to parse is the only way to get NaN here, and isnan
  // detects it.
  return !std::isnan(TextToDouble(text, NAN));
}

std::string WholeNumberText(double v) {
  // Converting infinity or NaN to long long is undefined, so those give "0"; finite values are
  // truncated toward zero, e.g. 3.9 gives "3".
  if (!std::isfinite(v)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(v)));
}

}  // namespace

EntryCheck EntryCheckOf(int k) {
  // The name test comes first, so a parameter that passed both tests would get the length check.
  if (IsNameParameter(k)) return EntryCheck::Length;
  if (IsNumericParameter(k)) return EntryCheck::Range;
  return EntryCheck::None;
}

std::string EntryUnit(int k) {
  switch (ConversionOf(k)) {
    case ParameterConversion::Dist1:
      return " " + Units.LabelDist1;
    case ParameterConversion::Dist3to5:
      return " " + Units.LabelDist3;
    case ParameterConversion::Temperature:
      return " " + Units.LabelTemp;
    case ParameterConversion::Dist4:
      return " " + Units.LabelBaroPress;
    case ParameterConversion::Press:
      return " " + Units.LabelPress;
    case ParameterConversion::PressPerUnit:
      return " PC/" + Units.LabelPress;
    case ParameterConversion::BulWgt:
      return " " + Units.LabelBulWgt;
    case ParameterConversion::Wgt1:
      return " " + Units.LabelWgt1;
    case ParameterConversion::Plain:
      // Among plain parameters only parameter 8 gets a unit, a percent sign.
      return k == 8 ? " %" : "";
    case ParameterConversion::None:
      break;
  }
  // Reached for None and for any value outside the enum; the limits are then shown without a unit.
  return {};
}

TSetupEntryResult CheckSetupEntryText(int k, const std::string& text) {
  TSetupEntryResult r;
  const std::string t = TrimText(text);
  r.result = t;
  switch (EntryCheckOf(k)) {
    case EntryCheck::Length:
      // The length is compared as a double, e.g. a minimum of 3 rejects the trimmed "AB" (size 2).
      if (static_cast<double>(t.size()) < ParamMinRange[k]) {
        r.error = true;
        r.message = "  <<< Length Error >>>\r\n\r\nThe minimum length for this\r\nparameter is " +
                    WholeNumberText(ParamMinRange[k]) + " characters.";
      }
      break;
    case EntryCheck::Range: {
      // Text that is no number takes the default converted to displayed units, so an empty or
      // garbled entry becomes the default rather than an error.
      const float d = TextToSingle(t, static_cast<float>(DisplayValue(k, ParamDefault[k])));
      const std::string f = ParameterNumberText(k, d);
      // The formatted text is read back and converted to stored units, because the limits in
      // ParamMinRange and ParamMaxRange are compared in stored units below.
      const float s =
          static_cast<float>(StoredValue(k, TextToSingle(f, static_cast<float>(ParamMinRange[k]))));
      // The oversize test looks at the typed text rather than at d, and ReadsAsNumber(f) makes the
      // read-back fallback irrelevant, since a formatted text that is no number fails here anyway.
      const bool within = !NumberTooLargeForSingle(t) && std::isfinite(d) && ReadsAsNumber(f) &&
                          std::isfinite(s) && s >= ParamMinRange[k] && s <= ParamMaxRange[k];
      if (within) {
        // On success the edit gets the formatted text, not what was typed, so it shows the
        // parameter's own number format.
        r.result = f;
      } else {
        r.error = true;
        const std::string unit = EntryUnit(k);
        // Both limits are converted to displayed units and formatted like the entry, each followed
        // by the same unit text.
        r.message = "  <<< Range Error >>>\r\n\r\nMinumum Value:  " +
                    ParameterNumberText(k, DisplayValue(k, ParamMinRange[k])) + unit + "\r\n" +
                    "Maximum Value:  " + ParameterNumberText(k, DisplayValue(k, ParamMaxRange[k])) + unit;
      }
      break;
    }
    case EntryCheck::None:
      break;
  }
  // The same suffix goes after both the length and the range message.
  if (r.error) r.message += "\r\nError No: 0024";
  return r;
}

bool CheckSetupEntry(int k, const std::string& text, std::string& result) {
  TSetupEntryResult r = CheckSetupEntryText(k, text);
  result = r.result;
  // Set on every call, so a passing entry clears an error left by an earlier one.
  EntryError = r.error;
  // The result and EntryError are already set before the box is shown.
  if (r.error) UI().ShowMessage(r.message, MsgKind::Error, MsgButtons::Ok);
  return !r.error;
}

const std::array<TEntryEdit, 37> kEntryEdits = {{
    {"EditTestName", 1},   {"EditMuzlToScr1", 2},  {"EditScr1ToScr3", 3}, {"EditMuzlToTrgt", 5},
    {"EditTrgtSize", 6},   {"EditTemperature", 7}, {"EditHumidity", 8},   {"EditAltitude", 9},
    {"EditBaroPress", 10}, {"EditXducerIDB", 14},  {"EditGunName", 15},   {"EditMfgModel", 16},
    {"EditCaliber", 17},   {"EditSerNo", 18},      {"EditXducerIDA", 26}, {"EditOffsetPressA", 27},
    {"EditLoadName", 28},  {"EditBullMfg", 29},    {"EditBullWgt", 30},   {"EditBullStyle", 31},
    {"EditBC", 32},        {"EditPowder", 33},     {"EditPowderWgt", 34}, {"EditLotNumber", 35},
    {"EditPrimer", 36},    {"EditBrass", 37},      {"EditGunPCB", 38},    {"EditOffsetPressB", 39},
    {"EditOperator", 41},  {"EditTestBay", 42},    {"EditGunPCA", 43},    {"EditGunPPVA", 44},
    {"EditGunPPVB", 45},   {"EditGun17", 46},      {"EditGun18", 47},     {"EditLoad12", 48},
    {"EditLoad13", 49},
}};

int EntryParameterOfEdit(const std::string& edit) {
  // Linear search; the first row whose name matches wins, and no row holds parameter 0, so 0 marks
  // an unknown edit.
  for (const TEntryEdit& e : kEntryEdits)
    if (edit == e.edit) return e.parameter;
  return 0;
}

const std::array<const char*, 50> kSetupEditControls = {
    "EditTestName",   "EditTestGroup",  "EditOperator",  "EditTestBay",      "EditMuzlToScr1",
    "EditScr1ToScr3", "EditMuzlToTrgt", "EditTrgtSize",  "EditTemperature",  "EditHumidity",
    "EditAltitude",   "EditBaroPress",  "EditTimeBase",  "UpDownTimeBase",   "EditDate",
    "EditTime",       "EditGunName",    "sbnGunName",    "EditMfgModel",     "EditCaliber",
    "EditSerNo",      "EditXducerIDA",  "EditXducerIDB", "EditOffsetPressA", "EditOffsetPressB",
    "cbPressFilterA", "cbPressFilterB", "EditGunPCA",    "EditGunPCB",       "EditGunPPVA",
    "EditGunPPVB",    "EditGun17",      "EditGun18",     "EditLoadName",     "sbnLoadName",
    "sbnDragTable",   "EditBullMfg",    "EditBullWgt",   "EditBullStyle",    "EditBC",
    "EditPowder",     "EditPowderWgt",  "EditLotNumber", "EditPrimer",       "EditBrass",
    "EditLoad12",     "EditLoad13",     "MemoLoadNote",  "sbnCalcHumidity",  "sbnCalcBaroPress",
};

const std::array<const char*, 8> kDisplayModeButtons = {
    "sbnViewPrintout0", "sbnViewPrintout1", "sbnViewPrintout2", "sbnViewPrintout3",
    "sbnViewPrintout5", "sbnViewPrintout6", "sbnViewPrintout7", "sbnViewEquipment4",
};

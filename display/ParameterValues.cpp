/*
 * Converts entry parameters between stored and displayed units, writes their number texts and
 * checks texts typed in the window. ConversionOf picks each parameter's conversion, DisplayValue
 * and StoredValue apply the Units factors in opposite directions, and FormatNumber builds every
 * text from RoundedDecimalDigits. StoredParameterValue and CheckParameterText read a text, convert
 * it to stored units and test it against ParamMinRange and ParamMaxRange, falling back to
 * ParamDefault. ValidateSetup runs CheckParameterText over kSetupChecks in order and stops at the
 * first failure.
 */
#include "ParameterValues.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "Helpers.h"

namespace {

bool InRange(int n) {
  return n >= 1 && n <= kParamCount;
}

// A locale separator of '\0' means the point is used.
char DecimalSeparator() {
  return LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
}

// Parameters 38 and 43 are read in single precision, all others as doubles rounded from single.
double ReadNumber(int n, const std::string& text, double def) {
  if (n == 38 || n == 43) return TextToSingle(text, static_cast<float>(def));
  return TextToDouble(text, def);
}

bool OutOfLimits(int n, double stored) {
  // A value that is no number is never within the limits.
  return !(stored >= ParamMinRange[n] && stored <= ParamMaxRange[n]);
}

}  // namespace

bool NumberTooLargeForSingle(const std::string& text) {
  // Only the text up to the first blank is judged, after trimming.
  std::string t = TrimText(text);
  auto blank = t.find(' ');
  if (blank != std::string::npos) t.resize(blank);
  const char sep = LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
  // When the locale separator is not the point, a text holding a point is no number here and so
  // not too large. The first locale separator becomes a point for from_chars.
  if (sep != '.') {
    if (t.find('.') != std::string::npos) return false;
    auto p = t.find(sep);
    if (p != std::string::npos) t[p] = '.';
  }
  std::string_view v = t;
  // from_chars takes no leading plus sign.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  // Any unread tail means the text is no number, hence not too large.
  if (r.ptr != v.data() + v.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a double: too large, unless it is a tiny fraction ("1e-400").
    return t.find("e-") == std::string::npos && t.find("E-") == std::string::npos;
  }
  // E.g. "1e39" exceeds FLT_MAX (about 3.4e38) and is refused, while "3e38" is not.
  return r.ec == std::errc() && std::fabs(d) > static_cast<double>(FLT_MAX);
}

// Every number not listed, among them the names and the time base 40, has no conversion.
ParameterConversion ConversionOf(int n) {
  switch (n) {
    case 2:
    case 3:
    case 5:
    case 9:
    case 46:
      return ParameterConversion::Dist1;
    case 6:
      return ParameterConversion::Dist3to5;
    case 7:
      return ParameterConversion::Temperature;
    case 8:
    case 32:
      return ParameterConversion::Plain;
    case 10:
      return ParameterConversion::Dist4;
    case 27:
    case 39:
    case 44:
    case 45:
    case 47:
      return ParameterConversion::Press;
    case 30:
      return ParameterConversion::BulWgt;
    case 34:
      return ParameterConversion::Wgt1;
    case 38:
    case 43:
      return ParameterConversion::PressPerUnit;
    default:
      return ParameterConversion::None;
  }
}

bool IsNameParameter(int n) {
  return n == 1 || n == 15 || n == 28;
}

// Temperature subtracts the offset before scaling, and StoredValue scales before adding it back.
// PressPerUnit divides where Press multiplies, and a parameter without a conversion gives 0.
double DisplayValue(int n, double v) {
  switch (ConversionOf(n)) {
    case ParameterConversion::Plain:
      return v;
    case ParameterConversion::Dist1:
      return v * Units.CvrtDist1;
    case ParameterConversion::Dist3to5:
      return v * Units.CvrtDist3to5;
    case ParameterConversion::Dist4:
      return v * Units.CvrtDist4;
    case ParameterConversion::Temperature:
      return (v - Units.CvrtTempOffset) * Units.CvrtTempMult;
    case ParameterConversion::Press:
      return v * Units.CvrtPress;
    case ParameterConversion::PressPerUnit:
      return v / Units.CvrtPress;
    case ParameterConversion::BulWgt:
      return v * Units.CvrtBulWgt;
    case ParameterConversion::Wgt1:
      return v * Units.CvrtWgt1;
    case ParameterConversion::None:
      break;
  }
  return 0;
}

double StoredValue(int n, double d) {
  switch (ConversionOf(n)) {
    case ParameterConversion::Plain:
      return d;
    case ParameterConversion::Dist1:
      return d * Units.InvCvrtDist1;
    case ParameterConversion::Dist3to5:
      return d * Units.InvCvrtDist3to5;
    case ParameterConversion::Dist4:
      return d * Units.InvCvrtDist4;
    case ParameterConversion::Temperature:
      return d * Units.InvCvrtTempMult + Units.CvrtTempOffset;
    case ParameterConversion::Press:
      return d * Units.InvCvrtPress;
    case ParameterConversion::PressPerUnit:
      return d / Units.InvCvrtPress;
    case ParameterConversion::BulWgt:
      return d * Units.InvCvrtBulWgt;
    case ParameterConversion::Wgt1:
      return d * Units.InvCvrtWgt1;
    case ParameterConversion::None:
      break;
  }
  return 0;
}

std::string FormatNumber(double v, int decimals, int digits) {
  // A value that is no number (a garbled record) has no text to show, as in the reports.
  if (!std::isfinite(v)) return kNoNumberText;
  // Out-of-range decimals and digits are held to 0..18 and 1..18.
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (digits < 1) digits = 1;
  if (digits > 18) digits = 18;

  // Rounded, halves away from zero, to the decimals or the significant digits, whichever keeps
  // fewer: the rule of every number text (RoundedDecimalDigits).
  const TDecimalDigits d = RoundedDecimalDigits(v, decimals, digits);
  const char sep = DecimalSeparator();
  // Scientific form is used when the integer digits outnumber `digits`. E.g. digits "1234568" with
  // exponent 11 and 7 allowed give "1.234568E10", with the exponent shown one less.
  if (d.exponent > digits) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += sep;
      out += d.digits.substr(1);
    }
    out += 'E';
    out += std::to_string(d.exponent - 1);
    return out;
  }
  return FixedDigitsText(d, decimals, sep);
}

std::string ParameterNumberText(int n, double displayValue) {
  // A number outside 1..kParamCount falls back to 2 decimals and 7 digits.
  if (!InRange(n)) return FormatNumber(displayValue, 2, 7);
  return FormatNumber(displayValue, ParamDPFormat[n], ParamWidthFormat[n]);
}

std::string FormatParameterValue(int n, double v) {
  if (!IsNumericParameter(n)) return {};
  return ParameterNumberText(n, DisplayValue(n, v));
}

double StoredParameterValue(int n, const std::string& text) {
  // Cleared first, so EntryError reflects this call alone.
  EntryError = false;
  if (!IsNumericParameter(n)) return 0;
  const std::string t = TrimText(text);
  // ParamMinRange[n] is the default, read as a displayed value and then converted with the rest.
  const double d = ReadNumber(n, t, ParamMinRange[n]);
  double s = StoredValue(n, d);
  // Both a text beyond single precision and a stored value outside the limits give the default
  // instead.
  if (NumberTooLargeForSingle(t) || OutOfLimits(n, s)) {
    EntryError = true;
    s = ParamDefault[n];
  }
  return s;
}

bool CheckParameterText(int n, const std::string& text, std::string& checked) {
  checked = TrimText(text);
  EntryError = false;
  // An unknown or inactive parameter passes with the trimmed text and EntryError cleared.
  if (!InRange(n) || !ParamActive[n]) return true;

  bool error = false;
  if (IsNameParameter(n)) {
    // For a name the minimum counts characters: e.g. a minimum of 3 refuses "AB".
    error = static_cast<double>(checked.size()) < ParamMinRange[n];
  } else if (IsNumericParameter(n)) {
    const bool tooLarge = NumberTooLargeForSingle(checked);
    const double d = ReadNumber(n, checked, DisplayValue(n, ParamDefault[n]));
    // The text is reformatted first and the reformatted text is read back, so the limits are
    // tested on the rounded value the window will show.
    checked = ParameterNumberText(n, d);
    const double s = StoredValue(n, ReadNumber(n, checked, ParamMinRange[n]));
    if (tooLarge || OutOfLimits(n, s)) {
      error = true;
      // After an error the field shows the default in display units.
      checked = ParameterNumberText(n, DisplayValue(n, ParamDefault[n]));
    }
  } else if (n == kTimeBaseParameter) {
    // The time base is read with 2 as its default and written with no decimals, so "4.0" becomes
    // "4".
    checked = FormatNumber(TextToDouble(checked, 2), 0, 5);
    // The scales offered: 2 and 4 ms, and 8 ms while it is allowed.
    const bool offered = checked == "2" || checked == "4" || (EightMsAllowed && checked == "8");
    if (!offered) {
      error = true;
      checked = "2";
    }
  }
  if (error) {
    EntryError = true;
    FileErrorState = 1;
  }
  return !error;
}

// Any other text, including "8" while 8 ms is not allowed, gives position 5, the 2 ms scale.
int TimeBasePosition(const std::string& text, bool eightMsAllowed) {
  const std::string t = TrimText(text);
  if (t == "4") return 10;
  if (t == "8" && eightMsAllowed) return 15;
  return 5;
}

// Unknown positions, and 15 without the 8 ms scale, give "2".
std::string TimeBaseText(int position, bool eightMsAllowed) {
  if (position == 10) return "4";
  if (position == 15 && eightMsAllowed) return "8";
  return "2";
}

// Numbers without a window field, such as 4 or 11..13, give nullptr.
const char* ParameterFieldName(int n) {
  switch (n) {
    case 1:
      return "EditTestName";
    case 2:
      return "EditMuzlToScr1";
    case 3:
      return "EditScr1ToScr3";
    case 5:
      return "EditMuzlToTrgt";
    case 6:
      return "EditTrgtSize";
    case 7:
      return "EditTemperature";
    case 8:
      return "EditHumidity";
    case 9:
      return "EditAltitude";
    case 10:
      return "EditBaroPress";
    case 14:
      return "EditXducerIDB";
    case 15:
      return "EditGunName";
    case 16:
      return "EditMfgModel";
    case 17:
      return "EditCaliber";
    case 18:
      return "EditSerNo";
    case 26:
      return "EditXducerIDA";
    case 27:
      return "EditOffsetPressA";
    case 28:
      return "EditLoadName";
    case 29:
      return "EditBullMfg";
    case 30:
      return "EditBullWgt";
    case 31:
      return "EditBullStyle";
    case 32:
      return "EditBC";
    case 33:
      return "EditPowder";
    case 34:
      return "EditPowderWgt";
    case 35:
      return "EditLotNumber";
    case 36:
      return "EditPrimer";
    case 37:
      return "EditBrass";
    case 38:
      return "EditGunPCB";
    case 39:
      return "EditOffsetPressB";
    case 40:
      return "EditTimeBase";
    case 41:
      return "EditOperator";
    case 42:
      return "EditTestBay";
    case 43:
      return "EditGunPCA";
    case 44:
      return "EditGunPPVA";
    case 45:
      return "EditGunPPVB";
    case 46:
      return "EditGun17";
    case 47:
      return "EditGun18";
    case 48:
      return "EditLoad12";
    case 49:
      return "EditLoad13";
    default:
      return nullptr;
  }
}

// ValidateSetup checks and reports in this order, with the time base as the ninth entry. The two
// offset pressures and the two PC/Press entries share labels, so the message does not tell the
// channels apart.
const std::array<TSetupCheck, 20> kSetupChecks = {{
    {2, "EditMuzlToScr1", "Muzl to Scr1"},
    {3, "EditScr1ToScr3", "Scr1 to Scr3"},
    {5, "EditMuzlToTrgt", "Muzl to Trgt"},
    {6, "EditTrgtSize", "Target Size"},
    {7, "EditTemperature", "Temperature"},
    {8, "EditHumidity", "Humidity"},
    {9, "EditAltitude", "Altitude"},
    {10, "EditBaroPress", "Baro Press"},
    {40, "EditTimeBase", "Time Base"},
    {27, "EditOffsetPressA", "Offset Press"},
    {39, "EditOffsetPressB", "Offset Press"},
    {30, "EditBullWgt", "Bullet Wgt"},
    {32, "EditBC", "B.C."},
    {34, "EditPowderWgt", "Powder Wgt"},
    {43, "EditGunPCA", "PC/Press"},
    {38, "EditGunPCB", "PC/Press"},
    {44, "EditGunPPVA", "Press/Volt"},
    {45, "EditGunPPVB", "Press/Volt"},
    {46, "EditGun17", "Vel Correction"},
    {47, "EditGun18", "Press Correction"},
}};

bool AnyTestMeasurement(const TMeasurementFlags& f) {
  // Pressure Curve A, round number, time of day and proof difference do not count on their own.
  return f.PeakPressA || f.TimeToPeakA || f.RiseTimeA || f.AreaUnderCurveA || f.PressCurveB || f.PeakPressB ||
         f.TimeToPeakB || f.RiseTimeB || f.AreaUnderCurveB || f.InstrumentalVelocity || f.TargetCoordinates ||
         f.TimeOfFlight || f.BallisticCoefficient || f.DownrangeVelocity || f.BurstRateOfFire;
}

bool ValidateSetup(const std::function<std::string(const char* field)>& fieldText, int& timeBasePosition,
                   std::string& message) {
  if (!AnyTestMeasurement(MeasurementFlags)) {
    message = "No test measurement selected";
    FileErrorState = 1;
    return false;
  }
  message.clear();
  // FileErrorState is reset before the checks, and CheckParameterText sets it to 1 again on the
  // first failure.
  FileErrorState = 0;
  for (std::size_t i = 0; i < kSetupChecks.size(); ++i) {
    const TSetupCheck& c = kSetupChecks[i];
    // Index 9 follows the time base check, so the position is taken only from a text that passed.
    if (i == 9) timeBasePosition = TimeBasePosition(fieldText("EditTimeBase"), EightMsAllowed);
    std::string checked;
    // The checked text is discarded; only pass or fail matters here.
    if (!CheckParameterText(c.parameter, fieldText(c.field), checked)) {
      message = std::string(c.label) + " out of range";
      return false;
    }
  }
  return true;
}

std::string SetupErrorBoxText(const std::string& message) {
  // Lines are split by CR LF.
  return "Parameter Error:  " + message + "\r\n\r\nPlease correct\r\nError No: 0023";
}

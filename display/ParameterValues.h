// Entry parameters between the window and the records: every numeric value the operator enters
// is one of the numbered entry parameters (1..50) with its limits, default, decimals and
// significant digits from the settings file, all in stored (English) units. Here are the
// conversion of each parameter between stored and displayed units, the number text shown in the
// window, the range check of a window text and the check of the whole setup before a test.
//
// Texts are Windows-1252, numbers use LocaleDecimalChar. EntryError and FileErrorState
// (core/PrjConst.h) carry the outcome of the checks, as the callers expect.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "PrjConst.h"

// How a parameter's displayed value follows from its stored one.
enum class ParameterConversion {
  None,          // no numeric value (names, texts, the time base)
  Plain,         // shown as stored (humidity, BC)
  Dist1,         // x CvrtDist1: distances in feet, altitude, velocity correction
  Dist3to5,      // x CvrtDist3to5: target size in inches
  Dist4,         // x CvrtDist4: barometric pressure in inches of mercury
  Temperature,   // (v - CvrtTempOffset) x CvrtTempMult
  Press,         // x CvrtPress: pressures in psi
  PressPerUnit,  // / CvrtPress: charge per pressure unit
  BulWgt,        // x CvrtBulWgt: bullet weight in grains
  Wgt1,          // x CvrtWgt1: powder weight in grains
};

ParameterConversion ConversionOf(int n);
// The three names (test 1, gun 15, load 28) whose minimum is a number of characters.
bool IsNameParameter(int n);
inline bool IsNumericParameter(int n) {
  return ConversionOf(n) != ParameterConversion::None;
}
inline constexpr int kTimeBaseParameter = 40;

// Stored value to displayed value and back, by the units in effect (Units).
double DisplayValue(int n, double stored);
double StoredValue(int n, double display);

// The number format of the entry parameters: fixed point with `decimals` digits after the
// separator, rounded (halves away from zero) to at most `digits` significant digits and padded
// with zeros to the decimals; a minus sign for negative values, at least one digit before the
// separator, no thousands separators. A value whose integer part needs more than `digits`
// digits is written in scientific notation ("1.234568E10"). The separator is LocaleDecimalChar.
// A value that is not finite (NaN, an infinity, a display value beyond a double) gives
// kNoNumberText; read back, that text is no number and takes the reader's default.
inline constexpr const char* kNoNumberText = "----";
std::string FormatNumber(double v, int decimals, int digits);
// A displayed value of parameter n in its format (ParamDPFormat[n], ParamWidthFormat[n]).
std::string ParameterNumberText(int n, double displayValue);

// The window text of stored value v of parameter n; empty for a parameter without a conversion,
// kNoNumberText for a value (or its display value) that is not finite.
std::string FormatParameterValue(int n, double v);
// The stored value of a window text: read with ParamMinRange[n] as the default (as a displayed
// value), converted; out of range gives ParamDefault[n] and sets EntryError. 0 for a parameter
// without a conversion (names, texts, time base).
double StoredParameterValue(int n, const std::string& text);
// Range check and reformatting of a window text. The checked text is the trimmed text, a number
// reformatted, or the default's text after an error. An inactive parameter (ParamActive) passes
// unchanged. On an error EntryError := true and FileErrorState := 1 (never reset here); returns
// whether the text passed.
bool CheckParameterText(int n, const std::string& text, std::string& checked);

// The time base: selector positions 5, 10, 15 for the 2, 4 and 8 ms scales; the text shows the
// milliseconds. "8" only while the 8 ms scale is allowed.
int TimeBasePosition(const std::string& text, bool eightMsAllowed);
std::string TimeBaseText(int position, bool eightMsAllowed);

// A text that reads as a number too large for single precision ("1e40"): the readers would give
// their default for it, so every check refuses it instead.
bool NumberTooLargeForSingle(const std::string& text);

// The window field of parameter n ("EditMuzlToScr1", ...), or nullptr for a number without one.
const char* ParameterFieldName(int n);

// One check of the setup before a test, in order.
struct TSetupCheck {
  int parameter;
  const char* field;
  const char* label;  // "<label> out of range"
};
extern const std::array<TSetupCheck, 20> kSetupChecks;

// At least one measurement that makes a test: a pressure detail, Pressure Curve B, velocity, a
// downrange measurement or a burst.
bool AnyTestMeasurement(const TMeasurementFlags& flags);

// The check before a test, on MeasurementFlags and the window texts (fieldText gives the text of
// a field by name). A failure sets FileErrorState := 1 and the message ("No test measurement
// selected", "<label> out of range"); success sets FileErrorState := 0 and an empty message.
// When the first nine checks pass, timeBasePosition receives the selector position of the time
// base text; otherwise it is left alone. The checked texts are not written back.
bool ValidateSetup(const std::function<std::string(const char* field)>& fieldText, int& timeBasePosition,
                   std::string& message);
// The box the Test button shows for a failed check.
std::string SetupErrorBoxText(const std::string& message);

// Text, number, colour, file-name, folder and shell helpers used across the programs.
// Texts are 8-bit strings (Windows-1252); trimming removes leading and trailing blanks and
// control characters.
#pragma once

#include <string>
#include <string_view>

#include "ProgramSettings.h"

std::string TrimText(std::string_view s);
std::string UpperAscii(std::string_view s);
std::string LeftChars(std::string_view s, int n);
std::string RightChars(std::string_view s, int n);
std::string TextBefore(std::string_view s, char separator);
std::string TextAfter(std::string_view s, char separator);
std::string PadRight(std::string_view s, int n);
std::string PadLeft(std::string_view s, int n);

std::string BoolToText(bool b);
bool TextToBool(std::string_view s);

// The number at the start of the text (up to the first blank), read with LocaleDecimalChar as
// the decimal separator and rounded to single precision; the default for any text that does
// not give a finite single-precision value.
float TextToSingle(std::string_view s, float def);
// As TextToSingle, the value returned as a double; the default comes back unrounded.
double TextToDouble(std::string_view s, double def);
// x in fixed notation with n decimals (at most 9 significant digits), read back in single
// precision.
double RoundDecimals(double x, int n);
// The first "." made LocaleDecimalChar (the text then limited to 50 characters).
std::string LocalizeDecimalPoint(std::string_view s);
// The one rounding rule of every number the programs show, print and export: the decimal digits
// of |x| (its exact value, not a shortest form), rounded halves away from zero to at most
// `significant` significant digits and at most `decimals` decimals. |x| = 0.digits x
// 10^exponent; no digits for a value that rounds to zero, and then no minus sign either (a value
// that rounds to zero is "0", never "-0"). x must be finite.
struct TDecimalDigits {
  std::string digits;  // significant digits, without trailing zeros
  int exponent = 0;    // digits before the decimal point (0 or less for |x| below 1)
  bool negative = false;
};
TDecimalDigits RoundedDecimalDigits(double x, int decimals, int significant);
// The difference high - low of the two numbers as shown: each rounded by the one rounding rule
// (at most `significant` significant digits and `decimals` decimals, as RoundedDecimalDigits),
// then subtracted exactly; the nearest double to that difference. Not finite when either is not.
double ShownDifference(double high, double low, int decimals, int significant);
// The fixed-point text of rounded digits: at least one digit before the point, `decimals`
// digits after `separator`, the minus sign when negative.
std::string FixedDigitsText(const TDecimalDigits& d, int decimals, char separator);

// x in fixed notation with n decimals and LocaleDecimalChar as separator, rounded by the rule of
// RoundedDecimalDigits (halves away from zero, no "-0").
std::string FormatFixed(double x, int n);
// The separator of the C library's current numeric locale: the second character of 1.2
// formatted with one decimal.
char SystemDecimalSeparator();

double LargerDouble(double a, double b);
double SmallerDouble(double a, double b);
int LargerInteger(int a, int b);

// The 16-colour palette, $RRGGBB; any index outside 0..14 gives white.
TColor ColorFromIndex(int index);

std::string MakeFileNameSafe(std::string_view s);
// The name, or name_1 .. name_99 (before its 4-character extension) when the file of that name
// cannot be deleted.
std::string FreeOutputFileName(const std::string& name);
// The trimmed folder with the separator "/" appended unless it already ends with one.
std::string AddTrailingBackslash(std::string_view folder);
// Creates the folder with its parents when missing; a message box and false when it still
// does not exist.
bool EnsureFolder(const std::string& folder);
// The shell's "open" of a file, program or page (texts trimmed), without waiting; a beep and
// false on failure.
bool ShellOpenFile(std::string_view file, std::string_view parameters, std::string_view folder);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// A Windows absolute path ("C:\...") or a POSIX one.
bool IsAbsolutePath(std::string_view path);

// Numbers as the windows show them: fixed-point texts limited to a number of significant digits
// (switching to scientific notation when the integer part is longer), optionally with thousands
// separators. The number format is the entry parameters' (FormatNumber of the main window's
// parameter values: halves away from zero); the decimal separator is LocaleDecimalChar; texts
// are Windows-1252.
#pragma once

#include <string>

// x rounded to `precision` significant digits and at most `decimals` decimals, shown with
// `decimals` decimals; when the integer part has more than `precision` digits, the scientific
// form ("1.234568E10"). A value that is not finite gives "----" (kNoNumberText).
std::string FormatFloatFixed(double x, int precision, int decimals);
// As FormatFloatFixed, with the digits of the integer part grouped by thousands.
std::string FormatFloatNumber(double x, int precision, int decimals);
// The thousands separator that goes with LocaleDecimalChar: "," unless that is the comma, then ".".
char ThousandsSeparator();

// Number, time and date texts of the reports.
#pragma once

#include <string>

#include "Records.h"

// What a report cell shows for a value it has not got.
inline constexpr const char* kReportNoValue = "----";

// Fixed notation with `digits` decimals after the value is rounded to `precision` significant
// digits (halves away from zero); exponent notation when the integer part needs more than
// `precision` digits. The decimal separator is LocaleDecimalChar ('.' when it is not set). A
// value that is not a finite number gives kReportNoValue.
std::string FormatFixedP(double value, int precision, int digits);
// The same with thousands separators (',' or, with a comma as the decimal separator, '.').
std::string FormatNumberP(double value, int precision, int digits);
// The time of day of a date-time, "hh:nn:ss".
std::string FormatTimeOfDay(TDateTime t);
// The time of day as "hh:nn".
std::string FormatHoursMinutes(TDateTime t);
// The date in a format of day, month and year letters (d, dd, m, mm, mmm, mmmm, yy, yyyy; any
// other character as it stands; text in double or single quotes literally).
std::string FormatDate(TDateTime t, const std::string& format);

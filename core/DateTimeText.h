// Dates and times as text: a TDateTime formatted with a date format of the settings file
// ("mm/dd/yyyy", "d.m.yy", "yyyymmddhhnnss", ...), and a TDateTime built from its parts.
#pragma once

#include <string>
#include <string_view>

#include "Records.h"

// The value formatted with the format's letters, compared without case:
//   d dd        day without / with a leading zero; ddd dddd  short / long weekday name
//   m mm        month (minutes right after an hour); mmm mmmm  short / long month name
//   yy yyyy     two-digit / four-digit year (one or two letters give two digits)
//   h hh        hour (24-hour clock, or 12-hour with am/pm or a/p in the format)
//   n nn        minutes;  s ss  seconds;  z zzz  milliseconds
//   am/pm a/p   the half of the day;  "..." and '...'  literal text
// Every other character stands for itself. A value outside the years 1..9999, or not a number,
// gives an empty text.
std::string FormatDateTimeText(std::string_view format, TDateTime value);
// The same text appended to out.
void AppendDateTimeText(std::string& out, std::string_view format, TDateTime value);

// The TDateTime of a date and time of day; 0 for a date outside the calendar.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

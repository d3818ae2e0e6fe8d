// Dates and times of the setup page and the records as text: the settings' date format (the
// letters d, m, y for day, month and year, h, n, s for the time, text in quotes taken as it
// stands) and the two-digit hours and minutes of the test time.
#pragma once

#include <string>

#include "Records.h"

struct TDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 6;  // 0 Sunday .. 6 Saturday
};

// A TDateTime (days since 1899-12-30, the fraction the time of day), rounded to milliseconds.
// A value that is no date (not finite, or beyond the years 1..9999) gives 1899-12-30 00:00.
TDateParts DecodeDateTime(TDateTime t);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The date and time in a format of the settings' letters:
//   d dd ddd dddd  day, two-digit day, short and long day name
//   m mm mmm mmmm  month, two-digit month, short and long month name (minutes right after h)
//   yy yyyy        year in two or four digits
//   h hh, n nn, s ss  hours (24-hour clock), minutes, seconds
//   "..." '...'    literal text
// Letters are matched without case; every other character is copied.
std::string FormatDateTime(const std::string& format, TDateTime t);
// Two-digit hours, a colon and two-digit minutes.
std::string HoursMinutesText(TDateTime t);

/*
 * Converts TDateTime values, a count of days from kEpoch whose fraction is the time of day, into
 * calendar parts and back, and formats them. FormatDateTime splits the pattern into runs of one
 * letter, ignoring case, and prints each run from the parts DecodeDateTime gives. Quoted text and
 * other characters are copied as they are. An out-of-range value decodes to a default-constructed
 * TDateParts.
 */
#include "DateTexts.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using namespace std::chrono;

// Day 0: 1.5 is 31 December 1899 at noon.
constexpr sys_days kEpoch = year_month_day{year{1899}, December, day{30}};
constexpr long long kMsPerDay = 86400000LL;

const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Two digits at least (the record browser formats thousands of dates in a listing).
std::string Two(int v) {
  // Fast path for 0 to 99; other values go through snprintf.
  if (v >= 0 && v < 100) return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

TDateParts DecodeDateTime(TDateTime t) {
  TDateParts p;
  // Years 1..9999 lie within about +-3 million days of the epoch.
  if (!std::isfinite(t) || std::fabs(t) > 3.0e6) return p;
  // Before the epoch the fraction still counts forward from midnight, as in the records.
  const double whole = std::trunc(t);
  // Example: -1.25 gives whole -1 and fraction 0.25, that is, 29 December 1899 at 06:00.
  const double frac = std::fabs(t - whole);
  long long days = static_cast<long long>(whole);
  long long ms = std::llround(frac * static_cast<double>(kMsPerDay));
  // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 ms, which becomes
  // 00:00 of the day one further from the epoch (-1.9999999999 lands on day -2).
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += t < 0 ? -1 : 1;
  }
  const sys_days d = kEpoch + std::chrono::days{days};
  const year_month_day ymd{d};
  // Rejects days outside years 1 to 9999 that passed the magnitude check above.
  if (!ymd.ok() || int(ymd.year()) < 1 || int(ymd.year()) > 9999) return p;
  p.year = int(ymd.year());
  p.month = static_cast<int>(unsigned(ymd.month()));
  p.day = static_cast<int>(unsigned(ymd.day()));
  // c_encoding counts Sunday as 0, the order of kShortDays and kLongDays.
  p.weekday = static_cast<int>(weekday{d}.c_encoding());
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime EncodeDateTime(int y, int m, int d, int hour, int minute, int second) {
  const sys_days day =
      year_month_day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  // No range check or normalisation: hour 25 gives a fraction above 1, which lands in the next
  // day.
  return static_cast<double>((day - kEpoch).count()) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::string FormatDateTime(const std::string& format, TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  std::string out;
  bool afterHour = false;  // an "m" right after the hours means minutes
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char l = Lower(c);
    // A quote starts literal text that runs to its matching quote, or to the pattern's end when
    // none follows.
    if (c == '"' || c == '\'') {
      std::size_t end = format.find(c, i + 1);
      if (end == std::string::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // Counts the run of one letter in either case: "DdD" is a run of 3, the short weekday.
    std::size_t run = 1;
    while (i + run < format.size() && Lower(format[i + run]) == l) ++run;
    switch (l) {
      case 'd':
        if (run == 1)
          out += std::to_string(p.day);
        else if (run == 2)
          out += Two(p.day);
        else if (run == 3)
          out += kShortDays[p.weekday];
        else
          out += kLongDays[p.weekday];
        afterHour = false;
        break;
      case 'm':
        // Only one or two m letters right after an hour run mean minutes. In "h:mm" the colon goes
        // through the default case, which leaves afterHour set, so "mm" prints minutes; "hh mmm"
        // still prints a month.
        if (afterHour && run <= 2) {
          out += run == 1 ? std::to_string(p.minute) : Two(p.minute);
        } else if (run == 1) {
          out += std::to_string(p.month);
        } else if (run == 2) {
          out += Two(p.month);
        } else if (run == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += kLongMonths[p.month - 1];
        }
        afterHour = false;
        break;
      case 'y':
        // Example: "yy" gives the last two digits (2024 gives "24"), and three or more letters
        // give the whole year.
        if (run <= 2)
          out += Two(p.year % 100);
        else
          out += std::to_string(p.year);
        afterHour = false;
        break;
      case 'h':
        out += run == 1 ? std::to_string(p.hour) : Two(p.hour);
        afterHour = true;
        break;
      case 'n':
        out += run == 1 ? std::to_string(p.minute) : Two(p.minute);
        afterHour = false;
        break;
      case 's':
        out += run == 1 ? std::to_string(p.second) : Two(p.second);
        afterHour = false;
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

// Always two-digit hours and minutes, as the pattern "hh:nn" would give.
std::string HoursMinutesText(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  return Two(p.hour) + ":" + Two(p.minute);
}

/*
 * Turns a TDateTime (whole days from the epoch, plus the time of day as the fraction) into text
 * driven by a format string, and builds such a value back from date and time parts.
 * AppendDateTimeText checks the value's range and decodes it once into Parts. It then walks the
 * format, copying quoted text as it stands, replacing am/pm and a/p markers, and replacing runs of
 * the letters d, m, y, h, n, s and z with fields. HasHalfDayMarker scans the whole format first,
 * because a marker anywhere turns every hour field to the 12-hour clock. EncodeDateTime is the
 * inverse of Decode, including the sign handling before the epoch.
 */
#include "DateTimeText.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

using namespace std::chrono;

// Day 0; 1.5 is noon on the day after it.
constexpr sys_days kEpoch = year_month_day{year{1899}, December, day{30}};
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr double kFirstDay = -693593;
// Values below kFirstDay, or at or after the day following kLastDay, produce no text at all.
constexpr double kLastDay = 2958465;

constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

struct Parts {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second, millisecond;
};

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

// v (0 .. 9999) with at least width digits.
std::string_view Digits(char (&buf)[8], int v, std::size_t width) {
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && p > buf);
  while (static_cast<std::size_t>(end - p) < width && p > buf) *--p = '0';
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// The date part is the whole days (towards zero), the time of day the fraction's magnitude.
Parts Decode(TDateTime value) {
  const double whole = std::trunc(value);
  // Truncation moves towards zero, so -1.25 gives day -1 and time 0.25: 06:00 on 1899-12-29.
  const sys_days d = kEpoch + days{static_cast<std::int64_t>(whole)};
  const year_month_day ymd{d};
  const weekday wd{d};
  std::int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  // Rounding a fraction just under 1 would give 86400000, which is hour 24, so it is capped at
  // 23:59:59.999.
  if (ms > 86399999) ms = 86399999;
  Parts p{};
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.weekday = static_cast<int>(wd.c_encoding());
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

// Whether the format holds an am/pm marker, which switches the hours to the 12-hour clock.
bool HasHalfDayMarker(std::string_view f) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Text in quotes is skipped, so "am/pm" inside it does not switch the clock.
    if (f[i] == '"' || f[i] == '\'') {
      const char q = f[i];
      ++i;
      while (i < f.size() && f[i] != q) ++i;
      continue;
    }
    if (StartsNoCase(f.substr(i), "am/pm") || StartsNoCase(f.substr(i), "a/p")) return true;
  }
  return false;
}

}  // namespace

std::string FormatDateTimeText(std::string_view f, TDateTime value) {
  std::string out;
  AppendDateTimeText(out, f, value);
  return out;
}

void AppendDateTimeText(std::string& out, std::string_view f, TDateTime value) {
  if (!std::isfinite(value) || value < kFirstDay || value >= kLastDay + 1) return;
  const Parts p = Decode(value);
  const bool twelveHour = HasHalfDayMarker(f);
  char buf[8];
  bool afterHour = false;  // an "m" right after an hour means minutes
  std::size_t i = 0;
  auto run = [&](char letter) {
    std::size_t n = 0;
    while (i + n < f.size() && Lower(f[i + n]) == letter) ++n;
    return n;
  };
  while (i < f.size()) {
    const char c = Lower(f[i]);
    if (f[i] == '"' || f[i] == '\'') {
      const char q = f[i++];
      while (i < f.size() && f[i] != q) out += f[i++];
      if (i < f.size()) ++i;
      continue;
    }
    if (StartsNoCase(f.substr(i), "am/pm")) {
      // Decided from the 24-hour hour, so the marker is right whichever clock the hour fields use.
      out += p.hour < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    if (StartsNoCase(f.substr(i), "a/p")) {
      out += p.hour < 12 ? "a" : "p";
      i += 3;
      continue;
    }
    std::size_t n = 0;
    switch (c) {
      case 'd':
        n = run('d');
        // d and dd give the day number; ddd the short weekday; four or more d give the long
        // weekday.
        if (n == 1)
          out += Digits(buf, p.day, 1);
        else if (n == 2)
          out += Digits(buf, p.day, 2);
        else if (n == 3)
          out += kShortDays[p.weekday];
        else
          out += kLongDays[p.weekday];
        afterHour = false;
        break;
      case 'm':
        n = run('m');
        // Only letter fields reset afterHour; separators such as ':' go through the default
        // branch, so "hh:mm" still gives minutes.
        if (afterHour && n <= 2) {
          out += n == 1 ? Digits(buf, p.minute, 1) : Digits(buf, p.minute, 2);
        } else if (n == 1) {
          out += Digits(buf, p.month, 1);
        } else if (n == 2) {
          out += Digits(buf, p.month, 2);
        } else if (n == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += kLongMonths[p.month - 1];
        }
        afterHour = false;
        break;
      case 'y':
        n = run('y');
        // One or two y give two digits; three or more give four, zero-padded, so year 99 prints as
        // 0099.
        out += n <= 2 ? Digits(buf, p.year % 100, 2) : Digits(buf, p.year, 4);
        afterHour = false;
        break;
      case 'h': {
        n = run('h');
        int h = p.hour;
        if (twelveHour) {
          h %= 12;
          // Example: hour 0 prints as 12 and hour 13 as 1.
          if (h == 0) h = 12;
        }
        out += n == 1 ? Digits(buf, h, 1) : Digits(buf, h, 2);
        afterHour = true;
        break;
      }
      case 'n':
        n = run('n');
        out += n == 1 ? Digits(buf, p.minute, 1) : Digits(buf, p.minute, 2);
        afterHour = false;
        break;
      case 's':
        n = run('s');
        out += n == 1 ? Digits(buf, p.second, 1) : Digits(buf, p.second, 2);
        afterHour = false;
        break;
      case 'z':
        n = run('z');
        // z and zz print the milliseconds unpadded; three or more z print three digits.
        out += n < 3 ? Digits(buf, p.millisecond, 1) : Digits(buf, p.millisecond, 3);
        afterHour = false;
        break;
      default:
        // Any other character is copied one at a time.
        n = 1;
        out += f[i];
        break;
    }
    i += n;
  }
}

TDateTime EncodeDateTime(int y, int m, int d, int hour, int minute, int second, int millisecond) {
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // An invalid date or year gives 0, the epoch itself.
  if (!ymd.ok() || y < 1 || y > 9999) return 0;
  const double days = static_cast<double>((sys_days{ymd} - kEpoch).count());
  // The hours, minutes, seconds and milliseconds are not range-checked, so a value past midnight
  // spills into the day count.
  const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  // Before the epoch the time of day still counts forward from midnight: -1.25 is 06:00 on the
  // day before.
  return days >= 0 ? days + time : days - time;
}

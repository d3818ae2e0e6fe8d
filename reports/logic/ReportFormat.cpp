/*
 * Turns numbers, times and dates into report texts. Numbers are rounded by RoundedDecimalDigits
 * and FixedText and switch to exponent form once their integer part needs more digits than the
 * precision allows; FormatNumberP adds thousands separators to the fixed text. Times come from the
 * fractional part of a day count. Dates come from the whole day count since 1899-12-30 and are
 * written through a small letter format.
 */
#include "ReportFormat.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ExportNumbers.h"
#include "Helpers.h"
#include "PrjConst.h"

namespace {

char DecimalChar() {
  // A LocaleDecimalChar of 0 means that none is set.
  return LocaleDecimalChar ? LocaleDecimalChar : '.';
}

// The exponent form with at most `precision` significant digits (trailing zeros dropped, as in
// the general format), rounded by the one rule of the number texts.
std::string Exponent(double value, int precision) {
  const TDecimalDigits d = RoundedDecimalDigits(value, 1000, precision);
  const std::string digits = d.digits.empty() ? std::string("0") : d.digits;
  std::string mant = d.negative ? "-" : "";
  // The first digit becomes the mantissa's whole part and exponent - 1 becomes the power. E.g.
  // digits "12345" with exponent 6 give 1.2345E+05.
  mant += digits[0];
  if (digits.size() > 1) mant += DecimalChar() + digits.substr(1);
  // Empty digits give "0E+00" (with a leading "-" when negative is set).
  const int e = d.digits.empty() ? 0 : d.exponent - 1;
  char exp[16];
  // The exponent always carries a sign and at least two digits.
  std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  return mant + exp;
}

// Exponent notation is needed when the value, rounded to `precision` significant digits, has
// more digits before the point than that.
bool NeedsExponent(double value, int precision) {
  // Example: with precision 3, a value whose rounded form has five digits before the point takes
  // the exponent form.
  return RoundedDecimalDigits(value, 1000, precision).exponent > precision;
}

int ClampDigits(int v, int low) {
  // Clamps to low..18.
  return v < low ? low : (v > 18 ? 18 : v);
}

}  // namespace

std::string FormatFixedP(double value, int precision, int digits) {
  if (!std::isfinite(value)) return kReportNoValue;
  precision = ClampDigits(precision, 1);
  digits = ClampDigits(digits, 0);
  if (NeedsExponent(value, precision)) return Exponent(value, precision);
  // Rounded on the decimal digits, halves away from zero: the text the workbook and the main
  // window's fields show for the same value.
  return FixedText(value, precision, digits);
}

std::string FormatNumberP(double value, int precision, int digits) {
  if (!std::isfinite(value)) return kReportNoValue;
  precision = ClampDigits(precision, 1);
  digits = ClampDigits(digits, 0);
  if (NeedsExponent(value, precision)) return Exponent(value, precision);
  std::string s = FixedText(value, precision, digits);
  const char dec = DecimalChar();
  // The group separator is the one of the two that is not the decimal separator.
  const char group = dec == ',' ? '.' : ',';
  std::string sign;
  // The sign is removed so that only digits are counted when groups are formed; e.g. 1234567.5
  // becomes "1,234,567.5".
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  const auto point = s.find(dec);
  std::string intPart = s.substr(0, point);
  std::string frac = point == std::string::npos ? std::string() : s.substr(point + 1);
  std::string grouped;
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits left after it.
    if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += group;
    grouped += intPart[i];
  }
  return sign + grouped + (frac.empty() ? std::string() : std::string(1, dec) + frac);
}

namespace {

struct Clock {
  int h, n, s;
};

Clock ClockOf(TDateTime t) {
  if (!std::isfinite(t)) return {0, 0, 0};
  // Only the fraction of the day counts, taken as a magnitude; e.g. 0.75 gives 64800000 ms, which
  // is 18:00:00.
  double frac = std::fabs(t - std::trunc(t));
  long long ms = std::llround(frac * 86400000.0);
  // Rounding up to a whole day would show 24:00:00, so it is held at 23:59:59.
  if (ms >= 86400000) ms = 86399999;
  const long long secs = ms / 1000;
  return {static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Days since 1899-12-30 to year, month, day.
void CivilFromSerial(long long serial, int& y, int& m, int& d) {
  // The day count is shifted so that day 0 is a 1 March; years then run March to February, which
  // puts the leap day at the end of the year, and an era of 400 years is 146097 days.
  long long z = serial - 25569 + 719468;  // 1970-01-01 is serial 25569
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long yy = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp 0 is March, so mp 10 and 11 are January and February of the next civil year, which the line
  // below adds.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonths = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

}  // namespace

std::string FormatTimeOfDay(TDateTime t) {
  const Clock c = ClockOf(t);
  return Two(c.h) + ":" + Two(c.n) + ":" + Two(c.s);
}

std::string FormatHoursMinutes(TDateTime t) {
  const Clock c = ClockOf(t);
  return Two(c.h) + ":" + Two(c.n);
}

std::string FormatDate(TDateTime t, const std::string& format) {
  // Non-finite values, or values of 3e6 days or more either way, print the base date 1899-12-30.
  int y = 1899, m = 12, d = 30;
  if (std::isfinite(t) && std::fabs(t) < 3e6) CivilFromSerial(static_cast<long long>(std::floor(t)), y, m, d);
  // An empty format prints as "m/d/yyyy".
  const std::string f = format.empty() ? std::string("m/d/yyyy") : format;
  std::string out;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < f.size() && (f[i + n] == c || f[i + n] == static_cast<char>(c - 32))) ++n;
    return n;
  };
  while (i < f.size()) {
    const char c = f[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    // A quoted run is copied without its quotes; a quote that is never closed copies the rest of
    // the format.
    if (c == '"' || c == '\'') {
      const auto close = f.find(c, i + 1);
      out += f.substr(i + 1, (close == std::string::npos ? f.size() : close) - i - 1);
      i = close == std::string::npos ? f.size() : close + 1;
      continue;
    }
    if (lower == 'd') {
      const std::size_t n = run('d');
      // "d" prints without padding; "dd" and any longer run print two digits.
      out += n >= 2 ? Two(d) : std::to_string(d);
      i += n;
    } else if (lower == 'm') {
      const std::size_t n = run('m');
      if (n >= 4)
        out += kLongMonths[static_cast<std::size_t>(m - 1)];
      else if (n == 3)
        out += kShortMonths[static_cast<std::size_t>(m - 1)];
      else
        out += n == 2 ? Two(m) : std::to_string(m);
      i += n;
    } else if (lower == 'y') {
      const std::size_t n = run('y');
      // Runs of one or two y give two digits, kept non-negative for negative years; three or more
      // give the whole year.
      out += n >= 3 ? std::to_string(y) : Two(((y % 100) + 100) % 100);
      i += n;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

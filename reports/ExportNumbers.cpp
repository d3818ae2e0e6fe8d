/*
 * Converts between numbers and text the way the reports show them. FixedText formats a value to a
 * number of significant digits and decimals, using the locale's separator. ExactTextToDouble reads
 * such text back strictly, and ShownValue chains the two, so a cell gets the value as displayed.
 * CutToThousandths truncates a value, and TimeOfDayText gives a time of day from a day fraction.
 */
#include "ExportNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Helpers.h"
#include "PrjConst.h"

namespace {

char DecimalSeparator() {
  // A zero locale character means none is set, and '.' is used.
  return LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
}

}  // namespace

double ExactTextToDouble(std::string_view text, double def) {
  std::string t = TrimText(text);
  auto blank = t.find(' ');
  // Only the text up to the first blank counts, so "12.5 ft" reads as 12.5.
  if (blank != std::string::npos) t.resize(blank);
  const char sep = DecimalSeparator();
  if (sep != '.') {
    // In a comma locale a '.' makes the text no number. Only the first separator becomes '.'; a
    // second one stops from_chars short, which gives def.
    if (t.find('.') != std::string::npos) return def;
    auto p = t.find(sep);
    if (p != std::string::npos) t[p] = '.';
  }
  std::string_view v = t;
  // A leading '+' is stripped here, since from_chars does not accept one.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return def;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return def;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  // A partial parse, an out-of-range value or a non-finite result gives def.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) return def;
  return d;
}

std::string FixedText(double x, int precision, int decimals) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  const char sep = DecimalSeparator();

  // The decimal digits of |x| (17 significant ones) and its exponent: |x| = d.ddd... x 10^e.
  char buf[64];
  // 16 digits after the point give 17 significant digits, the full digits of the double.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
  std::string mant(buf, r.ptr);
  const auto ePos = mant.find('e');
  int e = std::atoi(mant.c_str() + ePos + 1);
  // The mantissa without its point: "1.2345...e+02" gives digits "12345..." and e = 2.
  std::string digits = mant.substr(0, 1) + mant.substr(2, ePos - 2);
  const bool zero = x == 0;
  if (zero) e = 0;

  int whole = e + 1;  // digits before the point
  // For example, 12345.6 with precision 3 has whole = 5 > 3 and gives "1.23E+4".
  if (!zero && whole > precision) {
    // Scientific: precision significant digits.
    std::string d = digits.substr(0, static_cast<std::size_t>(precision));
    if (static_cast<std::size_t>(precision) < digits.size() &&
        digits[static_cast<std::size_t>(precision)] >= '5') {
      int i = precision - 1;
      while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') d[static_cast<std::size_t>(i--)] = '0';
      // All nines carry into a new leading digit. 9.99 at precision 2 becomes "00", then "10", and
      // e goes up by one, giving "1.0E+1".
      if (i < 0) {
        d.insert(d.begin(), '1');
        d.pop_back();
        ++e;
      } else {
        ++d[static_cast<std::size_t>(i)];
      }
    }
    std::string out = x < 0 ? "-" : "";
    out += d.substr(0, 1);
    if (d.size() > 1) out += sep + d.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%+d", e);
    return out + exp;
  }

  // Keep the digits down to the last decimal shown, then round half away from zero.
  const int shownDecimals = std::min(decimals, precision - whole);
  const int keep = whole + shownDecimals;  // significant digits kept (may be 0 or less)
  std::string kept;
  // Zero, or a value too small for any kept digit, leaves kept empty. With keep = 0 the next digit
  // can still round up: 0.006 with 2 decimals becomes "1" with whole = -1, giving "0.01".
  if (!zero && keep >= 0) {
    kept = digits.substr(0, static_cast<std::size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
    const bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    if (up) {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) {
        kept.insert(kept.begin(), '1');
        ++whole;
      } else {
        ++kept[static_cast<std::size_t>(i)];
      }
    }
  }
  // Place the kept digits: `whole` of them before the point (zeros when whole <= 0).
  std::string intPart, fracPart;
  if (whole > 0) {
    intPart = kept.substr(0, std::min<std::size_t>(kept.size(), static_cast<std::size_t>(whole)));
    intPart.resize(static_cast<std::size_t>(whole), '0');
    if (kept.size() > static_cast<std::size_t>(whole))
      fracPart = kept.substr(static_cast<std::size_t>(whole));
  } else {
    intPart = "0";
    // When whole <= 0, -whole zeros come before the kept digits, right after the point.
    fracPart = std::string(static_cast<std::size_t>(-whole), '0') + kept;
  }
  fracPart.resize(static_cast<std::size_t>(decimals), '0');
  const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                       fracPart.find_first_not_of('0') == std::string::npos;
  // A negative value that rounds to all zeros prints without a sign: -0.001 with 2 decimals gives
  // "0.00".
  std::string out = (x < 0 && !allZero) ? "-" : "";
  out += intPart;
  if (decimals > 0) out += sep + fracPart;
  return out;
}

double ShownValue(double x, int precision, int decimals) {
  // Text that does not read back, such as "NAN", leaves x as it is.
  return ExactTextToDouble(FixedText(x, precision, decimals), x);
}

double CutToThousandths(double x) {
  if (!std::isfinite(x)) return x;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  // If to_chars fails, x comes back unchanged.
  if (r.ec != std::errc()) return x;
  std::string t(buf, r.ptr);
  auto p = t.find('.');
  // Truncates, not rounds: 2.3456 gives 2.345, and -0.0004 gives "-0.000".
  if (p != std::string::npos && t.size() > p + 4) t.resize(p + 4);
  double d = x;
  std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::fixed);
  // Turns the -0 of that last case into 0.
  return d == 0 ? 0.0 : d;
}

std::string TimeOfDayText(TDateTime t) {
  constexpr long long kMsPerDay = 86400000;
  long long ms = 0;
  if (std::isfinite(t)) {
    // t is in days; its fraction becomes milliseconds of the day. 0.5 gives 43200000, which is
    // "12:00:00".
    const double scaled = t * static_cast<double>(kMsPerDay);
    // 9e18 is below the long long limit, so llround cannot overflow. Larger magnitudes are reduced
    // with fmod first.
    if (std::fabs(scaled) < 9.0e18) {
      ms = std::llround(scaled);
      // Negative times use the absolute value, so -0.25 gives "06:00:00", the same as 0.25.
      ms = (ms < 0 ? -ms : ms) % kMsPerDay;
    } else {
      ms = std::llround(std::fabs(std::fmod(scaled, static_cast<double>(kMsPerDay))));
      ms %= kMsPerDay;
    }
  }
  const long long s = ms / 1000;
  char buf[16];
  // ms is below one day, so the hours stay within 0..23.
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

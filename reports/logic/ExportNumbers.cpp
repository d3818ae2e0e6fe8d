/*
 * Formats numbers for reports and reads them back. FixedText formats by significant digits and
 * decimals with the locale's separator, ExactTextToDouble parses such text strictly, and
 * ShownValue chains the two so a cell gets exactly the number shown. CutToThousandths truncates
 * through shortest decimal text, and TimeOfDayText renders the clock part of a day count.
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

// An unset LocaleDecimalChar ('\0') falls back to '.'.
char DecimalSeparator() {
  return LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
}

}  // namespace

double ExactTextToDouble(std::string_view text, double def) {
  std::string t = TrimText(text);
  auto blank = t.find(' ');
  if (blank != std::string::npos) t.resize(blank);
  const char sep = DecimalSeparator();
  // With a comma separator, "1,5 kg" becomes "1,5", then "1.5", giving 1.5; a '.' in the text is
  // rejected outright, so "1.5" returns def rather than being misread.
  if (sep != '.') {
    if (t.find('.') != std::string::npos) return def;
    auto p = t.find(sep);
    if (p != std::string::npos) t[p] = '.';
  }
  std::string_view v = t;
  // std::from_chars takes no leading '+', so one is dropped here; mixes the character check lets
  // through, such as "1-2", fail below because from_chars must consume the whole text.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return def;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return def;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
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

  // Digits before the point of the value itself: more than the precision gives the scientific
  // form.
  const int whole = x == 0 ? 0 : RoundedDecimalDigits(x, 1000, 40).exponent;
  if (whole > precision) {
    // Scientific: precision significant digits, by the one rounding rule.
    const TDecimalDigits d = RoundedDecimalDigits(x, 1000, precision);
    std::string digits = d.digits;
    // Pads a short digit string with zeros so the mantissa always shows `precision` digits; with
    // precision 1 there is no separator, as in "1E+5".
    digits.resize(static_cast<std::size_t>(precision), '0');
    std::string out = d.negative ? "-" : "";
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += sep + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%+d", d.exponent - 1);
    return out + exp;
  }
  // Fixed: down to the last decimal the precision leaves, halves away from zero, no "-0".
  return FixedDigitsText(RoundedDecimalDigits(x, decimals, precision), decimals, sep);
}

double ShownValue(double x, int precision, int decimals) {
  return ExactTextToDouble(FixedText(x, precision, decimals), x);
}

double CutToThousandths(double x) {
  if (!std::isfinite(x)) return x;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc()) return x;
  std::string t(buf, r.ptr);
  auto p = t.find('.');
  // Keeps three digits after the point: the shortest round-trip text of 0.4567 is "0.4567", cut to
  // "0.456", while 0.457 prints as "0.457" and stays.
  if (p != std::string::npos && t.size() > p + 4) t.resize(p + 4);
  double d = x;
  std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::fixed);
  // -0.0004 cuts to "-0.000", read as -0.0; it is returned as +0.
  return d == 0 ? 0.0 : d;
}

std::string TimeOfDayText(TDateTime t) {
  constexpr long long kMsPerDay = 86400000;
  long long ms = 0;
  if (std::isfinite(t)) {
    const double scaled = t * static_cast<double>(kMsPerDay);
    // Past about 9e18, llround would overflow, so the remainder within one day is taken first.
    if (std::fabs(scaled) < 9.0e18) {
      ms = std::llround(scaled);
      // Negative times count by their absolute value; 0.75 gives 64800000 ms, shown as "18:00:00",
      // and a non-finite t gives "00:00:00".
      ms = (ms < 0 ? -ms : ms) % kMsPerDay;
    } else {
      ms = std::llround(std::fabs(std::fmod(scaled, static_cast<double>(kMsPerDay))));
      ms %= kMsPerDay;
    }
  }
  const long long s = ms / 1000;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

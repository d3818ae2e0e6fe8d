/*
 * Formats doubles as text. Each value is rounded to `precision` significant digits. It switches to
 * a compact scientific form when the integer part needs more digits than that; otherwise it is
 * written fixed with `decimals` digits, optionally grouped in thousands. Precision is clamped to
 * 1..18 and decimals to 0..18. The decimal character is LocaleDecimalChar, or '.' when that is
 * unset, and the thousands separator is whichever of '.' and ',' the decimal character is not.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "PrjConst.h"

namespace {

char DecimalChar() {
  return LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
}

std::string ToChars(double x, std::chars_format format, int precision) {
  // The largest fixed output reached here has at most 18 integer digits and 18 decimals, which
  // fits easily. An error yields an empty string.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, format, precision);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}

// x to `precision` significant digits (the value itself when it has no more).
double RoundSignificant(double x, int precision, int& exponent) {
  // With x = 1234.5 and precision 3, the text is "1.23e+03", so v = 1230 and exponent = 3.
  std::string s = ToChars(x, std::chars_format::scientific, precision - 1);
  double v = x;
  std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::scientific);
  auto e = s.find('e');
  // atoi reads a signed exponent such as "+03" or "-07".
  exponent = e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
  return v;
}

// The general scientific form: mantissa without trailing zeros, "E", the exponent without a
// plus sign or leading zeros.
std::string Scientific(double x, int precision) {
  std::string s = ToChars(x, std::chars_format::scientific, precision - 1);
  auto e = s.find('e');
  std::string mantissa = s.substr(0, e);
  int exponent = std::atoi(s.c_str() + e + 1);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  for (char& c : mantissa)
    if (c == '.') c = DecimalChar();
  return mantissa + "E" + std::to_string(exponent);
}

std::string Format(double x, int precision, int decimals, bool grouped) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  int exponent = 0;
  const double v = x == 0 ? 0.0 : RoundSignificant(x, precision, exponent);
  // exponent + 1 is the number of integer digits. For example, 123456 with precision 4 gives
  // exponent 5, and 6 > 4, so the result is "1.235E5".
  if (v != 0 && exponent + 1 > precision) return Scientific(x, precision);
  // The fixed form is written from the rounded v, so 1234.5 with precision 3 and 2 decimals gives
  // "1230.00".
  std::string s = ToChars(v, std::chars_format::fixed, decimals);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  // A value that rounds to zero is shown without its sign.
  if (s.find_first_not_of("0.") == std::string::npos) negative = false;
  auto point = s.find('.');
  std::string whole = s.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : s.substr(point + 1);
  if (grouped) {
    std::string g;
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
      // A separator goes before each digit that has a multiple of three digits after it. "1234567"
      // becomes "1,234,567".
      if (i > 0 && (n - i) % 3 == 0) g += ThousandsSeparator();
      g += whole[static_cast<std::size_t>(i)];
    }
    whole = g;
  }
  std::string out = negative ? "-" : "";
  out += whole;
  if (!fraction.empty()) {
    out += DecimalChar();
    out += fraction;
  }
  return out;
}

}  // namespace

char ThousandsSeparator() {
  return DecimalChar() == ',' ? '.' : ',';
}

std::string FormatFloatFixed(double x, int precision, int decimals) {
  return Format(x, precision, decimals, false);
}

std::string FormatFloatNumber(double x, int precision, int decimals) {
  return Format(x, precision, decimals, true);
}

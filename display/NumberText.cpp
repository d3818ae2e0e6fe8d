/*
 * Number texts built on FormatNumber. The fixed form passes straight through with its arguments
 * reordered, and the grouped form adds thousands separators to the integer digits.
 */
#include "NumberText.h"

#include "ParameterValues.h"
#include "PrjConst.h"

char ThousandsSeparator() {
  return LocaleDecimalChar == ',' ? '.' : ',';
}

std::string FormatFloatFixed(double x, int precision, int decimals) {
  return FormatNumber(x, decimals, precision);
}

std::string FormatFloatNumber(double x, int precision, int decimals) {
  std::string s = FormatNumber(x, decimals, precision);
  if (s == kNoNumberText || s.find_first_not_of("-0123456789.,") != std::string::npos)
    return s;  // scientific
  const std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
  std::size_t end = start;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  // E.g. "-1234567.89" gets insertions at 5, then 2, giving "-1,234,567.89".
  for (std::size_t i = end; i > start + 3; i -= 3) s.insert(i - 3, 1, ThousandsSeparator());
  return s;
}

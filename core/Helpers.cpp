/*
 * Text, number and file helpers shared by the programs. Parsing goes through TextToSingle, which
 * accepts only the locale's decimal separator and plain digits, sign, point and exponent;
 * TextToDouble and RoundDecimals build on it. Display rounding happens once, in
 * RoundedDecimalDigits: FixedDigitsText lays out its digits and ShownDifference subtracts them
 * exactly, so shown values and their differences follow one rule regardless of the C library's
 * locale. The file helpers use the std::filesystem overloads that report through error codes.
 */
#include "Helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "PrjConst.h"
#include "UserInterface.h"

namespace fs = std::filesystem;

namespace {
// Any byte at or below the space counts, which takes in tabs, line ends and other control
// characters; the unsigned cast keeps bytes above 127.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// An unset LocaleDecimalChar (zero) falls back to a point.
char DecimalChar() {
  return LocaleDecimalChar == '\0' ? '.' : LocaleDecimalChar;
}

// Fixed notation with the given decimals, independent of the C library's locale.
std::string FixedDot(double x, int decimals) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}
}  // namespace

std::string TrimText(std::string_view s) {
  // Both ends move inward over trimmed bytes and e never passes b, so an all-blank text gives an
  // empty string.
  std::size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Only a to z change; Windows-1252 letters above 127 stay as they are.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LeftChars(std::string_view s, int n) {
  if (n <= 0) return {};
  // substr clamps the count, so an n beyond the length gives the whole text.
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string RightChars(std::string_view s, int n) {
  if (n <= 0) return {};
  if (static_cast<std::size_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - static_cast<std::size_t>(n)));
}

std::string TextBefore(std::string_view s, char separator) {
  // Without the separator, both TextBefore and TextAfter return the whole text.
  auto p = s.find(separator);
  return std::string(p == std::string_view::npos ? s : s.substr(0, p));
}

std::string TextAfter(std::string_view s, char separator) {
  auto p = s.find(separator);
  return std::string(p == std::string_view::npos ? s : s.substr(p + 1));
}

std::string PadRight(std::string_view s, int n) {
  // Widths of 256 and more leave the text untouched, neither cut nor padded; below that the text
  // is cut or blank-padded to exactly n, so PadRight("ab", 4) gives "ab  ".
  if (n >= 256) return std::string(s);
  if (n <= 0) return {};
  std::string out(s.substr(0, static_cast<std::size_t>(n)));
  out.resize(static_cast<std::size_t>(n), ' ');
  return out;
}

std::string PadLeft(std::string_view s, int n) {
  if (n >= 256) return std::string(s);
  if (n <= 0) return {};
  // A text already n or longer keeps its first n characters, as PadLeft("abc", 2) gives "ab";
  // otherwise blanks go in front.
  if (s.size() >= static_cast<std::size_t>(n)) return std::string(s.substr(0, static_cast<std::size_t>(n)));
  return std::string(static_cast<std::size_t>(n) - s.size(), ' ') + std::string(s);
}

std::string BoolToText(bool b) {
  return b ? "True" : "False";
}

bool TextToBool(std::string_view s) {
  // The comparison ignores ASCII case only; anything other than yes or true, including "1" or "y",
  // reads as false.
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "yes" || lower == "true";
}

float TextToSingle(std::string_view s, float def) {
  std::string t = TrimText(s);
  // Only the text up to the first blank is read, so under a point locale "12.5 mm" gives 12.5.
  auto blank = t.find(' ');
  if (blank != std::string::npos) t.resize(blank);
  const char sep = DecimalChar();
  // Only the locale's separator marks the fraction; a "." under a comma locale is no number.
  if (sep != '.') {
    if (t.find('.') != std::string::npos) return def;
    // Only the first locale separator becomes a point for from_chars; a second one is not in the
    // allowed characters below, so the text gives the default.
    auto p = t.find(sep);
    if (p != std::string::npos) t[p] = '.';
  }
  std::string_view v = t;
  // One sign at most: from_chars takes a "-" but no "+", so a "+" is taken off first and must
  // not leave a second sign behind.
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) return def;
  }
  // A text that was only "+" or only blanks ends here with the default.
  if (v.empty()) return def;
  // No "inf", "nan" or hexadecimal forms: only digits, one point, sign and exponent.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return def;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  // from_chars must consume the whole text: "1.2.3" stops after "1.2" and gives the default.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return def;
  float f = static_cast<float>(d);
  // A value finite as a double but beyond float range, such as 1e39, gives the default.
  if (!std::isfinite(d) || !std::isfinite(f)) return def;
  return f;
}

double TextToDouble(std::string_view s, double def) {
  // A sentinel that no text converts to tells the default apart, so it comes back unrounded.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float f = TextToSingle(s, nan);
  return std::isnan(f) ? def : static_cast<double>(f);
}

double RoundDecimals(double x, int n) {
  // Non-finite inputs, and texts that fail to read back, return x at single precision.
  const float def = static_cast<float>(x);
  if (!std::isfinite(x)) return def;
  if (n < 0) n = 0;
  if (n > 30) n = 30;
  // At most 9 significant digits and n decimals, by the one rounding rule of the number texts.
  return TextToSingle(FixedDigitsText(RoundedDecimalDigits(x, n, 9), n, DecimalChar()), def);
}

std::string LocalizeDecimalPoint(std::string_view s) {
  const char sep = DecimalChar();
  // Only the first point is replaced, and only under a locale with another separator; the
  // 50-character limit applies only in that case.
  if (sep == '.') return std::string(s);
  auto p = s.find('.');
  if (p == std::string_view::npos) return std::string(s);
  std::string out(s);
  out[p] = sep;
  if (out.size() > 50) out.resize(50);
  return out;
}

TDecimalDigits RoundedDecimalDigits(double x, int decimals, int significant) {
  TDecimalDigits d;
  // Zero and non-finite values give empty digits, which FixedDigitsText shows as 0.
  if (!std::isfinite(x) || x == 0) return d;
  // 40 significant digits decide every tie of up to 18 decimals: the exact expansion of a double
  // that is no tie differs from the tie within 17 digits after the last one kept.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 39);
  if (r.ec != std::errc()) return d;
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = s.find('e');
  // sig joins the leading digit with the 39 digits after the point, skipping the point at index 1;
  // 1.25 gives "125" followed by zeros, with printed exponent 0.
  std::string sig(1, s[0]);
  sig += s.substr(2, e - 2);
  int exponent = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  // Adding one turns d.ddd x 10^e into the 0.ddd x 10^(e+1) form of TDecimalDigits, so 1.25 gets
  // exponent 1.
  exponent += 1;
  // keep is the number of significant digits retained. 0.0042 has exponent -2: with 2 decimals
  // keep is 0, its first digit 4 does not round up, and it vanishes; with 3 decimals keep is 1 and
  // it gives 0.004.
  const int keep = std::min(significant, exponent + decimals);
  // A negative keep means the value lies more than one place below the last decimal, so it rounds
  // to zero.
  if (keep < 0) return d;
  // Only the first dropped digit decides; rounding the magnitude up sends halves away from zero.
  const bool up = static_cast<std::size_t>(keep) < sig.size() && sig[static_cast<std::size_t>(keep)] >= '5';
  sig.resize(std::min(sig.size(), static_cast<std::size_t>(keep)));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && sig[static_cast<std::size_t>(i)] == '9') sig[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++sig[static_cast<std::size_t>(i)];
    } else {
      sig.insert(sig.begin(), '1');
      ++exponent;
    }
  }
  while (!sig.empty() && sig.back() == '0') sig.pop_back();
  if (sig.empty()) return d;
  d.digits = std::move(sig);
  d.exponent = exponent;
  d.negative = x < 0;
  return d;
}

std::string FixedDigitsText(const TDecimalDigits& d, int decimals, char separator) {
  // Positions outside the digits read as '0'. This pads the whole part (digits "12" with exponent
  // 4 give "1200") and the decimals alike.
  auto digitAt = [&](int pos) {
    return pos >= 0 && static_cast<std::size_t>(pos) < d.digits.size()
               ? d.digits[static_cast<std::size_t>(pos)]
               : '0';
  };
  std::string out = d.negative ? "-" : "";
  // |x| below 1 shows a single leading 0.
  if (d.exponent <= 0)
    out += '0';
  else
    for (int i = 0; i < d.exponent; ++i) out += digitAt(i);
  if (decimals > 0) {
    out += separator;
    for (int i = 0; i < decimals; ++i) out += digitAt(d.exponent + i);
  }
  return out;
}

namespace {

// The rounded digits as a whole number of units of the last decimal (value x 10^decimals);
// false when that does not fit 18 digits.
bool ScaledDigits(const TDecimalDigits& d, int decimals, long long& out) {
  out = 0;
  if (d.digits.empty()) return true;
  const int places = d.exponent + decimals;  // digits of the scaled whole number
  // More than 18 places could overflow long long. 12.5 with 2 decimals has digits "125", exponent
  // 2 and 4 places, giving 1250.
  if (places > 18 || places < static_cast<int>(d.digits.size())) return false;
  for (int i = 0; i < places; ++i)
    out = out * 10 +
          (static_cast<std::size_t>(i) < d.digits.size() ? d.digits[static_cast<std::size_t>(i)] - '0' : 0);
  if (d.negative) out = -out;
  return true;
}

}  // namespace

double ShownDifference(double high, double low, int decimals, int significant) {
  if (!std::isfinite(high) || !std::isfinite(low)) return high - low;
  // The clamp to 18 decimals keeps the scaled units within reach of long long.
  decimals = std::clamp(decimals, 0, 18);
  const TDecimalDigits h = RoundedDecimalDigits(high, decimals, significant);
  const TDecimalDigits l = RoundedDecimalDigits(low, decimals, significant);
  long long hs = 0, ls = 0;
  // 1.25 and 1.2 at one decimal show as 1.3 and 1.2; as units these are 13 and 12, and their
  // difference reads back from "0.1".
  if (ScaledDigits(h, decimals, hs) && ScaledDigits(l, decimals, ls)) {
    // Both below 10^18 in size: the difference fits, and its text is read back exactly rounded.
    const long long diff = hs - ls;
    const bool negative = diff < 0;
    std::string digits = std::to_string(negative ? -diff : diff);
    // Zeros in front guarantee a digit before the point: 5 units at 2 decimals become "005", read
    // as 0.05.
    if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string text = negative ? "-" : "";
    text += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) text += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
  }
  // Too many digits for whole units: the difference of the two texts read back.
  auto shown = [decimals](const TDecimalDigits& d) {
    const std::string text = FixedDigitsText(d, decimals, '.');
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
  };
  return shown(h) - shown(l);
}

std::string FormatFixed(double x, int n) {
  if (n < 0) n = 0;
  // Infinity and NaN bypass the rounding rule, which needs a finite value, and come out as
  // to_chars writes them.
  if (!std::isfinite(x)) return FixedDot(x, n);
  // Every digit of the whole part is shown, however long; the rule keeps the decimals.
  return FixedDigitsText(RoundedDecimalDigits(x, n, std::numeric_limits<int>::max() / 2), n, DecimalChar());
}

char SystemDecimalSeparator() {
  char buf[16];
  // Formatting goes through the current C locale, so a comma locale writes "1,2" and gives ','.
  std::snprintf(buf, sizeof buf, "%.1f", 1.2);
  return buf[1] == '\0' ? '.' : buf[1];
}

double LargerDouble(double a, double b) {
  return a > b ? a : b;
}
double SmallerDouble(double a, double b) {
  return a < b ? a : b;
}
int LargerInteger(int a, int b) {
  return a > b ? a : b;
}

TColor ColorFromIndex(int index) {
  static constexpr TColor kPalette[15] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
      0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF,
  };
  // The table holds 15 entries, so this check keeps every read inside it.
  if (index < 0 || index > 14) return 0xFFFFFF;
  return kPalette[index];
}

std::string MakeFileNameSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each listed character maps to one letter or an underscore and every other character passes
  // unchanged, so the output keeps the input's length.
  for (char c : s) {
    switch (c) {
      case ' ':
        out += '_';
        break;
      case '.':
        out += 'D';
        break;
      case '*':
        out += 'A';
        break;
      case '\\':
        out += 'B';
        break;
      case ':':
        out += 'C';
        break;
      case '?':
        out += 'Q';
        break;
      case '<':
        out += 'L';
        break;
      case '>':
        out += 'G';
        break;
      case '/':
        out += 'S';
        break;
      case '|':
        out += 'P';
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {
// Deletes the file; true when no file of that name is left.
bool RemoveGone(const std::string& name) {
  std::error_code ec;
  fs::remove(name, ec);
  // The remove's own error is ignored and the status check decides. symlink_status does not follow
  // links, so a dangling link still counts as present.
  return !fs::exists(fs::symlink_status(name, ec));
}
}  // namespace

std::string FreeOutputFileName(const std::string& name) {
  // RemoveGone deletes an existing file, so a name that comes back is free of files. "out.csv"
  // that cannot be deleted tries "out_1.csv" up to "out_99.csv", and the original name returns
  // when none clears.
  if (RemoveGone(name) || name.size() < 4) return name;
  const std::string base = name.substr(0, name.size() - 4);
  const std::string ext = name.substr(name.size() - 4);
  for (int i = 1; i <= 99; ++i) {
    std::string candidate = base + "_" + std::to_string(i) + ext;
    if (RemoveGone(candidate)) return candidate;
  }
  return name;
}

std::string AddTrailingBackslash(std::string_view folder) {
  std::string out = TrimText(folder);
  // The separator added is '/', so an empty or all-blank folder becomes "/".
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  // create_directories reports nothing by itself; the second is_directory check decides.
  if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  if (fs::is_directory(folder, ec)) return true;
  UI().ShowMessage("Could not find or make the directory " + folder + "\r\n" +
                       "The prior file setting is still in use." + "\r\n" + "Error No: 0030",
                   MsgKind::Error, MsgButtons::Ok);
  return false;
}

bool ShellOpenFile(std::string_view file, std::string_view parameters, std::string_view folder) {
  if (UI().ShellOpen(TrimText(file), TrimText(parameters), TrimText(folder))) return true;
  UI().Beep();
  return false;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // Anything existing that is not a directory counts, with links followed; a status error gives
  // false.
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return true;
  // The drive-letter form needs a separator after the colon, so "C:file" is not absolute.
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

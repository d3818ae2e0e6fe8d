#include "NameOrder.h"

namespace {

unsigned char LowerChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x8A:  // S caron
    case 0x8C:  // OE
    case 0x8E:  // Z caron
      return static_cast<unsigned char>(c + 0x10);
    case 0x9F:  // Y diaeresis
      return 0xFF;
    default:
      return c;
  }
}

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";

// The base letters of a lower-case Windows-1252 letter (empty when it is none).
std::string_view BaseLetters(unsigned char c) {
  if (c >= 'a' && c <= 'z') return kAlphabet.substr(c - 'a', 1);
  if (c >= 0xE0 && c <= 0xE5) return "a";
  switch (c) {
    case 0xE6:
      return "ae";
    case 0xE7:
      return "c";
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
      return "e";
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      return "i";
    case 0xF0:
      return "d";
    case 0xF1:
      return "n";
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF8:
      return "o";
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
      return "u";
    case 0xFD:
    case 0xFF:
      return "y";
    case 0xFE:
      return "th";
    case 0xDF:
      return "ss";
    case 0x9A:
      return "s";
    case 0x9C:
      return "oe";
    case 0x9E:
      return "z";
    case 0x83:
      return "f";
    default:
      return "";
  }
}

// Weights of the first level: symbols below digits below letters.
constexpr unsigned char kDigitWeight = 0x80;
constexpr unsigned char kLetterWeight = 0x90;
constexpr unsigned char kHighSymbol = 0x7F;

}  // namespace

std::string NameSortKey(std::string_view text) {
  std::string key;
  key.reserve(text.size() * 3 + 1);
  AppendNameSortKey(key, text);
  return key;
}

void AppendNameSortKey(std::string& key, std::string_view text) {
  // At most two weights for each character, the separator and the folded text.
  const std::size_t room = text.size() * 3 + 1;
  const std::size_t start = key.size();
  key.resize(start + room);
  char* out = key.data() + start;
  for (char ch : text) {
    const unsigned char c = LowerChar(static_cast<unsigned char>(ch));
    if (c == '-' || c == '\'' || c == 0xAD) continue;  // hyphens and apostrophes: second level only
    if (c >= '0' && c <= '9') {
      *out++ = static_cast<char>(kDigitWeight + (c - '0'));
      continue;
    }
    if (c == 0xB9 || c == 0xB2 || c == 0xB3) {  // superscript one, two, three
      *out++ = static_cast<char>(kDigitWeight + (c == 0xB9 ? 1 : c - 0xB0));
      continue;
    }
    const std::string_view base = BaseLetters(c);
    if (!base.empty()) {
      for (char b : base) *out++ = static_cast<char>(kLetterWeight + (b - 'a'));
      continue;
    }
    if (c < 0x7F) {
      *out++ = static_cast<char>(c == 0 ? 1 : c);
    } else {
      *out++ = static_cast<char>(kHighSymbol);
      *out++ = static_cast<char>(c);
    }
  }
  // Second level: the whole text, case folded, so that only case differences compare equal.
  *out++ = '\0';
  for (char ch : text) *out++ = static_cast<char>(LowerChar(static_cast<unsigned char>(ch)));
  key.resize(static_cast<std::size_t>(out - key.data()));
}

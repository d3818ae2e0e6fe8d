/*
 * Reads booleans and numbers from INI text with defaults, and formats numbers for writing back.
 */
#include "SettingsText.h"

#include "Helpers.h"
#include "IniFile.h"

bool ReadSettingsBool(const IniFile& ini, std::string_view section, std::string_view key, bool def) {
  std::string text = ini.ReadString(section, key, "");
  // A key present with an empty value also gives the default, not false.
  if (text.empty()) return def;
  return TextToBool(text);
}

double ReadSettingsNumber(const IniFile& ini, std::string_view section, std::string_view key, float def) {
  std::string text = ini.ReadString(section, key, "");
  return TextToSingle(LocalizeDecimalPoint(TrimText(text)), def);
}

std::string SettingsNumberText(double value) {
  return FormatFixed(value, 4);
}

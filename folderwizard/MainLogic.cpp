/*
 * Holds the wizard's logic without its window. It reads the mode from the arguments and names the
 * two keys each mode owns. It reads the four keys once at start, with the program folder as the
 * fallback folder. It normalises and checks folders by trimming, adding a trailing "/" and
 * requiring the directory to exist. At the end it loads the settings file anew and rewrites only
 * the mode's two keys.
 */
#include "MainLogic.h"

#include "Helpers.h"
#include "IniFile.h"
#include "Settings.h"

namespace {

// All four keys live in this one section.
constexpr const char* kSection = kSectionBehavior;

// A missing key yields programFolder through the default. A key that is present but empty or blank
// also yields programFolder. Any other value is returned untrimmed.
std::string ReadStoredFolder(const IniFile& ini, const char* key, const std::string& programFolder) {
  std::string folder = ini.ReadString(kSection, key, programFolder);
  return TrimText(folder).empty() ? programFolder : folder;
}

}  // namespace

int WizardModeFromArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return kModeNone;
  if (arguments.front() == "REPORT") return kModeReport;
  if (arguments.front() == "EXPORT") return kModeExport;
  return kModeNone;
}

// Every mode other than export gets the report keys, kModeNone included.
ModeKeys KeysOfMode(int mode) {
  if (mode == kModeExport) return {"Auto Export Test", "Auto Export Folder"};
  return {"Auto Generate Report", "Auto Report Folder"};
}

std::string WizardSettingsPath(const std::string& programFolder) {
  return programFolder + kSettingsFileName;
}

bool ReadWizardSettings(const std::string& settingsPath, const std::string& programFolder,
                        WizardSettings& out) {
  if (!FileExists(settingsPath)) return false;
  IniFile ini(settingsPath);
  const ModeKeys report = KeysOfMode(kModeReport);
  const ModeKeys exportKeys = KeysOfMode(kModeExport);
  // A missing switch key reads as "false", so the option starts off.
  out.reportSwitch = TextToBool(ini.ReadString(kSection, report.switchKey, "false"));
  out.reportFolder = ReadStoredFolder(ini, report.folderKey, programFolder);
  out.exportSwitch = TextToBool(ini.ReadString(kSection, exportKeys.switchKey, "false"));
  out.exportFolder = ReadStoredFolder(ini, exportKeys.folderKey, programFolder);
  return true;
}

std::string WizardTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string FolderPageStart(const std::string& storedFolder) {
  if (TrimText(storedFolder).empty()) return {};
  // For example, "/data/out" becomes "/data/out/", which is returned only if that directory
  // exists.
  std::string folder = WizardTrailingSeparator(storedFolder);
  return DirectoryExists(folder) ? folder : std::string();
}

std::string FolderToAccept(const std::string& selectedFolder) {
  std::string trimmed = TrimText(selectedFolder);
  if (trimmed.empty()) return {};
  std::string folder = WizardTrailingSeparator(trimmed);
  return DirectoryExists(folder) ? folder : std::string();
}

std::string FolderFromEdit(const std::string& text) {
  std::string trimmed = TrimText(text);
  // For example, "C:" has only two characters and gives empty even though it may exist.
  if (trimmed.size() <= 2 || !DirectoryExists(trimmed)) return {};
  return trimmed;
}

WriteOutcome WriteModeKeys(const std::string& settingsPath, int mode, bool on, const std::string& folder) {
  if (!FileExists(settingsPath)) return WriteOutcome::FileMissing;
  // The file is checked first, then loaded; a load or read failure is Failed. A file that the load
  // could not find, for example because it vanished between the two checks, is FileMissing.
  IniFile ini;
  if (!ini.Load(settingsPath) || ini.ReadFailed()) return WriteOutcome::Failed;
  if (!ini.Found()) return WriteOutcome::FileMissing;
  const ModeKeys keys = KeysOfMode(mode);
  ini.WriteString(kSection, keys.switchKey, BoolToText(on));
  ini.WriteString(kSection, keys.folderKey, folder);
  // Only a successful save counts as Written.
  return ini.Save() ? WriteOutcome::Written : WriteOutcome::Failed;
}

// What the report and export folder wizard does, without its window: the mode from the command
// line, the four keys it reads from the settings file, the folder the folder page opens with,
// the folder OK accepts, and the write of the mode's two keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// 1 report, 2 export, 0 none.
inline constexpr int kModeNone = 0;
inline constexpr int kModeReport = 1;
inline constexpr int kModeExport = 2;

// "REPORT" gives the report mode and "EXPORT" the export mode, in exactly that case; the first
// argument counts, anything else is no mode.
int WizardModeFromArguments(const std::vector<std::string>& arguments);

// The keys of [Program Behavior] a mode writes: its switch and its folder.
struct ModeKeys {
  const char* switchKey;
  const char* folderKey;
};
ModeKeys KeysOfMode(int mode);

struct WizardSettings {
  bool reportSwitch = false;
  std::string reportFolder;
  bool exportSwitch = false;
  std::string exportFolder;
};

// The settings file of the program folder (which ends in "/").
std::string WizardSettingsPath(const std::string& programFolder);

// Reads the four keys: each switch true when its text is "yes" or "true" in any case, each
// folder as it stands, the program folder when the key is missing or empty (as Quellon reads
// it). False when the settings file does not exist.
bool ReadWizardSettings(const std::string& settingsPath, const std::string& programFolder,
                        WizardSettings& out);

// The folder with "/" appended unless it already ends with one; not trimmed, so an empty text
// gives "/".
std::string WizardTrailingSeparator(std::string_view folder);

// The folder the folder page opens with, selected in the tree: the stored folder with its
// trailing separator when that folder exists; empty (nothing selected) when it does not.
std::string FolderPageStart(const std::string& storedFolder);

// The folder OK takes from the selection: trimmed, with its trailing separator. Empty when
// nothing is selected or the folder does not exist; OK then refuses.
std::string FolderToAccept(const std::string& selectedFolder);

// The folder a text typed into the folder edit selects in the tree: the trimmed text when it names
// an existing folder and has more than 2 characters; empty (the tree stays as it is) otherwise.
std::string FolderFromEdit(const std::string& text);

enum class WriteOutcome { Written, FileMissing, Failed };

// Writes the mode's two keys, the switch as "True" or "False", into the settings file as it
// stands now (read again here), changing no other byte of it. FileMissing when the file is gone
// (it is not made anew with only these keys), Failed when it cannot be read or replaced; the
// file is then as it was.
WriteOutcome WriteModeKeys(const std::string& settingsPath, int mode, bool on, const std::string& folder);

// The texts of the wizard.
inline constexpr const char* kNoModeText = "This dialog can't be launched directly";
inline constexpr const char* kNoSettingsText = "Could not find the \"qlnparam.ini\" file.";
inline constexpr const char* kNoFolderText = "The folder doesn't exit";
inline constexpr const char* kWriteFailedText = "Could not write the \"qlnparam.ini\" file.";

/*
 * Holds the browser's fixed tables, with one row per mode and one per file kind, and small text
 * helpers built on them. The lookups map a number outside a table to its first row, so a bad mode
 * acts as mode 1 and a bad kind as tests. CellNumber is the one parser of grid cells, used by both
 * the Goto text and the marked-row selection.
 */
#include "DataDirLogic.h"

#include <algorithm>
#include <charconv>

#include "Helpers.h"
#include "RecordFiles.h"
#include "Records.h"

namespace {

// Row i is mode i + 1. Modes 1-5 are tests, 6-7 guns and 8-9 loads; modes 10 (Copy) and 11
// (Rename) are tests rows placed after the load deletions.
constexpr TDataDirModeRow kModes[] = {
    {1, "&Load", false, false, false},    {1, "&Replay", false, false, false},
    {1, "&PrintOut", true, false, false}, {1, "&Export", true, false, false},
    {1, "&Delete", true, true, false},    {2, "&Load", false, false, false},
    {2, "&Delete", true, true, false},    {3, "&Load", false, false, false},
    {3, "&Delete", true, true, false},    {1, "&Copy...", true, false, false},
    {1, "&Rename", false, false, true},
};

// Indexed by record kind minus one, in the order tests, guns, loads, matching the recordKind
// values of kModes.
const TDataDirFileKind kFileKinds[] = {
    {&TProgramSettings::TestFile, kTestFileID, "test", "Test file: ", "Test File: ", "Select test file",
     "<<< Not a valid test file >>>", "0031", ReadTestRecord, StoredKind::Tests},
    {&TProgramSettings::GunFile, kGunFileID, "gun", "Gun file: ", "Gun File: ", "Select gun file",
     "<<< Not a valid gun file >>>", "0032", ReadGunRecord, StoredKind::Guns},
    {&TProgramSettings::LoadFile, kLoadFileID, "load", "Load file: ", "Load File: ", "Select load file",
     "<<< Not a valid load file >>>", "0033", ReadLoadRecord, StoredKind::Loads},
};

}  // namespace

const TDataDirModeRow& DataDirModeRow(int mode) {
  return kModes[mode >= 1 && mode <= 11 ? mode - 1 : 0];
}

const TDataDirFileKind& DataDirFileKind(int recordKind) {
  return kFileKinds[recordKind >= 1 && recordKind <= 3 ? recordKind - 1 : 0];
}

std::string DataDirKindWord(int recordKind, bool templates) {
  // The templates flag changes only the tests word; for guns and loads it is ignored.
  return recordKind == 1 && templates ? "template" : DataDirFileKind(recordKind).word;
}

std::string DataDirPrompt(bool multiSelect, const std::string& word) {
  return multiSelect ? "Double click to select " + word + "s" : "Click to select a " + word;
}

std::string NotValidFileText(const TDataDirFileKind& kind, const std::string& file) {
  return std::string(kind.notValid) + "\r\n\r\n" + file + "\r\nError No: " + kind.errorNo;
}

std::string DataDirGotoText(int recordKind, bool templates, const std::string& name,
                            const std::string& group) {
  std::string text = TrimText(name);
  const int number = CellNumber(group);
  // For example, the name " Rifle " with group "12" gives "Rifle  |12"; a group of "0" or "x" adds
  // nothing.
  if (recordKind == 1 && number > 0 && !templates) text += "  |" + std::to_string(number);
  return text;
}

int CellNumber(std::string_view cell) {
  const std::string text = TrimText(cell);
  std::string_view digits = text;
  // One leading '+' is stripped because from_chars accepts none. A '+' followed by another sign is
  // refused, so "+-5" is not read as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return 0;
  }
  int n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole text must be digits: "12a" gives 0, not 12. A number too large for int also gives 0.
  return error == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

TSelectionList SelectionFromMarks(const std::vector<TMarkedRow>& rows, bool deleteMode) {
  TSelectionList list;
  for (const TMarkedRow& row : rows) {
    if (row.mark != "X") continue;
    const int n = CellNumber(row.record);
    // Padding to 5 characters with leading blanks makes the text order follow the numbers, so "
    // 9" sorts before "   10".
    if (n > 0) list.push_back({deleteMode ? PadLeft(TrimText(row.record), 5) : std::string(), n});
  }
  // The delete modes hand the list on in ascending record order.
  if (deleteMode)
    std::stable_sort(list.begin(), list.end(),
                     [](const TSelectionItem& a, const TSelectionItem& b) { return a.text < b.text; });
  return list;
}

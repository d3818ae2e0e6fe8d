/*
 * Holds the main window's command decisions as plain functions over the settings and the shared
 * globals: report-kind marks, offered colours, checks on the automatic outputs, the choice,
 * creation and comparison of data files, the copy of selected tests, and paths beside the program.
 * The functions that write through CurrentGun, CurrentLoad or CurrentTest save that buffer first
 * and restore it afterwards. The refusal functions return their boxes in the order they are shown,
 * and an empty list accepts the file.
 */
#include "MainCommandsLogic.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "Helpers.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "Settings.h"

namespace {

namespace fs = std::filesystem;

// Returns a reference to the field named by item; Standard falls out of the switch, so every value
// yields a field.
bool& Mark(TReportKinds& k, ReportKindItem item) {
  switch (item) {
    case ReportKindItem::Raw:
      return k.Raw;
    case ReportKindItem::LargeSample:
      return k.LargeSample;
    case ReportKindItem::Standard:
      break;
  }
  return k.Standard;
}

// Sets one mark; a mark set clears the other two.
void SetMark(TReportKinds& k, ReportKindItem item, bool on) {
  // Turning a mark off leaves the other two as they are.
  if (on) k = TReportKinds{};
  Mark(k, item) = on;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Absolute and normal, links of the existing leading part resolved.
std::string NormalPath(const std::string& path) {
  // If absolute fails, the path stays as given, and weakly_canonical replaces it only on success;
  // trailing separators are then stripped, though a lone "/" is kept.
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  fs::path canonical = fs::weakly_canonical(p, ec);
  if (!ec) p = canonical;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// CurrentTest kept in TestBackup and put back at the end of the scope, whatever happens.
class KeepCurrentTest {
 public:
  // The saved record is held in the global TestBackup rather than in the object, so only one of
  // these may be live at a time.
  KeepCurrentTest() { TestBackup = CurrentTest; }
  ~KeepCurrentTest() { CurrentTest = TestBackup; }
  KeepCurrentTest(const KeepCurrentTest&) = delete;
  KeepCurrentTest& operator=(const KeepCurrentTest&) = delete;
};

}  // namespace

// ---- Options menu

TReportKinds OpeningReportKinds(TReportKinds s) {
  KeepOneReportKind(s.Standard, s.Raw, s.LargeSample);
  return s;
}

TReportKinds ClickReportKind(TReportKinds marks, ReportKindItem clicked) {
  // Traced: with Raw alone on, clicking Standard turns Standard on and clears the rest, and the
  // two later off-settings change nothing. Clicking Raw while it is on turns it off, then Standard
  // and LargeSample are each set on in turn, each clearing the others, so LargeSample alone ends
  // on. Unclicking LargeSample leaves Raw on.
  const bool now = !Mark(marks, clicked);
  SetMark(marks, clicked, now);
  for (ReportKindItem other : {ReportKindItem::Standard, ReportKindItem::Raw, ReportKindItem::LargeSample}) {
    if (other == clicked) continue;
    SetMark(marks, other, !now);
  }
  return marks;
}

int OfferedCurveAColor(int index) {
  return index == 2 || index == 9 || index == 12 ? index : 0;
}

int OfferedCurveBColor(int index) {
  return index == 0 || index == 2 || index == 12 ? index : 9;
}

int OfferedHeadingColor(int index) {
  return index == 2 || index == 3 || index == 6 || index == 11 || index == 15 ? index : 8;
}

std::string UnitsChangeNotice(bool englishChosen, bool englishInEffect) {
  if (englishChosen == englishInEffect) return {};
  return std::string(englishChosen ? "The change from Metric to English"
                                   : "The change from English to Metric") +
         " units occurs only after you close and restart the Quellon program.";
}

AutoOutputs CheckAutoOutputs(bool autoReport, bool reportFolderExists, bool autoExport,
                             bool exportFolderExists) {
  // With both outputs chosen and both folders missing, only the report folder is reported; with
  // neither output chosen, the folder flags are not looked at.
  if (autoReport && !reportFolderExists) return AutoOutputs::ReportFolderMissing;
  if (autoExport && !exportFolderExists) return AutoOutputs::ExportFolderMissing;
  if (autoReport || autoExport) return AutoOutputs::Ready;
  return AutoOutputs::NoneSelected;
}

AutoOutputs CurrentAutoOutputs() {
  return CheckAutoOutputs(Settings.AutoGenerateReport, ReportFolderExists, Settings.AutoExportTest,
                          ExportFolderExists);
}

std::string AutoOutputsMessage(AutoOutputs state) {
  switch (state) {
    case AutoOutputs::ReportFolderMissing:
      return "Auto save report is selected but the specified folder does not exist.\r\nFix using Auto save "
             "report option in the Setup menu.";
    case AutoOutputs::ExportFolderMissing:
      return "Auto export data is selected but the specified folder does not exist.\r\nFix using Auto export "
             "data option in the Setup menu.";
    case AutoOutputs::NoneSelected:
      return "First select the Auto save report and/or the Auto export data options in the Setup menu";
    case AutoOutputs::Ready:
      break;
  }
  return {};
}

// ---- Data files

const TDataFileTexts& DataFileTexts(DataFileKind kind) {
  // The three text sets are function-local statics built on first use, so the returned references
  // and their string pointers stay valid for the whole run.
  static const TDataFileTexts kGun = {
      "GunQLNP10",
      "Select Current Gun Data File",
      "<<< Not a valid gun file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0017",
      "Enter a New Gun Data File Name",
      "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the \"Current gun "
      "file\" option to\r\nchange to an existing gun file.\r\nError No: 0020",
      "<<< Could Not Create File >>>\r\n\r\nError No: 0020a"};
  static const TDataFileTexts kLoad = {
      "LoadQLNP10",
      "Select Current Load Data File",
      "<<< Not a valid load file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0018",
      "Enter a New Load Data File Name",
      "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the \"Current load "
      "file\" option to\r\nchange to an existing load file.\r\nError No: 0021",
      "<<< Could Not Create File >>>\r\n\r\nError No: 0021a"};
  static const TDataFileTexts kTest = {
      "TestQLNP11",
      "Select Current Test Data File",
      "<<< Not a valid test file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0019",
      "Enter a New Test Data File Name",
      "<<< File Already Exists >>>\r\n\r\nThe prior file setting is still in use.\r\nUse the \"Current test "
      "file\" option to\r\nchange to an existing test file.\r\nError No: 0022",
      "<<< Could Not Create File >>>\r\n\r\nError No: 0022a"};
  switch (kind) {
    case DataFileKind::Gun:
      return kGun;
    case DataFileKind::Load:
      return kLoad;
    case DataFileKind::Test:
      break;
  }
  return kTest;
}

std::string& DataFileSetting(DataFileKind kind) {
  switch (kind) {
    case DataFileKind::Gun:
      return Settings.GunFile;
    case DataFileKind::Load:
      return Settings.LoadFile;
    case DataFileKind::Test:
      break;
  }
  return Settings.TestFile;
}

std::vector<std::string> ChosenFileRefusals(DataFileKind kind, const std::string& file) {
  std::vector<std::string> boxes;
  // A file that does not exist yet gets no boxes and is not read. For test files the conversion
  // check comes first, and a failed conversion returns before the ID is read.
  if (!FileExists(file)) return boxes;
  const TDataFileTexts& t = DataFileTexts(kind);
  if (kind == DataFileKind::Test && !CheckTestFileConverted(file)) {
    boxes.push_back(kTestNotConvertedText);
    boxes.push_back(t.NotValid);
    return boxes;
  }
  if (ReadFileID(file) != t.FileID) boxes.push_back(t.NotValid);
  return boxes;
}

bool CreateNewDataFile(DataFileKind kind, const std::string& file) {
  // Cleared first, so that FileErrorState after the call reflects only this write.
  FileErrorState = 0;
  switch (kind) {
    case DataFileKind::Gun: {
      const TGunRecord keep = CurrentGun;
      CurrentGun.FileID = kGunFileID;
      CurrentGun.Deleted = kDeletedMark;
      CurrentGun.GunName.fillBlanks();
      const bool ok = WriteGunRecord(file, 1);
      CurrentGun = keep;
      return ok;
    }
    case DataFileKind::Load: {
      const TLoadRecord keep = CurrentLoad;
      CurrentLoad.FileID = kLoadFileID;
      CurrentLoad.Deleted = kDeletedMark;
      CurrentLoad.LoadName.fillBlanks();
      const bool ok = WriteLoadRecord(file, 1);
      CurrentLoad = keep;
      return ok;
    }
    case DataFileKind::Test:
      break;
  }
  KeepCurrentTest keep;
  ClearTestRecord();
  CurrentTest.FileID = kTestFileID;
  CurrentTest.Deleted = kDeletedMark;
  // keep is destroyed after the write's result is taken, so the header record is what gets written
  // and CurrentTest is restored only afterwards.
  return WriteTestRecord(file, 1);
}

bool SameDataFile(const std::string& a, const std::string& b) {
  const std::string ta = TrimText(a), tb = TrimText(b);
  // Names that are empty after trimming never match, not even each other.
  if (ta.empty() || tb.empty()) return false;
  // With /home/u as the working folder, "data/../T.dat" and "/home/u/t.dat" both come out as
  // "/home/u/t.dat" once lower-cased.
  if (LowerAscii(NormalPath(ta)) == LowerAscii(NormalPath(tb))) return true;
  struct stat sa {
  }, sb{};
  // Otherwise both names must exist and stat to the same device and inode, as with a hard link;
  // stat follows symbolic links.
  return ::stat(ta.c_str(), &sa) == 0 && ::stat(tb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// ---- Copying tests

std::string CopyQuestionText(std::size_t count, const std::string& file) {
  return "Copy " + std::to_string(count) + " test(s) to the file:\r\n\r\n" + file +
         "\r\n\r\nClick Yes if correct,  No to change file,  or Cancel";
}

std::vector<std::string> CopyFileRefusals(const std::string& file, const std::string& testFile) {
  std::vector<std::string> boxes;
  // Only a file that already exists is checked for format; a failed conversion or a wrong ID
  // returns at once, without the same-file check.
  if (FileExists(file)) {
    if (!CheckTestFileConverted(file)) {
      boxes.push_back(kTestNotConvertedText);
      boxes.push_back(kCopyNotValidText);
      return boxes;
    }
    if (ReadFileID(file) != kTestFileID) {
      boxes.push_back(kCopyNotValidText);
      return boxes;
    }
  }
  // The current test file under any spelling of its name, whether it exists or not.
  if (SameDataFile(file, testFile)) boxes.push_back(kCopyToCurrentText);
  return boxes;
}

TCopyOutcome CopyTestRecords(const TSelectionList& selection, const std::string& from, const std::string& to,
                             const CopyProgress& progress) {
  TCopyOutcome outcome;
  outcome.selected = selection.size();
  KeepCurrentTest keep;
  FileErrorState = 0;
  std::vector<int> records;
  records.reserve(selection.size());
  for (const TSelectionItem& item : selection) records.push_back(item.record);
  outcome.copied = CopyTestRecordsInto(from, records, to, progress);
  // Read after the copy; because it was reset before the copy, 0 here means no error was recorded
  // during the copy.
  outcome.state = FileErrorState;
  return outcome;
}

std::string CopyResultText(const TCopyOutcome& outcome, const std::string& file) {
  // A zero state gives a count line such as "3 of 5 test records copied to:" followed by the file.
  if (outcome.state == 0)
    return std::to_string(outcome.copied) + " of " + std::to_string(outcome.selected) +
           " test records copied to:\r\n\r\n" + file;
  std::string text;
  // Short write and invalid format get their own texts, every other nonzero state shares the drive
  // text, and all three end with the same error line.
  if (outcome.state == FileState::ShortWrite)
    text = "The destination drive may be full\r\n\r\nCopy aborted after " + std::to_string(outcome.copied) +
           " records";
  else if (outcome.state == FileState::InvalidFormat)
    text = "The distination file is not a valid test file";
  else
    text = "<<< Error while doing record copy >>>\r\n\r\nDrive may be write protected or not ready";
  return text + "\r\nError No: 0012";
}

std::string CopyProgressText(std::size_t done, std::size_t total) {
  return "Copying test records " + std::to_string(done) + " of " + std::to_string(total);
}

// ---- Folder wizard and user manual

std::string WizardProgram() {
  // ProgramFolder is joined without adding a separator, so it must already end in one; the same
  // holds for the manual's path.
  return ProgramFolder + "Pathmere";
}

std::string UserManualFile() {
  return ProgramFolder + "QuellonUserManual.pdf";
}

std::string ManualMissingText(const std::string& file) {
  return "Could not open the User's Manual.\r\n\r\nThe manual is not installed: the file\r\n" + file +
         "\r\nwas not found.";
}

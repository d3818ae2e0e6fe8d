// What the main window's commands decide without widgets: the options menu's report kinds and
// colours, the units notice, the automatic outputs a command needs, the checks and creation of
// the current data files, the copy of tests into another test file, and the places of the folder
// wizard and the user manual. Texts are Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "PrjConst.h"
#include "RecordCopy.h"
#include "RecordFiles.h"

// ---- Options menu

// The three report kinds of the options menu, as their check marks or the settings hold them.
struct TReportKinds {
  bool Standard = false;
  bool Raw = false;
  bool LargeSample = false;
  bool operator==(const TReportKinds&) const = default;
};
enum class ReportKindItem { Standard, Raw, LargeSample };

// The kinds as the menu opens: the first one on of Standard, Raw, multi-report summary stays on
// and the others go off; with none on, Standard.
TReportKinds OpeningReportKinds(TReportKinds settings);
// A click on one of the items, from the marks before it: the clicked mark toggles, then each of
// the other two (Standard, Raw, multi-report in that order, the clicked one left out) is set to
// the opposite of the clicked mark, setting a mark clearing the other two.
TReportKinds ClickReportKind(TReportKinds marks, ReportKindItem clicked);

// The colour indexes the menu offers; any other index becomes the menu's fallback (curve A
// black 0, curve B red 9, heading grey 8).
int OfferedCurveAColor(int index);
int OfferedCurveBColor(int index);
int OfferedHeadingColor(int index);

// The notice of a units choice, or empty when the choice is the units of this run.
std::string UnitsChangeNotice(bool englishChosen, bool englishInEffect);

// What the automatic outputs allow, in the order the commands test it.
enum class AutoOutputs { ReportFolderMissing, ExportFolderMissing, Ready, NoneSelected };
AutoOutputs CheckAutoOutputs(bool autoReport, bool reportFolderExists, bool autoExport,
                             bool exportFolderExists);
// From Settings, ReportFolderExists and ExportFolderExists as they are.
AutoOutputs CurrentAutoOutputs();
// The box of each state but Ready.
std::string AutoOutputsMessage(AutoOutputs state);

// ---- Data files

enum class DataFileKind { Gun, Load, Test };

struct TDataFileTexts {
  const char* FileID;
  const char* ChooseTitle;
  const char* NotValid;
  const char* NewTitle;
  const char* Exists;
  const char* CreateFailed;
};
const TDataFileTexts& DataFileTexts(DataFileKind kind);
// Settings.GunFile, Settings.LoadFile or Settings.TestFile.
std::string& DataFileSetting(DataFileKind kind);

inline constexpr const char* kTestNotConvertedText = "<<< Test file not converted >>>";

// The boxes a chosen file gets before it may become the current file, in order; none when it
// may. A file that does not exist yet may (the next write creates it); a test file of the old
// format is converted first; a refused conversion gives two boxes.
std::vector<std::string> ChosenFileRefusals(DataFileKind kind, const std::string& file);

// Writes the header record of a new file of that kind: the record buffer with the file's ID,
// marked deleted (7), and a blank name; the buffer (CurrentGun, CurrentLoad, CurrentTest) is
// left as it was. False when the write failed.
bool CreateNewDataFile(DataFileKind kind, const std::string& file);

// The two names lead to the same file: equal without regard to ASCII case once made absolute and
// normal (".", "..", repeated separators, symbolic links of existing parts resolved), or the
// same existing file under another name (a link).
bool SameDataFile(const std::string& a, const std::string& b);

// ---- Copying tests

std::string CopyQuestionText(std::size_t count, const std::string& file);
inline constexpr const char* kCopyNotValidText =
    "<<< Not a valid test file >>>\r\n\r\nIf the \"copy to\" file exists, it\r\nmust be a valid Quellon test "
    "file.\r\nError No: 0011";
inline constexpr const char* kCopyToCurrentText =
    "<<< Not a valid test file >>>\r\n\r\nCan't copy to the current\r\nQuellon test file.\r\nError No: 0010";

// The boxes a chosen "copy to" file gets before it may become the copy file (0011, 0010, the
// refused conversion); none when it may.
std::vector<std::string> CopyFileRefusals(const std::string& file, const std::string& testFile);

struct TCopyOutcome {
  int copied = 0;
  std::size_t selected = 0;
  int state = 0;  // FileErrorState at the end, 0 when every record went well
};
// Copies the selected records of `from` into `to` (CopyTestRecordsInto): a record of the same
// name and group there is overwritten, any other is appended. Stops at the first error.
// CurrentTest (through TestBackup) is put back whatever happens. progress(done, total) follows
// the records on the disk.
TCopyOutcome CopyTestRecords(const TSelectionList& selection, const std::string& from, const std::string& to,
                             const CopyProgress& progress = {});
// The window's caption while a copy runs.
std::string CopyProgressText(std::size_t done, std::size_t total);
// The box after the copy: information when the state is 0, else the error text with 0012.
std::string CopyResultText(const TCopyOutcome& outcome, const std::string& file);

// ---- Folder wizard and user manual

// The wizard program beside this one, and the arguments of its two modes.
std::string WizardProgram();
inline constexpr const char* kWizardReportMode = "REPORT";
inline constexpr const char* kWizardExportMode = "EXPORT";

std::string UserManualFile();
inline constexpr const char* kManualOpenFailedText =
    "Could not open the User's Manual.  Be sure you have\r\nAdobe Acrobat Reader installed on this computer.";
// The box when the manual is not there at all.
std::string ManualMissingText(const std::string& file);

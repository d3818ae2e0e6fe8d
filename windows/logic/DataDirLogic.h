// The record browser's rules without its widgets: what each of its modes lists and returns, the
// file kinds it works on, its prompt and Goto texts, and the marked rows of its grid turned into
// the list of selected records. Texts are Windows-1252, as every text of the core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PrjConst.h"
#include "RecordDeletion.h"

// What one browser mode (DataDirMode 1..11) shows and does on OK.
struct TDataDirModeRow {
  int recordKind;     // 1 tests, 2 guns, 3 loads: the kind listed, and the page shown (kind - 1)
  const char* ok;     // the OK button's caption
  bool multiSelect;   // rows are marked with "X" and several records are returned
  bool deleteMode;    // the marked records are deleted on OK
  bool renameRecord;  // OK sets RenameRecord and reads no record
};
// The row of a mode; a mode outside 1..11 is mode 1.
const TDataDirModeRow& DataDirModeRow(int mode);

// A file kind of the browser (record kind 1 tests, 2 guns, 3 loads): its setting, its file ID,
// the texts of its page and file button, and its deletion.
struct TDataDirFileKind {
  std::string TProgramSettings::*file;  // TestFile, GunFile, LoadFile
  std::string_view fileId;              // kTestFileID, kGunFileID, kLoadFileID
  const char* word;                     // "test", "gun", "load" (tests of the templates: "template")
  const char* caption;                  // the window caption at creation, before the file name
  const char* fileCaption;              // the window caption after a file button
  const char* chooseTitle;              // the open dialog's title
  const char* notValid;                 // the first line of the box of a foreign file
  const char* errorNo;                  // and its error number
  bool (*read)(const std::string& file, int record);  // ReadTestRecord, ...
  StoredKind stored;                                  // what the delete modes delete
};
// The kind of a record kind; a kind outside 1..3 is tests.
const TDataDirFileKind& DataDirFileKind(int recordKind);

// The kind word of the prompt: "template" for tests with the templates flag, else the kind's.
std::string DataDirKindWord(int recordKind, bool templates);
// "Double click to select " + word + "s" with several records to return, else "Click to select a "
// + word.
std::string DataDirPrompt(bool multiSelect, const std::string& word);
// The box of a file button's foreign file: the kind's text, the file and the error number.
std::string NotValidFileText(const TDataDirFileKind& kind, const std::string& file);
// The Goto text: the name field trimmed; on the tests page without the templates flag, when the
// group field read as a whole number is above 0, "  |" and that number follow.
std::string DataDirGotoText(int recordKind, bool templates, const std::string& name,
                            const std::string& group);
// A grid cell read as a whole number (blanks around it ignored), or 0 when it is none.
int CellNumber(std::string_view cell);

// One grid row below the heading as the OK handling reads it: its mark cell and its record cell.
struct TMarkedRow {
  std::string mark;
  std::string record;
};
// The selection of the modes that return several records: one item per row whose mark is exactly
// "X" and whose record cell is a number above 0, in grid order, the record number attached. In
// the delete modes the item text is the record cell trimmed and right-aligned in 5 characters and
// the list is in ascending order of that text (so of the record numbers); otherwise the text is
// empty.
TSelectionList SelectionFromMarks(const std::vector<TMarkedRow>& rows, bool deleteMode);

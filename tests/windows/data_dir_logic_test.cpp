// The record browser's rules without its widgets: its modes, its file kinds, its texts and the
// marked rows turned into the selection.
#include <gtest/gtest.h>

#include "DataDirLogic.h"
#include "RecordFiles.h"

namespace {

// Each mode as the callers rely on it: the page, the OK caption, one or several records, and
// whether OK deletes or only names the record to rename.
TEST(DataDirModes, EachModeListsItsKindAndReturnsWhatItsCallerReads) {
  const struct {
    int mode, kind;
    const char* ok;
    bool multi, del, rename;
  } kCases[] = {
      {1, 1, "&Load", false, false, false},
      {2, 1, "&Replay", false, false, false},
      {3, 1, "&PrintOut", true, false, false},
      {4, 1, "&Export", true, false, false},
      {5, 1, "&Delete", true, true, false},
      {6, 2, "&Load", false, false, false},
      {7, 2, "&Delete", true, true, false},
      {8, 3, "&Load", false, false, false},
      {9, 3, "&Delete", true, true, false},
      {10, 1, "&Copy...", true, false, false},
      {11, 1, "&Rename", false, false, true},
      // A mode out of range is mode 1.
      {0, 1, "&Load", false, false, false},
      {12, 1, "&Load", false, false, false},
  };
  for (const auto& c : kCases) {
    const TDataDirModeRow& m = DataDirModeRow(c.mode);
    EXPECT_EQ(m.recordKind, c.kind) << c.mode;
    EXPECT_STREQ(m.ok, c.ok) << c.mode;
    EXPECT_EQ(m.multiSelect, c.multi) << c.mode;
    EXPECT_EQ(m.deleteMode, c.del) << c.mode;
    EXPECT_EQ(m.renameRecord, c.rename) << c.mode;
  }
}

TEST(DataDirFileKinds, EachKindItsFileItsTextsAndItsDeletion) {
  const struct {
    int kind;
    std::string TProgramSettings::*file;
    std::string_view id;
    const char *caption, *fileCaption, *title, *box;
    StoredKind stored;
  } kCases[] = {
      {1, &TProgramSettings::TestFile, "TestQLNP11", "Test file: ", "Test File: ", "Select test file",
       "<<< Not a valid test file >>>\r\n\r\n/d/f.qln\r\nError No: 0031", StoredKind::Tests},
      {2, &TProgramSettings::GunFile, "GunQLNP10", "Gun file: ", "Gun File: ", "Select gun file",
       "<<< Not a valid gun file >>>\r\n\r\n/d/f.qln\r\nError No: 0032", StoredKind::Guns},
      {3, &TProgramSettings::LoadFile, "LoadQLNP10", "Load file: ", "Load File: ", "Select load file",
       "<<< Not a valid load file >>>\r\n\r\n/d/f.qln\r\nError No: 0033", StoredKind::Loads},
  };
  for (const auto& c : kCases) {
    const TDataDirFileKind& k = DataDirFileKind(c.kind);
    EXPECT_EQ(k.file, c.file) << c.kind;
    EXPECT_EQ(k.fileId, c.id) << c.kind;
    EXPECT_STREQ(k.caption, c.caption) << c.kind;
    EXPECT_STREQ(k.fileCaption, c.fileCaption) << c.kind;
    EXPECT_STREQ(k.chooseTitle, c.title) << c.kind;
    EXPECT_EQ(NotValidFileText(k, "/d/f.qln"), c.box) << c.kind;
    EXPECT_EQ(k.stored, c.stored) << c.kind;
  }
  EXPECT_EQ(DataDirFileKind(1).read, &ReadTestRecord);
  EXPECT_EQ(DataDirFileKind(2).read, &ReadGunRecord);
  EXPECT_EQ(DataDirFileKind(3).read, &ReadLoadRecord);
}

TEST(DataDirTexts, PromptAndGotoTextFollowTheModeAndTheMainWindowsFields) {
  EXPECT_EQ(DataDirPrompt(true, DataDirKindWord(1, false)), "Double click to select tests");
  EXPECT_EQ(DataDirPrompt(true, DataDirKindWord(1, true)), "Double click to select templates");
  EXPECT_EQ(DataDirPrompt(false, DataDirKindWord(1, true)), "Click to select a template");
  EXPECT_EQ(DataDirPrompt(false, DataDirKindWord(2, true)), "Click to select a gun");
  EXPECT_EQ(DataDirPrompt(true, DataDirKindWord(3, false)), "Double click to select loads");

  const struct {
    int kind;
    bool templates;
    const char *name, *group, *text;
  } kCases[] = {
      {1, false, "  Proof 7 ", " 3 ", "Proof 7  |3"},
      {1, false, "Proof 7", "0", "Proof 7"},    // group 0: no group
      {1, false, "Proof 7", "abc", "Proof 7"},  // no number: no group
      {1, false, "Proof 7", "-2", "Proof 7"},
      {1, true, "Proof 7", "3", "Proof 7"},     // a template's name carries no group
      {2, false, " 308 Win ", "3", "308 Win"},  // guns and loads: the name alone
      {3, false, "", "3", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(DataDirGotoText(c.kind, c.templates, c.name, c.group), c.text) << c.name << "|" << c.group;
}

TEST(DataDirTexts, ACellIsAWholeNumberOrNothing) {
  const struct {
    const char* cell;
    int n;
  } kCases[] = {{"12", 12}, {"  101 ", 101}, {"+7", 7},  {"-4", -4}, {"", 0},
                {"1 2", 0}, {"12a", 0},      {"++1", 0}, {"+-1", 0}, {"99999999999", 0}};
  for (const auto& c : kCases) EXPECT_EQ(CellNumber(c.cell), c.n) << "'" << c.cell << "'";
}

// The rows marked "X" become the selection in grid order; the delete modes number the items and
// hand them on in ascending record order.
TEST(DataDirSelection, MarkedRowsBecomeTheSelectedRecords) {
  const std::vector<TMarkedRow> rows = {
      {"X", "12"}, {"", "7"}, {"X", "  3"}, {" X", "8"}, {"x", "9"}, {"X", "101"}, {"X", "0"}, {"X", "abc"},
  };
  const TSelectionList picked = SelectionFromMarks(rows, false);
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0].record, 12);
  EXPECT_EQ(picked[1].record, 3);
  EXPECT_EQ(picked[2].record, 101);
  for (const TSelectionItem& item : picked) EXPECT_EQ(item.text, "");

  const TSelectionList deleted = SelectionFromMarks(rows, true);
  ASSERT_EQ(deleted.size(), 3u);
  EXPECT_EQ(deleted[0].text, "    3");
  EXPECT_EQ(deleted[0].record, 3);
  EXPECT_EQ(deleted[1].text, "   12");
  EXPECT_EQ(deleted[1].record, 12);
  EXPECT_EQ(deleted[2].text, "  101");
  EXPECT_EQ(deleted[2].record, 101);

  EXPECT_TRUE(SelectionFromMarks({{"", "1"}, {"", "2"}}, true).empty());
}

}  // namespace

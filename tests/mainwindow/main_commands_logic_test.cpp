// The commands' logic without the window: report kinds, colours and notices, the same-file rule,
// the copy of tests, and the checks and creation of data files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "Helpers.h"
#include "MainCommandsLogic.h"
#include "MainWindowTestSupport.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Each report kind is a triple of Standard, Raw and LargeSample. Clicking a kind that is not
// selected selects it alone. Clicking the selected one moves on instead: Standard and Raw go to
// LargeSample, and LargeSample goes to Raw.
TEST(MainCommandsLogic, ReportKindClicksAndOpening) {
  using K = TReportKinds;
  using I = ReportKindItem;
  struct Case {
    K before;
    I clicked;
    K after;
  };
  const Case cases[] = {
      {{false, false, false}, I::Standard, {true, false, false}},
      {{true, false, false}, I::Standard, {false, false, true}},
      {{false, true, false}, I::Standard, {true, false, false}},
      {{false, false, false}, I::Raw, {false, true, false}},
      {{false, true, false}, I::Raw, {false, false, true}},
      {{true, false, false}, I::Raw, {false, true, false}},
      {{false, false, false}, I::LargeSample, {false, false, true}},
      {{false, false, true}, I::LargeSample, {false, true, false}},
      {{false, true, false}, I::LargeSample, {false, false, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClickReportKind(c.before, c.clicked), c.after) << static_cast<int>(c.clicked);

  // When a window opens, no kind selected gives Standard. With several selected, the first in the
  // order Standard, Raw, LargeSample is kept.
  EXPECT_EQ(OpeningReportKinds({false, false, false}), (K{true, false, false}));
  EXPECT_EQ(OpeningReportKinds({true, true, true}), (K{true, false, false}));
  EXPECT_EQ(OpeningReportKinds({false, true, true}), (K{false, true, false}));
  EXPECT_EQ(OpeningReportKinds({false, false, true}), (K{false, false, true}));
}

TEST(MainCommandsLogic, ColoursNoticesAndOutputs) {
  // The range -1 to 16 includes values outside the offered lists. Each offer keeps an allowed
  // colour index and replaces any other with its fallback: 0 for curve A, 9 for curve B, 8 for the
  // heading.
  for (int i = -1; i <= 16; ++i) {
    EXPECT_EQ(OfferedCurveAColor(i), (i == 2 || i == 9 || i == 12) ? i : 0) << i;
    EXPECT_EQ(OfferedCurveBColor(i), (i == 0 || i == 2 || i == 12) ? i : 9) << i;
    EXPECT_EQ(OfferedHeadingColor(i), (i == 2 || i == 3 || i == 6 || i == 11 || i == 15) ? i : 8) << i;
  }
  // No notice is given when the two flags match; only a change of units produces the restart text.
  EXPECT_EQ(UnitsChangeNotice(true, true), "");
  EXPECT_EQ(UnitsChangeNotice(false, false), "");
  EXPECT_EQ(
      UnitsChangeNotice(true, false),
      "The change from Metric to English units occurs only after you close and restart the Quellon program.");
  EXPECT_EQ(
      UnitsChangeNotice(false, true),
      "The change from English to Metric units occurs only after you close and restart the Quellon program.");
  // The report folder is tested first, then the export folder.
  EXPECT_EQ(CheckAutoOutputs(true, false, true, false), AutoOutputs::ReportFolderMissing);
  // This differs from the case above only in the second flag, which turns the report-folder
  // refusal into the export-folder one.
  EXPECT_EQ(CheckAutoOutputs(true, true, true, false), AutoOutputs::ExportFolderMissing);
  EXPECT_EQ(CheckAutoOutputs(false, false, true, true), AutoOutputs::Ready);
  EXPECT_EQ(CheckAutoOutputs(false, true, false, true), AutoOutputs::NoneSelected);
}

// SameDataFile treats a path as the same file when it differs only in letter case, "." or ".."
// segments, or surrounding blanks, or when it reaches the file through a symbolic or hard link.
TEST(MainCommandsLogic, SameDataFileUnderAnySpelling) {
  TempFolder folder;
  const std::string file = folder / "TestData.qln";
  WriteFileBytes(file, "x");
  fs::create_directories(folder / "sub");
  fs::create_symlink(file, folder / "link.qln");
  // A POSIX hard link gives a second name for the same inode, which must still count as the same
  // data file.
  ASSERT_EQ(::link(file.c_str(), (folder / "hard.qln").c_str()), 0);
  for (const std::string& other :
       {folder / "testdata.QLN", folder / "sub/../TestData.qln", folder.path() + "/./TestData.qln",
        "  " + file + "  ", folder / "link.qln", folder / "hard.qln", folder / "SUB/../TESTDATA.QLN"})
    EXPECT_TRUE(SameDataFile(other, file)) << other;
  // A different name, a same-named file in a subfolder, and the empty string never match.
  for (const std::string& other : {folder / "TestData2.qln", folder / "sub/TestData.qln", std::string()})
    EXPECT_FALSE(SameDataFile(other, file)) << other;
  // Also for a current file that is not there yet.
  EXPECT_TRUE(SameDataFile(folder / "NEW.qln", folder / "new.qln"));
}

// Sets the read and write open modes the record file functions use, on top of the shipped-settings
// fixture.
class CopyLogicTest : public ShippedSettingsTest {
 protected:
  void SetUp() override {
    ShippedSettingsTest::SetUp();
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
  }
  // Writing with record number 0 adds a new record; FoundRecord then holds the number it was
  // written at, which the copy selections below pass as record numbers.
  int Store(const std::string& file, const std::string& name, int group, int shots) {
    ClearTestRecord();
    CurrentTest.FileID = kTestFileID;
    CurrentTest.TestName.assign(name);
    CurrentTest.Group = static_cast<std::int16_t>(group);
    CurrentTest.ShotCount = static_cast<std::int16_t>(shots);
    EXPECT_TRUE(WriteTestRecord(file, 0));
    return FoundRecord;
  }
  // Lists every record that is not marked deleted as "trimmed name|group|shots", in file order, so
  // a test can compare a whole destination file at once.
  std::vector<std::string> Groups(const std::string& file) {
    std::vector<std::string> out;
    const int last = LastTestRecord(file);
    for (int n = 1; n <= last; ++n)
      if (ReadTestRecord(file, n) && CurrentTest.Deleted == 0)
        out.push_back(TrimText(CurrentTest.TestName.text()) + "|" + std::to_string(CurrentTest.Group) + "|" +
                      std::to_string(CurrentTest.ShotCount));
    return out;
  }
  TempFolder folder;
};

TEST_F(CopyLogicTest, SameNameAndGroupIsOverwrittenOthersAppendedAndCurrentTestKept) {
  const std::string from = folder / "from.qln", to = folder / "to.qln";
  const int a = Store(from, "Lot A", 1, 3), b = Store(from, "Lot A", 2, 4), c = Store(from, "lot a ", 1, 5);
  Store(to, "Keep", 1, 1);
  Store(to, "LOT A", 2, 9);
  ClearTestRecord();
  CurrentTest.TestName.assign("In the window");
  // Each selection pairs an empty string with a source record number. The copy must leave
  // CurrentTest, the window's test, as it found it.
  const TCopyOutcome o = CopyTestRecords({{"", a}, {"", b}, {"", c}}, from, to);
  EXPECT_EQ(o.copied, 3);
  // copied counts records written, selected counts the entries passed in, and state 0 means no
  // file error.
  EXPECT_EQ(o.selected, 3u);
  EXPECT_EQ(o.state, 0);
  EXPECT_EQ(CurrentTest.TestName.text(), "In the window");
  // "LOT A"|2 overwritten by Lot A|2; Lot A|1 appended, then overwritten by "lot a "|1.
  EXPECT_EQ(Groups(to), (std::vector<std::string>{"Keep|1|1", "Lot A|2|4", "lot a|1|5"}));
  // On success the text names the count, the total selected, and the destination file.
  EXPECT_EQ(CopyResultText(o, to), "3 of 3 test records copied to:\r\n\r\n" + to);
}

TEST_F(CopyLogicTest, AnErrorEndsTheCopyAndItsTextNamesIt) {
  const std::string from = folder / "from.qln";
  const int a = Store(from, "Lot A", 1, 3), b = Store(from, "Lot B", 1, 3);
  // A record that cannot be read is left out; its error ends the copy at the next search.
  const TCopyOutcome missing = CopyTestRecords({{"", a}, {"", 99}, {"", b}}, from, folder / "to.qln");
  // Only record a, which comes before the failing number 99, reaches the destination; b is never
  // copied.
  EXPECT_EQ(missing.copied, 1);
  EXPECT_NE(missing.state, 0);
  EXPECT_EQ(Groups(folder / "to.qln"), (std::vector<std::string>{"Lot A|1|3"}));
  EXPECT_NE(CopyResultText(missing, "x").find("Error No: 0012"), std::string::npos);

  // The outcome is built by hand so that each FileState can be checked for its own message, all
  // with the same error number.
  TCopyOutcome o;
  o.copied = 2;
  o.selected = 5;
  o.state = FileState::ShortWrite;
  EXPECT_EQ(CopyResultText(o, "x"),
            "The destination drive may be full\r\n\r\nCopy aborted after 2 records\r\nError No: 0012");
  o.state = FileState::InvalidFormat;
  EXPECT_EQ(CopyResultText(o, "x"), "The distination file is not a valid test file\r\nError No: 0012");
  o.state = FileState::CantOpen;
  EXPECT_EQ(CopyResultText(o, "x"),
            "<<< Error while doing record copy >>>\r\n\r\nDrive may be write protected or not ready\r\nError "
            "No: 0012");
}

TEST_F(CopyLogicTest, DataFileChecksAndCreation) {
  // A copy of the gun record is kept to prove that creating new data files leaves CurrentGun and
  // CurrentTest untouched.
  const TGunRecord gun = CurrentGun;
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Gun, folder / "g.qln"));
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Load, folder / "l.qln"));
  CurrentTest.TestName.assign("Shown");
  ASSERT_TRUE(CreateNewDataFile(DataFileKind::Test, folder / "t.qln"));
  EXPECT_EQ(CurrentTest.TestName.text(), "Shown");
  EXPECT_EQ(std::memcmp(&CurrentGun, &gun, sizeof gun), 0);
  // Each new file starts with the ID of its kind, which later checks use to tell gun, load and
  // test files apart.
  EXPECT_EQ(ReadFileID(folder / "g.qln"), "GunQLNP10");
  EXPECT_EQ(ReadFileID(folder / "t.qln"), "TestQLNP11");
  // A name that is a folder cannot be created: the open gives up after its retries (Abort).
  fs::create_directories(folder / "dir.qln");
  // The Abort answer ends the retrying open, so the creation fails.
  ui.answers = {MsgResult::Abort};
  EXPECT_FALSE(CreateNewDataFile(DataFileKind::Gun, folder / "dir.qln"));

  // A file that does not exist yet, or one of the right kind, gives no refusal; a file of another
  // kind gives exactly one message, and the prior setting stays.
  EXPECT_TRUE(ChosenFileRefusals(DataFileKind::Gun, folder / "none.qln").empty());
  EXPECT_TRUE(ChosenFileRefusals(DataFileKind::Gun, folder / "g.qln").empty());
  EXPECT_EQ(
      ChosenFileRefusals(DataFileKind::Load, folder / "g.qln"),
      (std::vector<std::string>{
          "<<< Not a valid load file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0018"}));
  EXPECT_EQ(
      ChosenFileRefusals(DataFileKind::Test, folder / "l.qln"),
      (std::vector<std::string>{
          "<<< Not a valid test file >>>\r\n\r\nThe prior file setting is still in use.\r\nError No: 0019"}));

  // The first argument is the copy target and the second the current test file. A new target or a
  // valid test file passes. Another spelling of the current file gives refusal 0010, and an
  // existing non-test file gives 0011.
  EXPECT_TRUE(CopyFileRefusals(folder / "new copy.qln", folder / "t.qln").empty());
  EXPECT_TRUE(CopyFileRefusals(folder / "t.qln", folder / "other.qln").empty());
  EXPECT_EQ(CopyFileRefusals(folder / "T.QLN", folder / "t.qln"),
            (std::vector<std::string>{"<<< Not a valid test file >>>\r\n\r\nCan\'t copy to the "
                                      "current\r\nQuellon test file.\r\nError No: 0010"}));
  EXPECT_EQ(CopyFileRefusals(folder / "g.qln", folder / "t.qln"),
            (std::vector<std::string>{"<<< Not a valid test file >>>\r\n\r\nIf the \"copy to\" file exists, "
                                      "it\r\nmust be a valid Quellon test file.\r\nError No: 0011"}));
}

}  // namespace

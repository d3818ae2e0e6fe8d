// The record listing: filters, columns, sort keys, the texts shown in place of rows, and the
// name list of the name picker.
#include <gtest/gtest.h>

#include <cmath>

#include "DateTexts.h"
#include "NameListLogic.h"
#include "NameOrder.h"
#include "RecordFiles.h"
#include "RecordListing.h"
#include "records_fixtures.h"

namespace {

using namespace records_test;

class ListingTest : public RecordsTest {
 protected:
  std::string file = folder / "Tests.qln";
  std::vector<std::unique_ptr<TTestRecord>> records;

  TTestRecord& Add(const std::string& name, int group, TDateTime date = 36000, std::uint8_t deleted = 0) {
    records.push_back(MakeTest(name, group, deleted, date));
    return *records.back();
  }
  void Write() { WriteBytes(file, FileOf(records)); }

  // Width slots 1 to 17 get 100 plus their index, so any width in a listing names the slot it came
  // from: 103 is slot 3. Slot 0 is left at its default.
  static TTestListOptions Options() {
    TTestListOptions o;
    o.dateFormat = "mm/dd/yyyy";
    for (int i = 1; i <= 17; ++i) o.widths[static_cast<std::size_t>(i)] = 100 + i;
    return o;
  }
  // The measuring function gives 7 per character, so a measured column can be traced. A
  // 10-character date such as "01/02/1999" gives 70, and the listing then shows 75.
  TRecordListing List(const TTestListOptions& o) {
    return ListTestRecords(file, o, [](const std::string& s) { return static_cast<int>(s.size()) * 7; });
  }
  // The record numbers of the rows, top to bottom.
  static std::vector<int> Records(const TRecordListing& l) {
    // Row 0 holds the headings, so data rows start at 1. `stoi` throws if the record-number cell
    // is not a number.
    std::vector<int> out;
    for (int r = 1; r < l.rowCount(); ++r) out.push_back(std::stoi(std::string(l.cell(r, l.recColumn))));
    return out;
  }
};

TEST_F(ListingTest, FiltersPickTemplatesGroupsDaysAndNames) {
  // The whole part of a `TDateTime` is the day and the fraction is the time. Records 2 and 3
  // therefore fall inside `day`, record 4 on the day before and record 5 on the day after.
  const TDateTime day = EncodeDateTime(2024, 3, 5);
  Add("Alpha", 0);                                                 // 1 template
  Add("Alpha", 1, day + 0.0001).Gun.GunName.assign(" Rifle ");     // 2 early on the day
  Add("Alpha", 2, day + 0.9999).Gun.GunName.assign("Rifle 2");     // 3 late on the day
  Add("Beta", 1, day - 0.0001).Gun.GunName.assign("rifle");        // 4 the day before
  Add("Beta", 2, day + 1).Load.LoadName.assign("  Load X");        // 5 the day after
  Add("Gamma", 3, day, kDeletedMark).Gun.GunName.assign("Rifle");  // 6 deleted
  Write();

  struct Case {
    const char* what;
    void (*set)(TTestListOptions&);
    std::vector<int> expected;
  };
  // The case setters are plain function pointers, so their captureless lambdas cannot capture
  // `day`. They read it from this static, which is set before the table is built.
  static TDateTime sDay;
  sDay = day;
  const Case cases[] = {
      {"groups only", [](TTestListOptions&) {}, {2, 3, 4, 5}},
      {"templates only", [](TTestListOptions& o) { o.templates = true; }, {1}},
      {"one-day range, whatever the time",
       [](TTestListOptions& o) {
         // The begin is later in the day than the end, yet both records of that day are expected.
         // The range is therefore judged by whole days, not by time.
         o.beginChecked = o.endChecked = true;
         o.beginDate = sDay + 0.5;
         o.endDate = sDay + 0.25;
       },
       {2, 3}},
      {"begin only", [](TTestListOptions& o) { o.beginChecked = true, o.beginDate = sDay; }, {2, 3, 5}},
      {"gun rifle: trimmed, case ignored, not Rifle 2",
       [](TTestListOptions& o) { o.gunSearch = true, o.gunSearchText = "  RIFLE"; },
       {2, 4}},
      {"load search", [](TTestListOptions& o) { o.loadSearch = true, o.loadSearchText = "load x "; }, {5}},
  };
  // Each case starts from fresh options. Record 1 (group 0, a template) and record 6 (deleted)
  // stay out of every group listing.
  for (const Case& c : cases) {
    TTestListOptions o = Options();
    c.set(o);
    TRecordListing l = List(o);
    EXPECT_TRUE(l.ok) << c.what;
    EXPECT_EQ(Records(l), c.expected) << c.what;
  }
}

// Expected order 4, 3, 6, 5, 2, 1. Records 3 and 4 match in their first 20 characters regardless
// of case, so their keys tie and the later one, 4, comes first. The group is right-aligned, so
// group 2 sorts before group 10, and record 5 ties with 2 and goes ahead of it.
TEST_F(ListingTest, SortByNameRightAlignsTheGroupAndListsLaterEqualKeysFirst) {
  Add("Test", 10);                       // 1
  Add("Test", 2);                        // 2
  Add("abcdefghijklmnopqrstuvwxyz", 3);  // 3: first 20 characters equal to 4's
  Add("ABCDEFGHIJKLMNOPQRST-other", 1);  // 4
  Add("test", 2);                        // 5: key equal to record 2's
  Add("Apple", 1);                       // 6
  Write();
  TTestListOptions o = Options();
  o.sort = TestSort::Name;
  EXPECT_EQ(Records(List(o)), (std::vector<int>{4, 3, 6, 5, 2, 1}));
}

// Records 2 and 3 fall in the same second, so the later one, 3, leads. Record 1 is two seconds
// later and record 4 is 400 days earlier. With sorting off, the file order comes back.
TEST_F(ListingTest, SortByDateGoesByTheSecondAndListsLaterEqualDatesFirst) {
  const TDateTime t = EncodeDateTime(2023, 12, 31, 23, 59, 58);
  Add("C", 1, t + 2.0 / 86400);  // 1
  Add("A", 1, t);                // 2
  Add("B", 1, t);                // 3 same second as 2
  Add("D", 1, t - 400);          // 4
  Write();
  TTestListOptions o = Options();
  o.sort = TestSort::Date;
  EXPECT_EQ(Records(List(o)), (std::vector<int>{4, 3, 2, 1}));
  o.sort = TestSort::Off;
  EXPECT_EQ(Records(List(o)), (std::vector<int>{1, 2, 3, 4}));
}

// The multi-select listing adds a fixed "X" column at index 0 with width 15. Every later column
// index counts it, so the load column is 9.
TEST_F(ListingTest, ColumnsFollowTheViewOptions) {
  TTestRecord& r = Add("Load test", 7, EncodeDateTime(1999, 1, 2, 13, 0));
  r.ShotCount = 12;
  r.Equipment[2] = true;
  r.Operator.assign("Jo");
  r.TestBay.assign("Bay 4");
  r.Gun.GunName.assign("G");
  r.Load.LoadName.assign("L");
  Write();

  TTestListOptions o = Options();
  o.multiSelect = true;
  o.shots = o.measured = o.date = o.operatorName = o.testBay = o.gunName = o.loadName = true;
  TRecordListing l = List(o);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.fixedCols, 1);
  EXPECT_EQ(l.Row(0),
            (std::vector<std::string>{"X", "Rec #", "Test Name  |Group #", "Shots", "Measured", "Date",
                                      "Operator Name", "Test Bay", "Gun Name", "Load Name"}));
  EXPECT_EQ(l.Row(1), (std::vector<std::string>{"", "1", "Load test  |7", "12", "mv", "01/02/1999", "Jo",
                                                "Bay 4", "G", "L"}));
  // Rec, name, shots, measured from GridSetting1, 3, 4, 5; the date from its text; operator,
  // bay, gun, load from 16, 17, 6, 7.
  EXPECT_EQ(l.widths, (std::vector<int>{15, 101, 103, 104, 105, 10 * 7 + 5, 116, 117, 106, 107}));
  // `columns` gives each shown column's index in the row.
  EXPECT_EQ(l.columns.Load, 9);

  // Templates: no shots column whatever its box says, the template heading; hidden columns
  // keep their numbers.
  records.clear();
  Add("Tpl", 0);
  Write();
  o = Options();
  o.templates = true;
  o.shots = true;
  o.operatorName = true;
  TListingColumns before;
  before.Shots = 42;
  // `before` carries column indices in from an earlier listing. Shots is not shown for templates,
  // so its 42 must come back unchanged. The template name takes width slot 2, where a test name
  // takes slot 3.
  l = ListTestRecords(file, o, nullptr, before);
  EXPECT_EQ(l.Row(0), (std::vector<std::string>{"Rec #", "Test Template Name", "Operator Name"}));
  EXPECT_EQ(l.Row(1)[1], "Tpl");
  EXPECT_EQ(l.widths, (std::vector<int>{101, 102, 116}));
  EXPECT_EQ(l.columns.Operator, 2);
  EXPECT_EQ(l.columns.Shots, 42);
}

TEST_F(ListingTest, MeasuredText) {
  struct Case {
    std::vector<int> equipment;
    bool burst;
    const char* text;
  };
  // Only equipment entries 0, 1, 2 and 4 add text, and entry 1 adds it only together with 0. A set
  // burst flag, `Measured[18]`, replaces everything with "Burst rate".
  const Case cases[] = {
      {{2}, false, "mv"},
      {{0}, false, "pA"},
      {{0, 1}, false, "pAB"},
      {{0, 1, 2, 4}, false, "pAB, mv, trgt"},
      {{1}, false, ""},
      {{}, false, ""},
      {{0, 2, 4}, true, "Burst rate"},
      {{4}, false, "trgt"},
  };
  for (const Case& c : cases) {
    auto r = MakeTest("x", 1);
    for (int e : c.equipment) r->Equipment[e] = true;
    r->Measured[18] = c.burst;
    EXPECT_EQ(MeasuredText(*r), c.text);
  }
}

// A missing file yields two rows, the message and an empty one, with a single width. `ok` is false
// and `nothingToLoad` is set.
TEST_F(ListingTest, TextsInPlaceOfRows) {
  TTestListOptions o = Options();
  // Missing, and every record deleted.
  TRecordListing l = List(o);
  EXPECT_EQ(l.Rows(),
            (std::vector<std::vector<std::string>>{{"Test file empty or missing:  " + file}, {""}}));
  EXPECT_EQ(l.widths, std::vector<int>{535});
  EXPECT_FALSE(l.ok);
  EXPECT_TRUE(l.nothingToLoad);
  Add("A", 1, 36000, kDeletedMark);
  Write();
  EXPECT_EQ(List(o).Row(0)[0], "Test file empty or missing:  " + file);
  // Only templates while groups are asked for.
  records.clear();
  Add("A", 0);
  Write();
  l = List(o);
  EXPECT_EQ(l.Row(0)[0], "Test file empty or no tests to view");
  EXPECT_TRUE(l.nothingToLoad);
  EXPECT_EQ(FileErrorState, 0);
  // A foreign file.
  records.front()->FileID.assign("GunQLNP10");
  Write();
  l = List(o);
  EXPECT_EQ(l.Row(0)[0], "Test file fails ID check:  " + file);
  EXPECT_EQ(FileErrorState, FileState::InvalidFormat);
  // Held by another program: the open gives up (Abort).
  records.front()->FileID.assign(kTestFileID);
  records.front()->Group = 1;
  Write();
  FileErrorState = 0;
  {
    FileHandle writer = OpenFileRetry(file, kWriteOpenMode);
    ASSERT_TRUE(writer);
    ui.answers = {MsgResult::Abort};
    l = List(o);
  }
  EXPECT_EQ(l.Rows(),
            (std::vector<std::vector<std::string>>{{"Test file empty or missing:  " + file}, {""}}));
}

// Listing reads stored records without overwriting the program's current test.
TEST_F(ListingTest, ListingLeavesTheProgramsRecordsAlone) {
  Add("Stored", 1).Gun.GunName.assign("Stored gun");
  Write();
  CurrentTest.TestName.assign("Open test");
  CurrentTest.ShotCount = 5;
  TTestListOptions o = Options();
  o.gunName = o.loadName = o.measured = o.shots = true;
  ASSERT_TRUE(List(o).ok);
  EXPECT_EQ(CurrentTest.TestName.text(), "Open test");
  EXPECT_EQ(CurrentTest.ShotCount.get(), 5);
}

class GunListingTest : public RecordsTest {};

// Gun record 1 is a deleted header and record 4 is deleted, so neither is listed. With no sort,
// rows follow file order from record 2. Gun columns take width slots 8 to 11 and load columns
// slots 12 to 15.
TEST_F(GunListingTest, GunsAndLoadsByNameOrFileOrder) {
  std::array<int, 18> widths{};
  for (int i = 1; i <= 17; ++i) widths[static_cast<std::size_t>(i)] = i;
  std::vector<std::unique_ptr<TGunRecord>> guns;
  guns.push_back(MakeGun("", kDeletedMark));  // header record
  guns.push_back(MakeGun("Rifle"));
  guns.back()->MfgModel.assign("M1");
  guns.back()->Caliber.assign(".30");
  guns.push_back(MakeGun("carbine"));
  guns.push_back(MakeGun("Pistol", kDeletedMark));
  guns.push_back(MakeGun("RIFLE"));
  const std::string file = folder / "Guns.qln";
  WriteBytes(file, FileOf(guns));

  TRecordListing l = ListGunRecords(file, false, false, widths);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.Row(0), (std::vector<std::string>{"Rec #", "Gun Name", "Gun Mfg/Model", "Gun Caliber"}));
  EXPECT_EQ(l.Row(1), (std::vector<std::string>{"2", "Rifle", "M1", ".30"}));
  EXPECT_EQ(l.widths, (std::vector<int>{8, 9, 10, 11}));
  // With sorting and multi-select, the record number moves to column 1 behind "X". "RIFLE" (5) and
  // "Rifle" (2) tie, and the later record is listed first.
  l = ListGunRecords(file, true, true, widths);
  ASSERT_EQ(l.rowCount(), 4);
  EXPECT_EQ(l.Row(0)[0], "X");
  EXPECT_EQ(l.Row(1)[1], "3");  // carbine
  EXPECT_EQ(l.Row(2)[1], "5");  // RIFLE, the later of the two equal keys
  EXPECT_EQ(l.Row(3)[1], "2");

  // Only the deleted header record.
  guns.resize(1);
  WriteBytes(file, FileOf(guns));
  l = ListGunRecords(file, false, false, widths);
  EXPECT_EQ(l.Rows(), (std::vector<std::vector<std::string>>{{"Gun file empty or no guns to view"}, {""}}));

  std::vector<std::unique_ptr<TLoadRecord>> loads;
  loads.push_back(MakeLoad("Fast"));
  loads.back()->BullStyle.assign("FMJ");
  loads.back()->Powder.assign("N140");
  const std::string loadFile = folder / "Loads.qln";
  WriteBytes(loadFile, FileOf(loads));
  l = ListLoadRecords(loadFile, false, false, widths);
  EXPECT_EQ(l.Row(0), (std::vector<std::string>{"Rec #", "Load Name", "Style", "Powder"}));
  EXPECT_EQ(l.Row(1), (std::vector<std::string>{"1", "Fast", "FMJ", "N140"}));
  EXPECT_EQ(l.widths, (std::vector<int>{12, 13, 14, 15}));
  EXPECT_EQ(ListLoadRecords(folder / "none.qln", false, false, widths).Row(0)[0],
            "Load file empty or missing:  " + folder / "none.qln");
  guns.push_back(MakeGun("Second"));
  WriteBytes(file, FileOf(guns));  // 718 bytes: one load record's worth, of a gun file
  // The size fits a load file, so only the ID check rejects it.
  EXPECT_EQ(ListLoadRecords(file, false, false, widths).Row(0)[0], "Load file fails ID check:  " + file);
  EXPECT_EQ(FileErrorState, FileState::InvalidFormat);
}

TEST_F(GunListingTest, NameListKeepsTheFirstOfEqualNamesAndCountsDeletedRecords) {
  const std::string file = folder / "Tests.qln";
  std::vector<std::unique_ptr<TTestRecord>> tests;
  // Each test gets the load name "L-" plus its own name, untrimmed.
  auto add = [&](const std::string& name, const std::string& gun, std::uint8_t deleted = 0, int group = 1) {
    tests.push_back(MakeTest(name, group, deleted));
    tests.back()->Gun.GunName.assign(gun);
    tests.back()->Load.LoadName.assign("L-" + name);
  };
  add("  beta", " M1 Garand ");
  add("Alpha", "m1 garand");
  add("alpha ", "Old gun", kDeletedMark);
  add("Tpl", "", 0, 0);
  WriteBytes(file, FileOf(tests));

  // Names are trimmed and compared without case, and the first spelling met is kept: "Alpha" wins
  // over the deleted "alpha ". The template's name is listed, and its empty gun name is not.
  EXPECT_EQ(ListStoredNames(file, kTestNames), (std::vector<std::string>{"Alpha", "beta", "Tpl"}));
  // "Old gun" comes only from the deleted record, so deleted records still feed the name list.
  EXPECT_EQ(ListStoredNames(file, kGunNames), (std::vector<std::string>{"M1 Garand", "Old gun"}));
  // Inner spaces stay: "L-  beta". The deleted "L-alpha " ties with "L-Alpha" and is dropped.
  EXPECT_EQ(ListStoredNames(file, kLoadNames), (std::vector<std::string>{"L-  beta", "L-Alpha", "L-Tpl"}));
  EXPECT_EQ(FileErrorState, 0);
  // A missing file gives an empty list and sets `NoSuchRecord`.
  EXPECT_TRUE(ListStoredNames(folder / "missing.qln", kGunNames).empty());
  EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
}

TEST(NameOrder, SymbolsDigitsLettersWithoutCase) {
  const std::vector<std::string> sorted = {"   1",
                                           "  10",
                                           "!x",
                                           "1a",
                                           "9",
                                           "a",
                                           "A b",
                                           "ab",
                                           "\xC4"
                                           "c",
                                           "b-c",
                                           "bc",
                                           "Zeta"};
  // Each name must sort strictly before the next. Leading spaces come first, then symbols, then
  // digits, then letters, whatever their case.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    EXPECT_LT(NameSortKey(sorted[i]), NameSortKey(sorted[i + 1])) << sorted[i] << " / " << sorted[i + 1];
  EXPECT_EQ(NameSortKey("Rifle"), NameSortKey("rIFLE"));
  // Case is ignored, but a trailing space or a hyphen changes the key.
  EXPECT_NE(NameSortKey("Rifle"), NameSortKey("Rifle "));
  EXPECT_NE(NameSortKey("coop"), NameSortKey("co-op"));
}

}  // namespace

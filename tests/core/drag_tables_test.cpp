/*
 * Tests the drag-table and humidity routines on files written into a temporary program folder made
 * for each test: reading trimmed text lines, checking and building a drag table, loading a named
 * table into the global drag state, and interpolating relative humidity from a byte table. SetUp
 * resets the program and drag-table state, sets '.' as the decimal separator and points
 * ProgramFolder at the fresh folder; TearDown resets the drag state again and removes the folder.
 * Results are checked through the globals FileErrorState and FileErrorText as well as the return
 * values. Two tests point ProgramFolder at the shipped data folder instead, and one compares a
 * generator's output byte for byte with the kept data files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "DragTables.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Binary mode, so CR LF pairs and lone LFs reach the file exactly as given.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream f(file, std::ios::binary);
  f << bytes;
}

// Returns the whole file as raw bytes; a file that cannot be opened gives an empty string, which
// is why the generator test also checks for emptiness.
std::string ReadFile(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Lines joined with CR LF, as a table file.
std::string TableText(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Velocities 100, 150 and 200 after three header lines: a step of 50 and 3 points, as the load
// test expects.
Lines SmallTable() {
  return {"Test table", "made by hand", "1,a test", "100,0.5", "150,0.6", "200,0.7"};
}

class DragTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetDragTableState();
    LocaleDecimalChar = '.';
    // The process id and the test name keep runs and tests from sharing a folder, and remove_all
    // clears what an earlier run left behind.
    root_ = fs::temp_directory_path() / ("quellon_drag_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "prog";
    fs::create_directories(folder_);
    ProgramFolder = folder_.string() + "/";
  }
  void TearDown() override {
    ResetDragTableState();
    fs::remove_all(root_);
  }

  ScriptedUserInterface ui_;
  fs::path root_;
  fs::path folder_;
};

TEST_F(DragTablesTest, ReadTextLinesTrimsDropsEmptyLinesAndIgnoresLf) {
  const std::string longLine(1500, 'x');  // spans the 1024-byte read chunks
  // Traced: "  one " is trimmed; the empty lines and the whitespace-only " \t " are dropped; the
  // LF inside "tw\no" is ignored, giving "two"; the 1500-byte line survives the chunked read; and
  // the final text with no CR after it is not returned.
  WriteFile(folder_ / "t.txt", "  one \r\n\r\n\r\r\ntw\no\r" + longLine + "\r \t \rlast without CR");
  // Starts non-empty, so the test shows that the output is replaced and not appended to.
  Lines lines{"stale"};
  ASSERT_TRUE(ReadTextLines((folder_ / "t.txt").string(), lines, 100));
  EXPECT_EQ(lines, (Lines{"one", "two", longLine}));
  EXPECT_EQ(FileErrorState, 0);

  // A limit of 2 stops the read after the first two kept lines.
  ASSERT_TRUE(ReadTextLines((folder_ / "t.txt").string(), lines, 2));
  EXPECT_EQ(lines, (Lines{"one", "two"}));
}

TEST_F(DragTablesTest, ReadTextLinesFailures) {
  Lines lines{"stale"};
  // A missing file sets state 2 and still empties the output.
  EXPECT_FALSE(ReadTextLines((folder_ / "none.txt").string(), lines, 10));
  EXPECT_EQ(FileErrorState, 2);
  EXPECT_TRUE(lines.empty());

  WriteFile(folder_ / "empty.txt", "");
  // Cleared so that state 5 for the empty file cannot be left over from the previous call.
  FileErrorState = 0;
  EXPECT_FALSE(ReadTextLines((folder_ / "empty.txt").string(), lines, 10));
  EXPECT_EQ(FileErrorState, 5);
}

// state is the expected FileErrorState (0 means the table passes), and text the expected
// FileErrorText.
struct CheckCase {
  const char* what;
  Lines lines;
  int state;
  const char* text;
};

TEST_F(DragTablesTest, CheckDragTableMessages) {
  // The step comes from the first two velocities, and each later line must add exactly that step.
  // In the last case the step from -2000000000 would not fit in an int: the highest second
  // velocity allowed is -2000000000 + 2147483647 = 147483647. A drag value that is not a number is
  // reported as too low.
  const CheckCase cases[] = {
      {"valid", SmallTable(), 0, ""},
      {"blanks around the fields", {"a", "b", "1,c", " 100 , 0.5 ", "150,0.5"}, 0, ""},
      {"four lines", {"a", "b", "1,c", "100,0.5"}, 5, "Table is not complete"},
      {"velocity off the step",
       {"a", "b", "1,c", "100,0.5", "150,0.5", "210,0.5"},
       8,
       "Line 6:  The velocity is 210 f/s, but expected 200 f/s"},
      {"velocity not a number",
       {"a", "b", "1,c", "100,0.5", "150,0.5", "2x0,0.5"},
       8,
       "Line 6:  The velocity is 2x0 f/s, but expected 200 f/s"},
      {"drag too low",
       {"a", "b", "1,c", "100,0.5", "150,0.00009", "200,0.5"},
       8,
       "Line 5:  The drag value is too low"},
      {"drag not a number",
       {"a", "b", "1,c", "100,0.5", "150,0.5", "200,abc"},
       8,
       "Line 6:  The drag value is too low"},
      {"drag too low on line 4",
       {"a", "b", "1,c", "100,0.00009", "100,0.5"},
       8,
       "Line 4:  The drag value is too low"},
      {"step zero",
       {"a", "b", "1,c", "100,0.5", "100,0.5", "100,0.5"},
       8,
       "Line 5:  The velocity is 100 f/s, but it must be above 100 f/s"},
      {"step negative",
       {"a", "b", "1,c", "100,0.5", "90,0.5", "80,0.5"},
       8,
       "Line 5:  The velocity is 90 f/s, but it must be above 100 f/s"},
      {"step beyond the integers",
       {"a", "b", "1,c", "-2000000000,0.5", "2000000000,0.5"},
       8,
       "Line 5:  The velocity is 2000000000 f/s, but it must be at most 147483647 f/s"},
  };
  for (const auto& c : cases) {
    FileErrorState = 0;
    // Set beforehand, so a passing check must clear the text to "".
    FileErrorText = "old text";
    const bool ok = CheckDragTable(c.lines);
    EXPECT_EQ(ok, c.state == 0) << c.what;
    EXPECT_EQ(FileErrorState, c.state) << c.what;
    EXPECT_EQ(FileErrorText, c.text) << c.what;
  }
}

TEST_F(DragTablesTest, DragValuesReadWithTheLocaleSeparator) {
  // Even with ',' as the separator, "0.6" is read; values are kept at float precision, so they are
  // compared with 0.6f.
  LocaleDecimalChar = ',';
  TDragTable table;
  ASSERT_TRUE(BuildDragTable(SmallTable(), table));
  EXPECT_DOUBLE_EQ(table.Values[2], static_cast<double>(0.6f));
}

// The lowest integer velocity in steps of 1: the index below it is kept at the lowest integer
// instead of wrapping round to the top.
TEST_F(DragTablesTest, LowestIntegerVelocityKeepsItsIndexInRange) {
  TDragTable table;
  ASSERT_TRUE(BuildDragTable({"a", "b", "1,c", "-2147483648,0.5", "-2147483647,0.5"}, table));
  EXPECT_EQ(table.VelocityStep, 1);
  // The expected numbers fit FirstIndex = lowest velocity / step - 1 (100 / 50 - 1 = 1 in the load
  // test), which here would wrap below INT_MIN.
  EXPECT_EQ(table.FirstIndex, std::numeric_limits<int>::min());
}

TEST_F(DragTablesTest, LoadsTableIntoTheProgramState) {
  // Lower-case file name on disk, upper-case name from the load record.
  WriteFile(folder_ / "my.dct", TableText(SmallTable()));
  // The file on disk is named in lower case, but the name is kept as it was given.
  LoadDragTable("MY");
  ASSERT_EQ(FileErrorState, 0) << FileErrorText;
  EXPECT_EQ(FileErrorText, "");
  EXPECT_EQ(LoadedDragTableName, "MY");
  EXPECT_EQ(DragMinVelocity, 100);
  EXPECT_EQ(DragMaxVelocity, 200);
  EXPECT_EQ(DragVelocityStep, 50);
  EXPECT_EQ(DragPoints, 3);
  EXPECT_EQ(DragFirstIndex, 1);
  // Slot 0 holds 0.0, value i belongs to velocity (FirstIndex + i) × step, and the slot past the
  // last point repeats the last value.
  EXPECT_EQ(DragValues[0], 0.0);
  EXPECT_DOUBLE_EQ(DragValues[1], static_cast<double>(0.5f));
  EXPECT_DOUBLE_EQ(DragValues[3], static_cast<double>(0.7f));
  EXPECT_DOUBLE_EQ(DragValues[4], DragValues[3]);
}

TEST_F(DragTablesTest, SameNameIsReadOnce) {
  WriteFile(folder_ / "T1.dct", TableText(SmallTable()));
  LoadDragTable("T1");
  ASSERT_EQ(FileErrorState, 0);
  fs::remove(folder_ / "T1.dct");
  // With the file gone and the state preset to 99, the reset to 0 shows the same name is served
  // without reading.
  FileErrorState = 99;
  LoadDragTable("T1");
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(DragMaxVelocity, 200);

  // Another name is read, and its failure empties the table so the next call reads again.
  LoadDragTable("T2");
  EXPECT_EQ(FileErrorState, 2);
  EXPECT_EQ(FileErrorText, "Can't find file");
  EXPECT_EQ(DragMaxVelocity, 0);
  EXPECT_EQ(LoadedDragTableName, "");
  // The failed load cleared the loaded name, so T1 is looked for again and its file is missing.
  LoadDragTable("T1");
  EXPECT_EQ(FileErrorState, 2);
}

TEST_F(DragTablesTest, InvalidTableFailsWithTheCheckMessage) {
  WriteFile(folder_ / "BAD.dct", TableText({"a", "b", "1,c", "100,0.5", "150,0.5", "210,0.5"}));
  WriteFile(folder_ / "OK.dct", TableText(SmallTable()));
  // Loading a valid table first shows that a failed load empties a table that was already loaded.
  LoadDragTable("OK");
  LoadDragTable("BAD");
  EXPECT_EQ(FileErrorState, 8);
  // The check message follows a general heading and a CR LF.
  EXPECT_EQ(FileErrorText, "Invalid value\r\nLine 6:  The velocity is 210 f/s, but expected 200 f/s");
  EXPECT_EQ(DragMinVelocity, 0);
  EXPECT_EQ(DragMaxVelocity, 0);
  EXPECT_EQ(DragVelocityStep, 0);
  EXPECT_EQ(DragPoints, 0);
  EXPECT_EQ(DragFirstIndex, 0);
  EXPECT_EQ(LoadedDragTableName, "");

  WriteFile(folder_ / "SHORT.dct", TableText({"a", "b", "1,c", "100,0.5"}));
  LoadDragTable("SHORT");
  EXPECT_EQ(FileErrorState, 5);
  EXPECT_EQ(FileErrorText, "Invalid length of file\r\nTable is not complete");
}

TEST_F(DragTablesTest, NamesThatLeaveTheProgramFolderAreMissing) {
  // A valid table one folder up and one below must not be reachable through the name.
  WriteFile(root_ / "G1.dct", TableText(SmallTable()));
  fs::create_directories(folder_ / "sub");
  WriteFile(folder_ / "sub" / "G1.dct", TableText(SmallTable()));
  // Names containing either slash, "..", or an empty name all report a missing file, even though
  // G1.dct exists above and below the folder.
  for (const char* name : {"../G1", "sub/G1", "sub\\G1", "..", ""}) {
    LoadDragTable(name);
    EXPECT_EQ(FileErrorState, 2) << name;
    EXPECT_EQ(FileErrorText, "Can't find file") << name;
    EXPECT_EQ(DragMaxVelocity, 0) << name;
  }
}

TEST_F(DragTablesTest, ShippedTablesLoadAndCoverTheVelocities) {
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  for (const char* name : {"G1", "G2", "G5", "G6", "G7", "G8"}) {
    LoadDragTable(name);
    ASSERT_EQ(FileErrorState, 0) << name << ": " << FileErrorText;
    // From 10 to 5500 ft/s in steps of 10 gives 550 points, and FirstIndex = 10 / 10 - 1 = 0.
    EXPECT_EQ(DragMinVelocity, 10) << name;
    EXPECT_EQ(DragMaxVelocity, 5500) << name;
    EXPECT_EQ(DragVelocityStep, 10) << name;
    EXPECT_EQ(DragPoints, 550) << name;
    EXPECT_EQ(DragFirstIndex, 0) << name;
  }
  // Published figures of the G1 function: about 0.324 at 3000 ft/s and 0.068 at 1000 ft/s.
  LoadDragTable("G1");
  EXPECT_NEAR(DragValues[300], 0.324, 0.001);
  EXPECT_NEAR(DragValues[100], 0.068, 0.001);
}

// The generator remakes exactly the files kept in data/.
TEST_F(DragTablesTest, GeneratorReproducesTheShippedFiles) {
  const fs::path generator = fs::path(QUELLON_DATA_DIR) / "quellon_datagen";
  // Skipped, not failed, when the generator was not built.
  if (!fs::exists(generator)) GTEST_SKIP() << "generator not built";
  const std::string command =
      generator.string() + " " + QUELLON_SOURCE_DIR + "/tools/drag " + folder_.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The generator also writes the humidity table.
  for (const char* name : {"G1.dct", "G2.dct", "G5.dct", "G6.dct", "G7.dct", "G8.dct", "wdtable.tsr"}) {
    const std::string made = ReadFile(folder_ / name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == ReadFile(fs::path(QUELLON_SOURCE_DIR) / "data" / name)) << name;
  }
}

// A humidity table whose byte (row r, column c) is 100 - r - c: the interpolation then gives
// 101 - 2 x depression - (dry + 11) exactly, with temperatures in °C.
std::string LinearHumidityTable() {
  std::string bytes;
  for (int r = 1; r <= kHumidityRows; ++r)
    for (int c = 0; c < kHumidityRowBytes; ++c) bytes.push_back(static_cast<char>(100 - r - c));
  return bytes;
}

double Fahrenheit(double c) {
  return c * 9 / 5 + 32;
}

TEST_F(DragTablesTest, HumidityInterpolatesRowsAndColumns) {
  WriteFile(folder_ / "wdtable.tsr", LinearHumidityTable());
  struct Case {
    double dryC, depressionC;
  };
  // Whole and fractional values, both ends of the temperature range, and a depression near the end
  // of the table.
  const Case cases[] = {{20, 1}, {20.5, 1.25}, {-10, 3.3}, {39.9, 0.6}, {40, 5}, {25.3, 20.4}, {0, 0.56}};
  for (const auto& c : cases) {
    // Preset so that each successful call must clear it to 0.
    FileErrorState = 7;
    const double rh = ComputeHumidity(Fahrenheit(c.dryC), Fahrenheit(c.dryC - c.depressionC));
    EXPECT_NEAR(rh, 101 - 2 * c.depressionC - (c.dryC + 11), 1e-9) << c.dryC << " " << c.depressionC;
    EXPECT_EQ(FileErrorState, 0);
  }
}

TEST_F(DragTablesTest, HumidityLimitsAndFileFaults) {
  WriteFile(folder_ / "wdtable.tsr", LinearHumidityTable());
  struct Case {
    double dryF, wetF, rh;
    int state;
  };
  // 13.9 °F and 104.1 °F lie just outside -10 to 40 °C; the depression past the table gives 0
  // without an error.
  const Case cases[] = {
      {60, 61, 100, 0},     // wet above dry
      {60, 59.1, 100, 0},   // less than 1 °F apart
      {13.9, 10, 0, 1},     // below -10 °C
      {104.1, 90, 0, 1},    // above 40 °C
      {77, 77 - 37, 0, 0},  // depression of 20.6 °C: beyond the table
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ComputeHumidity(c.dryF, c.wetF), c.rh, 1e-9) << c.dryF << " " << c.wetF;
    EXPECT_EQ(FileErrorState, c.state) << c.dryF << " " << c.wetF;
  }

  // 30 rows cover only -10 to 19 °C, so 35 °C needs a missing row (state 5), while 10 °C (rows 21
  // and 22) still reads.
  WriteFile(folder_ / "wdtable.tsr", LinearHumidityTable().substr(0, 30 * kHumidityRowBytes));
  EXPECT_EQ(ComputeHumidity(Fahrenheit(35), Fahrenheit(30)), 0);
  EXPECT_EQ(FileErrorState, 5);
  EXPECT_GT(ComputeHumidity(Fahrenheit(10), Fahrenheit(8)), 0);  // rows within the short file
  EXPECT_EQ(FileErrorState, 0);

  fs::remove(folder_ / "wdtable.tsr");
  // A missing table gives 0 with state 2.
  EXPECT_EQ(ComputeHumidity(Fahrenheit(20), Fahrenheit(15)), 0);
  EXPECT_EQ(FileErrorState, 2);
}

TEST_F(DragTablesTest, ShippedHumidityTableMatchesPsychrometricValues) {
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  // Ventilated psychrometer at sea level: 20 °C dry with 1 and 5 °C depression, 30 °C with 10.
  EXPECT_NEAR(ComputeHumidity(Fahrenheit(20), Fahrenheit(19)), 91, 1);
  EXPECT_NEAR(ComputeHumidity(Fahrenheit(20), Fahrenheit(15)), 59, 1.5);
  EXPECT_NEAR(ComputeHumidity(Fahrenheit(30), Fahrenheit(20)), 39, 1.5);
  EXPECT_EQ(FileErrorState, 0);
}

}  // namespace

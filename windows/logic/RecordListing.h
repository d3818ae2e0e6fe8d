// The record browser's grids as text: one row per live record of a test, gun or load file,
// with the columns, filters and sort order of the browser's options, or a message in place of
// the rows when the file is missing, foreign, unreadable or has nothing to show.
//
// A listing reads only the bytes of each record that its columns and filters need (for tests
// one span from the record's start to the end of the last field needed, 45 to 982 of its 49358
// bytes), into a buffer of its own: the program's CurrentTest, CurrentGun and CurrentLoad are
// never touched, so a browser closed without a choice leaves the caller's records as they were.
// Texts are Windows-1252 as the records hold them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Records.h"

// Grid columns of the test listing; a hidden column keeps the number it had before.
struct TListingColumns {
  int Rec = 0;
  int Name = 1;
  int Shots = 2;
  int Measured = 3;
  int Date = 4;
  int Operator = 5;
  int TestBay = 6;
  int Gun = 7;
  int Load = 8;
};

enum class TestSort { Off, Name, Date };

// The browser's view, sort and search choices for a test listing.
struct TTestListOptions {
  bool multiSelect = false;  // a mark column comes first
  bool templates = false;    // templates (group 0) only, instead of groups above 0
  bool shots = false;
  bool measured = false;
  bool date = false;
  bool operatorName = false;
  bool testBay = false;
  bool gunName = false;
  bool loadName = false;
  TestSort sort = TestSort::Off;
  bool beginChecked = false;  // whole days, both bounds included
  TDateTime beginDate = 0;
  bool endChecked = false;
  TDateTime endDate = 0;
  bool gunSearch = false;  // the gun copy's name, trimmed, ASCII case ignored
  std::string gunSearchText;
  bool loadSearch = false;
  std::string loadSearchText;
  std::string dateFormat;        // Settings.DateFormat
  std::array<int, 18> widths{};  // GridSetting1 .. GridSetting17 at [1..17]
};

// A grid: row 0 is the heading row; widths has one entry per column. The texts of all cells
// are kept in one buffer, rows in the order shown.
class TRecordListing {
 public:
  std::vector<int> widths;
  int fixedCols = 0;          // 1: the mark column "X"
  bool ok = false;            // ListingOk: the grid holds records
  bool nothingToLoad = true;  // NothingToLoad: no record rows
  int recColumn = 0;          // RecColumn
  TListingColumns columns;    // tests: the column of each field

  int columnCount() const { return static_cast<int>(widths.size()); }
  int rowCount() const { return static_cast<int>(order_.size()); }
  std::string_view cell(int row, int column) const;
  std::vector<std::string> Row(int row) const;
  std::vector<std::vector<std::string>> Rows() const;

  // Building: a row's cells are added in column order after StartRow.
  void Clear();
  void Reserve(std::size_t rows, std::size_t columns, std::size_t bytesPerRow);
  void StartRow();
  void AddCell(std::string_view text);
  std::string& CellText() { return text_; }  // append to it, then EndCell
  void EndCell();
  // Sorts the rows after the heading by their keys, key k (of row k + 1) ending at keyEnds[k]
  // in keyText; a later row first among equal keys.
  void SortRows(std::string_view keyText, const std::vector<std::uint32_t>& keyEnds);

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // the end of every cell in text_, row by row
  std::vector<int> order_;           // stored row of each shown row
};

// Width in pixels of a text in the grid's font (for the date column).
using TextWidthFn = std::function<int(const std::string&)>;

// Lists the tests (or templates) of a test file. `previous` gives the numbers of the hidden
// columns. Sets FileErrorState to 7 for a foreign file and 3 (or 4) after a read error.
TRecordListing ListTestRecords(const std::string& file, const TTestListOptions& options,
                               const TextWidthFn& textWidth, const TListingColumns& previous = {});

// Lists the guns or loads of their file; sorted by name when `sorted`.
TRecordListing ListGunRecords(const std::string& file, bool multiSelect, bool sorted,
                              const std::array<int, 18>& widths);
TRecordListing ListLoadRecords(const std::string& file, bool multiSelect, bool sorted,
                               const std::array<int, 18>& widths);

// The "Measured" cell of a test record: "Burst rate", or the equipment words ("pA" or "pAB",
// "mv", "trgt") joined by ", ".
std::string MeasuredText(const TTestRecord& rec);

// The text of a test listing's name cell for a test (not a template): name, "  |", group.
std::string TestNameCell(const std::string& name, int group);

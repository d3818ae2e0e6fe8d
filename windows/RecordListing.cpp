/*
 * Turns the test, gun and load record files into the rows of a listing grid. Each listing checks
 * that the file holds whole records and carries the right ID, builds the heading and column widths
 * from the options, then opens the file once. From each record it reads only the leading bytes
 * that its shown columns, filters and sort key need. Deleted records are skipped and the rest
 * become rows, optionally sorted by a key. Any failure yields a two-line error layout instead,
 * with FileErrorState set for an ID mismatch, a read error or a failed close. Gun and load
 * listings share one routine driven by a table of their sizes, headings and field offsets.
 */
#include "RecordListing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "DateTimeText.h"
#include "Helpers.h"
#include "NameOrder.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "RecordSpans.h"

namespace {

constexpr int kErrorLayoutWidth = 535;
constexpr int kMarkWidth = 15;
constexpr TDateTime kDateWidthSample = 36109;  // 10 November 1998

// The ends of the fields a test listing may read, from the record's start.
constexpr std::size_t kHeaderEnd = kTestHeaderSize;
constexpr std::size_t kDateEnd = offsetof(TTestRecord, TestDate) + sizeof(LeDouble);
constexpr std::size_t kShotsEnd = offsetof(TTestRecord, ShotCount) + sizeof(LeSmallInt);
constexpr std::size_t kOperatorEnd = offsetof(TTestRecord, Operator) + sizeof(ShortString<20>);
constexpr std::size_t kTestBayEnd = offsetof(TTestRecord, TestBay) + sizeof(ShortString<20>);
// Only the first 30 bytes of Measured are counted, which covers Measured[18], the byte
// MeasuredText tests first.
constexpr std::size_t kMeasuredEnd = offsetof(TTestRecord, Measured) + 30;
constexpr std::size_t kGunNameEnd =
    offsetof(TTestRecord, Gun) + offsetof(TGunRecord, GunName) + sizeof(ShortString<20>);
constexpr std::size_t kLoadNameEnd =
    offsetof(TTestRecord, Load) + offsetof(TLoadRecord, LoadName) + sizeof(ShortString<20>);
// Each end is the offset just past a field; the asserts tie them to the record layout, so a change
// to TTestRecord, TGunRecord or TLoadRecord that moves one of these fields stops the build instead
// of reading the wrong bytes.
static_assert(kDateEnd == 141 && kShotsEnd == 143 && kOperatorEnd == 199 && kTestBayEnd == 476 &&
              kMeasuredEnd == 529 && kGunNameEnd == 623 && kLoadNameEnd == 982);

// Replaces the rows with a heading line and a second line in one wide column, and marks the
// listing as failed with nothing to load; recColumn and the columns carried in are left as they
// were.
TRecordListing ErrorLayout(TRecordListing out, const std::string& heading, const std::string& below) {
  out.rows = {{heading}, {below}};
  out.widths = {kErrorLayoutWidth};
  out.fixedCols = 0;
  out.ok = false;
  out.nothingToLoad = true;
  return out;
}

// Only ASCII A to Z are lowered, so bytes above 127 compare as they are; a search for " Rem 700"
// matches a stored "REM 700 " but not "Rem 7000".
std::string LowerAsciiTrimmed(std::string_view s) {
  std::string t = TrimText(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// Counts only complete records: a size of 1000 with 300-byte records gives 3, the 100 trailing
// bytes being ignored; a zero or negative size gives 0, and the count is capped at INT_MAX because
// rows keep record numbers as int.
std::int64_t WholeRecords(std::int64_t size, std::size_t recordSize) {
  if (size <= 0) return 0;
  return std::min<std::int64_t>(size / static_cast<std::int64_t>(recordSize), INT_MAX);
}

// A shown row with its sort key; equal keys list the later record first.
struct KeyedRow {
  std::string key;
  int record;
  std::vector<std::string> cells;
};

// Keys compare as plain byte strings, so the order is whatever NameSortKey or the date text gives.
void SortRows(std::vector<KeyedRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const KeyedRow& a, const KeyedRow& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.record > b.record;
  });
}

// Ends a listing whose file failed while open: closes it, records 3 (or 4), and shows the read
// failure in place of the rows.
TRecordListing ReadFailure(TRecordListing out, FileHandle& h, const std::string& what,
                           const std::string& file) {
  // Closing is still attempted, and a failed close outranks the read error in the recorded state.
  FileErrorState = h.close() ? FileState::Exception : FileState::CloseFailed;
  return ErrorLayout(std::move(out), "Could not open the " + what + " file for read", "File:  " + file);
}

// The gun and load listings: the same steps with the values of their kind.
struct NameKind {
  std::size_t recordSize;
  std::string_view fileID;
  const char* word;  // "gun", "load"
  const char* Word;  // "Gun", "Load"
  const char* headings[4];
  int firstSetting;  // GridSetting of the "Rec #" column
  std::size_t span;  // bytes read from each record: up to the end of the third text column
  std::size_t nameOffset, secondOffset, thirdOffset;
};

// firstSetting 8 takes the gun widths from settings 8 to 11, and the load table's 12 takes them
// from 12 to 15; each span stops after the third text column.
const NameKind kGuns{kGunRecordSize,
                     kGunFileID,
                     "gun",
                     "Gun",
                     {"Rec #", "Gun Name", "Gun Mfg/Model", "Gun Caliber"},
                     8,
                     offsetof(TGunRecord, Caliber) + sizeof(ShortString<20>),
                     offsetof(TGunRecord, GunName),
                     offsetof(TGunRecord, MfgModel),
                     offsetof(TGunRecord, Caliber)};
const NameKind kLoads{kLoadRecordSize,
                      kLoadFileID,
                      "load",
                      "Load",
                      {"Rec #", "Load Name", "Style", "Powder"},
                      12,
                      offsetof(TLoadRecord, Powder) + sizeof(ShortString<20>),
                      offsetof(TLoadRecord, LoadName),
                      offsetof(TLoadRecord, BullStyle),
                      offsetof(TLoadRecord, Powder)};

// Goes through a ShortString so its own text() gives the string; the bytes may lie at any
// alignment in the read buffer.
std::string ShortText(const std::uint8_t* bytes) {
  ShortString<20> s;
  std::memcpy(&s, bytes, sizeof s);
  return s.text();
}

TRecordListing ListNames(const std::string& file, const NameKind& kind, bool multiSelect, bool sorted,
                         const std::array<int, 18>& widths) {
  TRecordListing out;
  std::int64_t size = FileSizeOf(file);
  std::int64_t n = WholeRecords(size, kind.recordSize);
  // An empty or missing file is not an error state: FileErrorState is left untouched.
  if (n <= 0) return ErrorLayout(out, std::string(kind.Word) + " file empty or missing:  " + file, "");
  if (ReadFileID(file) != kind.fileID) {
    FileErrorState = FileState::InvalidFormat;
    return ErrorLayout(out, std::string(kind.Word) + " file fails ID check:  " + file, "");
  }

  // With multi-select a blank mark column "X" comes first and is the one fixed column, which moves
  // the record number to column 1.
  const int c = multiSelect ? 1 : 0;
  out.recColumn = c;
  out.fixedCols = c;
  std::vector<std::string> heading;
  if (multiSelect) {
    heading.push_back("X");
    out.widths.push_back(kMarkWidth);
  }
  for (int i = 0; i < 4; ++i) {
    heading.push_back(kind.headings[i]);
    out.widths.push_back(widths[static_cast<std::size_t>(kind.firstSetting + i)]);
  }

  FileHandle h = OpenFileRetry(file, ReadOpenMode);
  if (!h) return ErrorLayout(out, std::string("Could not open the ") + kind.word + " file for read", "File:  " + file);
  std::vector<KeyedRow> shown;
  try {
    // The count taken from the file size before opening is lowered to the size seen through the
    // open handle, so a file that shrank in between is not read past its end.
    n = std::min(n, WholeRecords(OpenFileSize(h.fd()), kind.recordSize));
    // Sized for a load record; only kind.span bytes of it are filled.
    std::uint8_t buf[kLoadRecordSize];
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int64_t offset = (r - 1) * static_cast<std::int64_t>(kind.recordSize);
      // A record that cannot be read in full is left out rather than failing the listing; a
      // non-zero byte 11, the deleted byte that the deletion marks, leaves a record out too.
      if (ReadSpan(h.fd(), buf, kind.span, offset) != kind.span) continue;
      if (buf[11] != 0) continue;
      KeyedRow row;
      row.record = static_cast<int>(r);
      std::string name = ShortText(buf + kind.nameOffset);
      if (sorted) row.key = NameSortKey(name);
      if (multiSelect) row.cells.push_back("");
      row.cells.push_back(std::to_string(r));
      row.cells.push_back(name);
      row.cells.push_back(ShortText(buf + kind.secondOffset));
      row.cells.push_back(ShortText(buf + kind.thirdOffset));
      shown.push_back(std::move(row));
    }
    // A failed close after a full read still discards the rows, reports the open-failure text and
    // records CloseFailed.
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return ErrorLayout(out, std::string("Could not open the ") + kind.word + " file for read", "File:  " + file);
    }
  } catch (const RecordIoError&) {
    return ReadFailure(out, h, kind.word, file);
  }
  if (sorted) SortRows(shown);

  // When every record is deleted or unreadable, the result is an error layout too, without setting
  // FileErrorState.
  if (shown.empty())
    return ErrorLayout(out, std::string(kind.Word) + " file empty or no " + kind.word + "s to view", "");
  out.rows.push_back(std::move(heading));
  for (KeyedRow& row : shown) out.rows.push_back(std::move(row.cells));
  out.ok = true;
  out.nothingToLoad = false;
  return out;
}

}  // namespace

// A burst-rate test shows only that. Otherwise the equipment words are joined with commas:
// Equipment[0], [1] and [4] set give "pAB, trgt", and a record with none of these gives an empty
// cell.
std::string MeasuredText(const TTestRecord& rec) {
  if (rec.Measured[18]) return "Burst rate";
  std::string out;
  auto add = [&](const char* word) {
    if (!out.empty()) out += ", ";
    out += word;
  };
  if (rec.Equipment[0] && !rec.Equipment[1]) add("pA");
  if (rec.Equipment[0] && rec.Equipment[1]) add("pAB");
  if (rec.Equipment[2]) add("mv");
  if (rec.Equipment[4]) add("trgt");
  return out;
}

// Name and group share one cell, so "Alpha" in group 3 shows as "Alpha  |3".
std::string TestNameCell(const std::string& name, int group) {
  return name + "  |" + std::to_string(group);
}

TRecordListing ListTestRecords(const std::string& file, const TTestListOptions& o, const TextWidthFn& textWidth,
                               const TListingColumns& previous) {
  TRecordListing out;
  out.columns = previous;
  std::int64_t n = LastTestRecord(file);
  if (n <= 0) return ErrorLayout(out, "Test file empty or missing:  " + file, "");
  if (ReadFileID(file) != kTestFileID) {
    FileErrorState = FileState::InvalidFormat;
    return ErrorLayout(out, "Test file fails ID check:  " + file, "");
  }

  // Columns and headings.
  TListingColumns& col = out.columns;
  // Only the chosen columns are numbered, in display order. With multi-select, shots and date on,
  // X is 0, Rec 1, Name 2, Shots 3 and Date 4, so last is 4 and each row has five cells. Columns
  // not chosen keep the numbers carried in from previous.
  const int c = o.multiSelect ? 1 : 0;
  out.recColumn = c;
  out.fixedCols = c;
  col.Rec = c;
  col.Name = c + 1;
  int last = col.Name;
  // Templates get no shots column even when shots are asked for.
  const bool showShots = o.shots && !o.templates;
  if (showShots) col.Shots = ++last;
  if (o.measured) col.Measured = ++last;
  if (o.date) col.Date = ++last;
  if (o.operatorName) col.Operator = ++last;
  if (o.testBay) col.TestBay = ++last;
  if (o.gunName) col.Gun = ++last;
  if (o.loadName) col.Load = ++last;
  std::vector<std::string> heading(static_cast<std::size_t>(last + 1));
  out.widths.assign(static_cast<std::size_t>(last + 1), 0);
  auto setColumn = [&](int column, const char* text, int width) {
    heading[static_cast<std::size_t>(column)] = text;
    out.widths[static_cast<std::size_t>(column)] = width;
  };
  if (o.multiSelect) setColumn(0, "X", kMarkWidth);
  setColumn(col.Rec, "Rec #", o.widths[1]);
  if (o.templates) setColumn(col.Name, "Test Template Name", o.widths[2]);
  else setColumn(col.Name, "Test Name  |Group #", o.widths[3]);
  if (showShots) setColumn(col.Shots, "Shots", o.widths[4]);
  if (o.measured) setColumn(col.Measured, "Measured", o.widths[5]);
  if (o.date) {
    // The date column is as wide as a sample date written in the chosen format, plus 5; without a
    // measuring function it is 5 wide.
    const int w = textWidth ? textWidth(FormatDateTimeText(o.dateFormat, kDateWidthSample)) : 0;
    setColumn(col.Date, "Date", w + 5);
  }
  if (o.operatorName) setColumn(col.Operator, "Operator Name", o.widths[16]);
  if (o.testBay) setColumn(col.TestBay, "Test Bay", o.widths[17]);
  if (o.gunName) setColumn(col.Gun, "Gun Name", o.widths[6]);
  if (o.loadName) setColumn(col.Load, "Load Name", o.widths[7]);

  // Searches are exact matches after trimming and lowering, and the search keys are worked out
  // once here rather than for each record.
  const std::string gunKey = o.gunSearch ? LowerAsciiTrimmed(o.gunSearchText) : std::string();
  const std::string loadKey = o.loadSearch ? LowerAsciiTrimmed(o.loadSearchText) : std::string();
  // Dates compare as whole days, so a test at 36109.75 passes an end date of 36109.2.
  const double beginDay = std::trunc(o.beginDate);
  const double endDay = std::trunc(o.endDate);

  // The bytes each record must give: its header, and the fields of the shown columns, the
  // filters and the sort key.
  std::size_t span = kHeaderEnd;
  // The span only grows. A listing of names alone reads just the header, while showing the load
  // name reads up to kLoadNameEnd even when nothing else is on.
  if (o.date || o.beginChecked || o.endChecked || o.sort == TestSort::Date) span = std::max(span, kDateEnd);
  if (showShots) span = std::max(span, kShotsEnd);
  if (o.operatorName) span = std::max(span, kOperatorEnd);
  if (o.testBay) span = std::max(span, kTestBayEnd);
  if (o.measured) span = std::max(span, kMeasuredEnd);
  if (o.gunName || o.gunSearch) span = std::max(span, kGunNameEnd);
  if (o.loadName || o.loadSearch) span = std::max(span, kLoadNameEnd);

  FileHandle h = OpenFileRetry(file, ReadOpenMode);
  if (!h) return ErrorLayout(out, "Could not open the test file for read", "File:  " + file);
  std::vector<KeyedRow> shown;
  try {
    n = std::min(n, WholeRecords(OpenFileSize(h.fd()), kTestRecordSize));
    // The record's leading bytes; the fields beyond the span are never looked at.
    auto scratch = std::make_unique<TTestRecord>();
    TTestRecord& rec = *scratch;
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int64_t offset = (r - 1) * static_cast<std::int64_t>(kTestRecordSize);
      // A short read skips the record, and the deleted byte then excludes deleted tests.
      if (ReadSpan(h.fd(), &rec, span, offset) != span) continue;
      if (rec.Deleted != 0) continue;
      const int group = rec.Group;
      // Group 0 marks a template: the template listing keeps only those records, the test listing
      // only the others.
      if (o.templates ? group != 0 : group == 0) continue;
      const double testDate = rec.TestDate;
      // The negated comparisons also drop a record whose date is NaN, since every comparison with
      // NaN is false.
      if (o.beginChecked && !(std::trunc(testDate) >= beginDay)) continue;
      if (o.endChecked && !(std::trunc(testDate) <= endDay)) continue;
      if (o.gunSearch && LowerAsciiTrimmed(rec.Gun.GunName.text()) != gunKey) continue;
      if (o.loadSearch && LowerAsciiTrimmed(rec.Load.LoadName.text()) != loadKey) continue;

      KeyedRow row;
      row.record = static_cast<int>(r);
      const std::string name = rec.TestName.text();
      // The name is cut or padded to 20 characters and the group is right-aligned in 5 before
      // NameSortKey, so equal names order by group as numbers: group 3 ends "    3" and sorts
      // before group 12's "   12". The yyyymmddhhnnss date text orders chronologically as a
      // string.
      if (o.sort == TestSort::Name)
        row.key = NameSortKey(PadRight(LeftChars(name, 20), 20) + PadLeft(std::to_string(group), 5));
      else if (o.sort == TestSort::Date)
        row.key = NameSortKey(FormatDateTimeText("yyyymmddhhnnss", testDate));
      // Every row gets last + 1 cells so it lines up with the heading; the X cell stays empty.
      row.cells.assign(static_cast<std::size_t>(last + 1), std::string());
      auto cell = [&](int column) -> std::string& { return row.cells[static_cast<std::size_t>(column)]; };
      cell(col.Rec) = std::to_string(r);
      cell(col.Name) = o.templates ? name : TestNameCell(name, group);
      if (showShots) cell(col.Shots) = std::to_string(rec.ShotCount.get());
      if (o.measured) cell(col.Measured) = MeasuredText(rec);
      if (o.date) cell(col.Date) = FormatDateTimeText(o.dateFormat, testDate);
      if (o.operatorName) cell(col.Operator) = rec.Operator.text();
      if (o.testBay) cell(col.TestBay) = rec.TestBay.text();
      if (o.gunName) cell(col.Gun) = rec.Gun.GunName.text();
      if (o.loadName) cell(col.Load) = rec.Load.LoadName.text();
      shown.push_back(std::move(row));
    }
    // As with the name listings, a failed close discards the rows read so far.
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return ErrorLayout(out, "Could not open the test file for read", "File:  " + file);
    }
  } catch (const RecordIoError&) {
    return ReadFailure(out, h, "test", file);
  } catch (const std::bad_alloc&) {
    return ReadFailure(out, h, "test", file);
  }
  // With sorting off, rows stay in file order.
  if (o.sort != TestSort::Off) SortRows(shown);

  if (shown.empty()) return ErrorLayout(out, "Test file empty or no tests to view", "");
  out.rows.reserve(shown.size() + 1);
  out.rows.push_back(std::move(heading));
  for (KeyedRow& row : shown) out.rows.push_back(std::move(row.cells));
  out.ok = true;
  out.nothingToLoad = false;
  return out;
}

TRecordListing ListGunRecords(const std::string& file, bool multiSelect, bool sorted,
                              const std::array<int, 18>& widths) {
  return ListNames(file, kGuns, multiSelect, sorted, widths);
}

TRecordListing ListLoadRecords(const std::string& file, bool multiSelect, bool sorted,
                               const std::array<int, 18>& widths) {
  return ListNames(file, kLoads, multiSelect, sorted, widths);
}

/*
 * Builds the record browser's grids as text from test, gun and load files. Each listing checks the
 * file's size and ID, builds the heading row, opens the file and counts its records again from the
 * open handle. It then reads only a leading span of each record, skips short reads, deleted
 * records and filtered-out ones, and appends cells to the listing's shared buffer. When sorting is
 * on, it collects one key per listed row alongside, which SortRows later uses to reorder the rows.
 * Any failure replaces the rows with a two-row message through ErrorLayout and marks the listing
 * not ok.
 */
#include "RecordListing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "DateTexts.h"
#include "Helpers.h"
#include "NameOrder.h"
#include "PrjConst.h"
#include "RecordFiles.h"

namespace {

// The single column width of a message layout.
constexpr int kErrorLayoutWidth = 535;
// Width of the "X" mark column that comes first when several records may be selected.
constexpr int kMarkWidth = 15;
constexpr TDateTime kDateWidthSample = 36109;  // 10 November 1998

// The ends of the fields a test listing may read, from the record's start.
constexpr std::size_t kHeaderEnd = kTestHeaderSize;
// Each end is a field's offset plus its size, so a read of that many bytes from the record's start
// holds the whole field; the static_assert pins these ends so a change to the record layouts fails
// to compile instead of leaving a field partly unread.
constexpr std::size_t kDateEnd = offsetof(TTestRecord, TestDate) + sizeof(LeDouble);
constexpr std::size_t kShotsEnd = offsetof(TTestRecord, ShotCount) + sizeof(LeSmallInt);
constexpr std::size_t kOperatorEnd = offsetof(TTestRecord, Operator) + sizeof(ShortString<20>);
constexpr std::size_t kTestBayEnd = offsetof(TTestRecord, TestBay) + sizeof(ShortString<20>);
// Only the first 30 bytes of Measured are covered, which reach the Measured[18] flag that
// MeasuredText tests.
constexpr std::size_t kMeasuredEnd = offsetof(TTestRecord, Measured) + 30;
constexpr std::size_t kGunNameEnd =
    offsetof(TTestRecord, Gun) + offsetof(TGunRecord, GunName) + sizeof(ShortString<20>);
constexpr std::size_t kLoadNameEnd =
    offsetof(TTestRecord, Load) + offsetof(TLoadRecord, LoadName) + sizeof(ShortString<20>);
static_assert(kDateEnd == 141 && kShotsEnd == 143 && kOperatorEnd == 199 && kTestBayEnd == 476 &&
              kMeasuredEnd == 529 && kGunNameEnd == 623 && kLoadNameEnd == 982);

// Keeps the listing's columns and recColumn but drops its cells and rows, and sets one column
// width so each of the two rows holds exactly one cell; the second row may be empty.
TRecordListing ErrorLayout(TRecordListing out, const std::string& heading, const std::string& below) {
  out.Clear();
  out.StartRow();
  out.AddCell(heading);
  out.StartRow();
  out.AddCell(below);
  out.widths = {kErrorLayoutWidth};
  out.fixedCols = 0;
  out.ok = false;
  out.nothingToLoad = true;
  return out;
}

// Writes the digits straight into the cell buffer; 24 bytes hold any long long with its sign.
void AppendNumber(std::string& out, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The stored text of a short string, its length clamped to the capacity.
template <std::size_t N>
std::string_view StoredText(const ShortString<N>& s) {
  // A corrupt length byte cannot read past the characters: with N = 20 and a stored length of 255,
  // 20 characters are returned.
  return std::string_view(s.chars, std::min<std::size_t>(s.length, N));
}

// Only A to Z are lowered, so Windows-1252 letters above 127 must match exactly.
std::string LowerAsciiTrimmed(std::string_view s) {
  std::string t = TrimText(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// A partial trailing record is not counted: a size of 2.5 records gives 2. A size of zero or less
// gives 0, and the count is capped at INT_MAX.
std::int64_t WholeRecords(std::int64_t size, std::size_t recordSize) {
  if (size <= 0) return 0;
  return std::min<std::int64_t>(size / static_cast<std::int64_t>(recordSize), INT_MAX);
}

// Ends a listing whose file failed while open: closes it, records 3 (or 4), and shows the read
// failure in place of the rows.
TRecordListing ReadFailure(TRecordListing out, FileHandle& h, const std::string& what,
                           const std::string& file) {
  // The close result chooses the state: Exception when the close worked, CloseFailed when it did
  // not.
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

// The bytes must hold a whole ShortString<20>; every offset passed here lies within kind.span of
// the buffer.
std::string ShortText(const std::uint8_t* bytes) {
  ShortString<20> s;
  std::memcpy(&s, bytes, sizeof s);
  return s.text();
}

// The size taken before opening only decides the empty or missing message; the count is clamped
// again at the open handle, so a file that shrank in between is not read past its end.
TRecordListing ListNames(const std::string& file, const NameKind& kind, bool multiSelect, bool sorted,
                         const std::array<int, 18>& widths) {
  TRecordListing out;
  std::int64_t size = FileSizeOf(file);
  std::int64_t n = WholeRecords(size, kind.recordSize);
  if (n <= 0) return ErrorLayout(out, std::string(kind.Word) + " file empty or missing:  " + file, "");
  if (ReadFileID(file) != kind.fileID) {
    FileErrorState = FileState::InvalidFormat;
    return ErrorLayout(out, std::string(kind.Word) + " file fails ID check:  " + file, "");
  }

  // The mark column shifts every other column right by one; recColumn names the "Rec #" column.
  const int c = multiSelect ? 1 : 0;
  out.recColumn = c;
  out.fixedCols = c;
  out.StartRow();
  if (multiSelect) {
    out.AddCell("X");
    out.widths.push_back(kMarkWidth);
  }
  for (int i = 0; i < 4; ++i) {
    out.AddCell(kind.headings[i]);
    // Widths come from the browser's grid settings starting at kind.firstSetting, so guns use
    // settings 8 to 11 and loads 12 to 15.
    out.widths.push_back(widths[static_cast<std::size_t>(kind.firstSetting + i)]);
  }

  FileHandle h = OpenFileRetry(file, ReadOpenMode);
  if (!h)
    return ErrorLayout(out, std::string("Could not open the ") + kind.word + " file for read",
                       "File:  " + file);
  std::string keys;
  std::vector<std::uint32_t> keyEnds;
  try {
    n = std::min(n, WholeRecords(OpenFileSize(h.fd()), kind.recordSize));
    // Sized for a load record; each read fills only kind.span bytes of it.
    std::uint8_t buf[kLoadRecordSize];
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int64_t offset = (r - 1) * static_cast<std::int64_t>(kind.recordSize);
      // A record that reads short is skipped rather than failing the listing; an I/O error arrives
      // as RecordIoError and is caught below.
      if (ReadSpan(h.fd(), buf, kind.span, offset) != kind.span) continue;
      // Byte 11 is the record's deleted flag, the same offset the deletion code marks.
      if (buf[11] != 0) continue;
      const std::string name = ShortText(buf + kind.nameOffset);
      if (sorted) {
        // Keys are appended only for listed rows, so key k belongs to data row k + 1 as SortRows
        // expects; each keyEnds entry is the running length of keys.
        AppendNameSortKey(keys, name);
        keyEnds.push_back(static_cast<std::uint32_t>(keys.size()));
      }
      out.StartRow();
      if (multiSelect) out.AddCell("");
      // The number is the record's place in the file, so gaps stay visible: when record 2 is
      // deleted, records 1 and 3 show as 1 and 3.
      AppendNumber(out.CellText(), r);
      out.EndCell();
      out.AddCell(name);
      out.AddCell(ShortText(buf + kind.secondOffset));
      out.AddCell(ShortText(buf + kind.thirdOffset));
    }
    // A failed close discards the rows already built.
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return ErrorLayout(out, std::string("Could not open the ") + kind.word + " file for read",
                         "File:  " + file);
    }
  } catch (const RecordIoError&) {
    return ReadFailure(out, h, kind.word, file);
  }
  // The heading counts as a row, so fewer than two rows means no record was listed.
  if (out.rowCount() < 2)
    return ErrorLayout(out, std::string(kind.Word) + " file empty or no " + kind.word + "s to view", "");
  if (sorted) out.SortRows(keys, keyEnds);
  out.ok = true;
  out.nothingToLoad = false;
  return out;
}

}  // namespace

// Leaves widths, flags and columns alone; callers set those themselves.
void TRecordListing::Clear() {
  text_.clear();
  ends_.clear();
  order_.clear();
}

// Adds one row for the heading; only capacity changes, never content.
void TRecordListing::Reserve(std::size_t rows, std::size_t columns, std::size_t bytesPerRow) {
  order_.reserve(rows + 1);
  ends_.reserve((rows + 1) * columns);
  text_.reserve((rows + 1) * bytesPerRow);
}

// The new row's shown position maps to its own stored index, so shown order equals stored order
// until SortRows. Every row must receive exactly columnCount cells, because cell locates a cell by
// stored row times column count.
void TRecordListing::StartRow() {
  order_.push_back(static_cast<int>(order_.size()));
}

// Cells need no separators: each one begins where the previous one ended, so cells "12" and "Bob"
// give text "12Bob" with ends {2, 5}.
void TRecordListing::EndCell() {
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void TRecordListing::AddCell(std::string_view text) {
  text_.append(text);
  EndCell();
}

// Out-of-range requests, and cells a short row never received, give an empty view. For example,
// with 5 columns and order_[2] = 3, row 2 column 1 reads cell 16.
std::string_view TRecordListing::cell(int row, int column) const {
  const int columns = columnCount();
  if (row < 0 || row >= rowCount() || column < 0 || column >= columns) return {};
  const std::size_t k =
      static_cast<std::size_t>(order_[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columns) +
      static_cast<std::size_t>(column);
  if (k >= ends_.size()) return {};
  const std::uint32_t begin = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(text_).substr(begin, ends_[k] - begin);
}

// Copies the cells of a shown row, in column order.
std::vector<std::string> TRecordListing::Row(int row) const {
  std::vector<std::string> out;
  for (int c = 0; c < columnCount(); ++c) out.emplace_back(cell(row, c));
  return out;
}

// Copies every row in shown order, the heading first.
std::vector<std::vector<std::string>> TRecordListing::Rows() const {
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < rowCount(); ++r) out.push_back(Row(r));
  return out;
}

// Does nothing unless there are data rows and exactly one key per data row. Keys are indexed by
// stored row, so the comparison stays right even when order_ has already been sorted.
void TRecordListing::SortRows(std::string_view keyText, const std::vector<std::uint32_t>& keyEnds) {
  if (order_.size() < 2 || keyEnds.size() + 1 != order_.size()) return;
  // The key of each stored row (row 0, the heading, has none).
  std::vector<std::string_view> keys(order_.size());
  for (std::size_t k = 0; k < keyEnds.size(); ++k) {
    const std::uint32_t begin = k == 0 ? 0 : keyEnds[k - 1];
    keys[k + 1] = keyText.substr(begin, keyEnds[k] - begin);
  }
  // Sorting starts after element 0, so the heading stays first.
  std::sort(order_.begin() + 1, order_.end(), [&](int a, int b) {
    const int c = keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
    // Keys compare byte by byte; on equal keys the later stored row goes first, so rows 2 and 5
    // with the same key show as 5 then 2.
    return c != 0 ? c < 0 : a > b;
  });
}

std::string MeasuredText(const TTestRecord& rec) {
  // A nonzero Measured[18] replaces all equipment words.
  if (rec.Measured[18]) return "Burst rate";
  std::string out;
  auto add = [&](const char* word) {
    if (!out.empty()) out += ", ";
    out += word;
  };
  // Equipment[1] without Equipment[0] adds nothing, and Equipment[3] is never read; Equipment
  // {1,1,0,0,1} gives "pAB, trgt".
  if (rec.Equipment[0] && !rec.Equipment[1]) add("pA");
  if (rec.Equipment[0] && rec.Equipment[1]) add("pAB");
  if (rec.Equipment[2]) add("mv");
  if (rec.Equipment[4]) add("trgt");
  return out;
}

// Matches the name cell that ListTestRecords builds in place for a test.
std::string TestNameCell(const std::string& name, int group) {
  return name + "  |" + std::to_string(group);
}

TRecordListing ListTestRecords(const std::string& file, const TTestListOptions& o,
                               const TextWidthFn& textWidth, const TListingColumns& previous) {
  TRecordListing out;
  // Starting from `previous` lets hidden columns keep their old numbers while shown ones are
  // renumbered.
  out.columns = previous;
  std::int64_t n = LastTestRecord(file);
  if (n <= 0) return ErrorLayout(out, "Test file empty or missing:  " + file, "");
  if (ReadFileID(file) != kTestFileID) {
    FileErrorState = FileState::InvalidFormat;
    return ErrorLayout(out, "Test file fails ID check:  " + file, "");
  }

  // Columns and headings.
  TListingColumns& col = out.columns;
  // Shown columns are numbered one after another in a fixed order after Name. With the mark
  // column, shots and date on: Rec 1, Name 2, Shots 3, Date 4, so last is 4 and there are five
  // columns.
  const int c = o.multiSelect ? 1 : 0;
  out.recColumn = c;
  out.fixedCols = c;
  col.Rec = c;
  col.Name = c + 1;
  int last = col.Name;
  // Templates never show the shot count.
  const bool showShots = o.shots && !o.templates;
  if (showShots) col.Shots = ++last;
  if (o.measured) col.Measured = ++last;
  if (o.date) col.Date = ++last;
  if (o.operatorName) col.Operator = ++last;
  if (o.testBay) col.TestBay = ++last;
  if (o.gunName) col.Gun = ++last;
  if (o.loadName) col.Load = ++last;
  // Headings and widths are filled by column index through setColumn, so each slot lines up with
  // the column numbers above.
  std::vector<std::string> heading(static_cast<std::size_t>(last + 1));
  out.widths.assign(static_cast<std::size_t>(last + 1), 0);
  auto setColumn = [&](int column, const char* text, int width) {
    heading[static_cast<std::size_t>(column)] = text;
    out.widths[static_cast<std::size_t>(column)] = width;
  };
  if (o.multiSelect) setColumn(0, "X", kMarkWidth);
  setColumn(col.Rec, "Rec #", o.widths[1]);
  // Templates use width setting 2 and tests setting 3, since the test heading also carries the
  // group.
  if (o.templates)
    setColumn(col.Name, "Test Template Name", o.widths[2]);
  else
    setColumn(col.Name, "Test Name  |Group #", o.widths[3]);
  if (showShots) setColumn(col.Shots, "Shots", o.widths[4]);
  if (o.measured) setColumn(col.Measured, "Measured", o.widths[5]);
  if (o.date) {
    // The width fits a sample date in the user's format plus 5 pixels; without a measuring
    // function the column is 5 wide.
    const int w = textWidth ? textWidth(FormatDateTime(o.dateFormat, kDateWidthSample)) : 0;
    setColumn(col.Date, "Date", w + 5);
  }
  if (o.operatorName) setColumn(col.Operator, "Operator Name", o.widths[16]);
  if (o.testBay) setColumn(col.TestBay, "Test Bay", o.widths[17]);
  if (o.gunName) setColumn(col.Gun, "Gun Name", o.widths[6]);
  if (o.loadName) setColumn(col.Load, "Load Name", o.widths[7]);
  out.StartRow();
  for (const std::string& text : heading) out.AddCell(text);

  // The search texts are lowered and trimmed once, then each record's name must equal them
  // exactly; a part of the name does not match.
  const std::string gunKey = o.gunSearch ? LowerAsciiTrimmed(o.gunSearchText) : std::string();
  const std::string loadKey = o.loadSearch ? LowerAsciiTrimmed(o.loadSearchText) : std::string();
  // Truncating drops the time of day, so both bounds compare whole days and include their own day.
  const double beginDay = std::trunc(o.beginDate);
  const double endDay = std::trunc(o.endDate);

  // The bytes each record must give: its header, and the fields of the shown columns, the
  // filters and the sort key.
  std::size_t span = kHeaderEnd;
  // Any use of the date needs it: the shown column, either bound, or the date sort.
  if (o.date || o.beginChecked || o.endChecked || o.sort == TestSort::Date) span = std::max(span, kDateEnd);
  if (showShots) span = std::max(span, kShotsEnd);
  if (o.operatorName) span = std::max(span, kOperatorEnd);
  if (o.testBay) span = std::max(span, kTestBayEnd);
  if (o.measured) span = std::max(span, kMeasuredEnd);
  if (o.gunName || o.gunSearch) span = std::max(span, kGunNameEnd);
  if (o.loadName || o.loadSearch) span = std::max(span, kLoadNameEnd);

  FileHandle h = OpenFileRetry(file, ReadOpenMode);
  if (!h) return ErrorLayout(out, "Could not open the test file for read", "File:  " + file);
  std::string keys;
  std::vector<std::uint32_t> keyEnds;
  try {
    // Counts again at the open handle, so a file that shrank since LastTestRecord is not read past
    // its end.
    n = std::min(n, WholeRecords(OpenFileSize(h.fd()), kTestRecordSize));
    // Room for every record's cells and key at once.
    out.Reserve(static_cast<std::size_t>(n), static_cast<std::size_t>(last + 1), span < kDateEnd ? 40 : 120);
    if (o.sort != TestSort::Off) {
      keyEnds.reserve(static_cast<std::size_t>(n));
      // A date key is the 14 digits of its format.
      keys.reserve(static_cast<std::size_t>(n) * (o.sort == TestSort::Name ? 51 : 14));
    }
    // The record's leading bytes; the fields beyond the span are never looked at.
    auto scratch = std::make_unique<TTestRecord>();
    TTestRecord& rec = *scratch;
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int64_t offset = (r - 1) * static_cast<std::int64_t>(kTestRecordSize);
      // A record that reads short is skipped; only span bytes of rec are valid here.
      if (ReadSpan(h.fd(), &rec, span, offset) != span) continue;
      if (rec.Deleted != 0) continue;
      const int group = rec.Group;
      // Templates keep group 0 only; otherwise any nonzero group is listed.
      if (o.templates ? group != 0 : group == 0) continue;
      const double testDate = rec.TestDate;
      // Written as a negation so a NaN date, which fails every comparison, is dropped whenever a
      // bound is checked.
      if (o.beginChecked && !(std::trunc(testDate) >= beginDay)) continue;
      if (o.endChecked && !(std::trunc(testDate) <= endDay)) continue;
      if (o.gunSearch && LowerAsciiTrimmed(StoredText(rec.Gun.GunName)) != gunKey) continue;
      if (o.loadSearch && LowerAsciiTrimmed(StoredText(rec.Load.LoadName)) != loadKey) continue;

      const std::string_view name = StoredText(rec.TestName);
      // Name key: 25 bytes, the name cut or padded to 20, then the group right-aligned in 5, so
      // group 9 sorts before group 12 ("    9" before "   12"). A group text longer than 5 keeps
      // its first five characters.
      if (o.sort == TestSort::Name) {
        // The first 20 characters of the name padded to 20, the group right-aligned in 5.
        char text[25];
        std::memset(text, ' ', sizeof text);
        std::memcpy(text, name.data(), std::min<std::size_t>(name.size(), 20));
        char g[8];
        const auto gr = std::to_chars(g, g + sizeof g, group);
        const std::size_t gl = std::min<std::size_t>(static_cast<std::size_t>(gr.ptr - g), 5);
        std::memcpy(text + 25 - gl, g, gl);
        AppendNameSortKey(keys, std::string_view(text, sizeof text));
        keyEnds.push_back(static_cast<std::uint32_t>(keys.size()));
      } else if (o.sort == TestSort::Date) {
        // A fixed-width digit string, so comparing bytes orders the dates in time.
        static const std::string kDateKey = "yyyymmddhhnnss";
        keys.append(FormatDateTime(kDateKey, testDate));
        keyEnds.push_back(static_cast<std::uint32_t>(keys.size()));
      }
      // The cells in column order.
      out.StartRow();
      if (o.multiSelect) out.AddCell("");
      AppendNumber(out.CellText(), r);
      out.EndCell();
      // The test name gets "  |" and its group to match the "Test Name  |Group #" heading, the
      // same text TestNameCell makes.
      out.CellText().append(name);
      if (!o.templates) {
        out.CellText().append("  |");
        AppendNumber(out.CellText(), group);
      }
      out.EndCell();
      if (showShots) {
        AppendNumber(out.CellText(), rec.ShotCount.get());
        out.EndCell();
      }
      if (o.measured) out.AddCell(MeasuredText(rec));
      if (o.date) {
        out.AddCell(FormatDateTime(o.dateFormat, testDate));
      }
      if (o.operatorName) out.AddCell(StoredText(rec.Operator));
      if (o.testBay) out.AddCell(StoredText(rec.TestBay));
      if (o.gunName) out.AddCell(StoredText(rec.Gun.GunName));
      if (o.loadName) out.AddCell(StoredText(rec.Load.LoadName));
    }
    // A failed close discards the rows already built.
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return ErrorLayout(out, "Could not open the test file for read", "File:  " + file);
    }
  } catch (const RecordIoError&) {
    // A read error closes the file and shows the read failure; FileErrorState becomes Exception or
    // CloseFailed.
    return ReadFailure(out, h, "test", file);
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported the same way as a read error.
    return ReadFailure(out, h, "test", file);
  }

  // The heading counts as a row, so fewer than two rows means nothing matched.
  if (out.rowCount() < 2) return ErrorLayout(out, "Test file empty or no tests to view", "");
  // Sorts only when keys were collected, one for each listed row.
  if (o.sort != TestSort::Off) out.SortRows(keys, keyEnds);
  out.ok = true;
  out.nothingToLoad = false;
  return out;
}

TRecordListing ListGunRecords(const std::string& file, bool multiSelect, bool sorted,
                              const std::array<int, 18>& widths) {
  // Gun listing: the shared steps with the gun layout.
  return ListNames(file, kGuns, multiSelect, sorted, widths);
}

TRecordListing ListLoadRecords(const std::string& file, bool multiSelect, bool sorted,
                               const std::array<int, 18>& widths) {
  // Load listing: the shared steps with the load layout.
  return ListNames(file, kLoads, multiSelect, sorted, widths);
}

// The workbook writer alone: the nine operations, the errors in place of silent cuts, the
// record layout (shared strings across CONTINUE records, sheet offsets, cells in row order), and
// saving all or nothing.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "Biff8.h"
#include "TempFolder.h"
#include "XlsTestSupport.h"
#include "XlsWorkbook.h"

using namespace xlstest;
namespace fs = std::filesystem;

namespace {

std::vector<const Record*> RecordsWithId(const std::vector<Record>& recs, std::uint16_t id) {
  std::vector<const Record*> out;
  for (const Record& r : recs)
    if (r.id == id) out.push_back(&r);
  return out;
}

// The SST record and the CONTINUE records right after it.
std::vector<const Record*> SstAndContinues(const std::vector<Record>& globals) {
  std::vector<const Record*> out;
  for (std::size_t i = 0; i < globals.size(); ++i) {
    if (globals[i].id != biff8::kSst) continue;
    out.push_back(&globals[i]);
    for (std::size_t j = i + 1; j < globals.size() && globals[j].id == biff8::kContinue; ++j)
      out.push_back(&globals[j]);
  }
  return out;
}

std::vector<std::u16string> SstTestStrings() {
  std::vector<std::u16string> out;
  const std::u16string wide = u"\u03A9\u4E2D\u20AC\u00E9";  // Omega, a CJK character, euro, e acute
  for (int i = 0; i < 90; ++i) {
    std::u16string s;
    const int len = 1 + (i * 37) % 311;
    for (int k = 0; k < len; ++k) {
      if (i % 3 == 0)
        s += wide[static_cast<std::size_t>(k) % wide.size()];
      else
        s += static_cast<char16_t>(i % 3 == 1 ? u'a' + k % 26 : 0xC0 + k % 64);  // ASCII or Latin-1
    }
    s += u'#' + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
    out.push_back(s);
  }
  out.push_back(u"");
  out.push_back(std::u16string(9000, u'L'));       // longer than a record, compressed
  out.push_back(std::u16string(5000, u'\u0416'));  // longer than a record, UTF-16
  out.push_back(u"\U0001F3AF target");             // a surrogate pair
  return out;
}

}  // namespace

TEST(XlsWorkbook, NineOperationsAndTheirRecords) {
  XlsWorkbook wb;
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.Sheet(0).Name(), u"Sheet1");
  wb.Sheet(0).Rename(u"Test Setup");
  XlsSheet& data = wb.AddSheet(u"Test Data");
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(&wb.Sheet(1), &data);
  EXPECT_EQ(wb.Sheet(0).Name(), u"Test Setup");
  EXPECT_THROW(wb.Sheet(2), XlsError);
  EXPECT_THROW(wb.Sheet(-1), XlsError);

  XlsSheet& setup = wb.Sheet(0);
  setup.Cell(3, 1).SetNumber(2850.47);
  setup.Cell(1, 0).SetText(u"Test:");
  setup.Cell(1, 0).SetBold(true);
  setup.Cell(1, 1).SetText(u"Lot A");
  setup.Cell(1, 2).SetNumber(7);
  setup.SetColumnWidth(0, 100);
  setup.SetColumnWidth(2, 60);
  EXPECT_EQ(setup.ColumnWidth(0), 100);
  EXPECT_EQ(setup.ColumnWidth(1), -1);
  // The same cell again, now a number: the last value counts.
  setup.Cell(1, 1).SetText(u"Lot B");
  data.Cell(40, 255).SetText(u"Lot B");
  data.Cell(65535, 0).SetNumber(-0.25);
  EXPECT_EQ(&setup.Cell(1, 0), &setup.Cell(1, 0));

  const std::vector<std::uint8_t> stream = wb.Biff8Stream();
  const std::vector<Record> globals = Substream(stream, 0);
  ASSERT_FALSE(globals.empty());
  EXPECT_EQ(globals.front().id, biff8::kBof);
  EXPECT_EQ(U16(globals.front().data, 2), 0x0005u);
  for (const Record& r : globals) EXPECT_LE(r.data.size(), biff8::kMaxRecordData);

  // Two fonts, the second bold, and the bold cell format on it.
  auto fonts = RecordsWithId(globals, biff8::kFont);
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(U16(fonts[0]->data, 6), 400u);
  EXPECT_EQ(U16(fonts[1]->data, 6), 700u);
  auto xfs = RecordsWithId(globals, biff8::kXf);
  ASSERT_EQ(xfs.size(), 17u);
  EXPECT_EQ(U16(xfs[biff8::kXfBold]->data, 0), biff8::kFontBold);
  EXPECT_EQ(U16(xfs[biff8::kXfPlain]->data, 0), biff8::kFontPlain);

  // Shared strings: "Lot A" is no longer used, "Lot B" twice.
  DecodedSst sst = DecodeSst(SstAndContinues(globals));
  EXPECT_EQ(sst.strings, (std::vector<std::u16string>{u"Test:", u"Lot B"}));
  EXPECT_EQ(sst.total, 3u);

  // Each sheet's substream starts where its BOUNDSHEET says, with its cells in row order.
  auto sheets = RecordsWithId(globals, biff8::kBoundSheet);
  ASSERT_EQ(sheets.size(), 2u);
  struct Seen {
    std::vector<std::pair<unsigned, unsigned>> cells;
    std::vector<unsigned> dims;
    std::map<unsigned, unsigned> widths;
    unsigned window2 = 0;
  };
  std::vector<Seen> seen(2);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t pos = U32(sheets[i]->data, 0);
    std::vector<Record> recs = Substream(stream, pos);
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs.front().id, biff8::kBof);
    EXPECT_EQ(U16(recs.front().data, 2), 0x0010u);
    EXPECT_EQ(recs.back().id, biff8::kEof);
    for (const Record& r : recs) {
      EXPECT_LE(r.data.size(), biff8::kMaxRecordData);
      if (r.id == biff8::kLabelSst || r.id == biff8::kNumber)
        seen[i].cells.emplace_back(U16(r.data, 0), U16(r.data, 2));
      if (r.id == biff8::kDimensions)
        seen[i].dims = {U32(r.data, 0), U32(r.data, 4), U16(r.data, 8), U16(r.data, 10)};
      if (r.id == biff8::kColInfo) seen[i].widths[U16(r.data, 0)] = U16(r.data, 4);
      if (r.id == biff8::kWindow2) seen[i].window2 = U16(r.data, 0);
    }
  }
  using P = std::pair<unsigned, unsigned>;
  EXPECT_EQ(seen[0].cells, (std::vector<P>{{1, 0}, {1, 1}, {1, 2}, {3, 1}}));
  EXPECT_EQ(seen[0].dims, (std::vector<unsigned>{1, 4, 0, 3}));
  EXPECT_EQ(seen[0].widths, (std::map<unsigned, unsigned>{{0, 3657}, {2, 2194}}));
  EXPECT_EQ(seen[1].cells, (std::vector<P>{{40, 255}, {65535, 0}}));
  EXPECT_EQ(seen[1].dims, (std::vector<unsigned>{40, 65536, 0, 256}));
  // Only the first sheet is selected and shown.
  EXPECT_EQ(seen[0].window2 & 0x0600u, 0x0600u);
  EXPECT_EQ(seen[1].window2 & 0x0600u, 0u);
}

TEST(XlsWorkbook, WhatTheFormatCannotHoldIsAnError) {
  XlsWorkbook wb;
  wb.Sheet(0).Rename(u"Test Setup");
  wb.AddSheet(u"Other");
  for (std::u16string bad :
       {std::u16string(), std::u16string(32, u'x'), std::u16string(u"a:b"), std::u16string(u"a\\b"),
        std::u16string(u"a/b"), std::u16string(u"a?b"), std::u16string(u"a*b"), std::u16string(u"a[b"),
        std::u16string(u"a]b"), std::u16string(u"'ab"), std::u16string(u"ab'"), std::u16string(u"a\tb"),
        std::u16string(u"TEST setup")}) {
    SCOPED_TRACE(Utf16ToUtf8(bad));
    EXPECT_THROW(wb.AddSheet(bad), XlsError);
    EXPECT_THROW(wb.Sheet(1).Rename(bad), XlsError);
    EXPECT_EQ(wb.Sheet(1).Name(), u"Other");
  }
  EXPECT_EQ(wb.SheetCount(), 2);
  // Allowed: 31 characters, inner apostrophes and blanks, non-Latin letters, the own name again.
  EXPECT_NO_THROW(wb.AddSheet(std::u16string(31, u'x')));
  EXPECT_NO_THROW(wb.AddSheet(u"Bob's \u0394 data"));
  EXPECT_NO_THROW(wb.Sheet(0).Rename(u"test SETUP"));

  XlsSheet& s = wb.Sheet(0);
  EXPECT_THROW(s.Cell(0, 256), XlsError);
  EXPECT_THROW(s.Cell(65536, 0), XlsError);
  EXPECT_THROW(s.Cell(-1, 0), XlsError);
  EXPECT_THROW(s.Cell(0, -1), XlsError);
  EXPECT_NO_THROW(s.Cell(65535, 255));
  EXPECT_THROW(s.SetColumnWidth(256, 10), XlsError);
  EXPECT_THROW(s.SetColumnWidth(0, -1), XlsError);
  EXPECT_THROW(s.SetColumnWidth(0, kXlsMaxColumnPixels + 1), XlsError);
  EXPECT_THROW(s.Cell(0, 0).SetText(std::u16string(kXlsMaxTextLength + 1, u'x')), XlsError);
  EXPECT_NO_THROW(s.Cell(0, 0).SetText(std::u16string(kXlsMaxTextLength, u'x')));
  EXPECT_THROW(s.Cell(0, 1).SetNumber(std::numeric_limits<double>::quiet_NaN()), XlsError);
  EXPECT_THROW(s.Cell(0, 1).SetNumber(HUGE_VAL), XlsError);
}

TEST(XlsWorkbook, SharedStringSplitsFollowTheRules) {
  // The first string leaves exactly 3 bytes: a header, but no character, fits; the next string
  // moves whole into the CONTINUE record.
  {
    auto sst = biff8::BuildSst({std::u16string(8224 - 8 - 3 - 3, u'a'), u"bc"}, 2);
    ASSERT_EQ(sst.records.size(), 2u);
    EXPECT_EQ(sst.records[0].size(), 8221u);
    EXPECT_EQ(sst.starts[1].record, 1u);
    EXPECT_EQ(sst.starts[1].offset, 0u);
  }
  // Six bytes left: a UTF-16 string's header and first character fit, the second character goes
  // on behind a repeated flags byte, and the odd byte at the end stays unused.
  {
    auto sst = biff8::BuildSst({std::u16string(8224 - 8 - 3 - 6, u'a'), u"\u03A9\u03A8\u03A7"}, 2);
    ASSERT_EQ(sst.records.size(), 2u);
    EXPECT_EQ(sst.records[0].size(), 8223u);
    EXPECT_EQ(sst.starts[1].record, 0u);
    EXPECT_EQ(sst.records[1], (std::vector<std::uint8_t>{0x01, 0xA8, 0x03, 0xA7, 0x03}));
  }
  // A compressed string's rest goes on compressed.
  {
    auto sst = biff8::BuildSst({std::u16string(8224 - 8 - 3 - 4, u'a'), u"xyz"}, 2);
    ASSERT_EQ(sst.records.size(), 2u);
    EXPECT_EQ(sst.records[1], (std::vector<std::uint8_t>{0x00, 'y', 'z'}));
  }
}

TEST(XlsWorkbook, LargeSharedStringTableRoundTrips) {
  TempFolder tmp;
  const std::vector<std::u16string> strings = SstTestStrings();
  XlsWorkbook wb;
  wb.Sheet(0).Rename(u"Strings \u03A3");
  XlsSheet& second = wb.AddSheet(u"More");
  ExpectedBook book{tmp / "strings.xls", {{u"Strings \u03A3", {}, {}}, {u"More", {}, {}}}};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const int row = static_cast<int>(i);
    wb.Sheet(0).Cell(row, 0).SetText(strings[i]);
    wb.Sheet(0).Cell(row, 1).SetNumber(row * 0.1);
    wb.Sheet(0).Cell(row, 1).SetBold(row % 2 == 1);
    book.sheets[0].cells.push_back(T(row, 0, strings[i]));
    book.sheets[0].cells.push_back(N(row, 1, row * 0.1, row % 2 == 1));
    // The second sheet repeats every string: the table holds each once.
    second.Cell(row, 3).SetText(strings[strings.size() - 1 - i]);
    second.Cell(row, 3).SetBold(true);
    book.sheets[1].cells.push_back(T(row, 3, strings[strings.size() - 1 - i], true));
  }

  const std::vector<std::uint8_t> stream = wb.Biff8Stream();
  const std::vector<Record> globals = Substream(stream, 0);
  const auto recs = SstAndContinues(globals);
  std::size_t tableBytes = 0;
  for (const Record* r : recs) tableBytes += r->data.size();
  EXPECT_GT(tableBytes, 2 * biff8::kMaxRecordData);
  EXPECT_GE(recs.size(), 3u);
  DecodedSst sst = DecodeSst(recs);
  EXPECT_EQ(sst.strings, strings);
  EXPECT_EQ(sst.total, 2 * strings.size());
  EXPECT_GE(sst.splitStrings, 2);
  EXPECT_GE(sst.splitWideStrings, 1);

  // EXTSST: buckets of 8 strings, each entry at its bucket's first string.
  auto ext = RecordsWithId(globals, biff8::kExtSst);
  ASSERT_EQ(ext.size(), 1u);
  const unsigned perBucket = U16(ext[0]->data, 0);
  EXPECT_EQ(perBucket, 8u);
  ASSERT_EQ(ext[0]->data.size(), 2 + 8 * ((strings.size() + 7) / 8));
  for (std::size_t b = 0; b * perBucket < strings.size(); ++b) {
    auto [record, offset] = sst.starts[b * perBucket];
    EXPECT_EQ(U32(ext[0]->data, 2 + 8 * b), recs[record]->pos + 4 + offset) << "bucket " << b;
    EXPECT_EQ(U16(ext[0]->data, 6 + 8 * b), 4 + offset) << "bucket " << b;
  }

  ASSERT_EQ(wb.Save(book.file), book.file);
  auto saved = ReadWorkbookStream(book.file);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, stream);

  WriteExpectations(tmp / "strings.json", {book});
  EXPECT_TRUE(XlrdAgrees(tmp / "strings.json"));
}

TEST(XlsWorkbook, SmallWorkbookFillsABigBlock) {
  XlsWorkbook wb;
  EXPECT_EQ(wb.Biff8Stream().size(), biff8::kMinStreamSize);
  TempFolder tmp;
  ExpectedBook book{tmp / "empty.xls", {{u"Sheet1", {}, {}}}};
  wb.Save(book.file);
  WriteExpectations(tmp / "empty.json", {book});
  EXPECT_TRUE(XlrdAgrees(tmp / "empty.json"));
}

namespace {

XlsWorkbook& NewContent(XlsWorkbook& wb) {
  wb.Sheet(0).Cell(0, 0).SetText(u"new");
  return wb;
}

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Saves as an unprivileged user when the test runs as root (whom no folder permission stops),
// in a child process; the reason of the failure, or empty when the save succeeded.
std::string SaveAsUnprivileged(const XlsWorkbook& wb, const std::string& path) {
  if (::geteuid() != 0) {
    try {
      wb.Save(path);
      return {};
    } catch (const XlsError& e) {
      return e.what();
    }
  }
  int fds[2];
  if (::pipe(fds) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string reason;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      reason = "could not drop privileges";
    } else {
      try {
        wb.Save(path);
      } catch (const XlsError& e) {
        reason = e.what();
      }
    }
    if (!reason.empty()) (void)!::write(fds[1], reason.data(), reason.size());
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string reason;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) reason.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return reason;
}

}  // namespace

TEST(XlsWorkbook, SaveReplacesAWholeFile) {
  TempFolder tmp;
  const std::string path = tmp / "book.xls";
  WriteFileBytes(path, "old content");
  XlsWorkbook wb;
  EXPECT_EQ(NewContent(wb).Save(path), path);
  EXPECT_EQ(ReadWorkbookStream(path), wb.Biff8Stream());
  EXPECT_EQ(FolderEntries(tmp.path()), std::set<std::string>{"book.xls"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(XlsWorkbook, FailedSaveLeavesTheOldFile) {
  TempFolder tmp;
  const std::string folder = tmp / "locked";
  fs::create_directory(folder);
  const std::string path = folder + "/book.xls";
  WriteFileBytes(path, "old content");
  ::chmod(folder.c_str(), 0555);
  ::chmod(tmp.path().c_str(), 0755);
  XlsWorkbook wb;
  const std::string reason = SaveAsUnprivileged(NewContent(wb), path);
  ::chmod(folder.c_str(), 0755);
  EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
  EXPECT_EQ(ReadFileBytes(path), "old content");
  EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"book.xls"});

  // A folder that does not exist.
  try {
    wb.Save(tmp / "missing/book.xls");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const XlsError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
}

TEST(XlsWorkbook, TargetThatCannotBeReplacedFallsBackToANumberedName) {
  TempFolder tmp;
  const std::string path = tmp / "Lot_A Group 7.xls";
  fs::create_directory(path);                         // the name is taken by a folder
  fs::create_directory(tmp / "Lot_A Group 7_1.xls");  // and so is the first variant
  XlsWorkbook wb;
  EXPECT_THROW(NewContent(wb).Save(path), XlsError);
  EXPECT_EQ(wb.Save(path, 99), tmp / "Lot_A Group 7_2.xls");
  EXPECT_EQ(ReadWorkbookStream(tmp / "Lot_A Group 7_2.xls"), wb.Biff8Stream());
  EXPECT_EQ(FolderEntries(tmp.path()),
            (std::set<std::string>{"Lot_A Group 7.xls", "Lot_A Group 7_1.xls", "Lot_A Group 7_2.xls"}));
}

// The pieces of the record-file routines that the copy of records (RecordCopy.cpp) shares with
// them (RecordFiles.cpp): the kinds of data file, record counts and offsets, the name key of the
// searches, the scan of the headers, the old-format check and the end of a failed operation.
// Only those two sources include it.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FileHandle.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "RecordSpans.h"
#include "Records.h"

namespace record_files {

// One kind of data file.
struct RecordKind {
  std::int64_t recordSize;
  std::size_t headerSize;
  std::string_view fileID;
  bool testFile;  // old-format check first; the header carries a group
};

constexpr RecordKind kTestKind{static_cast<std::int64_t>(kTestRecordSize), kTestHeaderSize, kTestFileID,
                               true};
constexpr RecordKind kGunKind{static_cast<std::int64_t>(kGunRecordSize), kNameHeaderSize, kGunFileID, false};
constexpr RecordKind kLoadKind{static_cast<std::int64_t>(kLoadRecordSize), kNameHeaderSize, kLoadFileID,
                               false};

// Whole records in a file of that size; a trailing partial record does not count. Record numbers
// are Integers, so a count beyond that range is cut.
inline std::int64_t RecordCount(std::int64_t size, const RecordKind& kind) {
  if (size <= 0) return 0;
  return std::min<std::int64_t>(size / kind.recordSize, INT_MAX);
}

inline std::int64_t RecordOffset(std::int64_t n, const RecordKind& kind) {
  return (n - 1) * kind.recordSize;
}

// The FileID of record 1 of an open file; a file of 9 bytes or less has none.
std::string IdOfOpen(int fd, std::int64_t size);

// Ends an operation that failed while its file was open: closes it and records 3, or 4 when the
// close fails too.
void FailOpen(FileHandle& h);

// The key every name search compares: trimmed and upper-cased.
inline std::string NameKey(std::string_view name) {
  return UpperAscii(TrimText(name));
}

// The stored name of a short string, its length clamped to the capacity.
template <std::size_t N>
std::string_view StoredName(const ShortString<N>& s) {
  return std::string_view(s.chars, std::min<std::size_t>(s.length, N));
}

// A record header as the searches see it; the global TestHeader or NameHeader holds its bytes.
struct HeaderInfo {
  bool live;
  std::string_view name;  // the stored name, within TestHeader or NameHeader
  int group;              // test headers; 0 for gun and load headers
};

// Reads the headers of records 1..count (or count..1 backwards) of an open file into TestHeader
// or NameHeader, one at a time, and calls visit(n, header) for every header read whole; stops at
// the first visit that returns true and gives its record number, else 0.
template <typename Visit>
int ScanHeaders(int fd, std::int64_t count, const RecordKind& kind, bool backwards, Visit&& visit) {
  std::uint8_t buf[kTestHeaderSize];
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t n = backwards ? count - i : i + 1;
    if (ReadSpan(fd, buf, kind.headerSize, RecordOffset(n, kind)) != kind.headerSize) continue;
    HeaderInfo info;
    if (kind.testFile) {
      RecordFromBytes(TestHeader, buf);
      info = {TestHeader.Deleted == 0, StoredName(TestHeader.TestName), TestHeader.Group.get()};
    } else {
      RecordFromBytes(NameHeader, buf);
      info = {NameHeader.Deleted == 0, StoredName(NameHeader.Name), 0};
    }
    if (visit(n, info)) return static_cast<int>(n);
  }
  return 0;
}

// The old-format check as the test operations apply it: true to go on. NotConverted sets 16; a
// failed open sets -1 unless the operation reports open failures without a state.
bool PassConversion(const std::string& file, bool openFailureSetsState = true);

}  // namespace record_files

/*
 * Collects, from every whole record of a test file, one name field picked by kind, and returns
 * each distinct trimmed name once in name order. The record count comes from the file size, each
 * field is read at its offset into a small buffer, and a map keyed by NameSortKey keeps the first
 * spelling of each key; any failure sets FileErrorState and returns an empty list.
 */
#include "NameListLogic.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>

#include "Helpers.h"
#include "NameOrder.h"
#include "PrjConst.h"
#include "RecordFiles.h"

std::vector<std::string> ListStoredNames(const std::string& testFile, int kind) {
  std::size_t offset = 0, size = 0;
  switch (kind) {
    case kTestNames:
      offset = offsetof(TTestRecord, TestName);
      size = sizeof(ShortString<30>);
      break;
    case kGunNames:
      offset = offsetof(TTestRecord, Gun) + offsetof(TGunRecord, GunName);
      size = sizeof(ShortString<20>);
      break;
    case kLoadNames:
      offset = offsetof(TTestRecord, Load) + offsetof(TLoadRecord, LoadName);
      size = sizeof(ShortString<20>);
      break;
    default:
      return {};
  }
  const std::int64_t fileSize = FileSizeOf(testFile);
  // Only whole records count, so a trailing partial record is never read; the count is capped at
  // INT_MAX.
  std::int64_t n =
      fileSize > 0 ? std::min<std::int64_t>(fileSize / static_cast<std::int64_t>(kTestRecordSize), INT_MAX)
                   : 0;
  if (n <= 0) {
    FileErrorState = FileState::NoSuchRecord;
    return {};
  }
  FileHandle h = OpenFileRetry(testFile, ReadOpenMode);
  if (!h) {
    FileErrorState = FileState::CantOpen;
    return {};
  }
  // Keyed by the name order; the first name read of each key stays.
  std::map<std::string, std::string> names;
  try {
    // Sized for the longest field, the 30-character test name, so the 20-character gun and load
    // fields fit too.
    std::uint8_t buf[sizeof(ShortString<30>)];
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int64_t at =
          (r - 1) * static_cast<std::int64_t>(kTestRecordSize) + static_cast<std::int64_t>(offset);
      // A short read ends the scan, and the names gathered so far are still returned if the close
      // succeeds.
      if (ReadSpan(h.fd(), buf, size, at) != size) break;
      // The first byte is the stored length; capping it at the field's capacity keeps a corrupt
      // length byte, say 200, from reading past the field.
      const std::size_t length = std::min<std::size_t>(buf[0], size - 1);
      std::string name = TrimText(std::string_view(reinterpret_cast<const char*>(buf + 1), length));
      if (name.empty()) continue;
      names.try_emplace(NameSortKey(name), std::move(name));
    }
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return {};
    }
  } catch (const RecordIoError&) {
    FileErrorState = h.close() ? FileState::Exception : FileState::CloseFailed;
    return {};
  }
  std::vector<std::string> out;
  out.reserve(names.size());
  for (auto& [key, name] : names) out.push_back(std::move(name));
  return out;
}

/*
 * Converts an old-format test file into the current layout. The records are written to a temporary
 * file beside the original, and the files are then swapped by renames: the original goes to the
 * backup name, and the temporary file takes the original name. Renames never replace an existing
 * file, and a failed second rename moves the original back. Each record keeps its bytes: the name
 * field grows by 10 bytes, every later field moves 10 bytes further on, reserved areas are zeroed,
 * and both filters take the given default. Failures set FileErrorState and return RenameFailed or
 * ConversionFailed.
 */
#include "OldFileConversion.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "DurableWrites.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing a file of the new name.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE, the rename fails with EEXIST when the target exists.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only a file system or kernel that lacks the flag falls back to link and unlink. Every other
  // error, including EEXIST, is a failure.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a second name that cannot exist twice, then the first
  // name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // If the first name cannot be removed, the new link is removed again, leaving the file under its
  // original name only.
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

constexpr std::size_t kOldNameEnd = offsetof(TOldTestRecord, Group);  // 33
constexpr std::size_t kNewNameEnd = offsetof(TTestRecord, Group);     // 43
static_assert(kOldNameEnd == 33 && kNewNameEnd == 43);
// The tails after the name fields have the same length, so one copy carries every later field.
static_assert(kTestRecordSize - kNewNameEnd == kOldTestRecordSize - kOldNameEnd);

void Zero(TTestRecord& r, std::size_t offset, std::size_t size) {
  std::memset(reinterpret_cast<std::uint8_t*>(&r) + offset, 0, size);
}

}  // namespace

std::string OldTestFileBackupName(const std::string& file) {
  // The extension is compared case-insensitively. "data.qln" gives "data.qlb", then "data-1.qlb"
  // through "data-999.qlb" if that name is taken. The result is empty for any other extension, or
  // when all 1000 names exist.
  if (file.size() < 4 || UpperAscii(file.substr(file.size() - 4)) != ".QLN") return {};
  const std::string base = file.substr(0, file.size() - 4);
  if (!PathExists(base + ".qlb")) return base + ".qlb";
  for (int i = 1; i <= 999; ++i) {
    const std::string name = base + "-" + std::to_string(i) + ".qlb";
    if (!PathExists(name)) return name;
  }
  return {};
}

void ConvertOldTestRecord(const TOldTestRecord& old, TTestRecord& out, int defaultFilter) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(&old);
  auto* to = reinterpret_cast<std::uint8_t*>(&out);
  // Zeroing the whole record first leaves every byte that is not copied or set at 0.
  std::memset(to, 0, sizeof out);
  out.FileID.assign(kTestFileID);
  out.Deleted = old.Deleted;
  // Thirty blanks, with the old name over them.
  out.TestName.fillBlanks();
  // The length is capped at the 20 copied characters.
  out.TestName.length = std::min<std::uint8_t>(old.TestName.length, 20);
  std::memcpy(out.TestName.chars, old.TestName.chars, 20);
  // Every later field lies 10 bytes further on.
  std::memcpy(to + kNewNameEnd, from + kOldNameEnd, kTestRecordSize - kNewNameEnd);
  // The tail copy brought old bytes into these reserved areas, so they are cleared after it.
  Zero(out, offsetof(TTestRecord, Reserved143), sizeof out.Reserved143);
  Zero(out, offsetof(TTestRecord, Reserved529), sizeof out.Reserved529);
  Zero(out, offsetof(TTestRecord, Gun) + offsetof(TGunRecord, Reserved268), sizeof out.Gun.Reserved268);
  Zero(out, offsetof(TTestRecord, Gun) + offsetof(TGunRecord, Reserved298), sizeof out.Gun.Reserved298);
  Zero(out, offsetof(TTestRecord, Load) + offsetof(TLoadRecord, Reserved407), sizeof out.Load.Reserved407);
  Zero(out, offsetof(TTestRecord, Reserved15213), sizeof out.Reserved15213);
  // Both filter bytes are set from the default, whatever the copy put there.
  out.Gun.FilterA = static_cast<std::uint8_t>(defaultFilter);
  out.Gun.FilterB = static_cast<std::uint8_t>(defaultFilter);
}

ConversionResult ConvertOldTestFile(const std::string& file, const std::string& backup, int defaultFilter,
                                    const std::function<void(int, int)>& progress) {
  FileErrorState = 0;
  // The backup name must be non-empty and still free, and the source must exist, before anything
  // is written.
  if (backup.empty() || PathExists(backup) || !PathExists(file)) return ConversionResult::RenameFailed;

  FileHandle source = OpenFileRetry(file, ReadOpenMode);
  if (!source) {
    FileErrorState = FileState::CantOpen;
    return ConversionResult::ConversionFailed;
  }
  struct stat st;
  if (::fstat(source.fd(), &st) != 0) {
    FileErrorState = FileState::Exception;
    return ConversionResult::ConversionFailed;
  }
  // Only whole records count, and trailing bytes are ignored. A file 2.5 records long gives count
  // 2.
  const int count = static_cast<int>(
      std::min<std::int64_t>(st.st_size / static_cast<std::int64_t>(kOldTestRecordSize), INT_MAX));

  // The new file, beside the old one, under a name of its own.
  std::string temp = file + ".cnv-XXXXXX";
  // mkostemp replaces the Xs with a unique suffix and creates the file exclusively, so it never
  // opens an existing file.
  int tfd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (tfd < 0) {
    FileErrorState = FileState::CantOpen;
    return ConversionResult::ConversionFailed;
  }
  FileHandle target(tfd);
  ::fchmod(tfd, st.st_mode & 07777);
  // Every failure before the renames closes and deletes the temporary file.
  auto abandon = [&](int state) {
    FileErrorState = state;
    target.close();
    RemoveFile(temp);
    return ConversionResult::ConversionFailed;
  };

  int converted = 0;
  try {
    auto oldRecord = std::make_unique<TOldTestRecord>();
    auto newRecord = std::make_unique<TTestRecord>();
    // With an empty source, converted and count are both 0, so the check after the loop passes.
    if (count == 0) {
      static constexpr std::uint8_t kStart[2] = {0x05, 0x0A};  // as a newly created data file
      if (WriteBytesAt(tfd, kStart, sizeof kStart, 0) != sizeof kStart) return abandon(FileState::ShortWrite);
    }
    if (progress) progress(0, count);
    for (int j = 1; j <= count; ++j) {
      const std::int64_t from =
          static_cast<std::int64_t>(j - 1) * static_cast<std::int64_t>(kOldTestRecordSize);
      // A short read or write ends the loop early, and the count check below then abandons the
      // file.
      if (ReadSpan(source.fd(), oldRecord.get(), kOldTestRecordSize, from) != kOldTestRecordSize) break;
      ConvertOldTestRecord(*oldRecord, *newRecord, defaultFilter);
      const std::int64_t to = static_cast<std::int64_t>(j - 1) * static_cast<std::int64_t>(kTestRecordSize);
      if (WriteBytesAt(tfd, newRecord.get(), kTestRecordSize, to) != kTestRecordSize) break;
      ++converted;
      if (progress) progress(converted, count);
    }
  } catch (...) {
    return abandon(FileState::Exception);
  }
  if (converted != count) return abandon(FileState::ShortWrite);
  // The data is flushed before any rename, so the new name never points at unwritten contents.
  if (!FlushFile(tfd)) return abandon(FileState::Exception);
  if (!target.close()) return abandon(FileState::CloseFailed);

  // The old file to its backup name, the new one to the old name.
  if (!RenameNoReplace(file, backup) || PathExists(file) || !PathExists(backup)) {
    // The original is untouched here, and only the temporary file is removed.
    RemoveFile(temp);
    return ConversionResult::RenameFailed;
  }
  // The folder is flushed so the backup rename is on disk before the new file takes the name. On
  // failure, the original goes back under its name.
  if (!FlushFolderOf(file) || !RenameNoReplace(temp, file)) {
    // The old file goes back under its name (unless another has taken the name meanwhile).
    RenameNoReplace(backup, file);
    RemoveFile(temp);
    FileErrorState = FileState::Exception;
    return ConversionResult::ConversionFailed;
  }
  FlushFolderOf(file);
  // The source stays open through the renames and is closed only on success.
  source.close();
  return ConversionResult::Converted;
}

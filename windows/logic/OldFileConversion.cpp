#include "OldFileConversion.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "DurableWrites.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

namespace {

// The mark of the new file's temporary name: the old file's name, the mark and six characters.
constexpr const char* kLeftoverMark = ".cnv-";

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives the old file its backup name, never replacing a file of that name: a second name of the
// same file, or, where the file system gives none (FAT, some shares), a flushed copy of its bytes.
bool KeepBackup(int sourceFd, const std::string& file, const std::string& backup) {
  if (LinkFile(file, backup)) {
    // The name gave another file than the one converted: that one gets no backup name.
    if (IsFileAtPath(sourceFd, backup)) return true;
    RemoveFile(backup);
    return false;
  }
  if (errno == EEXIST) return false;
  FileHandle copy(OpenRetrying(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!copy) return false;
  struct stat st;
  if (::fstat(sourceFd, &st) == 0) ::fchmod(copy.fd(), st.st_mode & 07777);
  std::vector<std::uint8_t> buf(1 << 20);
  bool ok = true;
  try {
    for (std::int64_t at = 0;; at += static_cast<std::int64_t>(buf.size())) {
      const std::size_t got = ReadSpan(sourceFd, buf.data(), buf.size(), at);
      if (got > 0 && WriteBytesAt(copy.fd(), buf.data(), got, at) != got) ok = false;
      if (!ok || got < buf.size()) break;
    }
  } catch (const RecordIoError&) {
    ok = false;
  }
  if (ok && FlushFile(copy.fd()) && copy.close()) return true;
  copy.close();
  RemoveFile(backup);
  return false;
}

constexpr std::size_t kOldNameEnd = offsetof(TOldTestRecord, Group);  // 33
constexpr std::size_t kNewNameEnd = offsetof(TTestRecord, Group);     // 43
static_assert(kOldNameEnd == 33 && kNewNameEnd == 43);
static_assert(kTestRecordSize - kNewNameEnd == kOldTestRecordSize - kOldNameEnd);

void Zero(TTestRecord& r, std::size_t offset, std::size_t size) {
  std::memset(reinterpret_cast<std::uint8_t*>(&r) + offset, 0, size);
}

}  // namespace

std::string OldTestFileBackupName(const std::string& file) {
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
  std::memset(to, 0, sizeof out);
  out.FileID.assign(kTestFileID);
  out.Deleted = old.Deleted;
  // Thirty blanks, with the old name over them.
  out.TestName.fillBlanks();
  out.TestName.length = std::min<std::uint8_t>(old.TestName.length, 20);
  std::memcpy(out.TestName.chars, old.TestName.chars, 20);
  // Every later field lies 10 bytes further on.
  std::memcpy(to + kNewNameEnd, from + kOldNameEnd, kTestRecordSize - kNewNameEnd);
  Zero(out, offsetof(TTestRecord, Reserved143), sizeof out.Reserved143);
  Zero(out, offsetof(TTestRecord, Reserved529), sizeof out.Reserved529);
  Zero(out, offsetof(TTestRecord, Gun) + offsetof(TGunRecord, Reserved268), sizeof out.Gun.Reserved268);
  Zero(out, offsetof(TTestRecord, Gun) + offsetof(TGunRecord, Reserved298), sizeof out.Gun.Reserved298);
  Zero(out, offsetof(TTestRecord, Load) + offsetof(TLoadRecord, Reserved407), sizeof out.Load.Reserved407);
  Zero(out, offsetof(TTestRecord, Reserved15213), sizeof out.Reserved15213);
  out.Gun.FilterA = static_cast<std::uint8_t>(defaultFilter);
  out.Gun.FilterB = static_cast<std::uint8_t>(defaultFilter);
}

ConversionResult ConvertOldTestFile(const std::string& file, const std::string& backup, int defaultFilter,
                                    const std::function<void(int, int)>& progress) {
  FileErrorState = 0;
  if (backup.empty() || PathExists(backup) || !PathExists(file)) return ConversionResult::RenameFailed;
  // A name that is a symbolic link stays one: the file it names is converted where it lies.
  const std::string real = RealPathOf(file);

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
  const int count = static_cast<int>(
      std::min<std::int64_t>(st.st_size / static_cast<std::int64_t>(kOldTestRecordSize), INT_MAX));

  // The new file, beside the old one, under a name of its own, locked while it is written so that
  // no other conversion takes it for a leftover.
  RemoveConversionLeftovers(real);
  std::string temp = real + kLeftoverMark + "XXXXXX";
  int tfd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (tfd < 0) {
    FileErrorState = FileState::CantOpen;
    return ConversionResult::ConversionFailed;
  }
  ::flock(tfd, LOCK_EX | LOCK_NB);
  FileHandle target(tfd);
  ::fchmod(tfd, st.st_mode & 07777);
  auto abandon = [&](int state) {
    FileErrorState = state;
    target.close();
    RemoveFile(temp);
    return ConversionResult::ConversionFailed;
  };

  int converted = 0;
  int failure = FileState::None;  // why a record was not converted
  try {
    auto oldRecord = std::make_unique<TOldTestRecord>();
    auto newRecord = std::make_unique<TTestRecord>();
    if (count == 0) {
      static constexpr std::uint8_t kStart[2] = {0x05, 0x0A};  // as a newly created data file
      if (WriteBytesAt(tfd, kStart, sizeof kStart, 0) != sizeof kStart) return abandon(FileState::ShortWrite);
    }
    if (progress) progress(0, count);
    for (int j = 1; j <= count; ++j) {
      const std::int64_t from =
          static_cast<std::int64_t>(j - 1) * static_cast<std::int64_t>(kOldTestRecordSize);
      if (ReadSpan(source.fd(), oldRecord.get(), kOldTestRecordSize, from) != kOldTestRecordSize) {
        failure = FileState::ShortRead;  // the old file ends early (cut by other means)
        break;
      }
      ConvertOldTestRecord(*oldRecord, *newRecord, defaultFilter);
      const std::int64_t to = static_cast<std::int64_t>(j - 1) * static_cast<std::int64_t>(kTestRecordSize);
      if (WriteBytesAt(tfd, newRecord.get(), kTestRecordSize, to) != kTestRecordSize) {
        failure = FileState::ShortWrite;
        break;
      }
      ++converted;
      if (progress) progress(converted, count);
    }
  } catch (...) {
    return abandon(FileState::Exception);
  }
  if (converted != count) return abandon(failure != FileState::None ? failure : FileState::ShortWrite);
  if (!FlushFile(tfd)) return abandon(FileState::Exception);
  if (!target.close()) return abandon(FileState::CloseFailed);

  // The old file keeps a backup name (lasting before anything else changes), then the new file
  // takes the old name in one step: the name holds the old file or the new one at every moment.
  if (!KeepBackup(source.fd(), real, backup)) {
    RemoveFile(temp);
    return ConversionResult::RenameFailed;
  }
  // Another file under the name since the conversion began is not replaced: the old records
  // stay in the backup.
  if (!FlushFolderOf(real) || !IsFileAtPath(source.fd(), real) || !RenameFile(temp, real)) {
    RemoveFile(temp);
    if (IsFileAtPath(source.fd(), real)) RemoveFile(backup);
    FileErrorState = FileState::Exception;
    return ConversionResult::ConversionFailed;
  }
  FlushFolderOf(real);
  source.close();
  return ConversionResult::Converted;
}

void RemoveConversionLeftovers(const std::string& file) {
  const std::filesystem::path path(file);
  const std::string prefix = path.filename().string() + kLeftoverMark;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Only a regular file that no conversion holds.
    FileHandle h(OpenRetrying(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (!h || ::fstat(h.fd(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(h.fd(), LOCK_EX | LOCK_NB) != 0)
      continue;
    RemoveFile(entry.path().string());
  }
}

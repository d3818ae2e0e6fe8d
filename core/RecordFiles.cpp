#include "RecordFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "DurableWrites.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFileAccess.h"
#include "UserInterface.h"

using namespace record_files;

namespace {

// Writes size bytes at offset; the number written, fewer when the disk or the file size limit
// is full.
std::size_t WriteAt(int fd, const void* buf, std::size_t size, std::int64_t offset) {
  std::size_t done = WriteBytesAt(fd, buf, size, offset);
  if (done < size && !(errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) throw RecordIoError{};
  return done;
}

// Whether a stored name equals a NameKey, without building strings for every header scanned:
// the same trimming (blanks and control characters) and ASCII upper-casing.
bool SameName(std::string_view stored, std::string_view key) {
  auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!stored.empty() && trimmed(stored.front())) stored.remove_prefix(1);
  while (!stored.empty() && trimmed(stored.back())) stored.remove_suffix(1);
  if (stored.size() != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = stored[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return false;
  }
  return true;
}

int LastLiveOfOpen(int fd, std::int64_t count, const RecordKind& kind) {
  return ScanHeaders(fd, count, kind, true, [](std::int64_t, const HeaderInfo& h) { return h.live; });
}

// Outcome of the old-format check that every test operation makes first.
enum class Conversion {
  Current,       // the file is not an old test file (or does not exist), or was converted
  NotConverted,  // an old test file the converter did not convert
  OpenFailed,    // the file could not be opened to read its ID
  Failed,        // reading the ID failed; FileErrorState is set
};

Conversion CheckConversion(const std::string& file) {
  std::int64_t size = FileSizeOf(file);
  if (size <= 9) return Conversion::Current;
  std::string id;
  {
    FileHandle h = OpenFileRetry(file, ReadOpenMode);
    if (!h) return Conversion::OpenFailed;
    try {
      id = IdOfOpen(h.fd(), size);
    } catch (...) {
      FailOpen(h);
      return Conversion::Failed;
    }
  }  // closed before the converter moves the file
  if (id != kOldTestFileID) return Conversion::Current;
  return UI().RunFileConverter(file) ? Conversion::Current : Conversion::NotConverted;
}

}  // namespace

namespace record_files {

// The FileID of record 1 of an open file; a file of 9 bytes or less has none.
std::string IdOfOpen(int fd, std::int64_t size) {
  if (size <= 9) return {};
  ShortString<10> id{};
  std::size_t got = ReadSpan(fd, &id, sizeof id, 0);
  if (got == 0) return {};
  std::size_t length = std::min<std::size_t>({id.length, got - 1, ShortString<10>::capacity});
  return std::string(id.chars, length);
}

// Ends an operation that failed while its file was open: closes it and records 3, or 4 when the
// close fails too.
void FailOpen(FileHandle& h) {
  FileErrorState = h.close() ? FileState::Exception : FileState::CloseFailed;
}

// The check as the test operations apply it: true to go on. NotConverted sets 16; a failed open
// sets -1 unless the operation reports open failures without a state.
bool PassConversion(const std::string& file, bool openFailureSetsState) {
  switch (CheckConversion(file)) {
    case Conversion::Current:
      return true;
    case Conversion::NotConverted:
      FileErrorState = FileState::NotConverted;
      return false;
    case Conversion::OpenFailed:
      if (openFailureSetsState) FileErrorState = FileState::CantOpen;
      return false;
    case Conversion::Failed:
      return false;
  }
  return false;
}

}  // namespace record_files

namespace {

bool ReadRecord(const std::string& file, int n, const RecordKind& kind, void* dest) {
  FileHandle h;
  try {
    if (kind.testFile && !PassConversion(file)) return false;
    if (n < 1 || n > RecordCount(FileSizeOf(file), kind)) {
      FileErrorState = FileState::NoSuchRecord;
      return false;
    }
    h = OpenFileRetry(file, ReadOpenMode);
    if (!h) {
      FileErrorState = FileState::CantOpen;
      return false;
    }
    std::int64_t size = OpenFileSize(h.fd());
    if (n > RecordCount(size, kind)) {  // cut by another program meanwhile
      FileErrorState = FileState::NoSuchRecord;
      return false;
    }
    if (IdOfOpen(h.fd(), size) != kind.fileID) {
      FileErrorState = FileState::InvalidFormat;
      return false;
    }
    // The working copy changes only when the whole record was read.
    auto buf = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kind.recordSize));
    std::size_t got =
        ReadSpan(h.fd(), buf.get(), static_cast<std::size_t>(kind.recordSize), RecordOffset(n, kind));
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    if (got != static_cast<std::size_t>(kind.recordSize)) {
      FileErrorState = FileState::ShortRead;
      return false;
    }
    std::memcpy(dest, buf.get(), got);
    return true;
  } catch (...) {
    FailOpen(h);
    return false;
  }
}

// Opens a file for a name scan with the checks the scans share: no record gives 6, a failed
// open -1, a wrong ID 7. An empty handle when one of them failed (the state is set).
FileHandle OpenForScan(const std::string& file, const RecordKind& kind, int mode, std::int64_t& count) {
  if (RecordCount(FileSizeOf(file), kind) == 0) {
    FileErrorState = FileState::NoSuchRecord;
    return {};
  }
  FileHandle h = OpenFileRetry(file, mode);
  if (!h) {
    FileErrorState = FileState::CantOpen;
    return {};
  }
  std::int64_t size = OpenFileSize(h.fd());
  count = RecordCount(size, kind);
  if (count == 0) {
    FileErrorState = FileState::NoSuchRecord;
    return {};
  }
  if (IdOfOpen(h.fd(), size) != kind.fileID) {
    FileErrorState = FileState::InvalidFormat;
    return {};
  }
  return h;
}

// Scans the live records of the name; the number of the first one that match(group) accepts.
template <typename Match>
bool FindByName(const std::string& file, const std::string& name, const RecordKind& kind, Match&& match,
                int& found) {
  FileHandle h;
  try {
    std::int64_t count = 0;
    h = OpenForScan(file, kind, ReadOpenMode, count);
    if (!h) return false;
    const std::string key = NameKey(name);
    found = ScanHeaders(h.fd(), count, kind, false, [&](std::int64_t, const HeaderInfo& info) {
      return info.live && SameName(info.name, key) && match(info.group);
    });
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    return found > 0;
  } catch (...) {
    FailOpen(h);
    return false;
  }
}

bool FindNamed(const std::string& file, const std::string& name, const RecordKind& kind, int group) {
  if (kind.testFile && !PassConversion(file)) {
    // Only an old file left unconverted keeps the last number; a file that could not be read
    // finds nothing, as when the search itself fails.
    if (FileErrorState != FileState::NotConverted) FoundRecord = 0;
    return false;
  }
  FoundRecord = 0;
  if (!FileExists(file)) return false;
  int found = 0;
  bool ok = FindByName(
      file, name, kind,
      [&](int recordGroup) {
        if (!kind.testFile) return true;
        return group >= 0 ? recordGroup == group : recordGroup > 0;  // never a template
      },
      found);
  if (ok) FoundRecord = found;
  return ok;
}

int LastRecord(const std::string& file, const RecordKind& kind) {
  FileHandle h;
  try {
    if (kind.testFile && !PassConversion(file, false)) return 0;
    if (RecordCount(FileSizeOf(file), kind) == 0) return 0;
    h = OpenFileRetry(file, ReadOpenMode);
    if (!h) return 0;
    int last = LastLiveOfOpen(h.fd(), RecordCount(OpenFileSize(h.fd()), kind), kind);
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return 0;
    }
    return last;
  } catch (...) {
    FailOpen(h);
    return 0;
  }
}

// Writes one record under the exclusive open: a file that holds nothing but record 1 gets a new
// content by a side file renamed over it (the temporary test file after every shot); a record
// over existing bytes goes through the journal; an append past the end straight to the file.
// Either way the record is on the disk when the write reports success, and a kill or a power
// cut leaves the old record or the new one.
int StoreRecord(const FileHandle& h, const std::string& file, std::int64_t size, int n,
                const RecordKind& kind, const void* src) {
  if (n == 1 && size <= kind.recordSize) {
    switch (ReplaceFileContents(h.fd(), file, src, static_cast<std::size_t>(kind.recordSize))) {
      case ReplaceResult::Done:
        return FileState::None;
      case ReplaceResult::DiskFull:
        return FileState::ShortWrite;
      case ReplaceResult::Failed:
        return FileState::Exception;
      case ReplaceResult::NotPossible:
        break;  // in place through the journal
    }
  }
  FileBatch batch;
  batch.Write(RecordOffset(n, kind), src, static_cast<std::size_t>(kind.recordSize));
  switch (CommitFileBatch(h.fd(), file, batch)) {
    case CommitResult::Done:
      // The room a later deletion needs for its plan, taken while the disk has it.
      KeepJournalRoom(h.fd(), file, kind.recordSize);
      return FileState::None;
    case CommitResult::DiskFull:
      return FileState::ShortWrite;
    case CommitResult::Failed:
      break;
  }
  return FileState::Exception;
}

bool WriteRecord(const std::string& file, int n, const RecordKind& kind, const void* src) {
  FileHandle h;
  try {
    if (kind.testFile && !PassConversion(file)) return false;
    if (n < 0) {
      FileErrorState = FileState::NoSuchRecord;
      return false;
    }
    if (!FileExists(file)) CreateDataFile(file);
    h = OpenFileRetry(file, WriteOpenMode);
    if (!h) {
      FileErrorState = FileState::CantOpen;
      return false;
    }
    // The ID check and the search for the last live record run under the same exclusive open as
    // the write, so nobody changes the file in between. A file with an ID of another kind is
    // never written, whether or not it holds live records.
    std::int64_t size = OpenFileSize(h.fd());
    if (size > 9 && IdOfOpen(h.fd(), size) != kind.fileID) {
      FileErrorState = FileState::InvalidFormat;
      return false;
    }
    // An append goes after the last live record, over a header record or deleted records at the
    // end. When the last live record cannot be determined, the scan fails and nothing is written.
    if (n == 0) n = LastLiveOfOpen(h.fd(), RecordCount(size, kind), kind) + 1;
    FoundRecord = n;
    int state = StoreRecord(h, file, size, n, kind, src);
    if (state == FileState::Exception) {
      FailOpen(h);
      return false;
    }
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    if (state != FileState::None) {
      FileErrorState = state;
      return false;
    }
    return true;
  } catch (...) {
    FailOpen(h);
    return false;
  }
}

// Deletes a data file; a journal or side file that a write of it left goes with it (a link is
// removed alone: the file it names stays).
bool RemoveDataFile(const std::string& file) {
  struct stat st;
  bool regular = ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (::unlink(file.c_str()) != 0) return false;
  if (regular) {
    DiscardSideFiles(file);
    RemoveSaveLeftovers(file);
  }
  return true;
}

// Two things let the event pump run and call the record routines again: an open that waits for
// its file (OpenFileRetry's retry cycle) and a box that tells of a journal (one set aside, or one
// that could not be acted on). A call made inside either tries its open once, never waits or
// asks, and tells nothing: the open that waits, or the box that is up, goes on when the pump
// returns.
int gOpensWaiting = 0;   // opens in OpenFileRetry's retry cycle
int gJournalBoxUp = 0;   // TellSetAsideJournals or TellBlockedJournal showing a box

// Counts one of the above for the life of the guard.
class Inside {
 public:
  explicit Inside(int& count) : count_(count) { ++count_; }
  ~Inside() { --count_; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  int& count_;
};

// True inside a wait or a box: the event pump called in.
bool CalledFromThePump() {
  return gOpensWaiting > 0 || gJournalBoxUp > 0;
}

// Tells the operator of every journal that a recovery set aside because its file was changed by
// other means since the write it describes was interrupted. Only outside an open's wait and a box
// of its own: a call from the event pump leaves them to the open that waits or the box that is up.
void TellSetAsideJournals() {
  if (CalledFromThePump()) return;
  const Inside box(gJournalBoxUp);
  for (const SetAsideJournal& j : TakeSetAsideJournals())
    UI().ShowMessage("The file " + j.file +
                         " was changed by other means after a write to it was interrupted: that write "
                         "was not undone, and the file is left as it is.\r\n\r\nThe journal of the "
                         "interrupted write is kept as " +
                         j.keptAs,
                     MsgKind::Warning, MsgButtons::Ok);
}

// Tells the operator why the journal beside the file could not be acted on (JournalBlockedWhy):
// that a read has the file as it stands (once for each journal and reason), or that a write to it
// is refused (each time). Only outside an open's wait, as TellSetAsideJournals.
void TellBlockedJournal(const std::string& file, bool write) {
  static std::set<std::string> told;
  const std::string journal = JournalPathOf(file), why = JournalBlockedWhy(file);
  if (CalledFromThePump() || (!write && !told.insert(journal + "\n" + why).second)) return;
  const Inside box(gJournalBoxUp);
  const std::string cause = "the journal of an interrupted write to it could not be acted on: " + why + ".";
  if (write)
    UI().ShowMessage(
        "The file " + file + " cannot be written: " + cause + "\r\n\r\nThe journal is " + journal,
        MsgKind::Error, MsgButtons::Ok);
  else
    UI().ShowMessage("The file " + file + " is read as it stands: " + cause +
                         "\r\n\r\nWrites to the file are refused until its journal " + journal +
                         " can be settled.",
                     MsgKind::Warning, MsgButtons::Ok);
}

// One attempt to open the file in an open mode: the low bits give the access (0 read, 1 write,
// 2 read and write), the share bits the lock (32 deny write: shared; 64 deny none: no lock;
// otherwise exclusive).
FileHandle TryOpen(const std::string& file, int mode) {
  int access = O_RDWR;
  if ((mode & 3) == 0) access = O_RDONLY;
  if ((mode & 3) == 1) access = O_WRONLY;
  int lock = LOCK_EX;
  if ((mode & 0xF0) == 0x20) lock = LOCK_SH;
  if ((mode & 0xF0) == 0x40) lock = 0;

  // A few rounds: the name may be given to a new file (a rewrite by rename) while the lock is
  // awaited, and an interrupted write is undone before the file is opened as asked.
  bool asItStands = false;  // a journal that cannot be acted on: the file is read as it stands
  for (int round = 0; round < 4; ++round) {
    const int fd = OpenRetrying(file.c_str(), access);
    if (fd < 0) return {};
    FileHandle h(fd);
    if (lock != 0) {
      int r;
      do r = ::flock(fd, lock | LOCK_NB);
      while (r != 0 && errno == EINTR);
      if (r != 0) return {};
      if (!IsFileAtPath(fd, file)) continue;
    }
    if (!JournalPending(file) || asItStands) return h;
    if (lock == LOCK_EX && access == O_RDWR) {
      const Recovery settled = RecoverInterruptedWrite(fd, file);
      if (settled == Recovery::Failed) return {};
      if (settled == Recovery::Blocked) {
        h.close();
        TellBlockedJournal(file, true);
        return {};
      }
      if (!SetAsideJournalsToTell() || CalledFromThePump()) return h;
      // Told while nobody holds the file, which is then opened again.
      h.close();
      TellSetAsideJournals();
      continue;
    }
    // Undone under an exclusive lock of its own, then opened again as asked.
    h.close();
    if (!RecoverFileIfInterrupted(file)) {
      // A file whose journal cannot be acted on is still read as it stands; a change is refused.
      if (JournalBlockedWhy(file).empty()) return {};
      TellBlockedJournal(file, access != O_RDONLY);
      if (access != O_RDONLY) return {};
      asItStands = true;
    }
    TellSetAsideJournals();
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string ErrorStateText(int code) {
  switch (code) {
    case FileState::None:
      return "";
    case FileState::CantOpen:
      return "Can't open file";
    case FileState::OutOfRange:
      return "Value out of range";
    case FileState::MissingFile:
      return "Can't find file";
    case FileState::Exception:
      return "Exception raised";
    case FileState::CloseFailed:
      return "Can't close file";
    case FileState::InvalidLength:
      return "Invalid length of file";
    case FileState::NoSuchRecord:
      return "No such record";
    case FileState::InvalidFormat:
      return "Invalid file format";
    case FileState::InvalidValue:
      return "Invalid value";
    case FileState::CommPortNotOpen:
      return "Comm port not open";
    default:
      return "Unresolved error";
  }
}

bool ReadTestRecord(const std::string& file, int n) {
  return ReadRecord(file, n, kTestKind, &CurrentTest);
}
bool ReadGunRecord(const std::string& file, int n) {
  return ReadRecord(file, n, kGunKind, &CurrentGun);
}
bool ReadLoadRecord(const std::string& file, int n) {
  return ReadRecord(file, n, kLoadKind, &CurrentLoad);
}

bool FindTestRecord(const std::string& file, const std::string& name, int group) {
  return FindNamed(file, name, kTestKind, group);
}
bool FindGunRecord(const std::string& file, const std::string& name) {
  return FindNamed(file, name, kGunKind, 0);
}
bool FindLoadRecord(const std::string& file, const std::string& name) {
  return FindNamed(file, name, kLoadKind, 0);
}

bool WriteTestRecord(const std::string& file, int n) {
  return WriteRecord(file, n, kTestKind, &CurrentTest);
}
bool WriteGunRecord(const std::string& file, int n) {
  return WriteRecord(file, n, kGunKind, &CurrentGun);
}
bool WriteLoadRecord(const std::string& file, int n) {
  return WriteRecord(file, n, kLoadKind, &CurrentLoad);
}

int LastTestRecord(const std::string& file) {
  return LastRecord(file, kTestKind);
}
int LastGunRecord(const std::string& file) {
  return LastRecord(file, kGunKind);
}
int LastLoadRecord(const std::string& file) {
  return LastRecord(file, kLoadKind);
}

bool TestRecordExists(const std::string& file, const std::string& name, int group) {
  if (!PassConversion(file)) return false;
  int found = 0;
  return FindByName(
      file, name, kTestKind,
      [group](int recordGroup) {
        if (group >= 0) return recordGroup == group;
        if (group == -1) return recordGroup > 0;
        return true;  // any other negative group: templates too
      },
      found);
}

int NextGroupNumber() {
  const std::string file = Settings.TestFile;
  FileHandle h;
  try {
    switch (CheckConversion(file)) {
      case Conversion::Current:
        break;
      case Conversion::NotConverted:
        FileErrorState = FileState::NotConverted;
        return 1;
      case Conversion::OpenFailed:
        FileErrorState = FileState::CantOpen;
        return 0;
      case Conversion::Failed:
        return 0;
    }
    if (RecordCount(FileSizeOf(file), kTestKind) == 0) return 1;
    h = OpenFileRetry(file, ReadOpenMode);
    if (!h) {
      FileErrorState = FileState::CantOpen;
      return 0;
    }
    const std::string key = NameKey(CurrentTest.TestName.text());
    int maxGroup = 0;
    ScanHeaders(h.fd(), RecordCount(OpenFileSize(h.fd()), kTestKind), kTestKind, false,
                [&](std::int64_t, const HeaderInfo& info) {
                  if (info.live && SameName(info.name, key)) maxGroup = std::max(maxGroup, info.group);
                  return false;
                });
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return 0;
    }
    // The group field holds 16 bits: past 32767 there is no next group number.
    if (maxGroup >= INT16_MAX) {
      FileErrorState = FileState::OutOfRange;
      return 0;
    }
    return maxGroup + 1;
  } catch (...) {
    FailOpen(h);
    return 0;
  }
}

bool RenameTestRecords(const std::string& file, const std::string& oldName, const std::string& newName,
                       int group, int mode) {
  FileHandle h;
  try {
    if (!PassConversion(file)) return false;
    std::int64_t count = 0;
    h = OpenForScan(file, kTestKind, WriteOpenMode, count);
    if (!h) return false;
    const std::string oldKey = NameKey(oldName);
    const std::string stored = TrimText(newName);
    // Every header of the rename is written in one all-or-nothing change.
    FileBatch batch;
    bool renamed = false;
    ScanHeaders(h.fd(), count, kTestKind, false, [&](std::int64_t n, const HeaderInfo& info) {
      if (!info.live || !SameName(info.name, oldKey)) return false;
      bool match = (mode == 1 && info.group == group) || (mode == 2 && info.group > 0) ||
                   (mode == 3 && info.group >= 0);
      if (!match) return false;
      TestHeader.TestName.assign(stored);  // cut to 30 characters
      batch.Write(RecordOffset(n, kTestKind), &TestHeader, kTestHeaderSize);
      renamed = true;
      return mode == 1;
    });
    CommitResult result = CommitFileBatch(h.fd(), file, batch);
    if (result == CommitResult::Failed) {
      FailOpen(h);
      return false;
    }
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    if (result == CommitResult::DiskFull) {
      FileErrorState = FileState::HeaderNotWritten;
      return false;
    }
    return renamed;
  } catch (...) {
    FailOpen(h);
    return false;
  }
}

bool IsTestRecordLive(const std::string& file, int n) {
  FileHandle h;
  try {
    if (!PassConversion(file, false)) return false;
    if (n < 1 || RecordCount(FileSizeOf(file), kTestKind) == 0) {
      FileErrorState = FileState::NoSuchRecord;
      return false;
    }
    h = OpenFileRetry(file, ReadOpenMode);
    if (!h) return false;
    // A record past the count, the partial one at the end included, is no record.
    if (n > RecordCount(OpenFileSize(h.fd()), kTestKind)) return false;
    TTestHeader header;
    std::size_t got = ReadSpan(h.fd(), &header, sizeof header, RecordOffset(n, kTestKind));
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    if (got != sizeof header) return false;
    TestHeader = header;
    return TestHeader.Deleted == 0;
  } catch (...) {
    FailOpen(h);
    return false;
  }
}

bool CheckTestFileConverted(const std::string& file) {
  if (ReadFileID(file) != kOldTestFileID) return true;
  return UI().RunFileConverter(file);
}

std::string ReadFileID(const std::string& file) {
  FileHandle h;
  try {
    std::int64_t size = FileSizeOf(file);
    if (size <= 9) return {};
    h = OpenFileRetry(file, ReadOpenMode);
    if (!h) return {};
    std::string id = IdOfOpen(h.fd(), OpenFileSize(h.fd()));
    if (!h.close()) {
      FileErrorState = FileState::CloseFailed;
      return {};
    }
    return id;
  } catch (...) {
    FailOpen(h);
    return {};
  }
}

void CreateDataFile(const std::string& file) {
  try {
    const int fd = OpenRetrying(file.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return;
    FileHandle h(fd);
    // Emptied only once nobody else has the file open through these routines. Whatever an
    // interrupted write of the old content left beside it goes with that content.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
    DiscardSideFiles(file);
    RemoveSaveLeftovers(file);
    if (!CutFile(fd, 0)) return;
    static constexpr std::uint8_t kStart[2] = {0x05, 0x0A};
    WriteAt(fd, kStart, sizeof kStart, 0);
  } catch (...) {
  }
}

std::int64_t FileSizeOf(const std::string& file) {
  // The size an interrupted change would leave is no size of the file: undo it first (when
  // nobody holds the file; otherwise the holder does).
  if (JournalPending(file)) {
    RecoverFileIfInterrupted(file);
    TellSetAsideJournals();
  }
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
  return static_cast<std::int64_t>(st.st_size);
}

int TruncateFile(const std::string& file, std::int64_t n) {
  if (n <= 0) {
    RemoveDataFile(file);
    return 0;
  }
  FileHandle h = TryOpen(file, kWriteOpenMode);
  if (!h) return -1;
  FlushEndedJournal(file);
  if (!CutFile(h.fd(), n) || !FlushFile(h.fd())) return h.close() ? -1 : -2;
  return h.close() ? 0 : -1;
}

bool ForceDeleteFile(const std::string& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (S_ISREG(st.st_mode)) ::chmod(file.c_str(), st.st_mode | S_IWUSR);
  return RemoveDataFile(file);
}

FileHandle OpenFileRetry(const std::string& file, int mode) {
  using Clock = std::chrono::steady_clock;
  try {
    FileHandle h = TryOpen(file, mode);
    if (h || CalledFromThePump()) return h;
    const Inside wait(gOpensWaiting);
    for (;;) {
      const auto cycleEnd = Clock::now() + std::chrono::milliseconds(1100);
      while (!h && Clock::now() < cycleEnd) {
        UI().ProcessMessages();
        RandomDelay(0.3f);
        h = TryOpen(file, mode);
      }
      if (h) return h;
      std::string text = "Unable to open file " + file + "\r\nError No: 0029";
      if (UI().ShowMessage(text, MsgKind::Error, MsgButtons::AbortRetry) != MsgResult::Retry) return {};
    }
  } catch (...) {
    return {};
  }
}

void RandomDelay(float seconds) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(start.time_since_epoch().count()));
  const int extra = std::uniform_int_distribution<int>(0, 199)(random);
  const double ms = std::trunc(extra + static_cast<double>(seconds) * 1000.0);
  if (!(ms > 0)) return;
  std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<long long>(ms)));
}

bool ListFileNames(const std::string& mask, std::vector<std::string>& list) {
  try {
    list.clear();
    std::string folder = ".";
    std::string pattern = mask;
    if (auto slash = mask.find_last_of('/'); slash != std::string::npos) {
      folder = slash == 0 ? "/" : mask.substr(0, slash);
      pattern = mask.substr(slash + 1);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return errno == ENOENT || errno == ENOTDIR;
    while (const dirent* entry = ::readdir(dir.get())) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st;
        isFolder = ::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isFolder) continue;
      list.push_back(UpperAscii(name.substr(0, name.find('.'))));
    }
    std::sort(list.begin(), list.end());
    return true;
  } catch (...) {
    return false;
  }
}

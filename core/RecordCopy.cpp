#include "RecordCopy.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "DurableWrites.h"
#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFileAccess.h"
#include "RecordFiles.h"

using namespace record_files;

namespace {

// The target of a copy: held open under its exclusive lock from its first record to the end,
// with an index of its live headers that follows every record written, and the records waiting
// to be written.
class CopyTarget {
 public:
  explicit CopyTarget(const std::string& file) : file_(file) {}

  // The checks and the open that a search and a write of the file make, and one scan of its
  // headers. A test file without a whole record yet (the start of a new file, or a first copy
  // into it that was interrupted) takes its records from record 1.
  bool Open() {
    if (!PassConversion(file_)) return false;
    created_ = !FileExists(file_);
    if (created_) CreateDataFile(file_);
    h_ = OpenFileRetry(file_, WriteOpenMode);
    if (!h_) {
      FileErrorState = FileState::CantOpen;
      return false;
    }
    const std::int64_t size = OpenFileSize(h_.fd());
    const std::int64_t count = RecordCount(size, kTestKind);
    const std::string id = IdOfOpen(h_.fd(), size);
    if (!id.empty() && id != kTestKind.fileID) {
      // A file of another kind; without a whole record it is, as its search says, no file of
      // test records at all.
      FileErrorState = count == 0 ? FileState::NoSuchRecord : FileState::InvalidFormat;
      return false;
    }
    ScanHeaders(h_.fd(), count, kTestKind, false, [&](std::int64_t n, const HeaderInfo& info) {
      if (info.live) Index(static_cast<int>(n), NameKey(info.name), info.group);
      return false;
    });
    return true;
  }
  bool IsOpen() const { return static_cast<bool>(h_); }

  // The place of a record of that name and group: the live record that a search finds, else
  // the next one after the last live record (which the index then holds).
  int PlaceOf(const std::string& key, int group) {
    const int found = group >= 0 ? Lookup(exact_, std::pair{key, group}) : Lookup(anyGroup_, key);
    if (found > 0) return found;
    Index(last_ + 1, key, group);
    return last_;
  }

  // Room for a record to be written; Place gives it its place once it was read whole.
  std::uint8_t* Queue() {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceRecords * kTestRecordSize);
    return Record(places_.size());
  }
  void Place(int n) { places_.push_back(n); }
  bool Full() const { return places_.size() == kPieceRecords; }

  // Writes the placed records in one change; when that fails, one at a time, so that those that
  // fit are copied as they would be alone. False at the first failure (state set).
  bool Flush(int& copied) {
    if (places_.empty()) return true;
    CommitResult r = CommitFileBatch(h_.fd(), file_, AllPlaced(), &series_);
    const int before = copied;
    if (r == CommitResult::Done) {
      copied += static_cast<int>(places_.size());
    } else {
      for (std::size_t i = 0; i < places_.size(); ++i) {
        FileBatch one;
        Add(one, i);
        r = CommitFileBatch(h_.fd(), file_, one, &series_);
        if (r != CommitResult::Done) break;
        FoundRecord = places_[i];
        ++copied;
      }
    }
    if (r == CommitResult::Done) FoundRecord = places_.back();
    // The room a later deletion needs for its plan, taken while the disk has it.
    if (copied > before) KeepJournalRoom(h_.fd(), file_, kTestRecordSize);
    // A new file's name lasts as well as its records.
    if (created_ && copied > before) {
      created_ = false;
      if (!FlushFolderOf(file_) && r == CommitResult::Done) r = CommitResult::Failed;
    }
    places_.clear();
    if (r == CommitResult::Failed) Abandon();
    if (r == CommitResult::DiskFull) FileErrorState = FileState::ShortWrite;
    return r == CommitResult::Done;
  }

  // Closes the file at the end; false when the close fails (state 4).
  bool Close() {
    if (h_ && series_.End()) KeepJournalRoom(h_.fd(), file_, kTestRecordSize);
    if (h_ && !h_.close()) {
      FileErrorState = FileState::CloseFailed;
      return false;
    }
    return true;
  }
  void Abandon() {
    series_.End();
    FailOpen(h_);
  }

 private:
  // About 8 MB of records per change: few flushes, little memory.
  static constexpr std::size_t kPieceRecords = 170;

  template <typename Map, typename Key>
  static int Lookup(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  }
  // A live record at n; the first of its name and group stays the one found.
  void Index(int n, const std::string& key, int group) {
    exact_.emplace(std::pair{key, group}, n);
    if (group > 0) anyGroup_.emplace(key, n);  // a search for any test group, never a template
    last_ = std::max(last_, n);
  }
  // The placed records as one change, the last record queued for a place winning: records queued
  // in the order of their places in one write each run, the others one at a time (the batch
  // adds a write that follows the one before without copying it again). A record the file holds
  // already as it is (a copy run again) changes nothing, and the commit leaves it out.
  FileBatch AllPlaced() const {
    std::vector<std::size_t> order(places_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return places_[a] < places_[b]; });
    FileBatch batch;
    std::size_t runStart = 0, runLength = 0;  // a run of queued records in the order of their places
    auto write = [&] {
      if (runLength > 0)
        batch.WriteUncopied(RecordOffset(places_[runStart], kTestKind), Record(runStart),
                            runLength * kTestRecordSize);
      runLength = 0;
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t i = order[k];
      if (k + 1 < order.size() && places_[order[k + 1]] == places_[i]) continue;  // a later one wins
      const bool follows = runLength > 0 && i == runStart + runLength &&
                           places_[i] == places_[runStart] + static_cast<int>(runLength);
      if (!follows) {
        write();
        runStart = i;
      }
      ++runLength;
    }
    write();
    return batch;
  }
  std::uint8_t* Record(std::size_t i) const { return bytes_.get() + i * kTestRecordSize; }
  void Add(FileBatch& batch, std::size_t i) const {
    batch.WriteUncopied(RecordOffset(places_[i], kTestKind), Record(i), kTestRecordSize);
  }

  std::string file_;
  FileHandle h_;
  // The journal of the pieces, kept from one to the next; ended while h_ holds the lock.
  JournalSeries series_;
  bool created_ = false;
  std::map<std::pair<std::string, int>, int> exact_;
  std::map<std::string, int> anyGroup_;
  int last_ = 0;
  std::vector<int> places_;
  std::unique_ptr<std::uint8_t[]> bytes_;  // room for a piece of records, in the order queued
};

}  // namespace

int CopyTestRecordsInto(const std::string& from, const std::vector<int>& records, const std::string& to,
                        const CopyProgress& progress) {
  if (records.empty()) return 0;
  int copied = 0;
  FileHandle source;
  CopyTarget target(to);
  try {
    // The source is read under one shared lock: nobody changes it while it is copied.
    if (!PassConversion(from)) return 0;
    source = OpenFileRetry(from, ReadOpenMode);
    if (!source) {
      FileErrorState = FileState::CantOpen;
      return 0;
    }
    const std::int64_t size = OpenFileSize(source.fd());
    const std::int64_t count = RecordCount(size, kTestKind);
    if (count > 0 && IdOfOpen(source.fd(), size) != kTestKind.fileID) {
      FileErrorState = FileState::InvalidFormat;
      return 0;
    }
    bool leftOut = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const int n = records[i];
      if (n < 1 || n > count) {
        FileErrorState = FileState::NoSuchRecord;
        leftOut = true;
        continue;
      }
      std::uint8_t* record = target.Queue();
      if (ReadSpan(source.fd(), record, kTestRecordSize, RecordOffset(n, kTestKind)) != kTestRecordSize) {
        FileErrorState = FileState::ShortRead;
        leftOut = true;
        continue;
      }
      // The error of a record left out ends the copy at the next one read.
      if (leftOut) break;
      TTestHeader header;
      RecordFromBytes(header, record);
      if (!target.IsOpen() && !target.Open()) break;
      target.Place(target.PlaceOf(NameKey(StoredName(header.TestName)), header.Group.get()));
      if (target.Full()) {
        if (!target.Flush(copied)) return copied;
        if (progress) progress(i + 1, records.size());
      }
    }
  } catch (...) {
    FileErrorState = FileState::Exception;  // a read failed: what was read before is copied
  }
  try {
    const int before = copied;
    if (!target.Flush(copied)) return copied;
    if (progress && copied > before) progress(records.size(), records.size());
  } catch (...) {
    target.Abandon();
    return copied;
  }
  if (!target.Close()) return copied;
  if (!source.close() && FileErrorState == 0) FileErrorState = FileState::CloseFailed;
  return copied;
}

// The write layer's own: what the kinds of journal (UndoJournal.cpp, AppendJournal.cpp,
// PlanJournal.cpp), the commits (FileBatchCommit.cpp), the recovery at an open (Journal.cpp) and
// the whole-file replacement (FileReplacement.cpp) share. Only the write layer's sources include
// it; the rest of the program and its tests use the public headers (DurableWrites.h).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileHandle.h"

enum class CommitResult;  // Journal.h
enum class Recovery;      // Journal.h

namespace journals {

// A disk sector of the file, which a power cut leaves with its old or its new bytes, or torn:
// its new bytes up to the tear and its old ones after it (or the other way round, where a
// rollback writes old bytes over new ones). A killed write never ends inside one of it (the
// system copies a write into the page cache a page at a time).
inline constexpr std::int64_t kSector = 512;
// The largest journal the program writes for a file of no length: the old bytes of a copy's
// piece of records with their checksums (about 9 MB) fit many times over. A compaction's plan
// grows with its file (24 bytes a move), so the bound grows by an eighth of the file's length.
inline constexpr std::int64_t kLargestJournal = std::int64_t{64} << 20;

// The journals' checksum: XXH3 (64 bits).
std::uint64_t Hash(const std::uint8_t* p, std::size_t n);
// Little-endian fields.
std::uint64_t Get64(const std::uint8_t* p);
void Put64At(std::uint8_t* p, std::uint64_t v);
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v);
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v);

// Reads the journal's fields in order; any read past its end makes it invalid.
class JournalReader {
 public:
  JournalReader(const std::vector<std::uint8_t>& data, std::size_t end) : data_(data), end_(end) {}
  bool ok() const { return ok_; }
  std::uint64_t Get(int bytes);
  const std::uint8_t* Take(std::uint64_t n);
  bool AtEnd() const { return pos_ == end_; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t end_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The number of a new journal: never that of the journal before it (nor zero, a spoiled
// journal's). A series writes each journal over the last one, so a journal's first sector may be
// all that reaches the disk of it before a power cut; with a number of its own there (covered by
// its checksum), the rest of the journal before it can never pass for this one.
std::uint64_t NextJournalNumber();

// The bytes of the disk that the file holds.
std::int64_t AllocatedOf(int fd);
// Gives the (empty) journal at least `bytes` of the disk without changing its length, so that
// the next journal written into it needs no free space.
bool ReserveRoom(int jfd, std::int64_t bytes);
// The side file in which a recovery writes the undo journal's byte-by-byte form, renamed over it.
std::string ByteFormPathOf(const std::string& journal);

CommitResult FailureOf(int e);

// Creates the journal of a change of the file that st describes, or opens the emptied one that
// keeps room for it (never a journal that holds a change: that is settled first); empty (errno
// set) when the folder takes none. Whoever may change the file may read its journal.
FileHandle CreateJournal(const std::string& journal, const struct stat& st);
// Gives a journal (or its byte-by-byte form) the mode and group of the file that st describes.
void ShareJournal(int jfd, const struct stat& st);
// Creates a side file as a new file of its own (mode 0600): a regular file left under its name is
// removed first, and the name is then taken only when nothing is there (a link or a folder under
// it stays and nothing is created). Empty (errno set) when the folder takes none.
FileHandle CreateSideFile(const std::string& side);
// Writes the journal whole and makes it and its name last (unless it lasts already) before
// anything of the file changes. On failure it is ended again, keeping `keep` bytes of room (errno
// kept).
bool WriteJournal(int jfd, const std::string& journal, const std::uint8_t* bytes, std::size_t size,
                  std::int64_t keep, bool nameLasts = false);
// Ends a journal that no longer describes a pending change: empties it on the disk first, so
// that it can never undo a finished change even if its removal is lost. With `keep` bytes to
// keep, the emptied journal stays with that much of the disk for the next change; otherwise it
// is removed. Unflushed (an append's journal, which a file holding the whole append leaves
// alone) it is emptied or removed without waiting for the disk.
bool EndJournal(int jfd, const std::string& journal, std::int64_t keep = 0, bool flushed = true);
// Sets a journal that does not describe its file aside beside it, under a name of its own, never
// over another file; the folder is flushed. With `tell`, the operator is told at the file's next
// open.
bool SetAside(const std::string& journal, const std::string& file, bool tell);

// ---------------------------------------------------------------------------------------------
// Sectors and checksum units

// The unit of the new bytes' checksums in the journals the program writes: an eighth of a sector,
// so that a torn sector (new units, then the unit of the tear, then old units) can be told from
// one changed by other means to within a unit. A journal may give any unit from 64 bytes to a
// sector.
inline constexpr std::int64_t kUnit = 64;
// The undo journal's fixed fields, up to and with its number; the append journal's are as long.
inline constexpr std::size_t kJournalHead = 40;

// The end of the sector piece that starts at p, within a part that ends at end.
inline std::int64_t SectorEnd(std::int64_t p, std::int64_t end) {
  return std::min(end, (p / kSector + 1) * kSector);
}
// The end of the checksum unit's piece that starts at p, within a part that ends at end.
inline std::int64_t UnitEnd(std::int64_t p, std::int64_t end, std::int64_t unit) {
  return std::min(end, (p / unit + 1) * unit);
}
// The number of unit pieces of [begin, begin + n).
inline std::int64_t UnitsOf(std::int64_t begin, std::int64_t n, std::int64_t unit) {
  return n <= 0 ? 0 : (begin + n - 1) / unit - begin / unit + 1;
}
// A checksum unit the journals may give.
inline bool IsUnit(std::uint32_t unit) {
  return unit >= 64 && unit <= kSector && (unit & (unit - 1)) == 0;
}

// What a sector of a journal's range holds, checked against its old bytes and the checksums of
// the units of its new ones.
enum class SectorHolds {
  Old,      // its old bytes
  New,      // its new bytes
  Torn,     // new units up to the tear and old ones after it (a write cut short), or old units up
            // to the tear and new ones after it (a rollback cut short); the unit of the tear, if
            // any, one that the change changes, ending with an old byte or beginning with one
  Other,    // anything else
  Foreign,  // other bytes than its old ones where the change leaves the sector as it was: no
            // write of the change or of its rollback tears such a sector, nor scrambles it
};

// Checks the sector piece [p, q) that the file holds as `now`, against its old bytes `old`
// (nullptr: zeros, past the end an append started from) and the checksums of its units `sums`.
// With `rolledBack`, a rollback may have written it too (old bytes from the start); an append is
// only ever cut, never written back.
SectorHolds CheckSector(const std::uint8_t* now, const std::uint8_t* old, const std::uint8_t* sums,
                        std::int64_t p, std::int64_t q, std::int64_t unit, bool rolledBack = true);

// ---------------------------------------------------------------------------------------------
// Building the journals

// Bytes that grow without being cleared first, kept from one commit to the next: the journal
// of a copy's piece is megabytes, and fresh memory for every piece costs more than its checksum.
class ByteBuffer {
 public:
  std::uint8_t* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  // Room for n more bytes at the end (uncleared); the buffer may move.
  std::uint8_t* Grow(std::size_t n) {
    if (size_ + n > capacity_) {
      const std::size_t capacity = std::max(size_ + n, capacity_ * 2);
      auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
      if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
      data_ = std::move(bigger);
      capacity_ = capacity;
    }
    size_ += n;
    return data_.get() + size_ - n;
  }
  void Put(std::uint64_t v, int bytes) {
    std::uint8_t* p = Grow(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void Shrink(std::size_t size) { size_ = std::min(size_, size); }
  // Empty; the memory is kept unless it is far more than a copy's piece needs.
  void Clear() {
    size_ = 0;
    if (capacity_ > (std::size_t{64} << 20)) {
      data_.reset();
      capacity_ = 0;
    }
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The journal of the commit in hand (the program runs its commits one at a time).
ByteBuffer& JournalBuffer();

// ---------------------------------------------------------------------------------------------
// The kinds of journal

// The journal (read whole into data, checksum verified, body: the bytes before the checksum) of
// the file open as fd, open itself as jfd, handed to its kind: an undo or byte-by-byte journal
// (UndoJournal.cpp), which hands an append journal on to AppendJournal.cpp, or a compaction's
// plan (PlanJournal.cpp). `keep`: the room the
// journal keeps once it ends.
bool IsUndoJournal(const std::vector<std::uint8_t>& data);
Recovery RecoverUndoJournal(int fd, FileHandle& jfd, const std::string& journal, const std::string& file,
                            const std::vector<std::uint8_t>& data, std::size_t body, std::int64_t keep);
bool IsPlanJournal(const std::vector<std::uint8_t>& data);
Recovery FinishPlanJournal(int fd, int jfd, const std::string& journal, const std::vector<std::uint8_t>& data,
                           std::size_t body);
// RecoverInterruptedWrite, with the room an ended journal keeps.
Recovery Recover(int fd, const std::string& file, std::int64_t keep);

}  // namespace journals

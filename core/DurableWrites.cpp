#include "DurableWrites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>

#include "FileHandle.h"

namespace {

WriteLayerHook* gHook = nullptr;

StepAction Ask(WriteStep step, int fd, std::int64_t offset, std::size_t& size) {
  return gHook ? gHook->Before(step, fd, offset, size) : StepAction::Do;
}

StepAction Ask(WriteStep step, int fd) {
  std::size_t none = 0;
  return Ask(step, fd, 0, none);
}

// True (errno set) when the hook fails the step: EIO for Stop, ENOSPC for NoSpace.
bool Refused(StepAction action) {
  if (action != StepAction::Stop && action != StepAction::NoSpace) return false;
  errno = action == StepAction::Stop ? EIO : ENOSPC;
  return true;
}

// A flush step of fd as the hook lets it run: sync(fd), again while a signal interrupts it. True
// when it succeeded or the hook counted it done; false with errno set when it failed or the hook
// stopped it.
bool HookedSync(WriteStep step, int fd, int (*sync)(int)) {
  const StepAction action = Ask(step, fd);
  if (Refused(action)) return false;
  if (action == StepAction::Skip) return true;
  int r;
  do r = sync(fd);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// Reads exactly size bytes at offset; false on an error or an early end.
bool ReadExactly(int fd, void* dest, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t r = ::pread(fd, static_cast<char*>(dest) + done, size - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::int64_t LengthOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool IsFullError(int e) {
  return e == ENOSPC || e == EFBIG || e == EDQUOT;
}

bool IsPermissionError(int e) {
  return e == EACCES || e == EPERM || e == EROFS;
}

// The journals' checksum: XXH3 (64 bits).
std::uint64_t Hash(const std::uint8_t* p, std::size_t n) {
  return XXH3_64bits(p, n);
}

// The undo journal: old bytes with a checksum of every piece of the new ones and a number of its
// own. The byte-by-byte journal keeps the other bytes themselves: a recovery writes it before its
// rollback. The append journal keeps the old length and a checksum of every piece of the bytes
// an append adds.
constexpr char kMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '4'};
constexpr char kNewBytesMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '2'};
constexpr char kAppendMagic[8] = {'Q', 'L', 'N', 'A', 'P', 'N', 'D', '1'};
// A disk sector of the file, which a power cut leaves with its old or its new bytes, or torn:
// its new bytes up to the tear and its old ones after it (or the other way round, where a
// rollback writes old bytes over new ones). A killed write never ends inside one of it (the
// system copies a write into the page cache a page at a time).
constexpr std::int64_t kSector = 512;
// The unit of the new bytes' checksums in the journals the program writes: an eighth of a sector,
// so that a torn sector (new units, then the unit of the tear, then old units) can be told from
// one changed by other means to within a unit. A journal may give any unit from 64 bytes to a
// sector.
constexpr std::int64_t kUnit = 64;
// The undo journal's fixed fields, up to and with its number; the append journal's are as long.
constexpr std::size_t kJournalHead = 40;

// The end of the sector piece that starts at p, within a part that ends at end.
std::int64_t SectorEnd(std::int64_t p, std::int64_t end) {
  return std::min(end, (p / kSector + 1) * kSector);
}
// The end of the checksum unit's piece that starts at p, within a part that ends at end.
std::int64_t UnitEnd(std::int64_t p, std::int64_t end, std::int64_t unit) {
  return std::min(end, (p / unit + 1) * unit);
}
// The number of unit pieces of [begin, begin + n).
std::int64_t UnitsOf(std::int64_t begin, std::int64_t n, std::int64_t unit) {
  return n <= 0 ? 0 : (begin + n - 1) / unit - begin / unit + 1;
}
// A checksum unit the journals may give.
bool IsUnit(std::uint32_t unit) {
  return unit >= 64 && unit <= kSector && (unit & (unit - 1)) == 0;
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}
void Put64At(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads the journal's fields in order; any read past its end makes it invalid.
class JournalReader {
 public:
  JournalReader(const std::vector<std::uint8_t>& data, std::size_t end) : data_(data), end_(end) {}
  bool ok() const { return ok_; }
  std::uint64_t Get(int bytes) {
    if (!ok_ || end_ - pos_ < static_cast<std::size_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  }
  const std::uint8_t* Take(std::uint64_t n) {
    if (!ok_ || end_ - pos_ < n) {
      ok_ = false;
      return nullptr;
    }
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += static_cast<std::size_t>(n);
    return p;
  }
  bool AtEnd() const { return pos_ == end_; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t end_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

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
ByteBuffer& JournalBuffer() {
  static ByteBuffer buffer;
  return buffer;
}

// A range of the file that a change replaces or cuts off; its old bytes lie in the journal.
struct KeptRange {
  std::int64_t offset;
  std::int64_t length;
  std::size_t at;  // where its old bytes begin in the journal
};

// The ranges of [0, oldLength) that the change touches: the writes that reach into it and what
// the new length cuts off, merged.
std::vector<std::pair<std::int64_t, std::int64_t>> TouchedRanges(const FileBatch& batch,
                                                                 std::int64_t oldLength,
                                                                 std::int64_t finalLength) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // [begin, end)
  for (const auto& [offset, bytes] : batch.Writes()) {
    std::int64_t end =
        std::min<std::int64_t>({offset + static_cast<std::int64_t>(bytes.size()), oldLength, finalLength});
    if (offset < end) ranges.emplace_back(offset, end);
  }
  if (finalLength < oldLength) ranges.emplace_back(finalLength, oldLength);
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

// The bytes at [offset, offset + n) as the batch leaves them; only for bytes it writes.
void NewBytes(const FileBatch& batch, std::int64_t offset, std::int64_t n, std::uint8_t* out) {
  const auto& writes = batch.Writes();
  auto it = writes.upper_bound(offset);
  if (it != writes.begin()) --it;
  for (; it != writes.end() && it->first < offset + n; ++it) {
    std::int64_t begin = std::max(offset, it->first);
    std::int64_t end = std::min(offset + n, it->first + static_cast<std::int64_t>(it->second.size()));
    if (begin < end)
      std::memcpy(out + (begin - offset), it->second.data() + (begin - it->first),
                  static_cast<std::size_t>(end - begin));
  }
}

// The new bytes of [offset, offset + n), which the batch writes all of: where one run holds them,
// a pointer into it; otherwise they are put together in scratch.
const std::uint8_t* NewBytesAt(const FileBatch& batch, std::int64_t offset, std::int64_t n,
                               std::uint8_t* scratch) {
  const auto& writes = batch.Writes();
  auto it = writes.upper_bound(offset);
  if (it != writes.begin()) {
    --it;
    if (offset + n <= it->first + static_cast<std::int64_t>(it->second.size()))
      return it->second.data() + (offset - it->first);
  }
  NewBytes(batch, offset, n, scratch);
  return scratch;
}

// The number of a new journal: never that of the journal before it. A series writes each journal
// over the last one, so a journal's first sector may be all that reaches the disk of it before a
// power cut; with a number of its own there (covered by its checksum), the rest of the journal
// before it can never pass for this one.
std::uint64_t NextJournalNumber() {
  static std::uint64_t next = [] {
    std::random_device seed;
    return (static_cast<std::uint64_t>(seed()) << 32) ^ seed();
  }();
  if (next == 0) ++next;  // zero is the spoiled journal's
  return next++;
}

// Writes the journal of the change into `out`: the old bytes of every range the change touches,
// read once from the file, with a checksum of every unit piece of the part it keeps. A range
// whose bytes the change leaves as they are (a record copied again) is left out and goes to
// `unchanged`. False (errno set) when the file could not be read.
bool BuildJournal(int fd, const FileBatch& batch, std::int64_t oldLength, std::int64_t finalLength,
                  ByteBuffer& out, std::vector<KeptRange>& kept,
                  std::vector<std::pair<std::int64_t, std::int64_t>>& unchanged) {
  out.Clear();
  std::memcpy(out.Grow(sizeof kMagic), kMagic, sizeof kMagic);
  out.Put(static_cast<std::uint64_t>(oldLength), 8);
  out.Put(static_cast<std::uint64_t>(finalLength), 8);
  const std::size_t countAt = out.size();
  out.Put(0, 4);  // the count, once known
  out.Put(static_cast<std::uint64_t>(kUnit), 4);
  out.Put(NextJournalNumber(), 8);
  std::uint8_t scratch[kUnit];
  for (const auto& [begin, end] : TouchedRanges(batch, oldLength, finalLength)) {
    const std::int64_t length = end - begin;
    const std::int64_t stays = std::clamp<std::int64_t>(finalLength - begin, 0, length);
    const std::size_t start = out.size();
    out.Put(static_cast<std::uint64_t>(begin), 8);
    out.Put(static_cast<std::uint64_t>(length), 8);
    const std::size_t at = out.size();
    out.Grow(static_cast<std::size_t>(length + 8 * UnitsOf(begin, stays, kUnit)));
    std::uint8_t* old = out.data() + at;
    errno = 0;
    if (!ReadExactly(fd, old, static_cast<std::size_t>(length), begin)) {
      if (errno == 0) errno = EIO;
      return false;
    }
    // The checksums of the part the change keeps; the rest it cuts off.
    std::uint8_t* sum = old + length;
    bool same = stays == length;
    for (std::int64_t p = begin, q; p < begin + stays; p = q, sum += 8) {
      q = UnitEnd(p, begin + stays, kUnit);
      const std::uint8_t* fresh = NewBytesAt(batch, p, q - p, scratch);
      same = same && std::memcmp(old + (p - begin), fresh, static_cast<std::size_t>(q - p)) == 0;
      Put64At(sum, Hash(fresh, static_cast<std::size_t>(q - p)));
    }
    if (same) {
      out.Shrink(start);
      unchanged.emplace_back(begin, end);
      continue;
    }
    kept.push_back({begin, length, at});
  }
  const std::uint32_t count = static_cast<std::uint32_t>(kept.size());
  for (int i = 0; i < 4; ++i)
    out.data()[countAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
  out.Put(Hash(out.data(), out.size()), 8);
  return true;
}

// Writes the journal of an append into `out`: the old and the new length and a checksum of every
// unit piece of the bytes [oldLength, finalLength) as the batch leaves them (zeros where it
// writes none).
void BuildAppendJournal(const FileBatch& batch, std::int64_t oldLength, std::int64_t finalLength,
                        ByteBuffer& out) {
  out.Clear();
  std::memcpy(out.Grow(sizeof kAppendMagic), kAppendMagic, sizeof kAppendMagic);
  out.Put(static_cast<std::uint64_t>(oldLength), 8);
  out.Put(static_cast<std::uint64_t>(finalLength), 8);
  const std::int64_t units = UnitsOf(oldLength, finalLength - oldLength, kUnit);
  out.Put(static_cast<std::uint64_t>(units), 4);
  out.Put(static_cast<std::uint64_t>(kUnit), 4);
  out.Put(NextJournalNumber(), 8);
  std::uint8_t* sum = out.Grow(static_cast<std::size_t>(8 * units));
  std::uint8_t scratch[kUnit];
  for (std::int64_t p = oldLength, q; p < finalLength; p = q, sum += 8) {
    q = UnitEnd(p, finalLength, kUnit);
    std::memset(scratch, 0, sizeof scratch);
    const std::uint8_t* fresh = NewBytesAt(batch, p, q - p, scratch);
    Put64At(sum, Hash(fresh, static_cast<std::size_t>(q - p)));
  }
  out.Put(Hash(out.data(), out.size()), 8);
}

// True when [offset, offset + n) lies within one of the ranges (sorted, disjoint).
bool Within(const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, std::int64_t offset,
            std::int64_t n) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), std::pair{offset, INT64_MAX});
  if (it == ranges.begin()) return false;
  --it;
  return it->first <= offset && offset + n <= it->second;
}

// Applies the batch's writes and length to the file and flushes it; writes within the ranges
// the change leaves as they are go out of the way.
bool Apply(int fd, const FileBatch& batch, std::int64_t finalLength,
           const std::vector<std::pair<std::int64_t, std::int64_t>>& unchanged = {}) {
  for (const auto& [offset, bytes] : batch.Writes()) {
    if (offset >= finalLength) continue;
    std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), finalLength - offset));
    if (!unchanged.empty() && Within(unchanged, offset, static_cast<std::int64_t>(n))) continue;
    if (WriteBytesAt(fd, bytes.data(), n, offset) != n) return false;
  }
  std::int64_t now = LengthOf(fd);
  if (now < 0) return false;
  if (now != finalLength && !CutFile(fd, finalLength)) return false;
  return FlushFile(fd);
}

// Puts the kept bytes (in the journal's bytes) and the old length back and flushes the file.
bool RollBack(int fd, const std::vector<KeptRange>& kept, const std::uint8_t* journal,
              std::int64_t oldLength) {
  for (const KeptRange& r : kept)
    if (WriteBytesAt(fd, journal + r.at, static_cast<std::size_t>(r.length), r.offset) !=
        static_cast<std::size_t>(r.length))
      return false;
  std::int64_t now = LengthOf(fd);
  if (now < 0) return false;
  if (now != oldLength && !CutFile(fd, oldLength)) return false;
  return FlushFile(fd);
}

// The bytes of the disk that the file holds.
std::int64_t AllocatedOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// Gives the (empty) journal at least `bytes` of the disk without changing its length, so that
// the next journal written into it needs no free space.
bool ReserveRoom(int jfd, std::int64_t bytes) {
  if (AllocatedOf(jfd) >= bytes) return true;
  int r;
  do r = ::fallocate(jfd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// The side file in which a recovery writes the journal's byte-by-byte form, renamed over it.
std::string ByteFormPathOf(const std::string& journal) {
  return journal + ".new";
}

// Ends a journal that no longer describes a pending change: empties it on the disk first, so
// that it can never undo a finished change even if its removal is lost. With `keep` bytes to
// keep, the emptied journal stays with that much of the disk for the next change; otherwise it
// is removed. Unflushed (an append's journal, which a file holding the whole append leaves
// alone) it is emptied or removed without waiting for the disk.
bool EndJournal(int jfd, const std::string& journal, std::int64_t keep = 0, bool flushed = true) {
  // A byte-by-byte form that a recovery did not get to rename over the journal counts for nothing.
  struct stat ss;
  if (::lstat(ByteFormPathOf(journal).c_str(), &ss) == 0 && S_ISREG(ss.st_mode))
    RemoveFile(ByteFormPathOf(journal));
  bool emptied = CutFile(jfd, 0) && (!flushed || FlushFile(jfd));
  if (emptied && keep > 0) {
    // Where the file system gives no room ahead, no empty journal is left behind.
    if (!ReserveRoom(jfd, keep)) RemoveFile(journal);
    return true;
  }
  bool removed = RemoveFile(journal);
  if (emptied) return true;
  return removed && (!flushed || FlushFolderOf(journal));
}

// Sets a journal that does not describe its file aside beside it, under a name of its own
// ("<journal>.damaged", else with a number), never over another file; the folder is flushed.
// With `tell`, the operator is told at the file's next open (TakeSetAsideJournals).
bool SetAside(const std::string& journal, const std::string& file, bool tell);

CommitResult FailureOf(int e) {
  return IsFullError(e) ? CommitResult::DiskFull : CommitResult::Failed;
}

// Creates the journal of a change of the file that st describes, or opens the emptied one that
// keeps room for it (never a journal that holds a change: that is settled first); empty (errno
// set) when the folder takes none.
// Whoever may change the file that st describes may read its journal to settle it.
void ShareJournal(int jfd, const struct stat& st) {
  ::fchmod(jfd, st.st_mode & 0666);
  if (::fchown(jfd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // another group than ours: the journal stays with ours
  }
}

FileHandle CreateJournal(const std::string& journal, const struct stat& st) {
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (jfd.fd() >= 0) ShareJournal(jfd.fd(), st);
  return jfd;
}

// Creates a side file as a new file of its own (mode 0600): a regular file left under its name is
// removed first, and the name is then taken only when nothing is there (a link or a folder under
// it stays and nothing is created). Empty (errno set) when the folder takes none.
FileHandle CreateSideFile(const std::string& side) {
  struct stat ss;
  if (::lstat(side.c_str(), &ss) == 0 && S_ISREG(ss.st_mode) && !RemoveFile(side)) return FileHandle();
  return FileHandle(OpenRetrying(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0600));
}

// Writes the journal whole and makes it and its name last (unless it lasts already) before
// anything of the file changes. On failure it is ended again, keeping `keep` bytes of room (errno kept).
bool WriteJournal(int jfd, const std::string& journal, const std::uint8_t* bytes, std::size_t size,
                  std::int64_t keep, bool nameLasts = false) {
  if (WriteBytesAt(jfd, bytes, size, 0) == size &&
      (LengthOf(jfd) == static_cast<std::int64_t>(size) || CutFile(jfd, static_cast<std::int64_t>(size))) &&
      FlushFile(jfd) && (nameLasts || FlushFolderOf(journal)))
    return true;
  const int e = errno;
  EndJournal(jfd, journal, keep);
  errno = e;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Compaction

constexpr char kMoveMagic[8] = {'Q', 'L', 'N', 'M', 'O', 'V', 'E', '2'};
// The largest journal the program writes for a file of no length: the old bytes of a copy's
// piece of records with their checksums (about 8.5 MB; twice that in earlier versions, which kept
// the new bytes as well) fit many times over. A compaction's plan grows with its
// file (24 bytes a move), so the bound grows by an eighth of the file's length.
constexpr std::int64_t kLargestJournal = std::int64_t{64} << 20;
// A record size no data file has; a journal that gives one is damaged.
constexpr std::int64_t kLargestRecord = 1 << 20;
// The bytes of a compaction's journal: the fixed fields, 24 per move and the checksum.
constexpr std::int64_t kMoveJournalHead = 40;
constexpr std::int64_t kMoveJournalPerMove = 24;

// A plan that a compaction can finish forward: every source whole in the file and at or past the
// new end (so that no move and not the cut touches what another move still reads), every place
// before the new end, and no place and no source used twice.
bool PlanIsSound(std::int64_t size, const std::vector<RecordMove>& moves, std::int64_t oldLength,
                 std::int64_t newLength) {
  if (size <= 0 || size > kLargestRecord || newLength < 0 || newLength > oldLength) return false;
  std::vector<std::int64_t> places, sources;
  places.reserve(moves.size());
  sources.reserve(moves.size());
  for (const RecordMove& m : moves) {
    if (m.to < 1 || m.to > newLength / size || m.from < 1 || m.from > oldLength / size ||
        (m.from - 1) * size < newLength)
      return false;
    places.push_back(m.to);
    sources.push_back(m.from);
  }
  for (auto* v : {&places, &sources}) {
    std::sort(v->begin(), v->end());
    if (std::adjacent_find(v->begin(), v->end()) != v->end()) return false;
  }
  return true;
}

// The room of the journal of the largest compaction of a file of `records` records (each move
// takes a record from past the new end into a place before it: half of them at most), in whole
// blocks.
std::int64_t MoveJournalRoom(std::int64_t records) {
  if (records < 2) return 0;
  const std::int64_t bytes = kMoveJournalHead + kMoveJournalPerMove * (records / 2) + 8;
  return (bytes + 4095) / 4096 * 4096;
}

// Reads record n whole into buf; false (errno set) when it could not.
bool ReadRecord(int fd, std::int64_t n, std::vector<std::uint8_t>& buf) {
  const std::int64_t size = static_cast<std::int64_t>(buf.size());
  errno = EIO;
  return ReadExactly(fd, buf.data(), buf.size(), (n - 1) * size);
}

// Copies the moves' records, flushes them, and only then cuts the file to newLength (flushed).
// began is set once the file is written to or cut.
bool ApplyMoves(int fd, const std::vector<RecordMove>& moves, std::int64_t newLength,
                std::vector<std::uint8_t>& buf, bool* began = nullptr) {
  const std::int64_t size = static_cast<std::int64_t>(buf.size());
  for (const RecordMove& m : moves) {
    if (!ReadRecord(fd, m.from, buf)) return false;
    if (began) *began = true;
    if (WriteBytesAt(fd, buf.data(), buf.size(), (m.to - 1) * size) != buf.size()) return false;
  }
  const std::int64_t now = LengthOf(fd);
  if (now < 0 || !FlushFile(fd)) return false;
  if (now == newLength) return true;
  if (began) *began = true;
  return CutFile(fd, newLength) && FlushFile(fd);
}

std::vector<std::uint8_t> BuildMoveJournal(std::int64_t size, std::int64_t oldLength, std::int64_t newLength,
                                           const std::vector<RecordMove>& moves,
                                           const std::vector<std::uint64_t>& sums) {
  std::vector<std::uint8_t> out(std::begin(kMoveMagic), std::end(kMoveMagic));
  out.reserve(static_cast<std::size_t>(kMoveJournalHead + kMoveJournalPerMove * std::ssize(moves) + 8));
  Put64(out, static_cast<std::uint64_t>(size));
  Put64(out, static_cast<std::uint64_t>(oldLength));
  Put64(out, static_cast<std::uint64_t>(newLength));
  Put32(out, static_cast<std::uint32_t>(moves.size()));
  Put32(out, 0);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    Put64(out, static_cast<std::uint64_t>(moves[i].to));
    Put64(out, static_cast<std::uint64_t>(moves[i].from));
    Put64(out, sums[i]);
  }
  Put64(out, Hash(out.data(), out.size()));
  return out;
}

// Finishes the compaction that a journal (checksum verified, body bytes, its records' checksum)
// describes. A plan that the program never writes (no move, a place or a source twice, a move
// that reads what another writes) is refused: the journal is dropped and the file left alone.
Recovery FinishMoves(int fd, int jfd, const std::string& journal, const std::vector<std::uint8_t>& data,
                     std::size_t body) {
  auto drop = [&] { return EndJournal(jfd, journal) ? Recovery::Clean : Recovery::Failed; };
  JournalReader in(data, body);
  in.Take(sizeof kMoveMagic);
  const std::int64_t size = static_cast<std::int64_t>(in.Get(8));
  const std::int64_t oldLength = static_cast<std::int64_t>(in.Get(8));
  const std::int64_t newLength = static_cast<std::int64_t>(in.Get(8));
  const std::uint32_t count = static_cast<std::uint32_t>(in.Get(4));
  in.Get(4);
  std::vector<RecordMove> moves;
  std::vector<std::uint64_t> sums;
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    RecordMove m;
    m.to = static_cast<std::int64_t>(in.Get(8));
    m.from = static_cast<std::int64_t>(in.Get(8));
    moves.push_back(m);
    sums.push_back(in.Get(8));
  }
  if (!in.ok() || !in.AtEnd() || moves.empty() || !PlanIsSound(size, moves, oldLength, newLength))
    return drop();

  // A move is done when its place holds its record; otherwise its source must be whole and
  // unchanged. The file must lie between the two lengths: the cut is the last step.
  const std::int64_t length = LengthOf(fd);
  if (length < 0) return Recovery::Failed;
  if (length < newLength || length > oldLength) return drop();
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
  std::vector<RecordMove> todo;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!ReadRecord(fd, moves[i].to, buf)) return Recovery::Failed;
    if (Hash(buf.data(), buf.size()) == sums[i]) continue;
    if (moves[i].from > length / size) return drop();
    if (!ReadRecord(fd, moves[i].from, buf)) return Recovery::Failed;
    if (Hash(buf.data(), buf.size()) != sums[i]) return drop();
    todo.push_back(moves[i]);
  }
  if (!ApplyMoves(fd, todo, newLength, buf)) return Recovery::Failed;
  return EndJournal(jfd, journal, MoveJournalRoom(newLength / size)) ? Recovery::Finished : Recovery::Failed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Side files

std::string RealPathOf(const std::string& file) {
  if (char* real = ::realpath(file.c_str(), nullptr)) {
    std::string out = real;
    std::free(real);
    return out;
  }
  return file;
}

std::string JournalPathOf(const std::string& file) {
  return RealPathOf(file) + ".jnl";
}

std::string SidePathOf(const std::string& file) {
  return RealPathOf(file) + ".new";
}

bool JournalPending(const std::string& file) {
  // An emptied journal (kept for its room, or not removed) describes nothing; a link or a folder
  // under the name is none of the program's journals.
  struct stat st;
  return ::lstat(JournalPathOf(file).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void KeepJournalRoom(int fd, const std::string& file, std::int64_t recordSize) {
  struct stat st;
  if (recordSize <= 0 || ::fstat(fd, &st) != 0) return;
  const std::int64_t room = MoveJournalRoom(static_cast<std::int64_t>(st.st_size) / recordSize);
  if (room == 0) return;
  const std::string journal = JournalPathOf(file);
  struct stat js;
  const bool existed = ::lstat(journal.c_str(), &js) == 0;
  if (existed &&
      (!S_ISREG(js.st_mode) || js.st_size > 0 || static_cast<std::int64_t>(js.st_blocks) * 512 >= room))
    return;
  FileHandle jfd = CreateJournal(journal, st);
  if (jfd.fd() < 0) return;
  // The room is not flushed: lost in a power cut, it is taken again at the next write.
  if (!ReserveRoom(jfd.fd(), room) && !existed) {
    jfd.close();
    RemoveFile(journal);
    return;
  }
  // Its name lasts, as that of every journal the program makes: an append into the file writes
  // its journal into it without flushing the folder.
  if (!existed) FlushFolderOf(journal);
}

void FlushEndedJournal(const std::string& file) {
  const std::string journal = JournalPathOf(file);
  struct stat js;
  if (::lstat(journal.c_str(), &js) != 0 || !S_ISREG(js.st_mode) || js.st_size != 0) return;
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (jfd.fd() >= 0) FlushFile(jfd.fd());
}

void DiscardSideFiles(const std::string& file) {
  const std::string real = RealPathOf(file);
  for (const char* ext : {".jnl", ".new", ".jnl.new"}) {
    const std::string side = real + ext;
    struct stat st;
    if (::lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode)) RemoveFile(side);
  }
}

bool IsFileAtPath(int fd, const std::string& path) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---------------------------------------------------------------------------------------------
// FileBatch

void FileBatch::Write(std::int64_t offset, const void* data, std::size_t size) {
  if (size == 0 || offset < 0) return;
  const auto* src = static_cast<const std::uint8_t*>(data);
  std::int64_t begin = offset;
  std::int64_t end = offset + static_cast<std::int64_t>(size);
  auto first = writes_.upper_bound(begin);
  // A write within an earlier one, or right after one with nothing of the batch beyond it (a
  // run of records written one after the other), goes into it: no run is copied again.
  if (first != writes_.begin() && (first == writes_.end() || first->first > end)) {
    auto p = std::prev(first);
    const std::int64_t pEnd = p->first + static_cast<std::int64_t>(p->second.size());
    if (end <= pEnd) {
      std::memcpy(p->second.Own().data() + (begin - p->first), src, size);
      return;
    }
    if (begin == pEnd) {
      std::vector<std::uint8_t>& own = p->second.Own();
      own.insert(own.end(), src, src + size);
      return;
    }
  }
  // Every earlier write that overlaps or touches the new one merges with it.
  if (first != writes_.begin()) {
    auto p = std::prev(first);
    if (p->first + static_cast<std::int64_t>(p->second.size()) >= begin) first = p;
  }
  auto last = first;
  while (last != writes_.end() && last->first <= end) {
    begin = std::min(begin, last->first);
    end = std::max(end, last->first + static_cast<std::int64_t>(last->second.size()));
    ++last;
  }
  std::vector<std::uint8_t> merged(static_cast<std::size_t>(end - begin));
  for (auto it = first; it != last; ++it)
    std::memcpy(merged.data() + (it->first - begin), it->second.data(), it->second.size());
  std::memcpy(merged.data() + (offset - begin), src, size);
  writes_.erase(first, last);
  writes_.emplace(begin, Run(std::move(merged)));
}

void FileBatch::WriteUncopied(std::int64_t offset, const void* data, std::size_t size) {
  if (size == 0 || offset < 0) return;
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  auto next = writes_.upper_bound(offset);
  const bool touchesNext = next != writes_.end() && next->first <= end;
  bool touchesPrevious = false;
  if (next != writes_.begin()) {
    auto p = std::prev(next);
    touchesPrevious = p->first + static_cast<std::int64_t>(p->second.size()) >= offset;
  }
  if (touchesNext || touchesPrevious) {
    Write(offset, data, size);
    return;
  }
  writes_.emplace(offset, Run(static_cast<const std::uint8_t*>(data), size));
}

void FileBatch::SetLength(std::int64_t length) {
  length_ = std::max<std::int64_t>(length, 0);
}

std::int64_t FileBatch::FinalLength(std::int64_t fileLength) const {
  if (length_) return *length_;
  std::int64_t end = fileLength;
  if (!writes_.empty()) {
    const auto& lastWrite = *writes_.rbegin();
    end = std::max(end, lastWrite.first + static_cast<std::int64_t>(lastWrite.second.size()));
  }
  return end;
}

std::int64_t FileBatch::Read(int fd, std::int64_t offset, void* dest, std::size_t size) const {
  const std::int64_t fileLength = LengthOf(fd);
  if (fileLength < 0 || offset < 0) return -1;
  const std::int64_t finalLength = FinalLength(fileLength);
  if (offset >= finalLength) return 0;
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size), finalLength - offset);
  auto* out = static_cast<std::uint8_t*>(dest);
  // The file's bytes (zeros past its end), then the writes over them.
  std::memset(out, 0, static_cast<std::size_t>(n));
  const std::int64_t fromFile = std::min(n, std::max<std::int64_t>(0, fileLength - offset));
  if (fromFile > 0 && !ReadExactly(fd, out, static_cast<std::size_t>(fromFile), offset)) return -1;
  NewBytes(*this, offset, n, out);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Commit and recovery

namespace {

// Spoils the start of a journal whose change has ended and flushes it: its magic, lengths, count
// and number zeroed, its checksum no longer matches, so it describes no change, and its blocks
// stay for the next journal. The number goes too: the next journal, written over this one, may
// reach the disk with no more than a torn first sector, whose new bytes end anywhere in the
// header; whatever follows them must then never be this journal's own.
bool SpoilJournal(int jfd) {
  const std::uint8_t zeros[kJournalHead] = {};
  return WriteBytesAt(jfd, zeros, sizeof zeros, 0) == sizeof zeros && FlushFile(jfd);
}

// A range of an undo journal, pointing into the journal's bytes.
struct UndoRange {
  std::int64_t offset;
  std::int64_t length;
  const std::uint8_t* old;
  std::int64_t kept;          // bytes of it that the change keeps (below the new length), from its start
  const std::uint8_t* fresh;  // their other bytes (the byte-by-byte form), or
  const std::uint8_t* sums;   // the checksum of the new bytes of each of their unit pieces
};

struct UndoJournal {
  std::int64_t oldLength = 0;
  std::int64_t finalLength = 0;
  bool sectors = false;  // unit checksums of the new bytes, else the other bytes whole
  std::int64_t unit = kUnit;
  std::vector<UndoRange> ranges;
};

// Reads an undo journal whose checksum holds (body: the bytes before it). False when it is none
// that the program writes: no range (a change that replaces nothing has no journal), ranges out
// of offset order, overlapping, empty or reaching past the old length, or a change that cuts the
// file without keeping every byte it cuts off.
bool ReadUndoJournal(const std::vector<std::uint8_t>& data, std::size_t body, bool sectors, UndoJournal& j) {
  JournalReader in(data, body);
  in.Take(sizeof kMagic);
  j.sectors = sectors;
  j.oldLength = static_cast<std::int64_t>(in.Get(8));
  j.finalLength = static_cast<std::int64_t>(in.Get(8));
  const std::uint32_t count = static_cast<std::uint32_t>(in.Get(4));
  const std::uint32_t unit = static_cast<std::uint32_t>(in.Get(4));
  if (sectors) in.Get(8);  // the journal's own number: it only keeps the journal before it out
  if (!in.ok() || j.oldLength < 0 || j.finalLength < 0 || count == 0) return false;
  if (sectors && !IsUnit(unit)) return false;
  j.unit = unit;
  std::int64_t end = 0;  // of the range before
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    UndoRange r{};
    r.offset = static_cast<std::int64_t>(in.Get(8));
    r.length = static_cast<std::int64_t>(in.Get(8));
    if (!in.ok() || r.offset < end || r.offset > j.oldLength || r.length <= 0 ||
        r.length > j.oldLength - r.offset)
      return false;
    end = r.offset + r.length;
    r.kept = std::clamp<std::int64_t>(j.finalLength - r.offset, 0, r.length);
    r.old = in.Take(static_cast<std::uint64_t>(r.length));
    if (sectors)
      r.sums = in.Take(8 * static_cast<std::uint64_t>(UnitsOf(r.offset, r.kept, j.unit)));
    else
      r.fresh = in.Take(static_cast<std::uint64_t>(r.kept));
    j.ranges.push_back(r);
  }
  if (!in.ok() || !in.AtEnd()) return false;
  // What a cut takes off the file lies in the last range, which ends at the old length.
  const UndoRange& last = j.ranges.back();
  return j.finalLength >= j.oldLength || (last.offset <= j.finalLength && end == j.oldLength);
}

// What a sector of a journal's range holds, checked against its old bytes and the checksums of
// the units of its new ones.
enum class SectorHolds {
  Old,    // its old bytes
  New,    // its new bytes
  Torn,   // new units up to the tear and old ones after it (a write cut short), or old units up
          // to the tear and new ones after it (a rollback cut short); the unit of the tear, if
          // any, ends with an old byte or begins with one
  Other,  // anything else
};

// Checks the sector piece [p, q) that the file holds as `now`, against its old bytes `old`
// (nullptr: zeros, past the end an append started from) and the checksums of its units `sums`.
SectorHolds CheckSector(const std::uint8_t* now, const std::uint8_t* old, const std::uint8_t* sums,
                        std::int64_t p, std::int64_t q, std::int64_t unit) {
  const std::size_t n = static_cast<std::size_t>(q - p);
  auto isOld = [&](std::size_t from, std::size_t count) {
    if (old) return std::memcmp(now + from, old + from, count) == 0;
    for (std::size_t i = from; i < from + count; ++i)
      if (now[i] != 0) return false;
    return true;
  };
  if (isOld(0, n)) return SectorHolds::Old;
  constexpr int kMostUnits = static_cast<int>(kSector / 64);
  bool wasOld[kMostUnits], isNew[kMostUnits];
  std::size_t from[kMostUnits + 1];
  int m = 0;
  for (std::int64_t a = p, b; a < q; a = b, ++m) {
    b = UnitEnd(a, q, unit);
    from[m] = static_cast<std::size_t>(a - p);
    from[m + 1] = static_cast<std::size_t>(b - p);
    wasOld[m] = isOld(from[m], from[m + 1] - from[m]);
    isNew[m] = Hash(now + from[m], from[m + 1] - from[m]) == Get64(sums + 8 * m);
  }
  if (std::all_of(isNew, isNew + m, [](bool b) { return b; })) return SectorHolds::New;
  // Units of one kind from the start, then those of the other kind to the end, with at most one
  // unit between them: the unit of the tear, old up to its end or from its start.
  auto torn = [&](const bool* first, const bool* then, bool oldAtItsEnd) {
    int lead = 0, trail = 0;
    while (lead < m && first[lead]) ++lead;
    while (trail < m && then[m - 1 - trail]) ++trail;
    if (lead + trail >= m) return true;
    if (lead + trail < m - 1) return false;
    const std::size_t at = oldAtItsEnd ? from[lead + 1] - 1 : from[lead];
    return isOld(at, 1);
  };
  return torn(isNew, wasOld, true) || torn(wasOld, isNew, false) ? SectorHolds::Torn : SectorHolds::Other;
}

// Counts of the sectors of a change that are neither old nor new.
struct SectorCounts {
  int torn = 0;
  int other = 0;
  void Add(SectorHolds h) {
    torn += h == SectorHolds::Torn;
    other += h == SectorHolds::Other;
  }
  // What a write or a rollback cut short may leave: any number of torn sectors, or one sector of
  // other bytes (a disk may leave a sector that its power cut tore in any way) and no torn one.
  bool Possible() const { return other == 0 || (other == 1 && torn == 0); }
};

// What the file holds in the journal's ranges.
enum class UndoCheck {
  Foreign,  // bytes that neither the change nor its rollback leaves: the file was changed by other means
  Old,      // every byte old: nothing to write back but the length
  Mixed,    // old and new bytes, as a change or a rollback cut short leaves them
  Error,    // the file could not be read
};

// Checks that the file holds what a change or a rollback of it cut short may leave: in the part
// the change keeps, every byte old or new, and only bytes it cuts off missing (a cut-short
// rollback writes them back in order, old). Checked against unit checksums, every sector holds
// its old bytes, its new ones, or is torn, in any number (a power cut may tear several sectors
// of one write, and keep later ones whole), or one sector holds other bytes. A rollback starts
// only once the journal holds the file's bytes whole (PutInByteForm), where it can: a rollback
// cut short is then checked byte by byte, in whatever order its bytes reached the disk, and one
// without it sector by sector, its tears as a write's.
UndoCheck CheckUndo(int fd, const UndoJournal& j, std::int64_t length) {
  std::vector<std::uint8_t> now(1 << 16);
  SectorCounts sectors;
  bool mixed = false;
  for (const UndoRange& r : j.ranges) {
    std::int64_t checked = 0;  // bytes of the range checked sector by sector
    if (j.sectors) {
      if (r.offset + r.kept > length) return UndoCheck::Foreign;
      const std::uint8_t* sum = r.sums;
      for (std::int64_t p = r.offset, q; p < r.offset + r.kept; p = q) {
        q = SectorEnd(p, r.offset + r.kept);
        const std::size_t n = static_cast<std::size_t>(q - p);
        if (!ReadExactly(fd, now.data(), n, p)) return UndoCheck::Error;
        const SectorHolds holds = CheckSector(now.data(), r.old + (p - r.offset), sum, p, q, j.unit);
        sum += 8 * UnitsOf(p, q - p, j.unit);
        if (holds == SectorHolds::Old) continue;
        mixed = true;
        sectors.Add(holds);
        if (!sectors.Possible()) return UndoCheck::Foreign;
      }
      checked = r.kept;
    }
    for (std::int64_t at = checked; at < r.length; at += static_cast<std::int64_t>(now.size())) {
      const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(now.size()), r.length - at);
      const std::int64_t present = std::clamp<std::int64_t>(length - (r.offset + at), 0, n);
      if (present < n && r.offset + at + present < j.finalLength) return UndoCheck::Foreign;
      if (present > 0 && !ReadExactly(fd, now.data(), static_cast<std::size_t>(present), r.offset + at))
        return UndoCheck::Error;
      const std::uint8_t* old = r.old + at;
      if (std::memcmp(now.data(), old, static_cast<std::size_t>(present)) == 0) continue;
      for (std::int64_t i = 0; i < present; ++i) {
        const std::uint8_t b = now[static_cast<std::size_t>(i)];
        if (b == old[i]) continue;
        if (j.sectors || at + i >= r.kept || b != r.fresh[at + i]) return UndoCheck::Foreign;
        mixed = true;
      }
    }
  }
  return mixed ? UndoCheck::Mixed : UndoCheck::Old;
}

enum class ByteForm {
  Made,     // the journal is in its byte-by-byte form
  Skipped,  // no room on the disk for it, or no side file there: the journal is as it was
  Failed,   // an error: the journal is as it was, or renamed but its name not flushed
};

// Puts the journal in its byte-by-byte form, with the bytes the file holds now as the other
// bytes, before a rollback writes over bytes that are not old: written beside the journal,
// flushed and renamed over it (the folder flushed), so that the file's name always has a
// journal that describes it. jfd then holds the new journal.
ByteForm PutInByteForm(int fd, FileHandle& jfd, const std::string& journal, const UndoJournal& j) {
  std::size_t size = 8 + 8 + 8 + 4 + 4 + 8;
  for (const UndoRange& r : j.ranges)
    size += 16 + static_cast<std::size_t>(r.length) + static_cast<std::size_t>(r.kept);
  std::vector<std::uint8_t> out(std::begin(kNewBytesMagic), std::end(kNewBytesMagic));
  out.reserve(size);
  Put64(out, static_cast<std::uint64_t>(j.oldLength));
  Put64(out, static_cast<std::uint64_t>(j.finalLength));
  Put32(out, static_cast<std::uint32_t>(j.ranges.size()));
  Put32(out, 0);
  for (const UndoRange& r : j.ranges) {
    Put64(out, static_cast<std::uint64_t>(r.offset));
    Put64(out, static_cast<std::uint64_t>(r.length));
    out.insert(out.end(), r.old, r.old + r.length);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(r.kept));
    if (!ReadExactly(fd, out.data() + at, static_cast<std::size_t>(r.kept), r.offset))
      return ByteForm::Failed;
  }
  Put64(out, Hash(out.data(), out.size()));

  struct stat st;
  if (::fstat(fd, &st) != 0) return ByteForm::Failed;
  const std::string side = ByteFormPathOf(journal);
  // A new file of its own: a file left under the name (by a recovery cut short, or another
  // file's second name) is removed first, and nothing else is written through it. A folder that
  // takes no side file, or something else under its name (a link, a folder).
  FileHandle sfd = CreateSideFile(side);
  if (sfd.fd() < 0) return ByteForm::Skipped;
  ShareJournal(sfd.fd(), st);
  if (WriteBytesAt(sfd.fd(), out.data(), out.size(), 0) != out.size() || !FlushFile(sfd.fd()) ||
      !RenameFile(side, journal)) {
    const bool full = IsFullError(errno);
    sfd.close();
    RemoveFile(side);
    return full ? ByteForm::Skipped : ByteForm::Failed;
  }
  jfd = std::move(sfd);
  return FlushFolderOf(journal) ? ByteForm::Made : ByteForm::Failed;
}

// Undoes the change that an undo journal (open as jfd, checksum verified) describes, or drops
// it when it does not describe the file; the journal ends keeping `keep` bytes of room.
Recovery RollBackUndo(int fd, FileHandle& jfd, const std::string& journal, const std::string& file,
                      const UndoJournal& j, std::int64_t keep) {
  // The old bytes stay beside the file, and the operator is told.
  auto setAside = [&] { return SetAside(journal, file, true) ? Recovery::Clean : Recovery::Failed; };
  // A change leaves the file at its old length, at its new one, or between them (a growing write
  // cut short, a rollback that writes back what a cut took off); a file of any other length has
  // been replaced or changed by other means since, and stays as it is.
  const std::int64_t length = LengthOf(fd);
  if (length < 0) return Recovery::Failed;
  if (length < std::min(j.oldLength, j.finalLength) || length > std::max(j.oldLength, j.finalLength))
    return setAside();
  switch (CheckUndo(fd, j, length)) {
    case UndoCheck::Foreign:
      return setAside();
    case UndoCheck::Error:
      return Recovery::Failed;
    case UndoCheck::Old:
      break;
    case UndoCheck::Mixed:
      // Without room or a place for the byte-by-byte form, back without it, as well as it goes.
      if (j.sectors && PutInByteForm(fd, jfd, journal, j) == ByteForm::Failed) return Recovery::Failed;
      break;
  }
  for (const UndoRange& r : j.ranges)
    if (WriteBytesAt(fd, r.old, static_cast<std::size_t>(r.length), r.offset) !=
        static_cast<std::size_t>(r.length))
      return Recovery::Failed;
  if ((length != j.oldLength && !CutFile(fd, j.oldLength)) || !FlushFile(fd)) return Recovery::Failed;
  return EndJournal(jfd.fd(), journal, keep) ? Recovery::RolledBack : Recovery::Failed;
}

// RecoverInterruptedWrite, with the room an ended journal keeps.
// The journals set aside and not yet told (the program runs its changes one at a time).
std::vector<SetAsideJournal>& SetAsideList() {
  static std::vector<SetAsideJournal> list;
  return list;
}

bool SetAside(const std::string& journal, const std::string& file, bool tell) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = journal + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    struct stat st;
    if (::lstat(aside.c_str(), &st) == 0) continue;
    // A second name first, so that no file of that name is ever replaced; a file system without
    // second names renames it.
    const bool named =
        LinkFile(journal, aside) ? RemoveFile(journal) : errno != EEXIST && RenameFile(journal, aside);
    if (!named) {
      if (errno == EEXIST) continue;
      return false;
    }
    FlushFolderOf(journal);
    if (tell) SetAsideList().push_back({file, aside});
    return true;
  }
  return false;
}

// Undoes the append that an append journal (open as jfd, checksum verified, body bytes) describes:
// the file is cut back to its old length, unless it holds the whole append already. A journal
// that the program never writes is dropped; so is one beside a file of a length outside its two
// (cut or replaced since: the journal keeps none of its bytes). Bytes past the old length that
// neither the append nor its loss in a power cut leaves (zeros) keep the file as it is, and the
// journal is set aside.
Recovery UndoAppend(int fd, FileHandle& jfd, const std::string& journal, const std::string& file,
                    const std::vector<std::uint8_t>& data, std::size_t body, std::int64_t keep) {
  auto drop = [&] { return EndJournal(jfd.fd(), journal) ? Recovery::Clean : Recovery::Failed; };
  JournalReader in(data, body);
  in.Take(sizeof kAppendMagic);
  const std::int64_t oldLength = static_cast<std::int64_t>(in.Get(8));
  const std::int64_t newLength = static_cast<std::int64_t>(in.Get(8));
  const std::uint32_t units = static_cast<std::uint32_t>(in.Get(4));
  const std::uint32_t unit = static_cast<std::uint32_t>(in.Get(4));
  in.Get(8);  // its number
  if (!in.ok() || oldLength < 0 || newLength <= oldLength || !IsUnit(unit) ||
      units != UnitsOf(oldLength, newLength - oldLength, unit))
    return drop();
  const std::uint8_t* sums = in.Take(8 * static_cast<std::uint64_t>(units));
  if (!in.ok() || !in.AtEnd()) return drop();

  const std::int64_t length = LengthOf(fd);
  if (length < 0) return Recovery::Failed;
  if (length < oldLength || length > newLength) return drop();
  // The units past the old length that the file holds whole; the rest is cut off anyway.
  const std::int64_t end = length == newLength ? length : std::max(oldLength, length / unit * unit);
  std::uint8_t now[kSector];
  SectorCounts sectors;
  bool whole = length == newLength;
  const std::uint8_t* sum = sums;
  for (std::int64_t p = oldLength, q; p < end; p = q) {
    q = SectorEnd(p, end);
    if (!ReadExactly(fd, now, static_cast<std::size_t>(q - p), p)) return Recovery::Failed;
    const SectorHolds holds = CheckSector(now, nullptr, sum, p, q, unit);
    sum += 8 * UnitsOf(p, q - p, unit);
    whole = whole && holds == SectorHolds::New;
    if (holds == SectorHolds::Torn || holds == SectorHolds::Other) sectors.Add(holds);
    if (!sectors.Possible()) return SetAside(journal, file, true) ? Recovery::Clean : Recovery::Failed;
  }
  if (whole) return EndJournal(jfd.fd(), journal, keep) ? Recovery::Finished : Recovery::Failed;
  if (!CutFile(fd, oldLength) || !FlushFile(fd)) return Recovery::Failed;
  return EndJournal(jfd.fd(), journal, keep) ? Recovery::RolledBack : Recovery::Failed;
}

// RecoverInterruptedWrite, with the room an ended journal keeps.
Recovery Recover(int fd, const std::string& file, std::int64_t keep) {
  const std::string journal = JournalPathOf(file);
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK));
  if (jfd.fd() < 0) {
    if (errno == ENOENT) return Recovery::Clean;
    // A link or a folder under the name is none of the program's journals.
    if (errno == ELOOP || errno == EISDIR) return Recovery::Clean;
    // Not writable for us: it can still be read to put the file back, but not emptied.
    jfd = FileHandle(OpenRetrying(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (jfd.fd() < 0) return errno == ENOENT || errno == ELOOP ? Recovery::Clean : Recovery::Failed;
  }
  struct stat js;
  if (::fstat(jfd.fd(), &js) != 0) return Recovery::Failed;
  if (!S_ISREG(js.st_mode)) return Recovery::Clean;  // not one of ours
  if (js.st_size == 0) return Recovery::Clean;       // emptied, kept for its room
  auto drop = [&] { return EndJournal(jfd.fd(), journal) ? Recovery::Clean : Recovery::Failed; };

  // Far larger than any journal the program writes (a piece of a copy, a compaction's plan): not
  // read into memory, but set aside as damaged beside the file, which then opens as it is.
  struct stat fs;
  if (::fstat(fd, &fs) != 0) return Recovery::Failed;
  if (static_cast<std::int64_t>(js.st_size) > kLargestJournal + static_cast<std::int64_t>(fs.st_size) / 8)
    return SetAside(journal, file, false) ? Recovery::Clean : Recovery::Failed;

  std::vector<std::uint8_t> data(static_cast<std::size_t>(js.st_size));
  if (!data.empty() && !ReadExactly(jfd.fd(), data.data(), data.size(), 0)) return Recovery::Failed;
  // Incomplete or damaged: written in full and flushed before any change, so none was made.
  if (data.size() < sizeof kMagic + 8) return drop();
  auto is = [&](const char(&magic)[8]) { return std::memcmp(data.data(), magic, sizeof magic) == 0; };
  const bool sectors = is(kMagic);  // else the other bytes whole
  const bool undo = sectors || is(kNewBytesMagic);
  if (!undo && !is(kMoveMagic) && !is(kAppendMagic)) return drop();
  const std::size_t body = data.size() - 8;
  JournalReader tail(data, data.size());
  tail.Take(body);
  if (tail.Get(8) != Hash(data.data(), body)) return drop();
  if (is(kMoveMagic)) return FinishMoves(fd, jfd.fd(), journal, data, body);
  if (is(kAppendMagic)) return UndoAppend(fd, jfd, journal, file, data, body, keep);
  UndoJournal j;
  if (!ReadUndoJournal(data, body, sectors, j)) return drop();
  return RollBackUndo(fd, jfd, journal, file, j, keep);
}

}  // namespace

bool JournalSeries::End() {
  if (fd_ < 0) return true;
  FileHandle jfd(fd_);
  fd_ = -1;
  return EndJournal(jfd.fd(), journal_, room_);
}

void JournalSeries::LetGo() {
  FileHandle jfd(fd_);
  fd_ = -1;
}

CommitResult CommitFileBatch(int fd, const std::string& file, const FileBatch& batch, JournalSeries* series) {
  auto failure = FailureOf;
  if (batch.Empty()) return CommitResult::Done;
  const std::string journal = JournalPathOf(file);
  // The series' journal, spoiled by its last commit, still under its name: nothing to settle.
  if (series && series->fd_ >= 0 && !IsFileAtPath(series->fd_, journal)) series->LetGo();
  const bool held = series && series->fd_ >= 0;
  // A journal left by an earlier change is settled first; it must not be overwritten.
  if (!held && JournalPending(file) && RecoverInterruptedWrite(fd, file) == Recovery::Failed)
    return CommitResult::Failed;
  struct stat st;
  if (::fstat(fd, &st) != 0) return CommitResult::Failed;
  const std::int64_t oldLength = static_cast<std::int64_t>(st.st_size);
  const std::int64_t finalLength = batch.FinalLength(oldLength);

  std::vector<KeptRange> kept;
  std::vector<std::pair<std::int64_t, std::int64_t>> unchanged;
  ByteBuffer& bytes = JournalBuffer();
  if (!BuildJournal(fd, batch, oldLength, finalLength, bytes, kept, unchanged)) return CommitResult::Failed;

  // Nothing replaced and nothing added: bytes written as they are.
  const bool append = kept.empty() && finalLength > oldLength;
  if (kept.empty() && !append)
    return Apply(fd, batch, finalLength, unchanged) ? CommitResult::Done : failure(errno);
  // An append keeps the old length and a checksum of what it adds: a power cut may keep the new
  // length with holes in the bytes, which the next open then cuts off.
  if (append) BuildAppendJournal(batch, oldLength, finalLength, bytes);

  FileHandle own;
  bool nameLasts = held;
  if (!held) {
    struct stat js;
    const bool existed = ::lstat(journal.c_str(), &js) == 0 && S_ISREG(js.st_mode);
    own = CreateJournal(journal, st);
    if (own.fd() < 0) {
      // A link or a folder under the journal's name is none of the program's journals: an
      // append, which once needed none, is still made.
      const bool nameTaken = errno == ELOOP || errno == EISDIR;
      if (!IsPermissionError(errno) && !(append && nameTaken)) return CommitResult::Failed;
      // The folder takes no journal: in place, flushed, without protection.
      if (Apply(fd, batch, finalLength, unchanged)) return CommitResult::Done;
      int e = errno;
      if (append) {
        if (CutFile(fd, oldLength)) FlushFile(fd);
      } else {
        RollBack(fd, kept, bytes.data(), oldLength);
      }
      return failure(e);
    }
    // The name of a journal kept from an earlier change lasts already: an append, the most
    // frequent change, then costs no more than its journal's own flush.
    nameLasts = append && existed;
  }
  const int jfd = held ? series->fd_ : own.fd();
  // The room the journal kept for the file's compaction stays with it.
  const std::int64_t room = held ? series->room_ : AllocatedOf(jfd);
  if (!WriteJournal(jfd, journal, bytes.data(), bytes.size(), room, nameLasts)) {
    const int e = errno;
    if (held) series->LetGo();  // emptied (or removed) by the failed write
    return failure(e);
  }

  if (!Apply(fd, batch, finalLength, unchanged)) {
    int e = errno;
    // Put back through the journal on the disk, as the next open would: a rollback cut short
    // here is then settled as safely as one cut short there.
    Recover(fd, file, room);
    if (held) series->LetGo();  // ended, or pending for the next open
    return failure(e);
  }
  if (series && SpoilJournal(jfd)) {
    if (!held) {
      series->fd_ = ::fcntl(own.fd(), F_DUPFD_CLOEXEC, 0);
      series->journal_ = journal;
      series->room_ = room;
      if (series->fd_ < 0) EndJournal(jfd, journal, room);  // spoiled: no longer needed open
    }
    return CommitResult::Done;
  }
  if (held) series->LetGo();
  // An append's journal needs no flush to end: beside the file that holds the whole append, it
  // leaves the file as it is.
  if (!EndJournal(jfd, journal, room, !append)) return CommitResult::Failed;
  return CommitResult::Done;
}

CommitResult CommitRecordMoves(int fd, const std::string& file, std::int64_t recordSize,
                               const std::vector<RecordMove>& moves, std::int64_t newLength,
                               MoveCommitInfo* info) {
  MoveCommitInfo none;
  MoveCommitInfo& out = info ? *info : none;
  out = {};
  // The failure with errno kept.
  auto fail = [&](CommitResult r) {
    out.error = errno;
    return r;
  };
  if (JournalPending(file) && RecoverInterruptedWrite(fd, file) == Recovery::Failed)
    return fail(CommitResult::Failed);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(CommitResult::Failed);
  const std::int64_t oldLength = static_cast<std::int64_t>(st.st_size);
  if (!PlanIsSound(recordSize, moves, oldLength, newLength)) {
    errno = EINVAL;
    out.refused = true;
    return fail(CommitResult::Failed);
  }
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(recordSize));
  // A cut alone is all or nothing by itself and takes no space. Like a change without its journal,
  // it waits for the end of the journal before it (an append's) to last.
  if (moves.empty()) {
    FlushEndedJournal(file);
    if (!ApplyMoves(fd, moves, newLength, buf, &out.changed)) return fail(FailureOf(errno));
    // Out of the room the cut freed, the room of the next compaction's plan.
    KeepJournalRoom(fd, file, recordSize);
    return CommitResult::Done;
  }

  std::vector<std::uint64_t> sums;
  sums.reserve(moves.size());
  for (const RecordMove& m : moves) {
    if (!ReadRecord(fd, m.from, buf)) return fail(CommitResult::Failed);
    sums.push_back(Hash(buf.data(), buf.size()));
  }
  const std::string journal = JournalPathOf(file);
  // The journal keeps its room for the next compaction once this one is done.
  const std::int64_t keep = MoveJournalRoom(newLength / recordSize);
  FileHandle jfd = CreateJournal(journal, st);
  if (jfd.fd() < 0) {
    if (!IsPermissionError(errno)) return fail(FailureOf(errno));
    // The folder takes no journal: in place, flushed, without protection.
    FlushEndedJournal(file);
    return ApplyMoves(fd, moves, newLength, buf, &out.changed) ? CommitResult::Done
                                                               : fail(CommitResult::Failed);
  }
  const std::int64_t room = std::max(keep, AllocatedOf(jfd.fd()));
  const std::vector<std::uint8_t> plan = BuildMoveJournal(recordSize, oldLength, newLength, moves, sums);
  if (!WriteJournal(jfd.fd(), journal, plan.data(), plan.size(), room)) return fail(FailureOf(errno));
  if (!ApplyMoves(fd, moves, newLength, buf, &out.changed)) {
    // Once begun, the compaction only goes forward: now when it can, else at the next open.
    const int e = errno;
    jfd.close();
    if (RecoverInterruptedWrite(fd, file) == Recovery::Finished) return CommitResult::Done;
    errno = e;
    return fail(CommitResult::Failed);
  }
  if (EndJournal(jfd.fd(), journal, keep)) return CommitResult::Done;
  out.changed = true;
  return fail(CommitResult::Failed);
}

Recovery RecoverInterruptedWrite(int fd, const std::string& file) {
  return Recover(fd, file, 0);
}

std::vector<SetAsideJournal> TakeSetAsideJournals() {
  std::vector<SetAsideJournal> out;
  out.swap(SetAsideList());
  return out;
}

bool SetAsideJournalsToTell() {
  return !SetAsideList().empty();
}

bool RecoverFileIfInterrupted(const std::string& file) {
  if (!JournalPending(file)) return true;
  FileHandle h(OpenRetrying(file.c_str(), O_RDWR));
  if (h.fd() < 0) return false;
  int r;
  do r = ::flock(h.fd(), LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0 || !IsFileAtPath(h.fd(), file)) return false;
  return RecoverInterruptedWrite(h.fd(), file) != Recovery::Failed;
}

// ---------------------------------------------------------------------------------------------
// Whole-file replacement

ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReplaceResult::Failed;
  // A rename would part the file's other names from it.
  if (st.st_nlink != 1) return ReplaceResult::NotPossible;
  const std::string real = RealPathOf(file);
  const std::string side = real + ".new";
  // A new file of its own: a file left under the name (by a write cut short, or another file's
  // second name) is removed first, and nothing else is written through it.
  FileHandle sfd = CreateSideFile(side);
  if (sfd.fd() < 0) return IsFullError(errno) ? ReplaceResult::DiskFull : ReplaceResult::NotPossible;
  auto abandon = [&](ReplaceResult r) {
    sfd.close();
    RemoveFile(side);
    return r;
  };
  struct stat ss;
  if (::fstat(sfd.fd(), &ss) != 0) return abandon(ReplaceResult::Failed);
  if ((ss.st_uid != st.st_uid || ss.st_gid != st.st_gid) && ::fchown(sfd.fd(), st.st_uid, st.st_gid) != 0)
    return abandon(ReplaceResult::NotPossible);
  if (::fchmod(sfd.fd(), st.st_mode & 07777) != 0) return abandon(ReplaceResult::NotPossible);
  if (WriteBytesAt(sfd.fd(), data, size, 0) != size || !FlushFileAll(sfd.fd())) {
    int e = errno;
    return abandon(IsFullError(e) ? ReplaceResult::DiskFull : ReplaceResult::Failed);
  }
  if (!sfd.close()) return abandon(ReplaceResult::Failed);
  if (!RenameFile(side, real)) return abandon(ReplaceResult::Failed);
  // The rename is the change; a folder flush that fails leaves it made but perhaps not lasting.
  return FlushFolderOf(real) ? ReplaceResult::Done : ReplaceResult::Failed;
}

// ---------------------------------------------------------------------------------------------
// The write layer

std::size_t WriteBytesAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  std::size_t allowed = size;
  StepAction action = Ask(WriteStep::Write, fd, offset, allowed);
  if (Refused(action)) return 0;
  allowed = std::min(allowed, size);
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(data) + done, allowed - done,
                         static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (r == 0) {
      errno = ENOSPC;
      return done;
    }
    done += static_cast<std::size_t>(r);
  }
  if (done < size) errno = EIO;  // cut short by the hook
  return done;
}

bool FlushFile(int fd) {
  return HookedSync(WriteStep::Flush, fd, ::fdatasync);
}

bool FlushFileAll(int fd) {
  return HookedSync(WriteStep::Flush, fd, ::fsync);
}

bool FlushFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  FileHandle dfd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (dfd.fd() < 0) return false;
  // Some file systems cannot flush a folder; their names are then as lasting as they get.
  return HookedSync(WriteStep::FlushFolder, dfd.fd(), ::fsync) || errno == EINVAL;
}

bool CutFile(int fd, std::int64_t length) {
  std::size_t none = 0;
  if (Refused(Ask(WriteStep::Cut, fd, length, none))) return false;
  int r;
  do r = ::ftruncate(fd, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (Refused(Ask(WriteStep::Rename, -1))) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool LinkFile(const std::string& from, const std::string& to) {
  if (Refused(Ask(WriteStep::Link, -1))) return false;
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  if (Refused(Ask(WriteStep::Remove, -1))) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void SetWriteLayerHook(WriteLayerHook* hook) {
  gHook = hook;
}

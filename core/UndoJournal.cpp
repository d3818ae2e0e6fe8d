#include "UndoJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "WriteLayer.h"

using namespace journals;

namespace {

// The undo journal: old bytes with a checksum of every piece of the new ones and a number of its
// own. The byte-by-byte journal keeps the other bytes themselves: a recovery writes it before its
// rollback. The append journal keeps the old length and a checksum of every piece of the bytes
// an append adds.
constexpr char kMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '4'};
constexpr char kNewBytesMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '2'};
constexpr char kAppendMagic[8] = {'Q', 'L', 'N', 'A', 'P', 'N', 'D', '1'};
// The unit of the new bytes' checksums in the journals the program writes: an eighth of a sector,
// so that a torn sector (new units, then the unit of the tear, then old units) can be told from
// one changed by other means to within a unit. A journal may give any unit from 64 bytes to a
// sector.
constexpr std::int64_t kUnit = 64;
// The unit of an append journal's checksums (UndoJournal.h): a sector, or for an append of a few
// sectors (a gun or a load record) the undo journal's unit, so that what lies past the old length
// is told from a torn piece of the append within a unit there too. The journal of one record fits
// two sectors either way.
constexpr std::int64_t kFewSectors = 8 * kSector;
std::int64_t AppendUnitOf(std::int64_t added) {
  return added <= kFewSectors ? kUnit : kSector;
}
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
  std::uint8_t sector[kSector];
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
    // A range the change writes as it stands (a record copied again) is left out.
    bool same = stays == length;
    for (std::int64_t p = begin, q; same && p < end; p = q) {
      q = SectorEnd(p, end);
      same = std::memcmp(old + (p - begin), batch.WrittenBytesAt(p, q - p, sector),
                         static_cast<std::size_t>(q - p)) == 0;
    }
    if (same) {
      out.Shrink(start);
      unchanged.emplace_back(begin, end);
      continue;
    }
    // The checksums of the part the change keeps; the rest it cuts off.
    std::uint8_t* sum = old + length;
    for (std::int64_t p = begin, q; p < begin + stays; p = q) {
      q = SectorEnd(p, begin + stays);
      const std::uint8_t* fresh = batch.WrittenBytesAt(p, q - p, sector);
      for (std::int64_t u = p, v; u < q; u = v, sum += 8) {
        v = UnitEnd(u, q, kUnit);
        Put64At(sum, Hash(fresh + (u - p), static_cast<std::size_t>(v - u)));
      }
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
  const std::int64_t unit = AppendUnitOf(finalLength - oldLength);
  const std::int64_t units = UnitsOf(oldLength, finalLength - oldLength, unit);
  out.Put(static_cast<std::uint64_t>(units), 4);
  out.Put(static_cast<std::uint64_t>(unit), 4);
  out.Put(NextJournalNumber(), 8);
  std::uint8_t* sum = out.Grow(static_cast<std::size_t>(8 * units));
  std::uint8_t scratch[kSector];
  for (std::int64_t p = oldLength, q; p < finalLength; p = q, sum += 8) {
    q = UnitEnd(p, finalLength, unit);
    std::memset(scratch, 0, sizeof scratch);
    const std::uint8_t* fresh = batch.WrittenBytesAt(p, q - p, scratch);
    Put64At(sum, Hash(fresh, static_cast<std::size_t>(q - p)));
  }
  out.Put(Hash(out.data(), out.size()), 8);
}

// ---------------------------------------------------------------------------------------------
// Making the change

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

// Spoils the start of a journal whose change has ended and flushes it: its magic, lengths, count
// and number zeroed, its checksum no longer matches, so it describes no change, and its blocks
// stay for the next journal. The number goes too: the next journal, written over this one, may
// reach the disk with no more than a torn first sector, whose new bytes end anywhere in the
// header; whatever follows them must then never be this journal's own.
bool SpoilJournal(int jfd) {
  const std::uint8_t zeros[kJournalHead] = {};
  return WriteBytesAt(jfd, zeros, sizeof zeros, 0) == sizeof zeros && FlushFile(jfd);
}

// ---------------------------------------------------------------------------------------------
// Reading the undo journal and checking the file against it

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
                        std::int64_t p, std::int64_t q, std::int64_t unit, bool rolledBack = true) {
  const std::size_t n = static_cast<std::size_t>(q - p);
  static const std::uint8_t kZeros[kSector] = {};
  auto isOld = [&](std::size_t from, std::size_t count) {
    if (old) return std::memcmp(now + from, old + from, count) == 0;
    for (std::size_t i = from; i < from + count; ++i)
      if (now[i] != 0) return false;
    return true;
  };
  if (isOld(0, n)) return SectorHolds::Old;
  constexpr int kMostUnits = static_cast<int>(kSector / 64);
  bool wasOld[kMostUnits], isNew[kMostUnits], same[kMostUnits];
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
  // The units whose new bytes are their old ones: they hold their old bytes whatever a write or a
  // rollback of the change did to the sector.
  for (int i = 0; i < m; ++i)
    same[i] = Hash((old ? old : kZeros) + from[i], from[i + 1] - from[i]) == Get64(sums + 8 * i);
  if (std::all_of(same, same + m, [](bool b) { return b; })) return SectorHolds::Foreign;
  // Units of one kind from the start, then those of the other kind to the end, with at most one
  // unit between them: the unit of the tear, which the change changes, old up to its end or from
  // its start.
  auto torn = [&](const bool* first, const bool* then, bool oldAtItsEnd) {
    int lead = 0, trail = 0;
    while (lead < m && first[lead]) ++lead;
    while (trail < m && then[m - 1 - trail]) ++trail;
    if (lead + trail >= m) return true;
    if (lead + trail < m - 1 || same[lead]) return false;
    const std::size_t at = oldAtItsEnd ? from[lead + 1] - 1 : from[lead];
    return isOld(at, 1);
  };
  return torn(isNew, wasOld, true) || (rolledBack && torn(wasOld, isNew, false)) ? SectorHolds::Torn
                                                                                 : SectorHolds::Other;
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
        if (holds == SectorHolds::Foreign) return UndoCheck::Foreign;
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

// ---------------------------------------------------------------------------------------------
// Undoing the change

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
  bool whole = length == newLength;
  const std::uint8_t* sum = sums;
  for (std::int64_t p = oldLength, q; p < end; p = q) {
    q = SectorEnd(p, end);
    if (!ReadExactly(fd, now, static_cast<std::size_t>(q - p), p)) return Recovery::Failed;
    const SectorHolds holds = CheckSector(now, nullptr, sum, p, q, unit, false);
    sum += 8 * UnitsOf(p, q - p, unit);
    whole = whole && holds == SectorHolds::New;
    // Bytes of another program's (an append of its own), however few sectors they take.
    if (holds == SectorHolds::Other || holds == SectorHolds::Foreign)
      return SetAside(journal, file, true) ? Recovery::Clean : Recovery::Failed;
  }
  if (whole) return EndJournal(jfd.fd(), journal, keep) ? Recovery::Finished : Recovery::Failed;
  if (!CutFile(fd, oldLength) || !FlushFile(fd)) return Recovery::Failed;
  return EndJournal(jfd.fd(), journal, keep) ? Recovery::RolledBack : Recovery::Failed;
}

}  // namespace

bool journals::IsUndoJournal(const std::vector<std::uint8_t>& data) {
  for (const char* magic : {kMagic, kNewBytesMagic, kAppendMagic})
    if (data.size() >= 8 && std::memcmp(data.data(), magic, 8) == 0) return true;
  return false;
}

Recovery journals::RecoverUndoJournal(int fd, FileHandle& jfd, const std::string& journal,
                                      const std::string& file, const std::vector<std::uint8_t>& data,
                                      std::size_t body, std::int64_t keep) {
  if (std::memcmp(data.data(), kAppendMagic, 8) == 0)
    return UndoAppend(fd, jfd, journal, file, data, body, keep);
  UndoJournal j;
  if (!ReadUndoJournal(data, body, std::memcmp(data.data(), kMagic, 8) == 0, j))
    return EndJournal(jfd.fd(), journal) ? Recovery::Clean : Recovery::Failed;
  return RollBackUndo(fd, jfd, journal, file, j, keep);
}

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
  if (!held && JournalPending(file)) {
    const Recovery settled = RecoverInterruptedWrite(fd, file);
    if (settled == Recovery::Failed || settled == Recovery::Blocked) return CommitResult::Failed;
  }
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
    // frequent change, then costs no more than its journal's own flush. Not so where that name
    // had other names too (a hard-link backup of the folder): CreateJournal removed it and took
    // the name anew, and the new name must last before the data changes.
    struct stat now;
    nameLasts = append && existed && js.st_nlink == 1 && ::fstat(own.fd(), &now) == 0 &&
                now.st_dev == js.st_dev && now.st_ino == js.st_ino;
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

#include "UndoJournal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AppendJournal.h"
#include "Journal.h"
#include "WriteLayer.h"

using namespace journals;

namespace {

// The undo journal: old bytes with a checksum of every piece of the new ones and a number of its
// own. The byte-by-byte journal keeps the other bytes themselves: a recovery writes it before its
// rollback.
constexpr char kMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '4'};
constexpr char kNewBytesMagic[8] = {'Q', 'L', 'N', 'J', 'R', 'N', 'L', '2'};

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the journal

bool journals::BuildUndoJournal(int fd, const FileBatch& batch, std::int64_t oldLength,
                                std::int64_t finalLength, ByteBuffer& out, std::vector<KeptRange>& kept,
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

// ---------------------------------------------------------------------------------------------
// Its recovery

bool journals::IsUndoJournal(const std::vector<std::uint8_t>& data) {
  for (const char* magic : {kMagic, kNewBytesMagic})
    if (data.size() >= 8 && std::memcmp(data.data(), magic, 8) == 0) return true;
  return IsAppendJournal(data);
}

Recovery journals::RecoverUndoJournal(int fd, FileHandle& jfd, const std::string& journal,
                                      const std::string& file, const std::vector<std::uint8_t>& data,
                                      std::size_t body, std::int64_t keep) {
  if (IsAppendJournal(data)) return RecoverAppendJournal(fd, jfd, journal, file, data, body, keep);
  UndoJournal j;
  if (!ReadUndoJournal(data, body, std::memcmp(data.data(), kMagic, 8) == 0, j))
    return EndJournal(jfd.fd(), journal) ? Recovery::Clean : Recovery::Failed;
  return RollBackUndo(fd, jfd, journal, file, j, keep);
}

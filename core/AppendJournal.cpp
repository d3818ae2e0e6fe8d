#include "AppendJournal.h"

#include <cstring>

#include "Journal.h"
#include "WriteLayer.h"

using namespace journals;

namespace {

// The append journal keeps the old length and a checksum of every piece of the bytes an append
// adds.
constexpr char kAppendMagic[8] = {'Q', 'L', 'N', 'A', 'P', 'N', 'D', '1'};
// The unit of an append journal's checksums (AppendJournal.h): a sector, or for an append of a few
// sectors (a gun or a load record) the undo journal's unit, so that what lies past the old length
// is told from a torn piece of the append within a unit there too. The journal of one record fits
// two sectors either way.
constexpr std::int64_t kFewSectors = 8 * kSector;
std::int64_t AppendUnitOf(std::int64_t added) {
  return added <= kFewSectors ? kUnit : kSector;
}

}  // namespace

void journals::BuildAppendJournal(const FileBatch& batch, std::int64_t oldLength, std::int64_t finalLength,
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

bool journals::IsAppendJournal(const std::vector<std::uint8_t>& data) {
  return data.size() >= 8 && std::memcmp(data.data(), kAppendMagic, 8) == 0;
}

// Undoes the append that an append journal (open as jfd, checksum verified, body bytes) describes:
// the file is cut back to its old length, unless it holds the whole append already. A journal
// that the program never writes is dropped; so is one beside a file of a length outside its two
// (cut or replaced since: the journal keeps none of its bytes). Bytes past the old length that
// neither the append nor its loss in a power cut leaves (zeros) keep the file as it is, and the
// journal is set aside.
Recovery journals::RecoverAppendJournal(int fd, FileHandle& jfd, const std::string& journal,
                                        const std::string& file, const std::vector<std::uint8_t>& data,
                                        std::size_t body, std::int64_t keep) {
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

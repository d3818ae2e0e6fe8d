#include "JournalInternals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <cerrno>
#include <random>

namespace journals {

std::uint64_t Hash(const std::uint8_t* p, std::size_t n) {
  return XXH3_64bits(p, n);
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

std::uint64_t JournalReader::Get(int bytes) {
  if (!ok_ || end_ - pos_ < static_cast<std::size_t>(bytes)) {
    ok_ = false;
    return 0;
  }
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += static_cast<std::size_t>(bytes);
  return v;
}

const std::uint8_t* JournalReader::Take(std::uint64_t n) {
  if (!ok_ || end_ - pos_ < n) {
    ok_ = false;
    return nullptr;
  }
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += static_cast<std::size_t>(n);
  return p;
}

std::uint64_t NextJournalNumber() {
  static std::uint64_t next = [] {
    std::random_device seed;
    return (static_cast<std::uint64_t>(seed()) << 32) ^ seed();
  }();
  if (next == 0) ++next;  // zero is the spoiled journal's
  return next++;
}

std::int64_t AllocatedOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

bool ReserveRoom(int jfd, std::int64_t bytes) {
  if (AllocatedOf(jfd) >= bytes) return true;
  int r;
  do r = ::fallocate(jfd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

std::string ByteFormPathOf(const std::string& journal) {
  return journal + ".new";
}

ByteBuffer& JournalBuffer() {
  static ByteBuffer buffer;
  return buffer;
}

// Checks the sector piece [p, q) that the file holds as `now`, against its old bytes `old`
// (nullptr: zeros, past the end an append started from) and the checksums of its units `sums`.
// With `rolledBack`, a rollback may have written it too (old bytes from the start); an append is
// only ever cut, never written back.
SectorHolds CheckSector(const std::uint8_t* now, const std::uint8_t* old, const std::uint8_t* sums,
                        std::int64_t p, std::int64_t q, std::int64_t unit, bool rolledBack) {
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

}  // namespace journals

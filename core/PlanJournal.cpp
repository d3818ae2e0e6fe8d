#include "PlanJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "JournalInternals.h"
#include "WriteLayer.h"

using namespace journals;

namespace {

constexpr char kMoveMagic[8] = {'Q', 'L', 'N', 'M', 'O', 'V', 'E', '2'};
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
}  // namespace

bool journals::IsPlanJournal(const std::vector<std::uint8_t>& data) {
  return data.size() >= sizeof kMoveMagic && std::memcmp(data.data(), kMoveMagic, sizeof kMoveMagic) == 0;
}

Recovery journals::FinishPlanJournal(int fd, int jfd, const std::string& journal,
                                     const std::vector<std::uint8_t>& data, std::size_t body) {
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
  // its journal into it without flushing the folder. So does a name taken anew from a file with
  // other names.
  if (!existed || js.st_nlink > 1) FlushFolderOf(journal);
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
  if (JournalPending(file)) {
    const Recovery settled = RecoverInterruptedWrite(fd, file);
    if (settled == Recovery::Failed || settled == Recovery::Blocked) return fail(CommitResult::Failed);
  }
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

#include "FileBatchCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "AppendJournal.h"
#include "JournalInternals.h"
#include "UndoJournal.h"
#include "WriteLayer.h"

using namespace journals;

namespace {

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
  if (!BuildUndoJournal(fd, batch, oldLength, finalLength, bytes, kept, unchanged))
    return CommitResult::Failed;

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

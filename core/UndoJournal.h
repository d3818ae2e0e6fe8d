// Changes in place, all or nothing: CommitFileBatch commits a FileBatch (any number of writes at
// byte offsets plus a final length) to a file that the caller holds open for writing under an
// exclusive lock. The bytes the change replaces or cuts off, with the file's length, are first
// kept in the file's journal and flushed; then the change is made and flushed, and the journal
// is emptied. A commit that is killed or loses its power before it ends leaves the journal, and
// the next open of the file puts the old bytes back before anyone reads. A change that replaces
// nothing and only adds bytes past the end (an append) keeps the old length in its journal
// instead, and the next open cuts off what a power cut left of it, unless it lasted whole.
//
// The undo journal (little-endian): "QLNJRNL4", the file's length before and after the change (8
// bytes each), the count of kept ranges (4 bytes), the unit of its checksums (4 bytes: 64) and the
// journal's own number (8 bytes: never that of the journal before it, which a series writes it
// over, so that its first sector alone never makes that one whole again); per range its offset
// and length (8 bytes each), its old bytes, and the XXH3 (64-bit) checksum of the new bytes of
// every unit piece of it (a piece of the range within one 64-byte unit of the file) up to the new
// length (the rest the change cuts off); last the XXH3 checksum of everything before it.
//
// An undo journal that the program never writes is dropped: no range, ranges out of offset order,
// overlapping or past the old length, or a cut whose bytes it does not keep. It describes the
// file only while the file's length is its old or its new length or between them (a growing
// write cut short, a rollback that writes back what a cut took off), only bytes the change cuts
// off are missing, and every sector (512 bytes) of the ranges holds its old bytes, its new ones
// (every unit matches its checksum), or is torn as a power cut tears a sector: new units up to
// the unit of the tear and old ones after it (a write cut short), or old ones up to it and new
// ones after it (a rollback cut short), the unit of the tear one that the change changes, old to
// its end or from its start. Any number of sectors may be torn; in place of them, one sector may
// hold anything else (a disk may scramble the sector it was writing). A sector whose new bytes are
// its old ones holds them, whatever a write or its rollback did: other bytes there are another
// program's. An undo journal that does not describe the file is set aside (Journal.h).
//
// Before a rollback writes over bytes that are not old, the recovery writes the journal in its
// byte-by-byte form beside it ("<file>.jnl.new", a new file of its own, flushed) and renames it
// over the journal: "QLNJRNL2", the two lengths, the count of ranges, 4 bytes 0; per range its
// offset and length, its old bytes and the bytes the file holds then where the change keeps
// them; last the checksum. A rollback cut short anywhere (inside a sector, with new bytes after
// its tear) is then checked byte by byte at the next open and finished. Where there is no room or
// no place for it, the rollback goes on without it, and a rollback cut short then is checked
// sector by sector, its tears as those of a write.
//
// The append journal: "QLNAPND1", the file's length before and after the append (8 bytes each),
// the count of checksums (4 bytes), their unit (4 bytes: 512, a sector, or 64 for an append of at
// most 8 sectors: what a power cut leaves of an append is told from other bytes by the zeros of
// its lost sectors, and the journal of one record fits two sectors), the journal's own number (8
// bytes), the XXH3 checksum of the new bytes of every unit piece from the old length to the new
// one, and the checksum of everything before it. It describes the file only at a length from the
// old one to the new one; beside a file of another length (cut or replaced since) it is dropped,
// for it keeps no byte of the file. A file that holds the whole append keeps it; otherwise the
// append is cut off, where every sector of it holds its new bytes, zeros (a power cut that kept
// the new length and lost the bytes), or is torn between the two: new units up to the tear, zeros
// after it. Anything else, in one sector as in many (another program's append), keeps the file as
// it is, and the journal is set aside. An append's journal is ended without a flush (a file that holds
// the whole append is left alone by it), so that an append costs its journal's flush and the
// journal's emptying; a change that writes no journal makes the end last first
// (FlushEndedJournal).
//
// Where the folder cannot take a journal (no write permission there) but the file is writable,
// a commit writes in place without one, flushed; a kill in that write is not covered. So does an
// append where a link or a folder lies under the journal's name.
#pragma once

#include <string>

#include "FileBatch.h"
#include "Journal.h"

// A run of commits to one file (the pieces of a copy) that keeps the file's journal open from
// one commit to the next. Each commit writes its journal over the one before, and ends it by
// spoiling its start (its fixed fields with its number zeroed, flushed) rather than emptying and
// removing it: the journal's blocks are written again in place instead of being given back and
// taken anew, and its name lasts from the first commit on. A spoiled journal describes no change:
// an open after a crash between two commits drops it. End empties it, keeping its room, as a lone
// commit does. The caller holds the file's exclusive lock for as long as the series has a journal;
// a commit that fails lets the series go, and the next one starts it again.
class JournalSeries {
 public:
  JournalSeries() = default;
  ~JournalSeries() { End(); }
  JournalSeries(const JournalSeries&) = delete;
  JournalSeries& operator=(const JournalSeries&) = delete;

  // Empties the journal and keeps its room; false (errno set) when it could not be emptied (its
  // spoiled start still keeps it from undoing anything).
  bool End();

 private:
  friend CommitResult CommitFileBatch(int fd, const std::string& file, const FileBatch& batch,
                                      JournalSeries* series);
  // Closes the journal without touching it (it may describe a change that must stay pending).
  void LetGo();

  int fd_ = -1;  // the spoiled journal, or -1
  std::string journal_;
  std::int64_t room_ = 0;  // the room it kept before the series
};

// Commits the batch to the file open as fd, which the caller holds for reading and writing under
// an exclusive lock (OpenFileRetry with WriteOpenMode). file names it (for the journal's place).
// With a series, the journal stays open for the series' next commit. A journal left by an earlier
// change is settled first.
CommitResult CommitFileBatch(int fd, const std::string& file, const FileBatch& batch,
                             JournalSeries* series = nullptr);

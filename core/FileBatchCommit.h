// Changes in place, all or nothing: CommitFileBatch commits a FileBatch (any number of writes at
// byte offsets plus a final length) to a file that the caller holds open for writing under an
// exclusive lock. The bytes the change replaces or cuts off, with the file's length, are first
// kept in the file's journal and flushed; then the change is made and flushed, and the journal
// is emptied. A commit that is killed or loses its power before it ends leaves the journal, and
// the next open of the file puts the old bytes back before anyone reads. A change that replaces
// nothing and only adds bytes past the end (an append) keeps the old length in its journal
// instead, and the next open cuts off what a power cut left of it, unless it lasted whole.
//
// Where the folder cannot take a journal (no write permission there) but the file is writable,
// a commit writes in place without one, flushed; a kill in that write is not covered. So does an
// append where a link or a folder lies under the journal's name.
#pragma once

#include <cstdint>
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

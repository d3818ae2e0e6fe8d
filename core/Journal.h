// The side files of a data file and what its journals share. A file's journal, "<file>.jnl"
// beside its real path, describes a change of the file that has begun and not ended: an undo
// journal (UndoJournal.h) the bytes to put back, an append journal (AppendJournal.h) the length an
// append started from, a plan journal (PlanJournal.h) the moves of a compaction to finish. Every
// journal ends with the XXH3 (64-bit) checksum of everything before it, is written whole and
// flushed (its name too) before its change begins, and is emptied on the disk once the change
// has ended; an emptied journal (length 0) describes no change and may keep blocks of the disk for
// the next one.
//
// The next open of the file by the record-file routines (of any program that uses them) settles a
// journal left by a change that was killed or lost its power before it ended, before anyone reads
// (RecoverInterruptedWrite):
// - A journal that is incomplete or whose checksum fails was never followed by a change of the file
//   and is dropped; so is one that the program never writes (its kind tells which).
// - A journal that describes the file as its change or its undoing cut short may leave it is
//   followed: the change is undone, or a compaction finished.
// - A journal that keeps bytes of the file but no longer describes it (the file was changed or
//   replaced by other means since) is set aside beside it as "<journal>.damaged" (or with "-2",
//   "-3", ... where that name is taken), never deleted, and the operator is told which file was
//   changed since the interrupted write (TakeSetAsideJournals). The file opens as it is.
// - A journal far larger than any the program writes is not read: it is set aside likewise,
//   without a word, and the file opens as it is.
// - A link or a folder under the journal's name is none of the program's journals.
//
// Side files ("<file>.jnl.new", and the temporary files of a whole file's save, WholeFileSave.h)
// are always new files of their own: a file left under the name is removed first and the name
// taken only when nothing is there, so that nothing is written through a name that the program
// did not create. A file with other names under the
// journal's name is read (a journal of the program's that someone gave a second name still puts
// its file back), but never written: ending it removes the name, and a change takes the name anew.
#pragma once

#include <string>
#include <vector>

#include "FileHandle.h"

// The file's path with its symbolic links resolved (as given when it does not exist).
std::string RealPathOf(const std::string& file);
// The journal of a file: its real path with ".jnl" appended.
std::string JournalPathOf(const std::string& file);
// True when the file has a journal, that is an interrupted in-place change: a regular file that
// is not empty.
bool JournalPending(const std::string& file);
// Makes the end of the file's ended journal last on the disk (an append ends its journal without
// waiting for the disk), before a change of the file that writes no journal of its own.
void FlushEndedJournal(const std::string& file);
// Removes a file's journal and side file without looking at them (for a file that is being
// deleted or emptied anyway). The caller holds the file's exclusive lock or has deleted it.
void DiscardSideFiles(const std::string& file);

// True when fd (locked by the caller) is the file that the path names now. A file replaced by
// a rename while the caller waited for its lock is no longer the one the path names.
bool IsFileAtPath(int fd, const std::string& path);

enum class CommitResult {
  Done,      // the change is made and on the disk
  DiskFull,  // the disk (or the file size limit) is full: the file is as it was
  Failed,    // an I/O error: the file is as it was, or its journal puts it back at the next open
};

enum class Recovery {
  Clean,       // no interrupted change (a journal that described none was dropped or set aside)
  RolledBack,  // an interrupted change was undone
  Finished,    // an interrupted compaction was carried to its end, or an append found whole
  Failed,      // an interrupted change could not be settled now (the journal stays)
  Blocked,     // the journal could not be acted on where it lies (JournalBlockedWhy): the file
               // and its journal stay as they are
};

// Undoes an interrupted change of the file open as fd (read and write, exclusive lock held), or
// finishes an interrupted compaction.
Recovery RecoverInterruptedWrite(int fd, const std::string& file);
// The same for a file given by name: opens it for reading and writing, takes its exclusive lock
// without waiting and recovers it. True when nothing is left to settle; false when the file could
// not be opened or locked (another program holds it) or the change could not be settled.
bool RecoverFileIfInterrupted(const std::string& file);
// Why the last recovery of the file could not act on its journal, which stays beside it: the
// file, or the folder where the journal is emptied, removed or set aside, may not be written, or
// the disk is full or read-only. Empty when it could, or was not tried for want of a lock. Such a
// file can still be read as it stands; a change of it is refused.
std::string JournalBlockedWhy(const std::string& file);

// A journal that no longer describes its file (the file was changed by other means since the
// write it describes was interrupted), set aside beside it: the file and the journal's new name.
struct SetAsideJournal {
  std::string file;
  std::string keptAs;
};
// The journals set aside since the last call, for the operator to be told; true when there are.
std::vector<SetAsideJournal> TakeSetAsideJournals();
bool SetAsideJournalsToTell();

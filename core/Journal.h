// The side files of a data file and what its journals share. A file's journal, "<file>.jnl"
// beside its real path, describes a change of the file that has begun and not ended: an undo
// journal (UndoJournal.h) the bytes to put back, an append journal (UndoJournal.h) the length an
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
// Side files ("<file>.new", "<file>.jnl.new") are always new files of their own: a file left under
// the name is removed first and the name taken only when nothing is there, so that nothing is
// written through a name that the program did not create. A file with other names under the
// journal's name is read (a journal of the program's that someone gave a second name still puts
// its file back), but never written: ending it removes the name, and a change takes the name anew.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileHandle.h"

// The file's path with its symbolic links resolved (as given when it does not exist).
std::string RealPathOf(const std::string& file);
// The journal of a file: its real path with ".jnl" appended.
std::string JournalPathOf(const std::string& file);
// The side file that ReplaceFileContents renames over a file: its real path with ".new".
std::string SidePathOf(const std::string& file);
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

// ---------------------------------------------------------------------------------------------
// For the kinds of journal (UndoJournal.cpp, PlanJournal.cpp) and the whole-file replacement.
namespace journals {

// A disk sector of the file, which a power cut leaves with its old or its new bytes, or torn:
// its new bytes up to the tear and its old ones after it (or the other way round, where a
// rollback writes old bytes over new ones). A killed write never ends inside one of it (the
// system copies a write into the page cache a page at a time).
inline constexpr std::int64_t kSector = 512;
// The largest journal the program writes for a file of no length: the old bytes of a copy's
// piece of records with their checksums (about 9 MB) fit many times over. A compaction's plan
// grows with its file (24 bytes a move), so the bound grows by an eighth of the file's length.
inline constexpr std::int64_t kLargestJournal = std::int64_t{64} << 20;

// The journals' checksum: XXH3 (64 bits).
std::uint64_t Hash(const std::uint8_t* p, std::size_t n);
// Little-endian fields.
std::uint64_t Get64(const std::uint8_t* p);
void Put64At(std::uint8_t* p, std::uint64_t v);
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v);
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v);

// Reads the journal's fields in order; any read past its end makes it invalid.
class JournalReader {
 public:
  JournalReader(const std::vector<std::uint8_t>& data, std::size_t end) : data_(data), end_(end) {}
  bool ok() const { return ok_; }
  std::uint64_t Get(int bytes);
  const std::uint8_t* Take(std::uint64_t n);
  bool AtEnd() const { return pos_ == end_; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t end_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The number of a new journal: never that of the journal before it (nor zero, a spoiled
// journal's). A series writes each journal over the last one, so a journal's first sector may be
// all that reaches the disk of it before a power cut; with a number of its own there (covered by
// its checksum), the rest of the journal before it can never pass for this one.
std::uint64_t NextJournalNumber();

// The bytes of the disk that the file holds.
std::int64_t AllocatedOf(int fd);
// Gives the (empty) journal at least `bytes` of the disk without changing its length, so that
// the next journal written into it needs no free space.
bool ReserveRoom(int jfd, std::int64_t bytes);
// The side file in which a recovery writes the undo journal's byte-by-byte form, renamed over it.
std::string ByteFormPathOf(const std::string& journal);

CommitResult FailureOf(int e);

// Creates the journal of a change of the file that st describes, or opens the emptied one that
// keeps room for it (never a journal that holds a change: that is settled first); empty (errno
// set) when the folder takes none. Whoever may change the file may read its journal.
FileHandle CreateJournal(const std::string& journal, const struct stat& st);
// Gives a journal (or its byte-by-byte form) the mode and group of the file that st describes.
void ShareJournal(int jfd, const struct stat& st);
// Creates a side file as a new file of its own (mode 0600): a regular file left under its name is
// removed first, and the name is then taken only when nothing is there (a link or a folder under
// it stays and nothing is created). Empty (errno set) when the folder takes none.
FileHandle CreateSideFile(const std::string& side);
// Writes the journal whole and makes it and its name last (unless it lasts already) before
// anything of the file changes. On failure it is ended again, keeping `keep` bytes of room (errno
// kept).
bool WriteJournal(int jfd, const std::string& journal, const std::uint8_t* bytes, std::size_t size,
                  std::int64_t keep, bool nameLasts = false);
// Ends a journal that no longer describes a pending change: empties it on the disk first, so
// that it can never undo a finished change even if its removal is lost. With `keep` bytes to
// keep, the emptied journal stays with that much of the disk for the next change; otherwise it
// is removed. Unflushed (an append's journal, which a file holding the whole append leaves
// alone) it is emptied or removed without waiting for the disk.
bool EndJournal(int jfd, const std::string& journal, std::int64_t keep = 0, bool flushed = true);
// Sets a journal that does not describe its file aside beside it, under a name of its own, never
// over another file; the folder is flushed. With `tell`, the operator is told at the file's next
// open.
bool SetAside(const std::string& journal, const std::string& file, bool tell);

// The journal (read whole into data, checksum verified, body: the bytes before the checksum) of
// the file open as fd, open itself as jfd, handed to its kind: an undo, byte-by-byte or append
// journal (UndoJournal.cpp), or a compaction's plan (PlanJournal.cpp). `keep`: the room the
// journal keeps once it ends.
bool IsUndoJournal(const std::vector<std::uint8_t>& data);
Recovery RecoverUndoJournal(int fd, FileHandle& jfd, const std::string& journal, const std::string& file,
                            const std::vector<std::uint8_t>& data, std::size_t body, std::int64_t keep);
bool IsPlanJournal(const std::vector<std::uint8_t>& data);
Recovery FinishPlanJournal(int fd, int jfd, const std::string& journal, const std::vector<std::uint8_t>& data,
                           std::size_t body);
// RecoverInterruptedWrite, with the room an ended journal keeps.
Recovery Recover(int fd, const std::string& file, std::int64_t keep);

}  // namespace journals

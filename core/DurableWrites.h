// Changes to data files that survive a killed program or a power cut: after either, a file holds
// its old content or its new content, never a mix, and a change reported done is on the disk.
//
// Four ways to change a file, each all or nothing:
//
// - CommitFileBatch: a change in place (any number of writes at byte offsets plus a final length)
//   of a file that the caller holds open for writing under an exclusive lock. The bytes the change
//   replaces or cuts off, with the file's length, are first kept in the file's journal, a side
//   file "<file>.jnl" beside it, and flushed; then the change is made and flushed, and the
//   journal is emptied and removed. A commit that is killed or loses its power before it ends
//   leaves the journal, and the next open of the file by the record-file routines (of any
//   program that uses them) puts the old bytes back before anyone reads (RecoverInterruptedWrite).
//   Writes past the file's end replace nothing and need no journal: a cut-short write there
//   leaves a tail shorter than a record, which every record count ignores.
//
// - CommitRecordMoves: a compaction of a file of fixed-size records, the deletion's change:
//   whole records copied from places at or past the file's new end into places before it, then
//   the file cut to its new length. Its journal (same side file) keeps the plan, not bytes:
//   which record goes where, with a checksum of every moved record, and the lengths. Since no
//   move overwrites a record that another move reads, and the cut comes only once every move is
//   flushed, an interrupted compaction is finished forward from its sources at the next open
//   (RecoverInterruptedWrite). It needs a few bytes of disk per moved record and one record of
//   memory; a compaction that only cuts the file needs no journal and no free space at all.
//   So that records can be deleted on a disk without a free byte, the journal keeps its room:
//   once a change has ended it stays, emptied (length 0, which describes no change), with
//   blocks of the disk allocated for the plan of the largest compaction of its file, and every
//   write of records that grows a file takes that room before it is needed (KeepJournalRoom).
//
// - ReplaceFileContents: the whole content of a small file written to a side file "<file>.new",
//   flushed, renamed over the file and the folder flushed. The file keeps its owner and mode.
//
// - Plain appends: a FileBatch whose writes all lie past the end goes straight to the file and is
//   flushed before the commit reports it done.
//
// The journal format (little-endian): "QLNJRNL4", the file's length before and after the change
// (8 bytes each), the count of kept ranges (4 bytes), the sector size (4 bytes, 512) and the
// journal's own number (8 bytes: never that of the journal before it, which a series writes it
// over, so that its first sector alone never makes that one whole again); per range its offset
// and length (8 bytes each), its old bytes, and the XXH3 (64-bit) checksum of the new bytes of
// every sector of it (a piece of the range within one 512-byte sector of the file) up to the new
// length (the rest the change cuts off); last the XXH3 checksum of everything before it.
//
// A journal that is incomplete or whose checksum fails was never followed by a change of the file
// and is dropped; so is one that the program never writes: no range, ranges out of offset order,
// overlapping or past the old length, or a cut whose bytes it does not keep. A journal describes
// the file only while the file's length is its old or its new length or between them (a growing
// write cut short, a rollback that writes back what a cut took off), every sector of the ranges
// holds its old bytes or matches its new checksum, but for one sector that a write cut short
// left torn (anywhere: a power cut may keep later sectors of the same write), and only bytes the
// change cuts off are missing. A journal that does not describe the file (changed or replaced
// meanwhile by other means) is dropped and the file left alone.
//
// Before a rollback writes over bytes that are not old, the recovery writes the journal in its
// byte-by-byte form beside it ("<file>.jnl.new", flushed) and renames it over the journal: the
// layout of "QLNJRNL2" below, with the bytes the file holds then in place of the new ones. A
// rollback cut short anywhere (inside a sector, with new bytes after its tear) is then checked
// byte by byte at the next open and finished. Journals of earlier versions are still rolled back:
// "QLNJRNL3" (as "QLNJRNL4" without the number), "QLNJRNL2" (the new bytes themselves instead of
// their checksums, XXH3, 4 reserved bytes for the sector size; checked byte by byte) and
// "QLNJRNL1" (the same with FNV-1a).
//
// The journal of a compaction: "QLNMOVE2", the record size, the file's length before and after
// it (8 bytes each), the count of moves (4 bytes) and 4 reserved bytes; per move the record
// numbers it goes to and comes from and the XXH3 checksum of the moved record (8 bytes each);
// last the checksum of everything before it. Finishing it copies every move whose place does
// not hold its record yet; every such source must still be whole in the file and match its
// checksum, or the journal is dropped and the file left alone. A plan that the program never
// writes (no move, a place or a source twice, a source before the new end) is refused likewise.
//
// Compaction journals of an earlier version ("QLNMOVE1": the same fields with 64-bit FNV-1a
// checksums) are recovered as well. A journal far larger than any the program writes is not
// read: it is set aside as "<journal>.damaged" and the file opens as it is. A link or a folder
// under the journal's name is none of the program's journals.
//
// Where the folder cannot take a journal (no write permission there) but the file is writable,
// a commit writes in place without one, flushed; a kill in that write is not covered.
//
// Every change goes through the write layer below (WriteBytesAt, FlushFile, ...), which a test
// can watch and cut short through a WriteLayerHook.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Side files

// The file's path with its symbolic links resolved (as given when it does not exist).
std::string RealPathOf(const std::string& file);
// The journal of a file: its real path with ".jnl" appended.
std::string JournalPathOf(const std::string& file);
// The side file that ReplaceFileContents renames over a file: its real path with ".new".
std::string SidePathOf(const std::string& file);
// True when the file has a journal, that is an interrupted in-place change: a regular file that
// is not empty.
bool JournalPending(const std::string& file);
// Takes the room on the disk for the journal of the largest compaction of the file open as fd
// (exclusive lock held; records of recordSize bytes), unless its journal has it already: an
// empty journal with that many bytes allocated. Nothing when the folder takes no journal or the
// disk has no room left.
void KeepJournalRoom(int fd, const std::string& file, std::int64_t recordSize);
// Makes the end of the file's ended journal last on the disk (an append ends its journal without
// waiting for the disk), before a change of the file that writes no journal of its own.
void FlushEndedJournal(const std::string& file);
// Removes a file's journal and side file without looking at them (for a file that is being
// deleted or emptied anyway). The caller holds the file's exclusive lock or has deleted it.
void DiscardSideFiles(const std::string& file);

// True when fd (locked by the caller) is the file that the path names now. A file replaced by
// a rename while the caller waited for its lock is no longer the one the path names.
bool IsFileAtPath(int fd, const std::string& path);

// ---------------------------------------------------------------------------------------------
// All-or-nothing changes in place

// A change of a file collected in memory and committed at once by CommitFileBatch: any writes
// at byte offsets and a final length, read back through the batch as the commit will leave the
// file (a rename of several headers, a record rewritten in place). Its journal keeps the old
// bytes of everything it replaces or cuts off, so it needs as much free disk and memory as it
// changes (a range it would write as it stands is left out); a compaction of records goes
// through CommitRecordMoves instead.
//
//   FileHandle h = OpenFileRetry(file, WriteOpenMode);   // exclusive, recovered
//   FileBatch batch;
//   batch.Read(h.fd(), (j - 1) * size, buffer, size);   // record j as the batch leaves it
//   batch.Write((i - 1) * size, buffer, size);          // record j copied to place i
//   batch.SetLength(last * size);                       // the file cut after record last
//   CommitResult r = CommitFileBatch(h.fd(), file, batch);
class FileBatch {
 public:
  // Puts size bytes at offset (>= 0); a later write over the same bytes wins.
  void Write(std::int64_t offset, const void* data, std::size_t size);
  // The same without a copy of the bytes, where they touch no other write of the batch: the
  // batch refers to the caller's bytes, which must stay as they are while the batch lives.
  void WriteUncopied(std::int64_t offset, const void* data, std::size_t size);
  // The file ends at length bytes (>= 0) once the batch is committed, whatever the order of
  // the calls: the writes apply first, bytes of them past the length are dropped, and a file
  // shorter than the length is extended with zero bytes. Without it the file ends at its old
  // end or after the last write, whichever is later.
  void SetLength(std::int64_t length);

  // Reads size bytes at offset as the file will be once the batch is committed: the file's
  // bytes (read through fd) with the batch's writes and length over them. The number of bytes
  // read, fewer at that end; -1 (errno set) when the file could not be read.
  std::int64_t Read(int fd, std::int64_t offset, void* dest, std::size_t size) const;

  bool Empty() const { return writes_.empty() && !length_; }
  // The file's length after the commit, for a file now of fileLength bytes.
  std::int64_t FinalLength(std::int64_t fileLength) const;

  // The bytes of one write: the batch's own, or the caller's (WriteUncopied).
  class Run {
   public:
    explicit Run(std::vector<std::uint8_t> own) : own_(std::move(own)) {}
    Run(const std::uint8_t* data, std::size_t size) : shared_(data), size_(size) {}
    const std::uint8_t* data() const { return shared_ ? shared_ : own_.data(); }
    std::size_t size() const { return shared_ ? size_ : own_.size(); }
    // The bytes as the batch's own, to be changed.
    std::vector<std::uint8_t>& Own() {
      if (shared_) {
        own_.assign(shared_, shared_ + size_);
        shared_ = nullptr;
      }
      return own_;
    }

   private:
    std::vector<std::uint8_t> own_;
    const std::uint8_t* shared_ = nullptr;
    std::size_t size_ = 0;
  };

  // The writes, disjoint and in offset order (adjacent writes are merged).
  const std::map<std::int64_t, Run>& Writes() const { return writes_; }

 private:
  std::map<std::int64_t, Run> writes_;
  std::optional<std::int64_t> length_;
};

enum class CommitResult {
  Done,      // the change is made and on the disk
  DiskFull,  // the disk (or the file size limit) is full: the file is as it was
  Failed,    // an I/O error: the file is as it was, or its journal puts it back at the next open
};

// A run of commits to one file (the pieces of a copy) that keeps the file's journal open from
// one commit to the next. Each commit writes its journal over the one before, and ends it by
// spoiling its start (its fixed fields with its number zeroed, flushed) rather than emptying and
// removing it: the journal's blocks are
// written again in place instead of being given back and taken anew, and its name lasts from
// the first commit on. A spoiled journal describes no change: an open after a crash between
// two commits drops it. End empties it, keeping its room, as a lone commit does. The caller
// holds the file's exclusive lock for as long as the series has a journal; a commit that fails
// lets the series go, and the next one starts it again.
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
// With a series, the journal stays open for the series' next commit.
CommitResult CommitFileBatch(int fd, const std::string& file, const FileBatch& batch,
                             JournalSeries* series = nullptr);

// One move of a compaction: record `from` (1-based) copied whole to the place of record `to`.
struct RecordMove {
  std::int64_t to;
  std::int64_t from;
};

// What a compaction that did not end Done left behind.
struct MoveCommitInfo {
  bool refused = false;  // the plan does not fit the file: nothing was done
  bool changed = false;  // the file itself was written to (or cut) before the failure
  int error = 0;         // errno of the failure
};

// Copies records of recordSize bytes as the moves say, then cuts the file to newLength, in the
// file open as fd (read and write, exclusive lock held). Every source must lie whole in the file
// at or past newLength, every place below newLength, no place twice, and newLength no longer
// than the file (otherwise Failed and refused, nothing done). DiskFull and an error before the
// first move leave the file as it was (changed false); after it (Failed with
// JournalPending(file)) the journal finishes the compaction at the next open.
CommitResult CommitRecordMoves(int fd, const std::string& file, std::int64_t recordSize,
                               const std::vector<RecordMove>& moves, std::int64_t newLength,
                               MoveCommitInfo* info = nullptr);

enum class Recovery {
  Clean,       // no interrupted change (a journal that described none was dropped)
  RolledBack,  // an interrupted change was undone
  Finished,    // an interrupted compaction was carried to its end
  Failed,      // an interrupted change could not be settled now (the journal stays)
};

// Undoes an interrupted change of the file open as fd (read and write, exclusive lock held), or
// finishes an interrupted compaction.
Recovery RecoverInterruptedWrite(int fd, const std::string& file);
// A journal that no longer describes its file (the file was changed by other means since the
// write it describes was interrupted), set aside beside it: the file and the journal's new name.
struct SetAsideJournal {
  std::string file;
  std::string keptAs;
};
// The journals set aside since the last call, for the operator to be told; true when there are.
std::vector<SetAsideJournal> TakeSetAsideJournals();
bool SetAsideJournalsToTell();
// The same for a file given by name: opens it for reading and writing, takes its exclusive lock
// without waiting and recovers it. True when nothing is left to settle; false when the file could
// not be opened or locked (another program holds it) or the change could not be settled.
bool RecoverFileIfInterrupted(const std::string& file);

// ---------------------------------------------------------------------------------------------
// Whole-file replacement

enum class ReplaceResult {
  Done,
  DiskFull,     // the file is as it was
  Failed,       // the file is as it was
  NotPossible,  // the file cannot be replaced keeping what it is (the folder takes no side
                // file, its owner cannot be kept, or it has other names): nothing was done
};

// Replaces the content of the file open as fd (exclusive lock held) by size bytes of data.
ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size);

// ---------------------------------------------------------------------------------------------
// The write layer

// Writes size bytes at offset; the number written. Fewer when the disk or the file size limit is
// full or an error occurred; errno then says which.
std::size_t WriteBytesAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// Flushes the file's data (and the metadata needed to read it) to the disk.
bool FlushFile(int fd);
// Flushes the file's data and all of its metadata (owner, mode) to the disk.
bool FlushFileAll(int fd);
// Flushes the folder that holds the path, so that names created, renamed or removed there last.
bool FlushFolderOf(const std::string& path);
// Cuts (or extends) the file to length bytes.
bool CutFile(int fd, std::int64_t length);
// Renames a file over another in the same folder.
bool RenameFile(const std::string& from, const std::string& to);
// Gives a file a second name in the same folder; never replaces a file of that name (EEXIST).
bool LinkFile(const std::string& from, const std::string& to);
// Removes a file (true when it is gone or was never there).
bool RemoveFile(const std::string& path);

// What a test sees of the write layer.
enum class WriteStep { Write, Flush, FlushFolder, Cut, Rename, Remove, Link };
enum class StepAction {
  Do,       // go on
  Skip,     // a flush only: count it done without flushing
  Stop,     // fail the step with EIO, doing nothing
  NoSpace,  // fail the step with ENOSPC, doing nothing (a full disk)
};

class WriteLayerHook {
 public:
  virtual ~WriteLayerHook() = default;
  // Called before every step: fd is the file's (-1 for Rename, Remove and Link), offset and size are
  // the write's; for a Cut, offset is the new length (else both 0). Lowering size on a Write makes the layer
  // write only that many bytes and then fail the write with EIO, as a write cut short by a power cut.
  virtual StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) = 0;
};

// The hook for every later step; nullptr for none. Tests only.
void SetWriteLayerHook(WriteLayerHook* hook);

// Compactions of a file of fixed-size records, all or nothing: CommitRecordMoves makes the
// deletion's change, whole records copied from places at or past the file's new end into places
// before it, then the file cut to its new length. Its journal keeps the plan, not bytes: which
// record goes where, with a checksum of every moved record, and the lengths. Since no move
// overwrites a record that another move reads, and the cut comes only once every move is flushed,
// an interrupted compaction is finished forward from its sources at the next open. It needs a few
// bytes of disk per moved record and one record of memory; a compaction that only cuts the file
// needs no journal and no free space at all. So that records can be deleted on a disk without a
// free byte, the journal keeps its room: once a change has ended it stays, emptied (length 0,
// which describes no change), with blocks of the disk allocated for the plan of the largest
// compaction of its file, and every write of records that grows a file takes that room before it
// is needed (KeepJournalRoom).
//
// The plan journal (little-endian): "QLNMOVE2", the record size, the file's length before and
// after the compaction (8 bytes each), the count of moves (4 bytes) and 4 reserved bytes; per move
// the record numbers it goes to and comes from and the XXH3 checksum of the moved record (8 bytes
// each); last the checksum of everything before it. Finishing it copies every move whose place
// does not hold its record yet; every such source must still be whole in the file and match its
// checksum, and the file's length must lie between the two, or the journal is dropped (it keeps no
// byte of the file) and the file left alone. A plan that the program never writes (no move, a
// place or a source twice, a source before the new end) is refused likewise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Journal.h"

// Takes the room on the disk for the journal of the largest compaction of the file open as fd
// (exclusive lock held; records of recordSize bytes), unless its journal has it already: an
// empty journal with that many bytes allocated. Nothing when the folder takes no journal or the
// disk has no room left.
void KeepJournalRoom(int fd, const std::string& file, std::int64_t recordSize);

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

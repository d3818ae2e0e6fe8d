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
// The write layer's own (JournalInternals.h): only its sources include it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FileBatch.h"
#include "JournalInternals.h"

namespace journals {

// A range of the file that a change replaces or cuts off; its old bytes lie in the journal.
struct KeptRange {
  std::int64_t offset;
  std::int64_t length;
  std::size_t at;  // where its old bytes begin in the journal
};

// Writes the journal of the change into `out`: the old bytes of every range the change touches,
// read once from the file, with a checksum of every unit piece of the part it keeps. A range
// whose bytes the change leaves as they are (a record copied again) is left out and goes to
// `unchanged`. False (errno set) when the file could not be read.
bool BuildUndoJournal(int fd, const FileBatch& batch, std::int64_t oldLength, std::int64_t finalLength,
                      ByteBuffer& out, std::vector<KeptRange>& kept,
                      std::vector<std::pair<std::int64_t, std::int64_t>>& unchanged);

}  // namespace journals

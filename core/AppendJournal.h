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
// it is, and the journal is set aside. An append's journal is ended without a flush (a file that
// holds the whole append is left alone by it), so that an append costs its journal's flush and
// the journal's emptying; a change that writes no journal makes the end last first
// (FlushEndedJournal).
//
// The write layer's own (JournalInternals.h): only its sources include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileBatch.h"
#include "JournalInternals.h"

namespace journals {

// Writes the journal of an append into `out`: the old and the new length and a checksum of every
// unit piece of the bytes [oldLength, finalLength) as the batch leaves them (zeros where it
// writes none).
void BuildAppendJournal(const FileBatch& batch, std::int64_t oldLength, std::int64_t finalLength,
                        ByteBuffer& out);

// An append journal (its magic), and its recovery: the file cut back to the old length, unless it
// holds the whole append already (RecoverUndoJournal's arguments).
bool IsAppendJournal(const std::vector<std::uint8_t>& data);
Recovery RecoverAppendJournal(int fd, FileHandle& jfd, const std::string& journal, const std::string& file,
                              const std::vector<std::uint8_t>& data, std::size_t body, std::int64_t keep);

}  // namespace journals

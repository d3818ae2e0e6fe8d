// Deleting records from a test, gun or load file, keeping the file dense: the records listed
// are marked deleted, the last live records are moved forward into the holes, and the file is
// cut after the last live record (a file with none left is removed). Record numbers of moved
// records change.
//
// The whole deletion is one change under one exclusive lock: the record count, the moves and
// the new length are worked out from the file as the lock holds it, and committed at once
// through the file's journal (CommitRecordMoves), which holds the plan: a kill or a power cut
// half-way leaves the old file or a deletion that the next open of the file finishes. It needs
// no free disk in a file the program has written to (the journal keeps the room of its plan) and
// one record of memory; on a disk too full for the plan of a file that has no room kept,
// nothing is deleted and the box says so. A failure says "No record was deleted." and why
// unless the file was changed. The file is never cut or removed on a count that could not be
// made. Records pass through a buffer of the deletion's own (never CurrentTest, CurrentGun or
// CurrentLoad).
#pragma once

#include <functional>
#include <string>

#include "PrjConst.h"
#include "RecordCompaction.h"

enum class StoredKind { Tests, Guns, Loads };

// Deletes the records that `selection` lists (by their attached numbers) from the file and
// compacts it. Every failure is shown in an error box (OK); `beforeBox` runs first (the caller
// puts the cursor back). FileErrorState is set on failure.
void DeleteStoredRecords(const std::string& file, StoredKind kind, const TSelectionList& selection,
                         const std::function<void()>& beforeBox = {});

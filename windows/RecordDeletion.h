// Deleting records from a test, gun or load file, keeping the file dense: the records listed
// are marked deleted, the last live records are moved forward into the holes, and the file is
// cut after the last live record (a file with none left is removed). Record numbers of moved
// records change.
//
// The whole deletion is one change under one exclusive lock: the record count, the moves and
// the new length are worked out from the file as the lock holds it, and committed at once
// through the file's journal, so a failure or a kill half-way leaves the file as it was; the
// file is never cut or removed on a count that could not be made. Records pass through a buffer
// of the deletion's own (never CurrentTest, CurrentGun or CurrentLoad).
#pragma once

#include <functional>
#include <string>

#include "PrjConst.h"

enum class StoredKind { Tests, Guns, Loads };

// The moves of a compaction worked out on the deleted bytes of records 1..count (index 0
// unused): the marks are applied, then each hole below the last live record takes the last live
// record. moves holds (to, from) pairs in order; last is the number of the last live record
// afterwards (0 when none is left).
struct TCompactionPlan {
  std::vector<std::pair<int, int>> moves;
  int last = 0;
};
TCompactionPlan PlanCompaction(std::vector<std::uint8_t> deleted, const std::vector<int>& marks);

// Deletes the records that `selection` lists (by their attached numbers) from the file and
// compacts it. Every failure is shown in an error box (OK); `beforeBox` runs first (the caller
// puts the cursor back). FileErrorState is set on failure.
void DeleteStoredRecords(const std::string& file, StoredKind kind, const TSelectionList& selection,
                         const std::function<void()>& beforeBox = {});

// The plan of a compaction of a record file: the marked records become holes, each hole below
// the last live record takes the last live record, and the file ends after the last live one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DurableWrites.h"

// The moves worked out on the deleted bytes of records 1..count (index 0 unused): the marks are
// applied, then each hole below the last live record takes the last live record. moves holds
// (to, from) pairs in order; last is the number of the last live record afterwards (0 when none
// is left). Only holes of deleted byte 7 are filled; records of another deleted byte stay where
// they are. Only live records move: once no live record is left at or after a hole, the live
// records are where they end and the rest lies past the new end. Every source lies past `last`
// and every place before it, so the moves never read what another move wrote.
struct TCompactionPlan {
  std::vector<std::pair<int, int>> moves;
  int last = 0;
};
TCompactionPlan PlanCompaction(std::vector<std::uint8_t> deleted, const std::vector<int>& marks);

// The plan's moves as CommitRecordMoves takes them.
std::vector<RecordMove> RecordMovesOf(const TCompactionPlan& plan);

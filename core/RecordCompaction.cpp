#include "RecordCompaction.h"

#include "Records.h"

TCompactionPlan PlanCompaction(std::vector<std::uint8_t> del, const std::vector<int>& marks) {
  const int count = static_cast<int>(del.size()) - 1;
  TCompactionPlan plan;
  if (count < 1) return plan;
  int n = 0;  // the last live record before the deletion
  for (int j = count; j >= 1; --j)
    if (del[static_cast<std::size_t>(j)] == 0) {
      n = j;
      break;
    }
  for (int r : marks)
    if (r >= 1 && r <= count) del[static_cast<std::size_t>(r)] = kDeletedMark;
  auto at = [&](int j) -> std::uint8_t& { return del[static_cast<std::size_t>(j)]; };
  int last = n;
  for (int i = 1; i <= n; ++i) {
    // The last live record at or after i; none left there means every live record lies before
    // i, where it stays: what the compaction would move on from here are deleted records into
    // places past the new end, which the cut drops anyway. The plan leaves those moves out.
    bool found = false;
    for (int j = last; j >= i && !found; --j)
      if (at(j) == 0) {
        last = j;
        found = true;
      }
    if (!found || last <= i) break;
    // Only holes made by a deletion (7) are filled; other deleted bytes stay where they are.
    if (at(i) == kDeletedMark) {
      plan.moves.emplace_back(i, last);
      at(i) = at(last);
      at(last) = kDeletedMark;
      --last;
    }
  }
  for (int j = n; j >= 1; --j)
    if (at(j) == 0) {
      plan.last = j;
      break;
    }
  return plan;
}

std::vector<RecordMove> RecordMovesOf(const TCompactionPlan& plan) {
  std::vector<RecordMove> moves;
  moves.reserve(plan.moves.size());
  for (const auto& [to, from] : plan.moves) moves.push_back({to, from});
  return moves;
}

/*
 * Recomputes the group in CurrentTest entirely through shared globals. Earlier shot state and
 * Results are wiped, and the shot count, flags and pressure filters are taken from the record.
 * Then the drag table, atmosphere and target geometry are set before each shot is filtered and
 * computed. A drag-table failure, seen through FileErrorState, returns before any shot is touched.
 * The returned counts tell a fully computed group from one with faulted shots.
 */
#include "GroupRecompute.h"

#include <cmath>
#include <exception>

#include "Ballistics.h"
#include "DragTables.h"
#include "Helpers.h"
#include "PressureAnalysis.h"
#include "PrjConst.h"
#include "ShotCalculation.h"
#include "Statistics.h"

namespace {

constexpr double kDiagonal = 1.4142136;
constexpr int kExceptionRaisedState = 3;

void ResetShotState() {
  // ShotTable and ShotPresent are cleared from index 0 through kShotTableSize inclusive, while the
  // pressure samples use 0-based shot columns.
  for (int n = 0; n <= kShotTableSize; ++n) {
    ShotTable[n] = TShotResultRecord{};
    ShotTable[n].ResetValues();
    ShotPresent[n] = false;
  }
  for (auto& m : MissingMics) m.clear();
  for (int s = 0; s < kPressureSamples; ++s)
    for (int n = 0; n < kMaxNormalShots; ++n) {
      PressSamplesA[s][n] = 0;
      PressSamplesB[s][n] = 0;
    }
}

void SetTargetGeometry() {
  const double size = CurrentTest.TrgtSize;
  // A zero, negative or non-finite size leaves both geometry values zero instead of dividing by
  // it.
  if (std::isfinite(size) && size > 0) {
    TargetHalfSize = size / 2;
    TargetDiagScale = kDiagonal / size;
  } else {
    TargetHalfSize = 0;
    TargetDiagScale = 0;
  }
}

// Both working curves of shot n; false when a filter faulted (the shot's curves are then zero).
bool FilterShot(int n) {
  try {
    ApplyPressureFilter(n, true);
    ApplyPressureFilter(n, false);
    return true;
  } catch (const std::exception&) {
    // Shot n's samples sit in column n - 1; zeroing both keeps the A curve from surviving alone
    // when only the B filter threw.
    for (int s = 0; s < kPressureSamples; ++s) {
      PressSamplesA[s][n - 1] = 0;
      PressSamplesB[s][n - 1] = 0;
    }
    return false;
  }
}

}  // namespace

int ResolvePressFilter(int gunFilter, int defaultFilter) {
  // For example 3 stays 3, while 0 or 9 gives defaultFilter.
  return gunFilter >= 1 && gunFilter <= 8 ? gunFilter : defaultFilter;
}

GroupRecomputeResult RecomputeCurrentGroup() {
  GroupRecomputeResult result;
  ResetShotState();
  ClearResults(Results);
  ShotCount = ClampShotCount(CurrentTest.ShotCount, CurrentTest);
  result.Shots = ShotCount;

  MeasurementFlags = FlagsFromRecord(CurrentTest);
  PressFilterA = ResolvePressFilter(CurrentTest.Gun.FilterA, DefaultPressFilter);
  PressFilterB = ResolvePressFilter(CurrentTest.Gun.FilterB, DefaultPressFilter);

  LoadDragTable(TrimText(CurrentTest.Load.DragTable.text()));
  if (FileErrorState != 0) return result;
  result.DragTableLoaded = true;
  SetAtmosphere();
  SetTargetGeometry();

  const bool burst = CurrentTest.IsBurst();
  for (int n = 1; n <= ShotCount; ++n) {
    // Burst tests skip the pressure filters entirely and go straight to ComputeShot.
    if (!burst && !FilterShot(n)) {
      // The shot is not computed: as after a fault of its calculation.
      ClearShotFlags(CurrentTest, n);
      FileErrorState = kExceptionRaisedState;
      ++result.FaultedShots;
      continue;
    }
    ComputeShot(n);
    if (!ShotPresent[n]) ++result.FaultedShots;
  }
  ComputeGroupStatistics();
  return result;
}

// Recomputing a stored group without the instrument: the group in CurrentTest gets its pressure
// filters, drag table, atmosphere and target geometry, then every shot and the group statistics
// are computed anew. The replay and the report run use it; so do tests and benchmarks.
#pragma once

// The filter actually applied for a gun's filter number: 1..8 as they stand, anything else (0 =
// "Use default") the default filter.
int ResolvePressFilter(int gunFilter, int defaultFilter);

struct GroupRecomputeResult {
  bool DragTableLoaded = false;  // false: nothing was computed; FileErrorText tells why
  int Shots = 0;                 // shots computed or attempted (the stored count, clamped)
  int FaultedShots = 0;          // shots left without ShotPresent by a fault
};

// For the group in CurrentTest:
//  1. ShotTable, ShotPresent and MissingMics are reset and Results cleared, so that nothing of an
//     earlier group survives; ShotCount := the stored shot count clamped to the record's capacity;
//  2. MeasurementFlags := the record's flags; PressFilterA/B := the gun's filters resolved;
//  3. the load's drag table is loaded (on failure FileErrorState and FileErrorText tell why and
//     nothing more happens), the atmosphere set and TargetHalfSize/TargetDiagScale set from
//     TrgtSize;
//  4. a normal test's shots are filtered into PressSamplesA/B (a shot whose filter faults is left
//     unmarked, FileErrorState 3);
//  5. ComputeShot for shots 1..ShotCount, then ComputeGroupStatistics.
GroupRecomputeResult RecomputeCurrentGroup();

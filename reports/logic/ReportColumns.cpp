/*
 * Builds the report's column table from measurement flags: each quantity shown is added as the
 * next column in a fixed order, its column number goes into its Col field, and each group heading
 * records the column it starts at. The titles and headings fill the arrays from index 1, which
 * matches the 1-based counts.
 */
#include "ReportColumns.h"

#include "Helpers.h"

ReportColumnTable ReportColumnsFromFlags(const TMeasurementFlags& f, const std::string& labelDist0) {
  ReportColumnTable t;
  // A hidden quantity adds no column and returns 0, and its Col field keeps its default of 0.
  auto add = [&](bool shown, const char* title, int* field) {
    if (!shown) return 0;
    ++t.ColumnCount;
    t.ColumnTitle[static_cast<std::size_t>(t.ColumnCount)] = title;
    if (field) *field = t.ColumnCount;
    return t.ColumnCount;
  };
  auto group = [&](const std::string& text, int column) {
    ++t.GroupCount;
    t.GroupText[static_cast<std::size_t>(t.GroupCount)] = text;
    t.GroupColumn[static_cast<std::size_t>(t.GroupCount)] = column;
    return t.GroupCount;
  };
  add(f.RoundNumber, "Rnd", &t.ColRnd);
  add(f.TimeOfDayFired, "Time", &t.ColTime);
  const int vel = add(f.InstrumentalVelocity, "Vel13", &t.ColVel);
  // The Muzzle heading is only added when velocity and proof difference are both shown, and it
  // starts at the velocity column.
  if (f.InstrumentalVelocity && f.ProofDifference) group("Muzzle", vel);
  add(f.ProofDifference, "Prf", &t.ColPrf);
  const int tof = add(f.TimeOfFlight, "TOF2T", &t.ColTOF);
  if (f.TimeOfFlight) t.TOFGroup = group(LeftChars("123 " + labelDist0, 13), tof);
  add(f.DownrangeVelocity, "Vel-T", &t.ColVelT);
  add(f.BallisticCoefficient, "BC", &t.ColBC);
  // Horz has no Col field of its own; the Target heading starts at it, with Vert in the next
  // column.
  const int horz = add(f.TargetCoordinates, "Horz", nullptr);
  if (f.TargetCoordinates) group("Target", horz);
  add(f.TargetCoordinates, "Vert", &t.ColVert);
  // The flags are summed as a count of the channel's details. firstA is taken before they are
  // added, so it is the column the first of them will get.
  const int detailsA = f.PeakPressA + f.TimeToPeakA + f.RiseTimeA + f.AreaUnderCurveA;
  const int firstA = t.ColumnCount + 1;
  add(f.PeakPressA, "PeakA", &t.ColPeakA);
  add(f.TimeToPeakA, "TimeA", &t.ColTimeA);
  add(f.RiseTimeA, "RiseA", &t.ColRiseA);
  add(f.AreaUnderCurveA, "AreaA", &t.ColAreaA);
  if (detailsA >= 2) group("Pressure", firstA);
  const int detailsB = f.PeakPressB + f.TimeToPeakB + f.RiseTimeB + f.AreaUnderCurveB;
  const int firstB = t.ColumnCount + 1;
  add(f.PeakPressB, "PeakB", &t.ColPeakB);
  add(f.TimeToPeakB, "TimeB", &t.ColTimeB);
  add(f.RiseTimeB, "RiseB", &t.ColRiseB);
  add(f.AreaUnderCurveB, "AreaB", &t.ColAreaB);
  if (detailsB >= 2) group("Pressure", firstB);
  add(f.BurstEpochTime, "Epoch Time", &t.ColEpoch);
  // This writes ColVel again, so when both velocity flags are set, ColVel holds the later column.
  add(f.BurstInstVelocity, "Vel13", &t.ColVel);
  add(f.BurstRateOfFire, "Rate of Fire", &t.ColRate);
  return t;
}

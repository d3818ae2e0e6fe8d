// What the pressure window draws, without widgets: the grid of the image, the peaks of a round
// with their parabola refinement, the volts-per-division ladder and the pressure scale shared by
// both channels, the label under the curves, and the pixels of a curve.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TargetLayout.h"

// Grid of an image width × height with lines every `step` pixels, centred: nx + 1 vertical lines
// from x = LeftMargin, ny + 1 horizontal ones from y = TopMargin; the lowest is the base line.
struct PressureGrid {
  int Step = 40;
  int Columns = 0, LeftMargin = 0;  // nx, mx
  int Rows = 0, TopMargin = 0;      // ny, my
  int BaseLine = 0;                 // my + ny × step
  std::vector<GridSegment> Lines;   // each from (X1, Y1) to (X2, Y2), end point left out
};
PressureGrid PressureGridLayout(int width, int height, int step);

// The peak of one channel's 400 samples in counts: the last of equal maxima (from 0), refined to
// the vertex of the parabola through four samples around it when it lies at samples 3 .. 398 and
// both outer samples are at most 99 % of their inner neighbours. A zero denominator, or a vertex
// that is no whole number of counts, leaves the largest sample.
struct CurvePeak {
  int Counts = 0;
  int Sample = 0;  // 1 .. 400; 0 when every sample is below 0
  bool Refined = false;
};
CurvePeak FindCurvePeak(std::span<const std::int16_t> samples);
// The vertex of the parabola through four consecutive samples, Round(y2 - d² / (16 (y1 - y2 - y3 +
// y4))) with d = y1 + 3 y2 - 5 y3 + y4, when y1 <= 0.99 y2 and y4 <= 0.99 y3; false (peak
// untouched) otherwise, for a zero denominator, or a vertex that is no whole number of counts.
bool RefineParabolaPeak(double y1, double y2, double y3, double y4, int& peak);

// The volts per division at which the top count lies 190 pixels above the base line, raised to
// the first of 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5 above it, or 10.
double VoltsPerDivisionRaw(int top, int gridStep);
double VoltsPerDivision(int top, int gridStep);

// Microseconds per sample for a time base: 10 for 10, 20 for 15, otherwise 5.
int MicrosecondsPerSample(int timeBase);

// One round as the window shows it.
struct RoundInput {
  int Round = 0;
  int ShotCount = 0;
  bool Omitted = false;
  int PeakA = 0, PeakB = 0;               // counts, from FindCurvePeak
  double PressVoltA = 0, PressVoltB = 0;  // psi per volt
  bool CurveA = false, CurveB = false;    // PressCurveA, PressCurveB measured
  int TimeBase = 5;
  int GridStep = 40;
  double CvrtPress = 1;
  std::string LabelPress = "PSI";  // Windows-1252
};
struct RoundPlan {
  enum Kind { Nothing, Omitted, NoData, Curves } What = Nothing;
  std::string Label;     // Windows-1252
  bool ScaleOnA = true;  // the higher peak in psi (A on a tie)
  int Top = 0;           // counts of the scale channel's peak
  double Volts = 0;      // per division
  double PixelsPerPsi = 0;
  bool DrawA = false, DrawB = false;
  double ScaleA = 0, ScaleB = 0;  // pixels per count of each channel
};
// A round beyond the shots (or below 1) shows the empty grid and no text; an omitted one "omited";
// one whose higher peak is below 1 count, or whose scale channel has no usable calibration
// (PressVolt 0, negative or not finite), "  no pressure data".
RoundPlan PlanRound(const RoundInput& in);

// The line of a curve: from the first vertical grid line on the base line to one point per
// sample, (LeftMargin + k - 1, BaseLine - Round(sample k × scale)), k = 1 .. 400; every point held
// inside the image.
std::vector<PixelPoint> CurvePoints(std::span<const std::int16_t> samples, double scale,
                                    const PressureGrid& grid, int width, int height);

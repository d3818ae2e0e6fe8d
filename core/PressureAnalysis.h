// Pressure curves: the digital low-pass filters applied to the raw transducer samples, and the
// analysis of a filtered curve into peak pressure, area under the curve, rise time and time to
// peak.
//
// The numerics work on one curve of 400 samples passed in; ApplyPressureFilter and
// AnalyzePressure read and write the program-wide state around them (CurrentTest,
// PressSamplesA/B, ShotTable, MeasurementFlags, PressFilterA/B, Units).
#pragma once

#include <array>
#include <cstdint>

#include "CalculationFault.h"
#include "Records.h"

// One channel of one shot: 400 samples in counts of 0.0025 V; element 0 is sample 1.
using PressureCurve = std::array<std::int16_t, kPressureSamples>;
using PressureValues = std::array<double, kPressureSamples>;

// 80 samples precede the pressure threshold crossing, which is sample 81.
inline constexpr int kThresholdSample = 81;

// A filter of order 1..4: the inputs are divided by Gain, and the newest output is the binomial
// sum of the order+1 newest inputs plus Feedback[0]*oldest past output + ... +
// Feedback[order-1]*newest past output.
struct PressureFilterCoefficients {
  int Order;
  double Gain;
  double Feedback[4];
};

// The filter of index 2..8 for the time base: the set for 5 µs samples when timeBase is 5, the
// other set for every other time base. nullptr for 0 and 1 (no filtering); CalculationFault for
// any other index.
const PressureFilterCoefficients* PressureFilterFor(int filterIndex, int timeBase);

// Runs the filter over the samples from zero history and returns the unrounded outputs (the
// unrounded value is what enters the output history).
PressureValues FilterPressureValues(const PressureCurve& raw, const PressureFilterCoefficients& filter);

// x rounded to the nearest integer, halves to even; CalculationFault when that does not fit a
// SmallInt (or x is not finite).
std::int16_t RoundToSmallInt(double x);

// The working curve of one channel: the raw samples unchanged for filter index 0 or 1,
// otherwise filtered and rounded. CalculationFault for a bad index or a sample that does not fit.
PressureCurve FilterPressureCurve(const PressureCurve& raw, int filterIndex, int timeBase);

// Sample interval in µs: 10 for time base 10, 20 for 15, otherwise 5 (the 2 ms scale, which is
// also what a record without a time base shows).
int PressureSampleInterval(int timeBase);

// A curve carries pressure data unless samples 81 and 85 are both below 5 counts.
bool HasPressureData(const PressureCurve& channelA);

struct PressureCalibration {
  double PressVolt = 0;   // psi per volt
  double Offset = 0;      // psi
  double PressCrctn = 0;  // psi, common to both channels
  double CvrtPress = 1;   // psi to the display pressure unit (area only)
};

struct PressureChannelResult {
  double Peak = -1;       // psi
  double Area = -1;       // display pressure unit x ms
  double Rise = -1;       // µs from the 25 % to the 75 % crossing
  double Time = -1;       // µs, threshold time plus the peak's distance from the threshold sample
  int PeakSample = 0;     // 1..400, 0 when no sample is above 0
  double PeakCounts = 0;  // the peak in counts, refined between samples where the curve allows
};

// Analyses one filtered curve. sampleInterval in µs; thresholdTime the shot's threshold time in
// instrument counts (its integer part is used). CalculationFault when the threshold time has no
// integer part that fits.
PressureChannelResult AnalyzePressureCurve(const PressureCurve& s, int sampleInterval, double thresholdTime,
                                           const PressureCalibration& cal);

// Shot n (1..20) of channel A or B: the raw samples of CurrentTest through the filter of
// PressFilterA or PressFilterB into PressSamplesA or PressSamplesB; all zero for a channel that is
// not equipped. On a fault the working curve is left as it was and the fault is raised.
void ApplyPressureFilter(int n, bool channelA);

// Shot n (1..20): the eight pressure values and Spare136 of ShotTable[n] from the working curves,
// or error flag 13 when the shot has no pressure data.
void AnalyzePressure(int n);

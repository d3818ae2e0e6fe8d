/*
 * Turns the raw pressure samples of a shot into working curves, and those curves into the shot's
 * pressure results. ApplyPressureFilter copies column n-1 of one raw channel out of CurrentTest.
 * It runs the copy through FilterPressureCurve (coefficient lookup, recursive filter, rounding)
 * and writes the result into PressSamplesA or PressSamplesB. AnalyzePressure later reads those
 * working columns back, runs AnalyzePressureCurve per channel and stores the values in
 * ShotTable[n], so filtering a shot must come before analysing it. Every failure is raised as
 * CalculationFault.
 */
#include "PressureAnalysis.h"

#include <cmath>
#include <string>

#include "PrjConst.h"
#include "ShotFlags.h"

namespace {

// Filter indexes 2..8: Butterworth 22 kHz of order 1, 2, 3; Bessel 22 kHz of order 2, 4; Bessel
// 10 kHz of order 2, 4. The first set is for 5 µs samples, the second for 10 and 20 µs.
constexpr PressureFilterCoefficients kFilters5us[7] = {
    {1, 3.777606854, {0.4705642812}},
    {2, 12.64322912, {-0.3786192994, 1.0622444269}},
    {3, 43.41492756, {0.2431082766, -1.0665255424, 1.6391488482}},
    {2, 9.550333765, {-0.2079565105, 0.7891229809}},
    {4, 52.24620095, {-0.0372217276, 0.2768619637, -0.8492298456, 1.3033472473}},
    {2, 34.23411789, {-0.4977439848, 1.3809014824}},
    {4, 619.3352697, {-0.2256907168, 1.2572856504, -2.6909323201, 2.6335032369}},
};
constexpr PressureFilterCoefficients kFiltersOther[7] = {
    {1, 2.20879235, {0.0945278312}},
    {2, 4.170669483, {-0.1802320739, 0.2211534375}},
    {3, 8.106204527, {0.0322578514, -0.3650096905, 0.3458534733}},
    {2, 3.549015347, {-0.0724429546, -0.0546302216}},
    {4, 8.34870552, {-0.0071970063, -0.0530987866, -0.3401169283, -0.5160520483}},
    {2, 11.04484246, {-0.2411407388, 0.878980752}},
    {4, 68.93641214, {-0.0503462932, 0.3599070274, -1.0458620167, 1.5042033315}},
};

// Binomial weights of the input history, oldest first.
constexpr double kInputWeights[5][5] = {
    {1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1},
};

// Guards the 1-based shot number before it is used as column n-1 of the sample tables and as an
// index of ShotTable; the message names the calling routine.
void CheckShot(int n, const char* routine) {
  if (n < 1 || n > kMaxNormalShots)
    throw CalculationFault(std::string(routine) + ": shot " + std::to_string(n) + " outside 1..20");
}

// The crossing time of a level between the previous sample and sample i (1-based), in samples.
double CrossingTime(int i, double sample, double prev, double level) {
  // A flat step cannot be interpolated, so the crossing is put at sample i itself; this also
  // avoids dividing by zero.
  if (sample == prev) return i;
  // Linear interpolation back from sample i: with prev 10, sample 30 and level 25 at i = 7 the
  // result is 7 - 5/20 = 6.75.
  return i - (sample - level) / (sample - prev);
}

}  // namespace

const PressureFilterCoefficients* PressureFilterFor(int filterIndex, int timeBase) {
  // Indexes 0 and 1 mean no filtering; the caller then keeps the raw curve.
  if (filterIndex == 0 || filterIndex == 1) return nullptr;
  if (filterIndex < 2 || filterIndex > 8)
    throw CalculationFault("pressure filter index " + std::to_string(filterIndex) + " outside 0..8");
  // Index 2 maps to entry 0 of either table; any timeBase other than exactly 5 takes the second
  // set.
  return timeBase == 5 ? &kFilters5us[filterIndex - 2] : &kFiltersOther[filterIndex - 2];
}

PressureValues FilterPressureValues(const PressureCurve& raw, const PressureFilterCoefficients& f) {
  const int k = f.Order;
  // Row k holds the k+1 binomial weights the sum needs; orders 1..4 keep both the row and the
  // 5-slot histories in range.
  const double* w = kInputWeights[k];
  double x[5] = {0, 0, 0, 0, 0};  // scaled inputs, oldest first; x[k] the newest
  double y[5] = {0, 0, 0, 0, 0};  // outputs, oldest first; y[k] the newest
  PressureValues out{};
  for (int s = 0; s < kPressureSamples; ++s) {
    // Shifts both histories one slot toward the oldest end, dropping slot 0 and freeing slot k for
    // the new sample.
    for (int j = 0; j < k; ++j) {
      x[j] = x[j + 1];
      y[j] = y[j + 1];
    }
    x[k] = raw[s] / f.Gain;
    double v = 0;
    // For order 2 this is x[0] + 2*x[1] + x[2].
    for (int j = 0; j <= k; ++j) v += w[j] * x[j];
    // Only the k past outputs y[0..k-1] feed back; y[k] still holds the previous step's value and
    // is overwritten next.
    for (int j = 0; j < k; ++j) v += f.Feedback[j] * y[j];
    y[k] = v;
    out[s] = v;
  }
  return out;
}

std::int16_t RoundToSmallInt(double x) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double r = std::nearbyint(x);
  // Written negated so that NaN, for which every comparison is false, is rejected as well as
  // infinities and values beyond the 16-bit range.
  if (!(r >= -32768.0 && r <= 32767.0))
    throw CalculationFault("filtered pressure sample " + std::to_string(x) + " outside the SmallInt range");
  return static_cast<std::int16_t>(r);
}

PressureCurve FilterPressureCurve(const PressureCurve& raw, int filterIndex, int timeBase) {
  const PressureFilterCoefficients* f = PressureFilterFor(filterIndex, timeBase);
  // The raw curve is returned untouched, so unfiltered curves keep their exact counts.
  if (!f) return raw;
  const PressureValues v = FilterPressureValues(raw, *f);
  PressureCurve out{};
  for (int s = 0; s < kPressureSamples; ++s) out[s] = RoundToSmallInt(v[s]);
  return out;
}

int PressureSampleInterval(int timeBase) {
  if (timeBase == 10) return 10;
  if (timeBase == 15) return 20;
  return 5;
}

bool HasPressureData(const PressureCurve& a) {
  // Elements 80 and 84 are samples 81 and 85; the curve carries data when either of them reaches 5
  // counts.
  return !(a[81 - 1] < 5 && a[85 - 1] < 5);
}

PressureChannelResult AnalyzePressureCurve(const PressureCurve& s, int sampleInterval, double thresholdTime,
                                           const PressureCalibration& cal) {
  // Samples are addressed 1..400 below, as the curve is numbered.
  auto at = [&s](int i) -> double { return s[i - 1]; };
  const double d = sampleInterval;

  // Only the integer part enters Time; the negated test also rejects NaN and infinity and keeps
  // the value well inside the integers a double holds exactly.
  const double t0 = std::trunc(thresholdTime);
  if (!(std::fabs(t0) < 9.0e15))
    throw CalculationFault("pressure threshold time " + std::to_string(thresholdTime) + " out of range");

  // Peak: the first index of the largest sample above 0.
  int h = 0;
  // Starting at 0 with a strict comparison keeps the first of equal maxima and leaves h = 0 and
  // peak 0 when no sample is positive.
  double peak = 0;
  for (int i = 1; i <= kPressureSamples; ++i)
    if (at(i) > peak) {
      peak = at(i);
      h = i;
    }

  // Between samples: the peak of the curve through four samples around it, when both inner
  // samples stand clearly above the outer ones.
  if (h > 2 && h < kPressureSamples - 1) {
    // The higher neighbour decides which side gets two samples: with h = 50 and sample 51 above
    // sample 49, the four points are samples 49..52.
    const int first = at(h + 1) > at(h - 1) ? h - 1 : h - 2;
    const double y0 = at(first), y1 = at(first + 1), y2 = at(first + 2), y3 = at(first + 3);
    const double denom = 16.0 * (y0 - y1 - y2 + y3);
    // Each inner sample must stand at least about 1 % above its outer neighbour, and a zero
    // denominator would leave the correction undefined.
    if (0.99 * y1 >= y0 && 0.99 * y2 >= y3 && denom != 0) {
      const double r = y0 + 3 * y1 - 5 * y2 + y3;
      // For y = 2, 10, 10, 2 the denominator is -256 and r is -16, so the peak becomes 10 +
      // 256/256 = 11.
      peak = y1 - r * r / denom;
    }
  }

  // 25 % crossing.
  const double l25 = 0.25 * peak;
  int i = 1;
  double prev = 0;
  // Stops at the first sample at or above the level, or at sample 400; prev is the sample before
  // it, or 0 when sample 1 already qualifies.
  while (at(i) < l25 && i < kPressureSamples) {
    prev = at(i);
    ++i;
  }
  const double t25 = CrossingTime(i, at(i), prev, l25);

  // 75 % crossing, walking on from the 25 % sample; its first step compares against 0.
  const double l75 = 0.75 * peak;
  int j = i;
  // If sample i already reaches 75 %, the loop does not run and the crossing is interpolated
  // against 0 instead of sample i-1.
  prev = 0;
  while (at(j) < l75 && j < kPressureSamples) {
    prev = at(j);
    ++j;
  }
  const double t75 = CrossingTime(j, at(j), prev, l75);

  double sum = 0;
  // The area sums all 400 samples, including the 80 before the threshold and any negative ones.
  for (int k = 1; k <= kPressureSamples; ++k) sum += at(k);

  PressureChannelResult r;
  r.PeakSample = h;
  r.PeakCounts = peak;
  // Crossing times are in samples: t25 6.75 and t75 9.25 at 10 µs give a rise of 25 µs.
  r.Rise = (t75 - t25) * d;
  r.Peak = 0.0025 * peak * cal.PressVolt + (cal.Offset + cal.PressCrctn);
  // The sum times the interval is in counts x µs; after conversion to the display unit, dividing
  // by 1000 turns µs into ms.
  r.Area = d * sum * 0.0025 * cal.PressVolt * cal.CvrtPress / 1000.0;
  // A peak at sample 91 with 5 µs samples lies (91 - 81) x 5 = 50 µs after the threshold time.
  r.Time = t0 + sampleInterval * (h - kThresholdSample);
  return r;
}

void ApplyPressureFilter(int n, bool channelA) {
  CheckShot(n, "ApplyPressureFilter");
  TPressureSamples& work = channelA ? PressSamplesA : PressSamplesB;
  // Channel A needs only the transducers; channel B also needs EquipXducerAB.
  const bool equipped = MeasurementFlags.EquipPressXducers && (channelA || MeasurementFlags.EquipXducerAB);
  if (!equipped) {
    // An unequipped channel becomes all zero, which HasPressureData later reports as carrying no
    // data.
    for (int s = 0; s < kPressureSamples; ++s) work[s][n - 1] = 0;
    return;
  }
  const TPressureSamples& raw = channelA ? CurrentTest.Normal.RawPressA : CurrentTest.Normal.RawPressB;
  PressureCurve in{};
  for (int s = 0; s < kPressureSamples; ++s) in[s] = raw[s][n - 1];
  // The whole curve is filtered before anything is written, so a fault leaves the working column
  // as it was.
  const PressureCurve out =
      FilterPressureCurve(in, channelA ? PressFilterA : PressFilterB, CurrentTest.TimeBase);
  for (int s = 0; s < kPressureSamples; ++s) work[s][n - 1] = out[s];
}

void AnalyzePressure(int n) {
  CheckShot(n, "AnalyzePressure");
  TShotResultRecord& shot = ShotTable[n];
  const int d = PressureSampleInterval(CurrentTest.TimeBase);
  // Every output starts at -1, which stays when the shot has no data or channel B is not analysed.
  shot.PeakA = shot.AreaA = shot.RiseA = shot.TimeA = -1;
  shot.PeakB = shot.AreaB = shot.RiseB = shot.TimeB = -1;
  shot.Spare136 = -1;

  auto curve = [n](const TPressureSamples& w) {
    PressureCurve c{};
    for (int s = 0; s < kPressureSamples; ++s) c[s] = w[s][n - 1];
    return c;
  };
  const PressureCurve a = curve(PressSamplesA);
  // Only channel A decides whether the shot has pressure data.
  if (!HasPressureData(a)) {
    CurrentTest.ErrorFlags[kFlagNoPressure][n - 1] = 1;
    return;
  }

  const double threshold = CurrentTest.Normal.ThresholdTime[n - 1];
  const TGunRecord& gun = CurrentTest.Gun;
  const double cvrt = Units.CvrtPress;
  // Fields in the order of PressureCalibration: PressVolt, Offset, PressCrctn, CvrtPress.
  const PressureChannelResult ra =
      AnalyzePressureCurve(a, d, threshold, {gun.PressVoltA, gun.OffsetA, gun.PressCrctn, cvrt});
  shot.PeakA = ra.Peak;
  shot.AreaA = ra.Area;
  shot.RiseA = ra.Rise;
  shot.TimeA = ra.Time;

  // Channel B is analysed only when its curve is selected; otherwise its four values keep -1.
  if (MeasurementFlags.PressCurveB) {
    const PressureChannelResult rb = AnalyzePressureCurve(
        curve(PressSamplesB), d, threshold, {gun.PressVoltB, gun.OffsetB, gun.PressCrctn, cvrt});
    shot.PeakB = rb.Peak;
    shot.AreaB = rb.Area;
    shot.RiseB = rb.Rise;
    shot.TimeB = rb.Time;
  }
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "PressureAnalysis.h"
#include "PrjConst.h"

namespace {

PressureCurve Constant(int value) {
  PressureCurve c;
  c.fill(static_cast<std::int16_t>(value));
  return c;
}

// 0 before the threshold sample, then `height` from sample 81 on.
PressureCurve Step(int height) {
  PressureCurve c{};
  for (int i = kThresholdSample; i <= kPressureSamples; ++i) c[i - 1] = static_cast<std::int16_t>(height);
  return c;
}

// A pressure-like pulse: a fast rise after the threshold and a slower decay.
PressureCurve Pulse(double height) {
  PressureCurve c{};
  for (int i = kThresholdSample; i <= kPressureSamples; ++i) {
    const double t = i - kThresholdSample;
    c[i - 1] =
        static_cast<std::int16_t>(std::lround(height * (1 - std::exp(-t / 6.0)) * std::exp(-t / 90.0)));
  }
  return c;
}

// The filter written out as its difference equation, from zero history; the feedback uses the
// rounded outputs when `roundedFeedback` is set.
PressureValues Reference(const PressureCurve& raw, int filterIndex, int timeBase, bool roundedFeedback) {
  const PressureFilterCoefficients& f = *PressureFilterFor(filterIndex, timeBase);
  const int k = f.Order;
  auto x = [&](int s) { return s < 0 ? 0.0 : raw[s] / f.Gain; };
  PressureValues y{};
  auto past = [&](int s) {
    if (s < 0) return 0.0;
    return roundedFeedback ? std::nearbyint(y[s]) : y[s];
  };
  for (int s = 0; s < kPressureSamples; ++s) {
    double v = 0;
    double binomial = 1;
    for (int j = 0; j <= k; ++j) {  // x[s-j] weighted by C(k, j)
      v += binomial * x(s - j);
      binomial = binomial * (k - j) / (j + 1);
    }
    for (int j = 1; j <= k; ++j) v += f.Feedback[k - j] * past(s - j);  // Feedback[k-1] for y[s-1]
    y[s] = v;
  }
  return y;
}

const int kTimeBases[] = {5, 10, 15};

}  // namespace

TEST(PressureFilter, EveryFilterSettlesToAConstantInput) {
  for (int tb : kTimeBases)
    for (int index = 2; index <= 8; ++index)
      for (int level : {1, 1000, 20000}) {
        const PressureCurve out = FilterPressureCurve(Constant(level), index, tb);
        EXPECT_EQ(out[kPressureSamples - 1], level) << "filter " << index << " time base " << tb;
        const PressureValues v = FilterPressureValues(Constant(level), *PressureFilterFor(index, tb));
        EXPECT_NEAR(v[kPressureSamples - 1], level, 1e-6 * level)
            << "filter " << index << " time base " << tb;
      }
}

TEST(PressureFilter, CoefficientSetFollowsTheTimeBase) {
  for (int index = 2; index <= 8; ++index) {
    EXPECT_EQ(PressureFilterFor(index, 10), PressureFilterFor(index, 15));
    EXPECT_EQ(PressureFilterFor(index, 10), PressureFilterFor(index, 0));
    EXPECT_NE(PressureFilterFor(index, 5), PressureFilterFor(index, 10));
  }
  const int orders[] = {1, 2, 3, 2, 4, 2, 4};
  for (int index = 2; index <= 8; ++index) EXPECT_EQ(PressureFilterFor(index, 5)->Order, orders[index - 2]);
}

// A step of 10000 counts: the response rises without a dip to its first maximum, overshoots by
// no more than the filter kind allows, and has settled to the step within a count by sample 60
// after it. The first-order filter never overshoots; a Bessel filter overshoots less than the
// Butterworth filter of the same order, and the 10 kHz ones less than 2.5 %.
TEST(PressureFilter, StepResponsesArePlausible) {
  struct Row {
    int index;
    double maxOvershoot;  // fraction of the step
  };
  const Row rows[] = {{2, 0.0}, {3, 0.10}, {4, 0.15}, {5, 0.07}, {6, 0.10}, {7, 0.025}, {8, 0.025}};
  for (int tb : kTimeBases) {
    double overshoot[9] = {};
    for (const Row& row : rows) {
      SCOPED_TRACE("filter " + std::to_string(row.index) + " time base " + std::to_string(tb));
      const PressureValues v = FilterPressureValues(Step(10000), *PressureFilterFor(row.index, tb));
      const int start = kThresholdSample - 1;
      for (int s = 0; s < start; ++s) EXPECT_EQ(v[s], 0.0);
      EXPECT_LT(v[start], 5000.0);
      const int peak = static_cast<int>(std::max_element(v.begin() + start, v.end()) - v.begin());
      for (int s = start; s < peak; ++s) EXPECT_LE(v[s], v[s + 1]) << "sample " << s + 1;
      overshoot[row.index] = (v[peak] - 10000) / 10000;
      EXPECT_LE(overshoot[row.index], row.maxOvershoot + 1e-9);
      for (int s = start + 60; s < kPressureSamples; ++s) EXPECT_NEAR(v[s], 10000, 1.0) << "sample " << s + 1;
    }
    EXPECT_LT(overshoot[5], overshoot[3]);  // 2nd order: Bessel below Butterworth
    EXPECT_LT(overshoot[7], overshoot[5]);  // 10 kHz below 22 kHz
    EXPECT_LT(overshoot[8], overshoot[6]);
  }
}

TEST(PressureFilter, FeedsTheUnroundedOutputBack) {
  const PressureCurve raw = Pulse(12000);
  for (int tb : kTimeBases)
    for (int index = 2; index <= 8; ++index) {
      SCOPED_TRACE("filter " + std::to_string(index) + " time base " + std::to_string(tb));
      const PressureCurve out = FilterPressureCurve(raw, index, tb);
      const PressureValues exact = Reference(raw, index, tb, false);
      for (int s = 0; s < kPressureSamples; ++s)
        ASSERT_EQ(out[s], std::nearbyint(exact[s])) << "sample " << s + 1;
    }
  // The fixture tells the two apart: rounding the fed-back value changes some samples.
  const PressureValues rounded = Reference(raw, 8, 5, true);
  const PressureCurve out = FilterPressureCurve(raw, 8, 5);
  bool differs = false;
  for (int s = 0; s < kPressureSamples; ++s) differs |= out[s] != std::nearbyint(rounded[s]);
  EXPECT_TRUE(differs);
}

TEST(PressureFilter, RoundsHalvesToEvenAndRejectsWhatDoesNotFit) {
  const struct {
    double x;
    int expected;
  } fits[] = {{2.5, 2},         {3.5, 4},         {-2.5, -2},         {-3.5, -4},         {2.4999, 2},
              {32767.4, 32767}, {32766.5, 32766}, {-32768.4, -32768}, {-32768.5, -32768}, {0.5, 0}};
  for (const auto& c : fits) EXPECT_EQ(RoundToSmallInt(c.x), c.expected) << c.x;
  for (double x : {32767.5, 32768.0, -32769.0, -32768.6, 1e300, double(INFINITY), double(NAN)})
    EXPECT_THROW(RoundToSmallInt(x), CalculationFault) << x;
}

TEST(PressureFilter, IndexZeroAndOneCopyOtherIndexesAreRejected) {
  const PressureCurve raw = Pulse(30000);
  for (int tb : kTimeBases) {
    EXPECT_EQ(FilterPressureCurve(raw, 0, tb), raw);
    EXPECT_EQ(FilterPressureCurve(raw, 1, tb), raw);
  }
  for (int index : {-1, 9, 255}) EXPECT_THROW(FilterPressureCurve(raw, index, 5), CalculationFault);
}

TEST(PressureFilter, FullScaleStepOvershootsTheRangeAndFaults) {
  // Raw samples reach 32767; a filter that overshoots cannot store the result.
  EXPECT_THROW(FilterPressureCurve(Step(32767), 3, 5), CalculationFault);
  EXPECT_THROW(FilterPressureCurve(Step(31000), 4, 10), CalculationFault);
  // The non-overshooting first-order filter stores it.
  EXPECT_EQ(FilterPressureCurve(Step(32767), 2, 5)[kPressureSamples - 1], 32767);
}

namespace {
class PressureState : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    MeasurementFlags.EquipPressXducers = true;
    MeasurementFlags.EquipXducerAB = true;
    MeasurementFlags.PressCurveA = true;
    CurrentTest.TimeBase = 10;
    Units.CvrtPress = 1;
  }
  static void SetRaw(TPressureSamples& raw, int n, const PressureCurve& c) {
    for (int s = 0; s < kPressureSamples; ++s) raw[s][n - 1] = c[s];
  }
  static PressureCurve Column(const TPressureSamples& w, int n) {
    PressureCurve c{};
    for (int s = 0; s < kPressureSamples; ++s) c[s] = w[s][n - 1];
    return c;
  }
};
}  // namespace

TEST_F(PressureState, FilterReadsTheRawShotAndWritesItsWorkingColumn) {
  const PressureCurve a = Pulse(9000), b = Pulse(4000);
  SetRaw(CurrentTest.Normal.RawPressA, 7, a);
  SetRaw(CurrentTest.Normal.RawPressB, 7, b);
  SetRaw(PressSamplesA, 6, Constant(11));
  PressFilterA = 6;
  PressFilterB = 1;
  ApplyPressureFilter(7, true);
  ApplyPressureFilter(7, false);
  EXPECT_EQ(Column(PressSamplesA, 7), FilterPressureCurve(a, 6, 10));
  EXPECT_EQ(Column(PressSamplesB, 7), b);
  EXPECT_EQ(Column(PressSamplesA, 6), Constant(11));  // other shots untouched
  // No history is kept between calls.
  ApplyPressureFilter(7, true);
  EXPECT_EQ(Column(PressSamplesA, 7), FilterPressureCurve(a, 6, 10));
}

TEST_F(PressureState, ChannelsWithoutATransducerAreZero) {
  SetRaw(CurrentTest.Normal.RawPressA, 1, Pulse(9000));
  SetRaw(CurrentTest.Normal.RawPressB, 1, Pulse(9000));
  SetRaw(PressSamplesA, 1, Constant(3));
  SetRaw(PressSamplesB, 1, Constant(3));
  MeasurementFlags.EquipXducerAB = false;
  ApplyPressureFilter(1, false);
  EXPECT_EQ(Column(PressSamplesB, 1), Constant(0));
  ApplyPressureFilter(1, true);
  EXPECT_EQ(Column(PressSamplesA, 1), Pulse(9000));
  MeasurementFlags.EquipPressXducers = false;
  ApplyPressureFilter(1, true);
  EXPECT_EQ(Column(PressSamplesA, 1), Constant(0));
}

TEST_F(PressureState, AFilterFaultLeavesTheWorkingCurveAsItWas) {
  SetRaw(CurrentTest.Normal.RawPressA, 2, Step(32767));
  SetRaw(PressSamplesA, 2, Constant(123));
  PressFilterA = 3;
  CurrentTest.TimeBase = 5;
  EXPECT_THROW(ApplyPressureFilter(2, true), CalculationFault);
  EXPECT_EQ(Column(PressSamplesA, 2), Constant(123));
  PressFilterA = 9;  // an index no filter has
  EXPECT_THROW(ApplyPressureFilter(2, true), CalculationFault);
  for (int n : {0, 21, -5}) {
    EXPECT_THROW(ApplyPressureFilter(n, true), CalculationFault);
    EXPECT_THROW(AnalyzePressure(n), CalculationFault);
  }
}

TEST(PressureAnalysis, SampleIntervalFromTheTimeBase) {
  const int cases[][2] = {{5, 5}, {10, 10}, {15, 20}, {0, 5}};
  for (const auto& c : cases) EXPECT_EQ(PressureSampleInterval(c[0]), c[1]) << c[0];
}

namespace {
PressureCurve With(std::initializer_list<std::pair<int, int>> samples) {
  PressureCurve c{};
  for (auto [i, v] : samples) c[i - 1] = static_cast<std::int16_t>(v);
  return c;
}

// A ramp of 100 counts per sample from sample 100 (0) to 200 (10000), flat after it, shifted up
// by `lift` counts between those samples.
PressureCurve Ramp(int lift) {
  PressureCurve c{};
  for (int i = 100; i <= kPressureSamples; ++i)
    c[i - 1] = static_cast<std::int16_t>(std::min(10000, 100 * (i - 100) + lift));
  return c;
}

// 10025 - 100 (i - 200.5)^2 around sample 200, clipped at 0: its top lies between samples 200
// and 201 (10000 each), and the refined peak is the parabola's 10025.
PressureCurve Parabola() {
  PressureCurve c{};
  for (int i = 1; i <= kPressureSamples; ++i)
    c[i - 1] = static_cast<std::int16_t>(std::max(0.0, 10025 - 100 * (i - 200.5) * (i - 200.5)));
  return c;
}
}  // namespace

TEST(PressureAnalysis, PeakRiseAreaAndTimeOfOneCurve) {
  const PressureCalibration cal{20000, 100, 7, 1};
  struct Row {
    const char* name;
    PressureCurve curve;
    int interval;
    double threshold;
    int peakSample;
    double peakCounts;
    double rise;
    double time;
  };
  const Row rows[] = {
      // Crossings exactly on samples 125 and 175.
      {"ramp", Ramp(0), 10, 1000.7, 200, 10000, 500, 1000 + 10 * (200 - 81)},
      // Crossings between samples: 124.7 and 174.7.
      {"lifted ramp", Ramp(30), 5, 0, 200, 10000, 250, 5 * (200 - 81)},
      // Refined between samples 200 and 201.
      {"parabola", Parabola(), 20, -3.7, 200, 10025, -1, -3 + 20 * (200 - 81)},
      // A flat top keeps the peak sample.
      {"flat top", With({{100, 9950}, {101, 10000}, {102, 9990}, {103, 9985}}), 10, 0, 101, 10000, -1, 200},
      // No refinement at the ends of the curve.
      {"peak at 2", With({{1, 1000}, {2, 4000}, {3, 3000}, {4, 100}}), 10, 0, 2, 4000, -1, 10 * (2 - 81)},
      {"peak at 399", With({{397, 100}, {398, 3000}, {399, 4000}, {400, 3500}}), 10, 0, 399, 4000, -1,
       10 * (399 - 81)},
      {"peak at 400", With({{398, 100}, {399, 3000}, {400, 4000}}), 10, 0, 400, 4000, -1, 10 * (400 - 81)},
      // A jump over both levels in one sample: the 75 % crossing measures from 0, not from the
      // sample before the jump (99 + 0.0714 and 100 - 1500/9000).
      {"jump", With({{99, 2000}, {100, 9000}, {101, 10000}, {102, 10000}, {103, 10000}}), 5, 0, 101, 10000,
       (100 - 1500.0 / 9000 - (100 - 6500.0 / 7000)) * 5, 5 * (101 - 81)},
      // An all-zero curve (a channel without a transducer): P = 0, no peak sample.
      {"zero", PressureCurve{}, 10, 50, 0, 0, 0, 50 - 810},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const PressureChannelResult res = AnalyzePressureCurve(r.curve, r.interval, r.threshold, cal);
    EXPECT_EQ(res.PeakSample, r.peakSample);
    EXPECT_NEAR(res.PeakCounts, r.peakCounts, 1e-9);
    EXPECT_NEAR(res.Peak, 0.0025 * r.peakCounts * 20000 + 107, 1e-6);
    if (r.rise >= 0) {
      EXPECT_NEAR(res.Rise, r.rise, 1e-9);
    }
    EXPECT_EQ(res.Time, r.time);
    double sum = 0;
    for (auto v : r.curve) sum += v;
    EXPECT_NEAR(res.Area, r.interval * sum * 0.0025 * 20000 / 1000, 1e-6);
  }
  // The display unit scales the area only.
  const PressureChannelResult bar = AnalyzePressureCurve(Ramp(0), 10, 0, {20000, 100, 7, 0.0689476});
  const PressureChannelResult psi = AnalyzePressureCurve(Ramp(0), 10, 0, cal);
  EXPECT_NEAR(bar.Area, psi.Area * 0.0689476, 1e-6);
  EXPECT_EQ(bar.Peak, psi.Peak);
  EXPECT_THROW(AnalyzePressureCurve(Ramp(0), 10, 1e300, cal), CalculationFault);
  EXPECT_THROW(AnalyzePressureCurve(Ramp(0), 10, NAN, cal), CalculationFault);
}

TEST(PressureAnalysis, NoDataWhenSamples81And85AreBothBelow5) {
  const struct {
    int s81, s85;
    bool data;
  } cases[] = {{4, 4, false}, {-100, 4, false}, {0, 0, false}, {4, 5, true}, {5, 0, true}};
  for (const auto& c : cases)
    EXPECT_EQ(HasPressureData(With({{81, c.s81}, {85, c.s85}, {200, 9000}})), c.data)
        << c.s81 << " " << c.s85;
}

TEST_F(PressureState, AnalysisWritesTheShotAndItsFlag) {
  CurrentTest.Gun.PressVoltA = 20000;
  CurrentTest.Gun.OffsetA = 100;
  CurrentTest.Gun.PressVoltB = 10000;
  CurrentTest.Gun.OffsetB = -50;
  CurrentTest.Gun.PressCrctn = 7;
  CurrentTest.Normal.ThresholdTime[2] = 1234.9;
  PressureCurve a = Ramp(0);
  for (int i = kThresholdSample; i < 100; ++i) a[i - 1] = 10;  // data at samples 81 and 85
  SetRaw(PressSamplesA, 3, a);
  SetRaw(PressSamplesB, 3, Parabola());
  MeasurementFlags.PressCurveB = true;
  ShotTable[3].Spare136 = 5;

  AnalyzePressure(3);
  const TShotResultRecord& shot = ShotTable[3];
  EXPECT_EQ(shot.PeakA, 0.0025 * 10000 * 20000 + 107);
  EXPECT_EQ(shot.RiseA, 500);
  EXPECT_EQ(shot.TimeA, 1234 + 10 * (200 - 81));
  EXPECT_NEAR(shot.PeakB, 0.0025 * 10025 * 10000 - 43, 1e-6);
  EXPECT_EQ(shot.TimeB, 1234 + 10 * (200 - 81));
  EXPECT_GT(shot.AreaB, 0);
  EXPECT_EQ(shot.Spare136, -1);
  EXPECT_EQ(CurrentTest.ErrorFlags[13][2], 0);

  // Channel B is left at no value when it is not measured.
  MeasurementFlags.PressCurveB = false;
  AnalyzePressure(3);
  EXPECT_EQ(ShotTable[3].PeakB, -1);
  EXPECT_EQ(ShotTable[3].AreaB, -1);
  EXPECT_GT(ShotTable[3].PeakA, 0);
}

TEST_F(PressureState, AShotWithoutDataIsFlaggedAndNotAnalysed) {
  PressureCurve a = Ramp(0);  // rises only after sample 100
  a[81 - 1] = 4;
  a[85 - 1] = 4;
  SetRaw(PressSamplesA, 4, a);
  SetRaw(PressSamplesB, 4, Parabola());
  MeasurementFlags.PressCurveB = true;
  ShotTable[4].PeakA = 5000;
  AnalyzePressure(4);
  const TShotResultRecord& shot = ShotTable[4];
  for (double v :
       {shot.PeakA, shot.AreaA, shot.RiseA, shot.TimeA, shot.PeakB, shot.AreaB, shot.RiseB, shot.TimeB})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(CurrentTest.ErrorFlags[13][3], 1);
}

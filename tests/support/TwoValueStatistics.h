// Statistics of two different values of every quantity, for the tests of the rule that each
// output shows as the ES the difference of the High and the Low it shows beside it.
#pragma once

#include <cstdlib>
#include <string>

#include "Helpers.h"
#include "ShownStatistics.h"

namespace two_values {

// The High and the Low of a quantity in stored units: m + 0.4375 s and m - 1.3125 s, with m
// large enough that the Low stays positive and s large enough that the two differ as shown in
// every unit. Their fractions round differently at 0 to 3 decimals, so that a difference taken
// at other decimals, or before rounding, mostly shows otherwise.
struct Pair {
  double high, low;
};

inline Pair PairOf(StatQuantity q) {
  double m = 100, s = 1;
  switch (q) {
    case StatQuantity::Rate:
      m = 600;
      break;
    case StatQuantity::Velocity:
      m = 2970, s = 10;
      break;
    case StatQuantity::DownrangeVel:
      m = 2500, s = 10;
      break;
    case StatQuantity::Proof:
    case StatQuantity::DownrangeProof:
      m = 30, s = 10;
      break;
    case StatQuantity::Horizontal:
    case StatQuantity::Vertical:
      m = 3;
      break;
    case StatQuantity::TimeOfFlight:
      m = 0.0011, s = 1e-6;
      break;
    case StatQuantity::BC:
      m = 0.45, s = 0.01;
      break;
    case StatQuantity::PeakA:
    case StatQuantity::PeakB:
      m = 45000, s = 10;
      break;
    default:
      break;
  }
  return {m + 0.4375 * s, m - 1.3125 * s};
}

// Results with the two values' statistics for every quantity: Avg, SD, High and Low; a time of
// day from 06:00:00 to 18:00:00. The stored ES is set apart from the High minus the Low (no
// output shows it), so that an output that shows it fails.
inline TResultsTable Results() {
  TResultsTable r;
  r.fill(-99999);
  for (const ShownQuantity& q : kShownQuantities) {
    const Pair p = PairOf(q.quantity);
    const double values[5] = {(p.high + p.low) / 2, (p.high - p.low) / 2, p.high, p.low,
                              (p.high - p.low) * 3};
    for (int i = 0; i < 5; ++i) r[static_cast<std::size_t>(q.base + i)] = values[i];
  }
  const double times[5] = {0.5, 0.125, 0.75, 0.25, 0.5};
  for (int i = 0; i < 5; ++i) r[static_cast<std::size_t>(ResTime + i)] = times[i];
  r[ResRadialSD] = 0.5;
  r[ResGroupSize] = 1.5;
  r[ResMeanRadius] = 0.75;
  return r;
}

// high - low as a text with the decimals of `like` (a text of the output).
inline std::string Difference(const std::string& high, const std::string& low, const std::string& like) {
  const auto point = like.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(like.size() - point - 1);
  return FormatFixed(std::strtod(high.c_str(), nullptr) - std::strtod(low.c_str(), nullptr), decimals);
}

// The cases of the rule: English and metric units, at 0 and 1 decimals of the velocities and
// target values; the B.C. two decimals more, so that it never shares the velocity's.
struct Case {
  const char* name;
  bool metric;
  int decimals;
  int BCDecimals() const { return decimals + 2; }
};
inline constexpr Case kCases[] = {
    {"English, 0 decimals", false, 0},
    {"English, 1 decimal", false, 1},
    {"metric, 0 decimals", true, 0},
    {"metric, 1 decimal", true, 1},
};

// The metric factors of the shipped units file, as single precision reads them.
inline constexpr double kMetricDist1 = 0.30480000376701355, kMetricDist3to5 = 2.5399999618530273,
                        kMetricPress = 0.068947598338127136;

}  // namespace two_values

/*
 * Builds the data sets a simulated instrument serves. ShotTimes turns a shot's range geometry and
 * speeds into microsecond counts for the fire, the screens and four microphones. PressureCurve and
 * the burst helpers make the sample arrays, and ShotDataSet places them by kind into a blank field
 * vector. Sets built from BlankDataSet hold the firmware at 813, a checksum at 814 (written by
 * SealDataSet over fields 1 to 811) and "Z" at 815. The random helpers draw all variation from the
 * caller's std::mt19937, so one seed repeats the same shots.
 */
#include "SimulatedShot.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer, halves away from zero.
int Count(double t) {
  return static_cast<int>(std::lround(t));
}

// Instrument-side reading of a field: decimal digits, else 0.
std::uint32_t FieldValue(const std::string& s) {
  // Text such as "Z" or "-5" reads as 0, and so does any value above 0xFFFFFFFF.
  if (s.empty() || s.size() > 10) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(v);
}

void PutCurve(std::vector<std::string>& f, int first, const std::array<int, kPressureSamples>& samples) {
  for (int j = 0; j < kPressureSamples; ++j) f[first + j] = std::to_string(samples[j]);
}

}  // namespace

// At 59 °F the ratio under the root is 1, giving 1120.27.
double SimulatedSoundSpeed(double temperatureF) {
  return 1120.27 * std::sqrt((temperatureF + 459.688) / 518.688);
}

double SimulatedFrontSpeed(double soundSpeed, double velocity) {
  // Raising velocities below 1175 keeps 1/c² − 1/v² positive whenever the sound speed is below
  // 1175.
  double v = std::max(velocity, 1175.0);
  return 1.0 / std::sqrt(1.0 / (soundSpeed * soundSpeed) - 1.0 / (v * v));
}

// Times are microseconds from fireTime: distance divided by speed gives seconds, scaled by 1e6.
// Screen 2 sits midway between screens 1 and 3 but is timed at velocity + proofDifference.
SimulatedTimes ShotTimes(const SimulatedShot& shot) {
  const SimulatedRange& r = shot.range;
  SimulatedTimes t;
  double fire = shot.fireTime;
  double t1 = fire + r.muzzleToScreen1 / shot.velocity * 1e6;
  double t3 = t1 + r.screen1ToScreen3 / shot.velocity * 1e6;
  double t2 = t1 + (r.screen1ToScreen3 / 2) / (shot.velocity + shot.proofDifference) * 1e6;
  // Flight runs from the screens' midpoint to the target, at the mean of velocity and
  // downrangeVelocity unless flightTime is given.
  double flight = r.muzzleToTarget - r.muzzleToScreen1 - r.screen1ToScreen3 / 2;
  double flightTime =
      shot.flightTime > 0 ? shot.flightTime : flight / ((shot.velocity + shot.downrangeVelocity) / 2);
  double impact = (t1 + t3) / 2 + flightTime * 1e6;
  double c = shot.soundSpeed > 0 ? shot.soundSpeed : SimulatedSoundSpeed(shot.temperature);
  double k = SimulatedFrontSpeed(c, shot.downrangeVelocity) * 12;  // in/s
  double h = r.targetSize / 2;
  // Each microphone adds the straight-line distance from the impact point to one target corner,
  // divided by the front speed. Corners A to D are (−h, h), (−h, −h), (h, −h) and (h, h).
  auto mic = [&](double x, double y) {
    return impact + std::hypot(shot.impactX - x, shot.impactY - y) / k * 1e6;
  };
  t.fire = Count(fire);
  t.threshold = Count(fire + shot.thresholdDelay);
  t.screen1 = Count(t1);
  t.screen2 = Count(t2);
  t.screen3 = Count(t3);
  t.micA = Count(mic(-h, h));
  t.micB = Count(mic(-h, -h));
  t.micC = Count(mic(h, -h));
  t.micD = Count(mic(h, h));
  return t;
}

// The bump peak·x²·e^(2(1−x)) is 0 up to triggerSample and reaches exactly peak at x = 1,
// riseSamples later, then decays. A riseSamples below 1 counts as 1. With peak 2400 and baseline
// 41, the trigger sample reads 41 and the one riseSamples later reads 2441.
std::array<int, kPressureSamples> PressureCurve(int peak, int baseline, int triggerSample, int riseSamples) {
  std::array<int, kPressureSamples> s{};
  double rise = std::max(riseSamples, 1);
  for (int j = 0; j < kPressureSamples; ++j) {
    double x = (j - triggerSample) / rise;
    double p = x <= 0 ? 0.0 : peak * x * x * std::exp(2.0 * (1.0 - x));
    s[j] = std::max(0, baseline + Count(p));
  }
  return s;
}

std::vector<BurstRound> BurstRounds(int count, double rateRpm, double velocity, double spacing,
                                    int firstStart) {
  std::vector<BurstRound> rounds;
  // At 600 rounds per minute the gap is 100000 us.
  double gap = 60.0 / rateRpm * 1e6;
  double cross = spacing / velocity * 1e6;
  for (int i = 0; i < count; ++i) {
    double s = firstStart + i * gap;
    rounds.emplace_back(Count(s), Count(s + cross));
  }
  return rounds;
}

std::vector<BurstRound> PlausibleBurst(double maxRateRpm, double minVelocity, double spacing,
                                       std::mt19937& random) {
  std::uniform_real_distribution<double> below(0.85, 0.97), above(1.03, 1.15);
  std::normal_distribution<double> spread(0.0, 1.0);
  // Dividing by 0.85 to 0.97 lengthens the shortest gap by about 3 to 18 percent. Jitter never
  // brings a gap below 1.005 times the shortest one.
  double shortestGap = 60.0 / std::max(maxRateRpm, 1.0);  // s
  double gap = shortestGap / below(random);
  double velocity = std::max(minVelocity, 1.0) * above(random);
  // The count is capped by kMostBurstRounds and by how many gaps fit into kLongestBurstSeconds. At
  // least one round is always produced.
  int most = static_cast<int>(std::min<double>(kMostBurstRounds, 1 + kLongestBurstSeconds / gap));
  int count = std::uniform_int_distribution<int>(1, std::max(most, 1))(random);
  std::vector<BurstRound> rounds;
  double start = 2000;  // us
  for (int i = 0; i < count; ++i) {
    if (i > 0) start += std::max(gap * (1 + 0.015 * spread(random)), shortestGap * 1.005) * 1e6;
    // Each round's speed varies by about 0.8 percent but never drops below minVelocity.
    double v = std::max(velocity * (1 + 0.008 * spread(random)), minVelocity);
    rounds.emplace_back(Count(start), Count(start + spacing / v * 1e6));
  }
  return rounds;
}

// The checksum field stays "0" until SealDataSet runs.
std::vector<std::string> BlankDataSet(char kind, const std::string& firmware) {
  std::vector<std::string> f(kDataSetFields, "0");
  f[0] = std::string(1, kind);
  f[813] = firmware;
  f[815] = "Z";
  return f;
}

std::vector<std::string> ResetDataSet(int baselineA, int baselineB, const std::string& firmware) {
  std::vector<std::string> f = BlankDataSet('A', firmware);
  for (int j = 0; j < kPressureSamples; ++j) {
    f[12 + j] = std::to_string(std::max(0, baselineA));
    f[412 + j] = std::to_string(std::max(0, baselineB));
  }
  SealDataSet(f);
  return f;
}

std::vector<std::string> ShotDataSet(char kind, const SimulatedShot& shot, const std::string& firmware) {
  std::vector<std::string> f = BlankDataSet(kind, firmware);
  // Pressure is filled for A, G and P; screens for A, G, T and V; microphones for A and T. The
  // fire time at 4 is written for every kind but zeroed for B.
  bool pressure = kind == 'A' || kind == 'G' || kind == 'P';
  bool screens = kind == 'A' || kind == 'G' || kind == 'T' || kind == 'V';
  bool mics = kind == 'A' || kind == 'T';
  SimulatedTimes t = ShotTimes(shot);
  f[4] = std::to_string(t.fire);
  if (pressure) {
    f[1] = std::to_string(t.threshold);
    PutCurve(f, 12, PressureCurve(shot.peakA, shot.baselineA, shot.triggerSample, shot.riseSamples));
    PutCurve(f, 412, PressureCurve(shot.peakB, shot.baselineB, shot.triggerSample, shot.riseSamples));
  }
  if (screens) {
    f[5] = std::to_string(t.screen1);
    f[6] = std::to_string(t.screen2);
    f[7] = std::to_string(t.screen3);
  }
  if (mics) {
    f[8] = std::to_string(t.micA);
    f[9] = std::to_string(t.micB);
    f[10] = std::to_string(t.micC);
    f[11] = std::to_string(t.micD);
  }
  // A burst reuses the two pressure arrays for round times: first times from 12, second times from
  // 412. Rounds beyond kPressureSamples are dropped.
  if (kind == 'B') {
    f[4] = "0";
    std::size_t n = std::min<std::size_t>(shot.burst.size(), kPressureSamples);
    for (std::size_t j = 0; j < n; ++j) {
      f[12 + j] = std::to_string(shot.burst[j].first);
      f[412 + j] = std::to_string(shot.burst[j].second);
    }
  }
  SealDataSet(f);
  return f;
}

std::vector<std::string> LivePressureDataSet(int baselineA, int baselineB, std::mt19937& noise,
                                             const std::string& firmware) {
  std::vector<std::string> f = BlankDataSet('C', firmware);
  std::uniform_int_distribution<int> d(-2, 2);
  for (int j = 0; j < kPressureSamples; ++j) {
    f[12 + j] = std::to_string(std::max(0, baselineA + d(noise)));
    f[412 + j] = std::to_string(std::max(0, baselineB + d(noise)));
  }
  SealDataSet(f);
  return f;
}

// Not sealed: field 814 keeps its pattern value instead of a checksum.
std::vector<std::string> TestPatternDataSet() {
  std::vector<std::string> f(kDataSetFields);
  f[0] = "F";
  for (int i = 1; i <= 814; ++i) f[i] = std::to_string(i + 100000001);
  f[815] = "Z";
  return f;
}

std::uint32_t DataSetSum(const std::vector<std::string>& fields) {
  std::uint32_t sum = 0;
  // Additions wrap modulo 2^32 before the final modulo 10^9. The kind at 0, and fields from 812
  // on, are not summed.
  for (std::size_t i = 1; i <= 811 && i < fields.size(); ++i) sum += FieldValue(fields[i]);
  return sum % 1'000'000'000u;
}

void SealDataSet(std::vector<std::string>& fields) {
  if (fields.size() > 814) fields[814] = std::to_string(DataSetSum(fields));
}

std::string JoinDataSet(const std::vector<std::string>& fields) {
  std::string text;
  text.reserve(fields.size() * 6);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) text += ',';
    text += fields[i];
  }
  return text;
}

SimulatedShot PlausibleShot(char kind, std::mt19937& random, int option, double minVelocity) {
  std::normal_distribution<double> spread(0.0, 1.0);
  SimulatedShot s;
  s.kind = kind;
  s.velocity = 2800 + 12 * spread(random);
  s.proofDifference = 3 * spread(random);
  s.downrangeVelocity = s.velocity - 200 + 8 * spread(random);
  s.impactX = 2.5 * spread(random);
  s.impactY = 2.5 * spread(random);
  s.peakA = 2400 + static_cast<int>(60 * spread(random));
  s.peakB = 2000 + static_cast<int>(60 * spread(random));
  if (kind == 'B') {
    // The option byte is the gap between rounds at the highest expected rate.
    double maxRate = 60000.0 / std::clamp(option > 0 ? option : 29, 3, 255);
    s.burst = PlausibleBurst(maxRate, minVelocity, s.range.screen1ToScreen3, random);
  }
  return s;
}

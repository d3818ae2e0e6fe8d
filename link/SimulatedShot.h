// What the simulated instrument is shot with, and the data sets it builds from it, as the
// instrument sends them: 816 decimal fields with the checksum in field 814 and the firmware
// version in field 813, the last field ending with "Z".
//
// Times are instrument counts of one microsecond. The bullet crosses the screens at its velocity
// and flies on from their mid-point to the target in the shot's flight time (or, without one, at
// constant deceleration to its downrange velocity). The microphone times follow the acoustic
// target's model: the shock front of a bullet at downrange velocity v in air with speed of sound c
// sweeps the target plane at 1 / sqrt(1/c^2 - 1/v^2), and reaches each corner microphone after the
// impact by its distance from the impact over that speed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Records.h"

inline constexpr int kDataSetFields = 816;
inline constexpr int kFieldsPerBlock = 204;

// Screens and target of the range: distances as a test record stores them.
struct SimulatedRange {
  double muzzleToScreen1 = 15;  // ft
  double screen1ToScreen3 = 4;  // ft
  double muzzleToTarget = 300;  // ft
  double targetSize = 48;       // in, side of the microphone square
};

// One round of a burst: start-screen and stop-screen times, microseconds.
using BurstRound = std::pair<int, int>;

struct SimulatedShot {
  char kind = 'A';  // kind of the data set when it is made without an arming letter
  SimulatedRange range;
  int fireTime = 5000;              // count of the firing signal
  double velocity = 2800;           // ft/s between screens 1 and 3
  double proofDifference = 0;       // ft/s: velocity over screens 1 to 2 less that over 1 to 3
  double impactX = 0;               // in from the target centre, right positive
  double impactY = 0;               // in, up positive
  double downrangeVelocity = 2600;  // ft/s at the target
  double flightTime = 0;            // s from the screens' mid-point to the target; 0: constant
                                    // deceleration to the downrange velocity
  double temperature = 59;          // deg F, sets the speed of sound of dry air
  double soundSpeed = 0;            // ft/s, in place of that of dry air at the temperature when set
  double bc = 0;                    // the bullet's ballistic coefficient, when it flew by a drag table
  // Pressure: a pulse rising from the trigger sample to its peak, on a constant baseline.
  int thresholdDelay = 150;            // counts from the firing signal to the pressure trigger
  int peakA = 2400, peakB = 2000;      // counts above the baseline
  int baselineA = 40, baselineB = 36;  // counts
  int triggerSample = 80;
  int riseSamples = 30;
  std::vector<BurstRound> burst;  // kind "B"
};

// What an instrument that fires by itself fires when armed with a letter and option byte (for "B"
// the burst that "X" ends), drawn from the instrument's generator.
using ShotSource = std::function<SimulatedShot(char letter, int option, std::mt19937& random)>;

struct SimulatedTimes {
  int threshold = 0, fire = 0;
  int screen1 = 0, screen2 = 0, screen3 = 0;
  int micA = 0, micB = 0, micC = 0, micD = 0;
};

// Speed of sound of dry air at the temperature, ft/s.
double SimulatedSoundSpeed(double temperatureF);
// Speed at which the shock front sweeps the target plane, ft/s (the velocity at least 1175 ft/s).
double SimulatedFrontSpeed(double soundSpeed, double velocity);
// The event times the shot makes (screens and microphones as the range places them).
SimulatedTimes ShotTimes(const SimulatedShot& shot);
// The 400 samples of one pressure channel.
std::array<int, kPressureSamples> PressureCurve(int peak, int baseline, int triggerSample, int riseSamples);
// count rounds at rateRpm, each crossing the screens at velocity (ft/s) over spacing (ft).
std::vector<BurstRound> BurstRounds(int count, double rateRpm, double velocity, double spacing,
                                    int firstStart);

// The most rounds a burst holds: one data set carries 400 start and stop times.
inline constexpr int kMostBurstRounds = kPressureSamples;
// The longest a simulated burst lasts, seconds (its times stay well inside the instrument's counts).
inline constexpr double kLongestBurstSeconds = 600;
// A burst as a gun fires it for what the burst data say to expect: a cyclic rate a little below
// the highest expected rate (rounds per minute) and velocities a little above the lowest expected
// one (ft/s), each round scattered about them, over screens spacing ft apart. Its round count is
// drawn from 1 to 400 (fewer when so many would last beyond kLongestBurstSeconds).
std::vector<BurstRound> PlausibleBurst(double maxRateRpm, double minVelocity, double spacing,
                                       std::mt19937& random);

// The 816 fields of the shot's data set for a kind letter ("A", "G", "P", "T", "V", "B"),
// with its checksum; firmware is field 813.
std::vector<std::string> ShotDataSet(char kind, const SimulatedShot& shot, const std::string& firmware);
// A live pressure set (kind "C"): the baselines with a little noise.
std::vector<std::string> LivePressureDataSet(int baselineA, int baselineB, std::mt19937& noise,
                                             const std::string& firmware);
// What the instrument holds after a reset: an empty shot of kind "A" (every time 0, both
// channels at their baselines), sealed.
std::vector<std::string> ResetDataSet(int baselineA, int baselineB, const std::string& firmware);
// The test pattern (kind "F"): field i holds i + 100000001.
std::vector<std::string> TestPatternDataSet();
// An empty set of the kind: every number 0, the firmware in field 813, "Z" last; not sealed.
std::vector<std::string> BlankDataSet(char kind, const std::string& firmware);
// Sum of fields 1..811 as the instrument forms it (32-bit wrap, then modulo 10^9).
std::uint32_t DataSetSum(const std::vector<std::string>& fields);
// Writes the checksum of fields 1..811 into field 814.
void SealDataSet(std::vector<std::string>& fields);
// The fields joined by commas: the text the instrument sends.
std::string JoinDataSet(const std::vector<std::string>& fields);
// A plausible shot for an arming letter on the simulator's own range, varied a little by the
// generator; for "B" a plausible burst for the option byte (the gap between rounds at the highest
// expected rate, ms) and the lowest expected velocity.
SimulatedShot PlausibleShot(char kind, std::mt19937& random, int option = 0, double minVelocity = 750);

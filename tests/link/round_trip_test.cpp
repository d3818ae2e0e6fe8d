// Shots made by the simulated instrument come back through arming, the wait for "R", the
// transfer, the check and the decoder with the times and samples that went in.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

#include "LinkTestSupport.h"

namespace {

// Connects in SetUp, so every RoundTrip test starts with the link open, configured and
// ready-tested.
class RoundTrip : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    Connect();
  }
};

class RoundTripOn : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skipped backend gets no connection attempt, so a skipped instantiation makes no device
    // calls.
    if (!IsSkipped()) Connect();
  }
};
// Each RoundTripOn test runs once per backend; OnChip() tells the runs apart where timing or
// behaviour differs.
INSTANTIATE_ON_BOTH_BACKENDS(RoundTripOn);

TEST_P(RoundTripOn, NormalShotWithPressureAndTarget) {
  SimulatedShot shot;
  shot.fireTime = 123456;
  shot.velocity = 2950;
  shot.proofDifference = 4;
  shot.impactX = 3.5;
  shot.impactY = -6.25;
  shot.downrangeVelocity = 2710;
  shot.temperature = 75;
  shot.peakA = 2600;
  shot.peakB = 1800;
  sim->PlanShot(shot);
  // With the zero offsets equal to the simulated baselines, each decoded pressure sample is the
  // curve value minus its baseline, as checked below.
  ZeroOffsetA = shot.baselineA;
  ZeroOffsetB = shot.baselineB;

  // Arming with option 2 should come back as RefSource 2. All times are decoded relative to the
  // fire time, which is why RefTime holds t.fire and FireTime is 0.
  ASSERT_EQ(SendInstrumentCommand("A", 2), 0);
  EXPECT_EQ(sim->armedOption(), 2);
  ASSERT_TRUE(WaitForShot());
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(sim->transfers, 1);

  SimulatedTimes t = ShotTimes(shot);
  EXPECT_EQ(RawShot.Valid, 1);
  EXPECT_EQ(RawShot.Kind, "A");
  EXPECT_EQ(RawShot.RefSource, 2);
  EXPECT_EQ(RawShot.RefTime, t.fire);
  EXPECT_EQ(RawShot.FireTime, 0);
  EXPECT_EQ(RawShot.ThresholdTime, t.threshold - t.fire);
  EXPECT_EQ(RawShot.Screen1, t.screen1 - t.fire);
  EXPECT_EQ(RawShot.Screen2, t.screen2 - t.fire);
  EXPECT_EQ(RawShot.Screen3, t.screen3 - t.fire);
  EXPECT_EQ(RawShot.MicA, t.micA - t.fire);
  EXPECT_EQ(RawShot.MicB, t.micB - t.fire);
  EXPECT_EQ(RawShot.MicC, t.micC - t.fire);
  EXPECT_EQ(RawShot.MicD, t.micD - t.fire);
  // PressureCurve rebuilds the samples the simulator sent, so the decoder's output can be compared
  // sample by sample. The peak decodes back to exactly peakA, 2600.
  auto a = PressureCurve(shot.peakA, shot.baselineA, shot.triggerSample, shot.riseSamples);
  auto b = PressureCurve(shot.peakB, shot.baselineB, shot.triggerSample, shot.riseSamples);
  for (int j = 0; j < kPressureSamples; ++j) {
    ASSERT_EQ(RawShot.ChannelA[j], a[j] - shot.baselineA) << j;
    ASSERT_EQ(RawShot.ChannelB[j], b[j] - shot.baselineB) << j;
  }
  EXPECT_EQ(*std::max_element(RawShot.ChannelA.begin(), RawShot.ChannelA.end()), 2600);
  EXPECT_EQ(FirmwareText, "1.0.2");
  EXPECT_EQ(FirmwareNumber, 102);

  // The screens give back the velocity and the proof difference that went in.
  double s = shot.range.screen1ToScreen3;
  // Screen times are in microseconds: distance over (Screen3 - Screen1) / 1e6 gives the velocity.
  // The proof difference is the speed over the first half (screen 1 to 2) minus that average. The
  // tolerances absorb whole-microsecond rounding.
  double v = s / ((RawShot.Screen3 - RawShot.Screen1) / 1e6);
  double proof = (s / 2) / ((RawShot.Screen2 - RawShot.Screen1) / 1e6) - v;
  EXPECT_NEAR(v, 2950, 2);
  EXPECT_NEAR(proof, 4, 3);
}

TEST_F(RoundTrip, MicrophoneTimesFollowTheShockFrontFromTheImpact) {
  // Microphones A (-h, +h), B (-h, -h), C (+h, -h), D (+h, +h).
  struct Case {
    double x, y;
  } cases[] = {{0, 0}, {-20, 20}, {10, -15}, {23, 23}, {-5, 12}};
  for (const Case& c : cases) {
    SimulatedShot shot;
    shot.impactX = c.x;
    shot.impactY = c.y;
    SimulatedTimes t = ShotTimes(shot);
    // At 59 °F the ratio (59 + 459.688) / 518.688 is exactly 1, so this is 1120.27 ft/s. The front
    // sweeps the target plane faster than sound because the 2600 ft/s bullet drags the cone; * 12
    // / 1e6 turns ft/s into inches per microsecond count.
    double sound = 1120.27 * std::sqrt((59 + 459.688) / 518.688);
    double front = 1 / std::sqrt(1 / (sound * sound) - 1 / (2600.0 * 2600.0));
    double inchesPerCount = front * 12 / 1e6;
    double h = shot.range.targetSize / 2;
    double dA = std::hypot(c.x + h, c.y - h), dB = std::hypot(c.x + h, c.y + h);
    double dC = std::hypot(c.x - h, c.y + h), dD = std::hypot(c.x - h, c.y - h);
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    // At (0, 0) all four distances are equal, so every pair of arrival times must match within
    // 0.05 inch.
    EXPECT_NEAR((t.micC - t.micA) * inchesPerCount, dC - dA, 0.05);
    EXPECT_NEAR((t.micD - t.micB) * inchesPerCount, dD - dB, 0.05);
    EXPECT_NEAR((t.micB - t.micA) * inchesPerCount, dB - dA, 0.05);
  }
}

TEST_P(RoundTripOn, Burst) {
  SimulatedShot shot;
  shot.burst = BurstRounds(12, 900, 2900, shot.range.screen1ToScreen3, 2000);
  sim->PlanShot(shot);
  ASSERT_EQ(SendInstrumentCommand("B", 29), 0);
  EXPECT_EQ(sim->armedLetter(), 'B');
  // The burst runs for a while before "X" stops it; the chip backend runs on the real clock, so
  // its wait is shorter.
  Wait(OnChip() ? 500 : 5000);
  EXPECT_TRUE(CheckLinkAlive());
  ASSERT_EQ(SendInstrumentCommand("X", 0), 0);  // ends the burst
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Kind, "B");
  EXPECT_EQ(RawShot.Valid, 1);
  ASSERT_EQ(RawShot.BurstCount, 12);
  EXPECT_EQ(RawShot.BurstStart, 2000);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(RawShot.ChannelA[i], shot.burst[i].first);
    EXPECT_EQ(RawShot.ChannelB[i], shot.burst[i].second);
  }
  // Entry 12 is one past the last of the 12 rounds and must stay zero.
  EXPECT_EQ(RawShot.ChannelA[12], 0);
}

TEST_F(RoundTrip, LivePressureSetsGiveTheZeroOffsets) {
  ASSERT_EQ(SendInstrumentCommand("C", 0), 0);
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Kind, "C");
  EXPECT_EQ(RawShot.Valid, 1);
  // The mean is taken over every sample and rounded to the nearest integer. Used as zero offsets,
  // these means keep the next live set within 3 counts of zero.
  auto mean = [](const std::array<int, kPressureSamples>& s) {
    return static_cast<int>(std::lround(std::accumulate(s.begin(), s.end(), 0.0) / kPressureSamples));
  };
  int meanA = mean(RawShot.ChannelA);
  int meanB = mean(RawShot.ChannelB);
  EXPECT_NEAR(meanA, 41, 1);
  EXPECT_NEAR(meanB, 37, 1);

  ZeroOffsetA = meanA;
  ZeroOffsetB = meanB;
  ASSERT_EQ(SendInstrumentCommand("C", 0), 0);
  RequestDataSet();
  EXPECT_LE(*std::max_element(RawShot.ChannelA.begin(), RawShot.ChannelA.end()), 3);
}

TEST_F(RoundTrip, WithAutoFireEveryArmingGetsAPlausibleShot) {
  sim->options.autoFire = true;
  std::int64_t armed = clock.NowNs();
  ASSERT_EQ(SendInstrumentCommand("V", 0), 0);
  ASSERT_TRUE(WaitForShot());
  EXPECT_NEAR(ElapsedMs(armed), 3000, 300);
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Kind, "V");
  double v = 4 / ((RawShot.Screen3 - RawShot.Screen1) / 1e6);
  EXPECT_NEAR(v, 2800, 100);

  ASSERT_EQ(SendInstrumentCommand("A", 4), 0);
  ASSERT_TRUE(WaitForShot());
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_GT(*std::max_element(RawShot.ChannelA.begin(), RawShot.ChannelA.end()), 2000);
  // The microphones hear the shock front only after the bullet has passed screen 3.
  EXPECT_GT(RawShot.MicA, RawShot.Screen3);

  // A burst for its option byte: rounds no closer than 29 ms, a count of its own each time.
  std::set<int> counts;
  // For each of the three bursts, successive ChannelA entries must be more than 29000 counts
  // apart. A set of size 3 requires all three counts to differ.
  for (int b = 0; b < 3; ++b) {
    ASSERT_EQ(SendInstrumentCommand("B", 29), 0);
    ASSERT_EQ(SendInstrumentCommand("X", 0), 0);
    RequestDataSet();
    ASSERT_EQ(LinkErrorCode, 0);
    ASSERT_GE(RawShot.BurstCount, 1);
    ASSERT_LE(RawShot.BurstCount, 400);
    counts.insert(RawShot.BurstCount);
    for (int i = 1; i < RawShot.BurstCount; ++i)
      ASSERT_GT(RawShot.ChannelA[i] - RawShot.ChannelA[i - 1], 29000);
  }
  EXPECT_EQ(counts.size(), 3u);
}

TEST_P(RoundTripOn, AResetForgetsTheShotAndLeavesAnEmptyOne) {
  SimulatedShot shot;
  shot.fireTime = 5000;
  // A reset after a shot leaves an empty data set: RefSource 1, zero times, and pressure at the
  // live baselines.
  sim->FireNow(shot);
  EXPECT_TRUE(ResetInstrument());
  RequestDataSet();
  ASSERT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Valid, 1);
  EXPECT_EQ(RawShot.RefSource, 1);  // nothing was timed
  EXPECT_EQ(RawShot.Screen1, 0);
  EXPECT_EQ(RawShot.MicA, 0);
  EXPECT_EQ(RawShot.ChannelA[200], sim->options.liveBaselineA);
  EXPECT_EQ(RawShot.ChannelB[399], sim->options.liveBaselineB);
}

// The ready loop of a test without pressure asks for a data set straight after connecting.
TEST_F(RoundTrip, ADataSetRightAfterConnectingIsServed) {
  // For each letter, a data set requested straight after reconnecting must not disturb the ready
  // test or the arming acknowledgement, and must leave DataWaiting false.
  for (const char* letter : {"V", "T", "B"}) {
    SCOPED_TRACE(letter);
    CloseInstrument();
    ASSERT_TRUE(ConnectInstrument());
    RequestDataSet();
    EXPECT_EQ(LinkErrorCode, 0);
    EXPECT_TRUE(TestInstrumentReady());
    // The empty shot was not announced: arming is acknowledged as usual.
    EXPECT_EQ(SendInstrumentCommand(letter, letter[0] == 'B' ? 30 : 0), 0);
    EXPECT_FALSE(DataWaiting);
  }
}

}  // namespace

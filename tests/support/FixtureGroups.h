// The groups the recompute, report and window tests and benchmarks start from: a fresh test record
// in CurrentTest with the standard set-up, the screen times of a shot, and the 20-shot acoustic
// target group with pressure on both channels. Core only, for the test and benchmark programs of
// every folder.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "PrjConst.h"

// A fresh group in CurrentTest, every other byte zero: standard atmosphere (59 °F, 29.53 inHg,
// 78 %), time base 5, screens 10 ft apart 10 ft from the muzzle, a 24 in target 315 ft from the
// muzzle, drag table G1, and the selection of the flags.
inline void NewFixtureGroup(const TMeasurementFlags& f) {
  std::memset(static_cast<void*>(&CurrentTest), 0, sizeof CurrentTest);
  CurrentTest.Load.DragTable = "G1";
  CurrentTest.Temp = 59;
  CurrentTest.Baro = 29.53;
  CurrentTest.Humid = 78;
  CurrentTest.TimeBase = 5;
  CurrentTest.Scr1ToScr3 = 10;
  CurrentTest.MuzlToScr1 = 10;
  CurrentTest.MuzlToTrgt = 315;
  CurrentTest.TrgtSize = 24;
  FlagsToRecord(f, CurrentTest);
}

// The same with three screens and round numbers selected, and what `select` adds (or takes away).
inline void NewScreensGroup(void (*select)(TMeasurementFlags&)) {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = f.EquipThreeScreens = f.RoundNumber = true;
  select(f);
  NewFixtureGroup(f);
}

// The times of shot n at screens 1, 2 and 3, and its reference source.
inline void Screens(int n, double t1, double t2, double t3, int refSource = 4) {
  CurrentTest.Normal.Channels[0][n - 1] = t1;
  CurrentTest.Normal.Channels[1][n - 1] = t2;
  CurrentTest.Normal.Channels[2][n - 1] = t3;
  CurrentTest.RefSource[n - 1] = static_cast<std::uint8_t>(refSource);
}

// 20 shots at about 2800 ft/s on a ring of impacts 300 ft from the screens, with a pressure pulse
// on both channels (channel A Bessel 22 kHz 4th order, the default; channel B filter 4).
inline void TargetPressureGroup() {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = f.EquipThreeScreens = f.EquipAcousticTarget = true;
  f.EquipPressXducers = f.EquipXducerAB = true;
  f.InstrumentalVelocity = f.ProofDifference = true;
  f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = f.DownrangeVelocity = true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.RiseTimeA = f.AreaUnderCurveA = true;
  f.PressCurveB = f.PeakPressB = f.TimeToPeakB = f.RiseTimeB = f.AreaUnderCurveB = true;
  NewFixtureGroup(f);
  CurrentTest.Gun.PressVoltA = CurrentTest.Gun.PressVoltB = 10000;
  CurrentTest.Gun.FilterA = 0;
  CurrentTest.Gun.FilterB = 4;
  const double c = 1120.27, h = 12;
  const double mics[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
  for (int n = 1; n <= 20; ++n) {
    const double v0 = 2790 + n;
    const double t3 = 10 / v0;
    const double tof = 0.1112, vd = 2598;
    const double k = 12 / std::sqrt(1 / (c * c) - 1 / (vd * vd));
    const double x = 5 * std::cos(n * 0.7), y = 5 * std::sin(n * 0.7);
    auto& ch = CurrentTest.Normal.Channels;
    ch[0][n - 1] = 0;
    ch[1][n - 1] = t3 / 2 - 0.000001;
    ch[2][n - 1] = t3;
    for (int m = 0; m < 4; ++m)
      ch[3 + m][n - 1] = t3 / 2 + tof + std::hypot(x - mics[m][0], y - mics[m][1]) / k;
    CurrentTest.RefSource[n - 1] = 4;
    for (int s = 81; s <= 160; ++s) {
      const double pulse = 8000 * std::exp(-std::pow((s - 100) / 12.0, 2));
      CurrentTest.Normal.RawPressA[s - 1][n - 1] = static_cast<std::int16_t>(pulse);
      CurrentTest.Normal.RawPressB[s - 1][n - 1] = static_cast<std::int16_t>(pulse / 2);
    }
    CurrentTest.Normal.ThresholdTime[n - 1] = 1000;
  }
  CurrentTest.ShotCount = 20;
}

/*
 * Turns the equipment flags and burst settings into the instrument's command letter, option byte
 * and 8 ms flag. DeviceTestTypeFor works only on its inputs. SetDeviceTestType first runs the
 * burst dialog, then gathers those inputs from the program's globals and writes the letter, option
 * and flag back. The dialog must run before the inputs are read, since it may change the two burst
 * settings.
 */
#include "TestType.h"

#include <cmath>

#include "Helpers.h"

namespace {

// Trunc of an extended-precision value into an int, clamped to [lo, hi]; not a number gives hi.
int TruncClamped(long double v, int lo, int hi) {
  // NaN compares false against both bounds, so it is caught here and given hi; otherwise it would
  // reach the int cast.
  if (std::isnan(v)) return hi;
  long double t = std::trunc(v);
  if (t < lo) return lo;
  if (t > hi) return hi;
  return static_cast<int>(t);
}

}  // namespace

int BurstOptionByte(double maxRateRpm) {
  // The negated comparison also catches NaN, not just zero and negatives. An infinite rate would
  // give a gap of 0.
  if (!(maxRateRpm > 0) || !std::isfinite(maxRateRpm)) return 255;
  const double g = 60.0 / maxRateRpm;
  // For example, 30000 rounds a minute give a gap of about 2 ms, raised to 3; 100 give 600 ms,
  // lowered to 255.
  return TruncClamped(static_cast<long double>(g) * 1000.0L, 3, 255);
}

TDeviceTestType DeviceTestTypeFor(const TDeviceTestInputs& in) {
  TDeviceTestType r;
  r.command = in.previousCommand;
  const TMeasurementFlags& f = in.flags;
  if (f.EquipPressXducers) {
    // A time base of 15 without 8 ms allowed falls through to option 2, the same as a time base of
    // 5.
    if (in.timeBase == 15 && in.eightMsAllowed) {
      r.option = 8;
      r.eightMs = true;
    } else if (in.timeBase == 10) {
      r.option = 4;
    } else {
      r.option = 2;
    }
  }
  if (f.BurstRateOfFire) {
    r.command = "B";
    // Seconds the slowest round needs from screen 1 to screen 3, and between rounds at the
    // highest rate.
    const double t = in.scr1ToScr3 / in.burstMinExpVel;
    const double g = 60.0 / in.burstMaxExpRate;
    // The letter stays "B" and any option set by the pressure branch stays. The result is the
    // speed times the gap, in feet: 2000 ft/s at 600 rounds a minute (g = 0.1 s) gives 200.
    if (t >= g) {
      r.result = TruncClamped(static_cast<long double>(in.burstMinExpVel) * static_cast<long double>(g), 1,
                              1'000'000'000);
      return r;
    }
    // Overwrites any pressure option set above, but eightMs keeps whatever the pressure branch
    // set.
    r.option = BurstOptionByte(in.burstMaxExpRate);
    return r;
  }
  const bool p = f.EquipPressXducers, s = f.EquipMuzzleScreens, a = f.EquipAcousticTarget;
  // The checks run top to bottom. Pressure with acoustic but no screens, or no equipment at all,
  // matches none of them, so the previous letter stays.
  if (p && s && a)
    r.command = "A";
  else if (p && s)
    r.command = "G";
  else if (p && !a)
    r.command = "P";
  else if (s && a)
    r.command = "T";
  else if (s)
    r.command = "V";
  return r;
}

int SetDeviceTestType(const std::function<void()>& showBurstDialog) {
  TestOption = 0;
  EightMsTest = false;
  // The dialog runs before the settings are copied, so any change it makes to the burst rate or
  // velocity is used below.
  if (MeasurementFlags.BurstRateOfFire && showBurstDialog) showBurstDialog();
  TDeviceTestInputs in;
  in.flags = MeasurementFlags;
  in.timeBase = CurrentTest.TimeBase;
  in.eightMsAllowed = EightMsAllowed;
  in.scr1ToScr3 = CurrentTest.Scr1ToScr3;
  in.burstMinExpVel = Settings.BurstMinExpVel;
  in.burstMaxExpRate = Settings.BurstMaxExpRate;
  in.previousCommand = TestCommand;
  TDeviceTestType t = DeviceTestTypeFor(in);
  // Written back even when the result is non-zero, so a rejected burst test still leaves "B" in
  // TestCommand.
  TestCommand = t.command;
  TestOption = t.option;
  EightMsTest = t.eightMs;
  return t.result;
}

// feet is whole feet; CvrtDist1 turns it into display units before the one-decimal format.
std::string BurstSpacingMessage(int feet) {
  return "Given the maximum expected rate and the minimum expected velocity\r\n"
         "the screen spacing must be less than " +
         FormatFixed(feet * Units.CvrtDist1, 1) + " " + Units.LabelDist1;
}

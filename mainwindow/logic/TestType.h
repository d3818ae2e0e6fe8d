// Which command letter and option byte arm the instrument for the current test, and the check
// that a burst test's screens are close enough together for its expected rate and velocity.
#pragma once

#include <functional>
#include <string>

#include "PrjConst.h"

// What the equipment and the burst settings make of a test.
struct TDeviceTestType {
  std::string command;   // "A", "G", "P", "T", "V", "B", or the previous letter when none fits
  int option = 0;        // 0..255
  bool eightMs = false;  // the 8 ms pressure time scale
  // 0 when the letter and option are set; for a burst test whose screens are too far apart the
  // largest usable screen spacing in whole feet (at least 1).
  int result = 0;
};

struct TDeviceTestInputs {
  TMeasurementFlags flags;
  int timeBase = 0;  // 5, 10 or 15
  bool eightMsAllowed = false;
  double scr1ToScr3 = 0;       // ft
  double burstMinExpVel = 0;   // ft/s
  double burstMaxExpRate = 0;  // rounds per minute
  std::string previousCommand;
};

// The test type of the inputs. A burst test's products are formed in extended precision from
// the double gap between rounds, as the instrument's settings were always computed: 2000 rounds
// a minute give the option byte 29 (not the 30 of plain double arithmetic), 1000 give 59.
TDeviceTestType DeviceTestTypeFor(const TDeviceTestInputs& in);

// The option byte of a burst test: the gap between rounds at the highest rate in whole
// milliseconds, raised to 3 and lowered to 255 (a rate that is no positive number gives 255).
int BurstOptionByte(double maxRateRpm);

// SetDeviceTestType: TestOption, EightMsTest and TestCommand from MeasurementFlags, the current
// test's time base and screen spacing, EightMsAllowed and the burst settings. A burst test first
// runs showBurstDialog (the modal burst data dialog, which may change the two burst settings).
// Returns DeviceTestTypeFor's result.
int SetDeviceTestType(const std::function<void()>& showBurstDialog);

// The box for a burst test whose screens are too far apart: the spacing `feet` in display units
// with one decimal and the distance label.
std::string BurstSpacingMessage(int feet);

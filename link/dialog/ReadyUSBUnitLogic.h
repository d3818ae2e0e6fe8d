// What the connection dialog says and draws, apart from its widgets: the texts of a failed
// connection, the volts-per-division ladder of the live pressure pictures, the grid and the trace.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "PrjConst.h"

// The title after a failed connection attempt.
std::string ConnectFailureTitle(int code);
// The advice of the box after failed attempt number `attempt` (0 for the first), lines joined by CR LF.
std::string ConnectAdvice(int code, int attempt);
// The box after the link failed while the dialog was polling a connected instrument.
std::string PollingFailureText(int code);

// Largest sample and mean (rounded, halves to even) of a live picture.
struct LivePicture {
  int maximum = 0;
  int mean = 0;
};
LivePicture MeasureLivePicture(const std::array<int, kPressureSamples>& samples);
// Volts per grid division for a picture whose largest sample is `maximum` (400 counts a volt,
// four divisions for the full scale): raised to the first of 0.25, 0.5, 1 and 2 above it;
// 2 and more stay as they are.
double VoltsPerDivision(int maximum);
// " Pressure Input A      Volts per division: 0.50" (the locale's decimal separator).
std::string ChannelLabelText(char channel, double voltsPerDivision);

// The first grid line of a side of `size` pixels, lines every `step` pixels, centred.
int GridStart(int size, int step);
// The lowest horizontal grid line.
int GridBaseline(int height, int step);
// The trace's points: (left, baseline) and then one point a sample, (left + i, baseline - y[i]).
struct TracePoint {
  int x = 0, y = 0;
};
std::vector<TracePoint> LiveTrace(const std::array<int, kPressureSamples>& samples, double voltsPerDivision,
                                  int left, int baseline, int step);

// An 8 ms pressure test needs firmware 1.0.2 or later; a firmware field that is no number passes.
bool FirmwareRefusesEightMs(bool eightMsTest, int firmwareNumber);

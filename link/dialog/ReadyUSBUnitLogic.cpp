/*
 * Holds the widget-free logic of the connection dialog as stateless functions: the message texts
 * for connect and polling failures, the measures of a live pressure picture, the
 * volts-per-division scale, the grid geometry and the trace points. Each result depends only on
 * its arguments, apart from the shared LinkErrorMessages table.
 */
#include "ReadyUSBUnitLogic.h"

#include <cmath>

#include "Helpers.h"

namespace {
const char* const kCrLf = "\r\n";

// The lines are joined by CR LF with no trailing break; an empty list gives an empty string.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  bool first = true;
  for (const char* l : lines) {
    if (!first) s += kCrLf;
    s += l;
    first = false;
  }
  return s;
}
}  // namespace

std::string ConnectFailureTitle(int code) {
  return (code == 8 ? "Quellon not responding.  Error code: " : "Connection failed.  Error code: ") +
         std::to_string(code);
}

std::string ConnectAdvice(int code, int attempt) {
  // Codes 1 and 2 share the "find" wording and code 3 says "connect"; for all three the advice
  // after it depends on attempt.
  if (code == 1 || code == 2 || code == 3) {
    std::string s = code == 3 ? "Could not connect with hardware.  " : "Could not find expected hardware.  ";
    switch (attempt) {
      case 0:
        return s + Lines({"Be sure the", "Quellon USB cable is plugged in and then click",
                          "OK to try to connect.  Otherwise, click Cancel."});
      case 1:
        return s + Lines({"If you just", "plugged in the Quellon USB cable wait a few",
                          "seconds and then click OK to try to connect.", "Otherwise, click Cancel."});
      case 2:
        return s + Lines({"Try cycling the", "the Quellon by unplugging and plugging in",
                          "the USB cable.  Wait a few seconds and then click",
                          "OK to try to connect.  Otherwise, click Cancel."});
      default:
        return s + Lines({"If you have reset", "the Quellon by unplugging and plugging in the USB cable",
                          "with no success, you may have to reboot the PC.  Click",
                          "OK to try to connect.  Otherwise, click Cancel."});
    }
  }
  if (code == 14)
    return Lines({"Could not find a valid Quellon.  Be sure the",
                  "Quellon USB cable is plugged in and then click",
                  "OK to try to connect.  Otherwise, click Cancel."});
  if (code == 8)
    return Lines({"Connected to the Quellon, but unable to get a",
                  "response after a reset.  Be sure the Quellon power",
                  "LED is on, then click OK to to try to connect.", "Otherwise, click Cancel"});
  std::string s = Lines({"Could not connect to the Quellon.  Be sure the",
                         "Quellon USB cable is plugged in and then click",
                         "OK to try to connect.  Otherwise, click Cancel."});
  // The link error message is appended only for codes inside the table, skipping 0;
  // PollingFailureText also takes code 0.
  if (code > 0 && code < static_cast<int>(LinkErrorMessages.size()))
    s += std::string(kCrLf) + kCrLf + LinkErrorMessages[code];
  return s;
}

std::string PollingFailureText(int code) {
  std::string s = Lines({"Could not connect to the Quellon.  Be sure the",
                         "Quellon is powered on and connected, then click",
                         "OK to try to connect.  Otherwise, click Cancel."});
  s += std::string(kCrLf) + kCrLf;
  if (code >= 0 && code < static_cast<int>(LinkErrorMessages.size())) s += LinkErrorMessages[code];
  return s;
}

LivePicture MeasureLivePicture(const std::array<int, kPressureSamples>& samples) {
  LivePicture p;
  long long sum = 0;
  // Seeding from the first sample rather than 0 keeps an all-negative picture's maximum correct.
  p.maximum = samples[0];
  for (int v : samples) {
    sum += v;
    if (v > p.maximum) p.maximum = v;
  }
  // std::nearbyint under the default rounding mode rounds halves to even, so a mean of 2.5 gives 2
  // and 3.5 gives 4.
  p.mean = static_cast<int>(std::nearbyint(static_cast<double>(sum) / kPressureSamples));
  return p;
}

double VoltsPerDivision(int maximum) {
  // Examples: maximum 1000 gives 0.625, raised to 1.0; 0 gives 0.25; 4000 gives 2.5 and stays.
  double v = maximum / 1600.0;
  for (double step : {0.25, 0.5, 1.0, 2.0})
    if (v < step) return step;
  return v;
}

std::string ChannelLabelText(char channel, double voltsPerDivision) {
  return std::string(" Pressure Input ") + channel +
         "      Volts per division: " + FormatFixed(voltsPerDivision, 2);
}

int GridStart(int size, int step) {
  // The leftover pixels are split evenly: size 412, step 25 leaves 12, so the first line is at 6.
  return (size - (size / step) * step) / 2;
}

int GridBaseline(int height, int step) {
  int y = GridStart(height, step);
  while (y + step < height) y += step;
  return y;
}

std::vector<TracePoint> LiveTrace(const std::array<int, kPressureSamples>& samples, double voltsPerDivision,
                                  int left, int baseline, int step) {
  // Pixels per count is step over counts per division: step 25 at 1 V per division gives 0.0625,
  // so a sample of 800 is drawn 50 pixels above the baseline.
  double scale = step / (400.0 * voltsPerDivision);
  std::vector<TracePoint> points;
  points.reserve(kPressureSamples + 1);
  points.push_back({left, baseline});
  for (int i = 0; i < kPressureSamples; ++i)
    points.push_back({left + i, baseline - static_cast<int>(std::nearbyint(scale * samples[i]))});
  return points;
}

bool FirmwareRefusesEightMs(bool eightMsTest, int firmwareNumber) {
  // A firmware number of 0 or less passes; 101 is refused and 102 is allowed.
  return eightMsTest && firmwareNumber > 0 && firmwareNumber < 102;
}

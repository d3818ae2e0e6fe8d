/*
 * Builds the raw-data text of the diagnosis window line by line, ending each line with CR LF and
 * choosing the sections from the measurement flags. A shot number outside the record's range reads
 * every time as 0. The block then keeps its lines but shows each value as missing.
 */
#include "DiagMsgLogic.h"

#include <cmath>

#include "NumberText.h"

namespace {

constexpr const char* kMissing = "- - - -";
constexpr const char* kCrLf = "\r\n";

// A value that is not finite (infinity or NaN) shows as missing instead of a number text.
std::string Whole(double microseconds) {
  if (!std::isfinite(microseconds)) return kMissing;
  return FormatFloatFixed(microseconds, 15, 0);
}

// Counts are cut toward zero before formatting, so 12.9 shows as 12.
std::string Truncated(double counts) {
  if (!std::isfinite(counts)) return kMissing;
  return FormatFloatFixed(std::trunc(counts), 15, 0);
}

void Line(std::string& out, const std::string& text) {
  out += text;
  out += kCrLf;
}

}  // namespace

std::string RawDataBlock(const TTestRecord& rec, int n, const TMeasurementFlags& f) {
  std::string r;
  if (f.BurstRateOfFire) {
    const bool in = n >= 1 && n <= kMaxBurstRounds;
    for (int screen : {1, 3}) {
      // Only screens 1 and 3 are listed for a burst, with their stored times as they stand.
      const double t = in ? rec.Burst.BurstChannels[screen - 1][n - 1].get() : 0;
      Line(r, "Screen " + std::to_string(screen) + ":  " + (t > 0 ? Whole(t) : kMissing));
    }
    return r;
  }
  const bool in = n >= 1 && n <= kMaxNormalShots;
  // Normal channel times are multiplied by 1,000,000 to give microseconds; channels 4 to 7 are
  // printed as microphones A to D.
  auto channel = [&](int c) { return in ? rec.Normal.Channels[c - 1][n - 1].get() * 1000000 : 0.0; };
  const int ref = in ? rec.RefSource[n - 1] : 0;
  const bool downrange =
      f.DownrangeVelocity || f.TargetCoordinates || f.BallisticCoefficient || f.TimeOfFlight;
  if (f.PressCurveA) {
    const double fire = in ? rec.Normal.FireTime[n - 1].get() : 0;
    const double threshold = in ? rec.Normal.ThresholdTime[n - 1].get() : 0;
    // A zero time counts as missing unless the shot's reference source is 2 for the fire time or 3
    // for the threshold time, in which case 0 is printed.
    Line(r, std::string("Fire time:  ") + (fire == 0 && ref != 2 ? kMissing : Truncated(fire)));
    Line(r,
         std::string("Threshold time:  ") + (threshold == 0 && ref != 3 ? kMissing : Truncated(threshold)));
    Line(r, "");
  }
  if (f.InstrumentalVelocity || downrange) {
    for (int k = 1; k <= 3; ++k) {
      const double t = channel(k);
      std::string value = t > 0 ? Whole(t) : kMissing;
      // A zero on screen 1 is printed as 0, not as missing, when the reference source is 4.
      if (k == 1 && t == 0 && ref == 4) value = "0";
      Line(r, "Screen " + std::to_string(k) + ":  " + value);
    }
  }
  if (downrange) {
    Line(r, "");
    for (int m = 0; m < 4; ++m) {
      const double t = channel(4 + m);
      Line(r,
           std::string("Microphone ") + static_cast<char>('A' + m) + ":  " + (t > 0 ? Whole(t) : kMissing));
    }
  }
  return r;
}

std::string DiagnosisWithRawData(const std::string& explanation, const std::string& rawBlock) {
  return explanation + "\r\n\r\n<<< Raw Data >>>\r\n\r\n" + rawBlock;
}

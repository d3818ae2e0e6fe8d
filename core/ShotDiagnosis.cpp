/*
 * Turns the stored error flags of one shot into the operator's explanation. ExplainShotErrors
 * fills a DiagnosisInput from MeasurementFlags, the units and the shot's screen 1 and 3 times,
 * then reads the flags only for a shot within the record's capacity. DiagnoseShot returns the
 * no-errors text when all flags are clear, and otherwise applies the burst rules or the normal
 * rules. The rules are tried in a fixed order, and the first velocity or target problem found ends
 * the text. ErrorsFound stays false for messages that are only informational: a prior-shot rate,
 * one missing microphone, or screen 2.
 */
#include "ShotDiagnosis.h"

#include <cmath>

#include "Helpers.h"
#include "PrjConst.h"

namespace {

constexpr const char* kNoErrors = "No errors are indicated for this shot.";
constexpr const char* kScreen1 = "Screen 1 did not trigger.";
constexpr const char* kScreen3 = "Screen 3 did not trigger.";
constexpr const char* kScreen1Or3 = "Screen 1 or 3 did not trigger.";
constexpr const char* kScreen2 = "Screen 2 did not trigger.";
constexpr const char* kSameTime = "Screens 1 and 3 triggered at the same time.";
constexpr const char* kOutOfRange = "Muzzle velocity is out of range.\r\nIndicated velocity: ";
constexpr const char* kPriorShot = "Rate not calculated because of prior shot.";
constexpr const char* kNoPressure = "No pressure data recorded.";
constexpr const char* kDownrangeAffected = "All down range measurements are affected.";
constexpr const char* kOthersUnaffected = "This does not affect other measurements.";
constexpr const char* kTwoMics = "Two or more mics did not trigger.";
constexpr const char* kTargetError = "Target calculation error.";
constexpr const char* kCheckSettings = "Check \"Scr1 to Scr3\" and \"Muzl to Trgt\" setting.";
constexpr const char* kOutsideTarget = "Shot was outside target.";
constexpr const char* kFlightTimeLow = "Time of flight too low.";
constexpr const char* kNoBC = "Could not calculate BC.";
constexpr const char* kOneMic = "One mic did not trigger. ";
constexpr const char* kOtherThree = "Used other three to calc location.";

constexpr const char* kCrLf = "\r\n";
// One limit serves both units: µs for a burst and seconds for a normal shot.
constexpr double kSameTimeLimit = 0.00001;

// Adds a part, separated from what is there by an empty line.
void Append(std::string& text, const std::string& part) {
  if (!text.empty()) text += "\r\n\r\n";
  text += part;
}

// Lines are joined with CR LF, with none after the last line.
std::string Lines(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += kCrLf;
    s += p;
  }
  return s;
}

// The velocity in ft/s is scaled to the display unit and shown with no decimals.
std::string IndicatedVelocity(double v, const DiagnosisInput& in) {
  return kOutOfRange + FormatFixed(v * in.CvrtDist1, 0) + " " + in.LabelVel;
}

// Only the first matching flag is reported. A rate-of-fire flag alone is informational, and flags
// outside these four leave the no-errors text.
Diagnosis DiagnoseBurst(const ShotFlags& f, const DiagnosisInput& in) {
  Diagnosis d{kNoErrors, false};
  if (f[kFlagScreen1]) {
    d = {kScreen1, true};
  } else if (f[kFlagScreen3]) {
    d = {kScreen3, true};
  } else if (f[kFlagVelocityError]) {
    // Example: a span of 4000 µs with 10 ft between screens shows an indicated velocity of 2500
    // ft/s before unit scaling.
    const double span = in.Time3 - in.Time1;  // µs
    if (std::fabs(span) < kSameTimeLimit)
      d = {kSameTime, true};
    else
      d = {IndicatedVelocity(in.Scr1ToScr3 / (span / kMicrosecondsPerSecond), in), true};
  } else if (f[kFlagRateOfFire]) {
    d = {kPriorShot, false};
  }
  return d;
}

Diagnosis DiagnoseNormal(const ShotFlags& f, const DiagnosisInput& in) {
  Diagnosis d;
  std::string& text = d.Text;
  // The pressure message comes first and is kept when a velocity or target message follows.
  if (in.PressCurveA && f[kFlagNoPressure]) {
    text = kNoPressure;
    d.ErrorsFound = true;
  }
  const bool velocityMeasured = in.InstrumentalVelocity || in.DownrangeVelocity || in.BallisticCoefficient ||
                                in.TimeOfFlight || in.TargetCoordinates;
  if (velocityMeasured) {
    if (f[kFlagScreen1]) {
      Append(text, Lines({kScreen1, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagScreen3]) {
      // A screen 3 flag produces the "1 or 3" wording.
      Append(text, Lines({kScreen1Or3, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagVelocityError]) {
      const double span = in.Time3 - in.Time1;  // s
      // A span under 1e-5 s is reported as simultaneous triggering. Otherwise the velocity the raw
      // times imply is shown; it is negative when screen 3 came first.
      if (std::fabs(in.Time1 - in.Time3) < kSameTimeLimit)
        Append(text, Lines({kSameTime, kDownrangeAffected}));
      else
        Append(text, Lines({IndicatedVelocity(in.Scr1ToScr3 / span, in), kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
  }
  // Target problems are checked in the order below; every one except the last sets ErrorsFound and
  // ends the text.
  if (in.TargetCoordinates) {
    if (f[kFlagMicsMissing]) {
      Append(text, Lines({kTwoMics, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagTargetCalculation]) {
      Append(text, Lines({kTargetError, kCheckSettings, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagFlightTimeLow]) {
      Append(text, Lines({kFlightTimeLow, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagOutsideTarget]) {
      Append(text, Lines({kOutsideTarget, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    if (f[kFlagNoBC]) {
      Append(text, Lines({kNoBC, kDownrangeAffected}));
      d.ErrorsFound = true;
      return d;
    }
    // This return comes before the screen 2 check, so a screen 2 note is not added after a single
    // missing microphone.
    if (f[kFlagOneMicMissing]) {
      Append(text, Lines({std::string(kOneMic) + kOtherThree, kOthersUnaffected}));
      return d;
    }
  }
  // When no rule matches, the text can be empty even though flags are set, for example with only a
  // microphone flag.
  if (velocityMeasured && f[kFlagScreen2]) Append(text, Lines({kScreen2, kOthersUnaffected}));
  return d;
}

}  // namespace

Diagnosis DiagnoseShot(const ShotFlags& flags, const DiagnosisInput& in) {
  bool any = false;
  // The flags are tested for any nonzero byte before either rule set is chosen.
  for (std::uint8_t v : flags) any = any || v != 0;
  if (!any) return {kNoErrors, false};
  return in.Burst ? DiagnoseBurst(flags, in) : DiagnoseNormal(flags, in);
}

void ExplainShotErrors(int n, std::string& text) {
  const TMeasurementFlags& m = MeasurementFlags;
  DiagnosisInput in;
  in.Burst = m.BurstRateOfFire;
  in.PressCurveA = m.PressCurveA;
  in.InstrumentalVelocity = m.InstrumentalVelocity;
  in.DownrangeVelocity = m.DownrangeVelocity;
  in.BallisticCoefficient = m.BallisticCoefficient;
  in.TimeOfFlight = m.TimeOfFlight;
  in.TargetCoordinates = m.TargetCoordinates;
  in.Scr1ToScr3 = CurrentTest.Scr1ToScr3;
  in.CvrtDist1 = Units.CvrtDist1;
  in.LabelVel = Units.LabelVel;

  // Only shots the record can hold have flags and times.
  ShotFlags flags{};
  // Flags and times stay zero for a shot outside the capacity, and all-zero flags give the
  // no-errors text.
  if (n >= 1 && n <= ShotCapacity(CurrentTest)) {
    flags = ShotFlagsOf(CurrentTest, n);
    if (CurrentTest.IsBurst()) {
      in.Time1 = CurrentTest.Burst.BurstChannels[0][n - 1];
      in.Time3 = CurrentTest.Burst.BurstChannels[2][n - 1];
    } else {
      in.Time1 = CurrentTest.Normal.Channels[0][n - 1];
      in.Time3 = CurrentTest.Normal.Channels[2][n - 1];
    }
  }
  const Diagnosis d = DiagnoseShot(flags, in);
  text = d.Text;
  // Writes the global the caller reads after the explanation.
  ShotErrorsFound = d.ErrorsFound;
}

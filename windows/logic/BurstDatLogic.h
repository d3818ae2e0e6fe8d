// The two checks of the burst data dialog, without widgets: the maximum expected rate of fire
// (rounds per minute, 4 .. 10000) and the minimum expected velocity (150 .. 5900 ft/s, entered in
// display units). Texts are Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct BurstEntryCheck {
  std::string Shown;    // the text put back into the edit, 0 decimals
  double Value = 0;     // the value of that text (the velocity in ft/s)
  bool Ok = false;      // within the limits
  std::string Message;  // the information box when not
};

// A text that is no number stands for the current value. shownFrom is the value the edit was
// shown from while its text is unedited: that value is checked and kept as it stands, where the
// rounded text read back would drift from it.
BurstEntryCheck CheckBurstRate(std::string_view text, double currentRate,
                               std::optional<double> shownFrom = {});
// The velocity in display units (factor cvrtVel from ft/s, invCvrtVel back).
BurstEntryCheck CheckBurstVelocity(std::string_view text, double currentStored, double cvrtVel,
                                   double invCvrtVel, std::string_view labelVel,
                                   std::optional<double> shownFrom = {});
// The texts the dialog opens with.
std::string BurstRateText(double rate);
std::string BurstVelocityText(double stored, double cvrtVel);

/*
 * Formats the burst dialog's rate and velocity with no decimals and checks entries against their
 * limits. The velocity is shown in display units but is checked and returned in ft/s.
 */
#include "BurstDatLogic.h"

#include <cmath>

#include "Helpers.h"

std::string BurstRateText(double rate) {
  return FormatFixed(rate, 0);
}

std::string BurstVelocityText(double stored, double cvrtVel) {
  return FormatFixed(stored * cvrtVel, 0);
}

BurstEntryCheck CheckBurstRate(std::string_view text, double currentRate, std::optional<double> shownFrom) {
  BurstEntryCheck c;
  const double entered = TextToDouble(text, currentRate);
  c.Shown = FormatFixed(entered, 0);
  // The value checked is that of the text put back, so what passes is what the edit displays;
  // shownFrom replaces it only while the text is unedited.
  c.Value = shownFrom ? *shownFrom : TextToDouble(c.Shown, currentRate);
  c.Ok = c.Value >= 4 && c.Value <= 10000;
  if (!c.Ok) c.Message = "The maximum rate must be from\r\n4 to 10,000 rounds per minute";
  return c;
}

BurstEntryCheck CheckBurstVelocity(std::string_view text, double currentStored, double cvrtVel,
                                   double invCvrtVel, std::string_view labelVel,
                                   std::optional<double> shownFrom) {
  BurstEntryCheck c;
  const double current = currentStored * cvrtVel;
  const double entered = TextToDouble(text, current);
  c.Shown = FormatFixed(entered, 0);
  c.Value = shownFrom ? *shownFrom : TextToDouble(c.Shown, current) * invCvrtVel;
  c.Ok = c.Value >= 150 && c.Value <= 5900;
  if (!c.Ok) {
    // The limits are shown as whole display numbers inside the range: 149 converted, plus 1, then
    // cut, and 5900 converted, then cut. For example, with a factor of 0.3048 they give 46 to
    // 1798.
    const double low = std::trunc(149 * cvrtVel + 1), high = std::trunc(5900 * cvrtVel);
    c.Message = "The minimum velocity must be from\r\n" + FormatFixed(low, 0) + " to " +
                FormatFixed(high, 0) + " " + std::string(labelVel);
  }
  return c;
}

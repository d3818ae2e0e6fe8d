/*
 * Turns the calculators' texts into English units through Units, runs the pressure and humidity
 * calculations, and formats the results in the parameters' display formats. A text that is no
 * number falls back to the parameter's default. The humidity outcome is chosen from
 * FileErrorState, which is read right after ComputeHumidity.
 */
#include "Calculators.h"

#include "Ballistics.h"
#include "DragTables.h"
#include "Helpers.h"
#include "ParameterValues.h"
#include "PrjConst.h"
#include "RecordFiles.h"

namespace {

constexpr int kTemperature = 7;
constexpr int kHumidity = 8;
constexpr int kAltitude = 9;
constexpr int kBaroPress = 10;

// The dry bulb range of the humidity table, °F (-10 .. 40 °C).
constexpr double kTableDryMinF = 14;
constexpr double kTableDryMaxF = 104;

// Converts °F back to the displayed temperature by subtracting the offset and then scaling, the
// inverse of BulbFahrenheit.
std::string TemperatureText(double fahrenheit) {
  return ParameterNumberText(kTemperature, (fahrenheit - Units.CvrtTempOffset) * Units.CvrtTempMult);
}

}  // namespace

TCalculatorCheck CheckAbsolutePressure(const std::string& text) {
  TCalculatorCheck c;
  const std::string t = TrimText(text);
  // The default is converted to display units, so a text that is no number yields the default
  // pressure in the same unit as a typed one.
  const double v = TextToDouble(t, ParamDefault[kBaroPress] * Units.CvrtDist4);
  const std::string s = ParameterNumberText(kBaroPress, v);
  // Compared in single precision, as the number was read: the limits shown in metric units
  // (914.40 mm Hg) are accepted like the inches they stand for.
  const float p = static_cast<float>(TextToDouble(s, 5) * Units.InvCvrtDist4);
  if (p >= kAbsolutePressureMin && p <= kAbsolutePressureMax) {
    c.Shown = s;
    return c;
  }
  // On a failure, the edit gets back the text as typed rather than the reformatted one.
  c.Ok = false;
  c.Shown = text;
  c.Message = "  <<< Range Error >>>\r\n\r\nMinumum Value:  " +
              ParameterNumberText(kBaroPress, kAbsolutePressureMin * Units.CvrtDist4) + " " +
              Units.LabelBaroPress + "\r\n" +
              "Maximum Value:  " + ParameterNumberText(kBaroPress, kAbsolutePressureMax * Units.CvrtDist4) +
              " " + Units.LabelBaroPress;
  return c;
}

double AltitudeFeet(const std::string& text) {
  return TextToDouble(text, ParamDefault[kAltitude]) * Units.InvCvrtDist1;
}

TCalculatedValue RelativePressure(double altitudeFeet, const std::string& absoluteText) {
  const double a = TextToDouble(absoluteText, ParamDefault[kBaroPress]) * Units.InvCvrtDist4;
  TCalculatedValue p;
  p.Stored = ComputeRelativePressure(a, altitudeFeet);
  p.Shown = ParameterNumberText(kBaroPress, p.Stored * Units.CvrtDist4);
  return p;
}

double BulbFahrenheit(const std::string& text) {
  // Display units to °F: scale by the inverse multiplier, then add the offset.
  return TextToDouble(text, ParamDefault[kTemperature]) * Units.InvCvrtTempMult + Units.CvrtTempOffset;
}

THumidityOutcome CalculateHumidity(double dry, double wet) {
  THumidityOutcome o;
  // This is checked before the table is used, so this refusal does not depend on the table file.
  if (wet > dry) {
    o.Refusal = HumidityRefusal::WetAboveDry;
    o.Message = "The wet bulb temperature can't be higher\r\nthan the dry bulb temperature.";
    return o;
  }
  const double humidity = ComputeHumidity(dry, wet);
  // The state left by ComputeHumidity separates a dry bulb outside the table from any other
  // failure to read it.
  const int state = FileErrorState;
  if (state == FileState::OutOfRange) {
    o.Refusal = HumidityRefusal::DryBulbOutOfTable;
    o.Message = "The humidity table covers dry bulb temperatures\r\nfrom " + TemperatureText(kTableDryMinF) +
                " to " + TemperatureText(kTableDryMaxF) + " " + Units.LabelTemp + " only.";
    return o;
  }
  // Any other non-zero state is a read failure; the message names the table file in the program
  // folder.
  if (state != 0) {
    o.Refusal = HumidityRefusal::TableUnreadable;
    o.Message = "Could not read the humidity table\r\n" + ProgramFolder + "wdtable.tsr\r\n\r\n" +
                ErrorStateText(state) + "\r\n\r\nThe humidity is not changed.";
    return o;
  }
  o.Humidity.Stored = humidity;
  o.Humidity.Shown = ParameterNumberText(kHumidity, humidity);
  return o;
}

// The two calculators of the atmosphere parameters, without widgets: the reported (relative)
// barometric pressure from the altitude and the absolute pressure, and the relative humidity
// from the dry- and wet-bulb temperatures. Texts are in displayed units (Units), as the entry
// parameters show them (7 temperature, 8 humidity, 9 altitude, 10 barometric pressure); the
// calculations run in inches of mercury, feet and degrees Fahrenheit.
#pragma once

#include <string>

// Absolute pressures outside this range are refused when the field is left, inHg.
inline constexpr double kAbsolutePressureMin = 10;
inline constexpr double kAbsolutePressureMax = 36;

struct TCalculatorCheck {
  bool Ok = true;
  std::string Shown;    // the text to put into the edit (the text as typed after a failure)
  std::string Message;  // the box of a failure
};

// The exit check of the absolute pressure: the text (a text that is no number gives the default
// pressure) put into the barometric pressure's format and kept within 10 .. 36 inHg; outside,
// the range box in displayed units and the text left as typed.
TCalculatorCheck CheckAbsolutePressure(const std::string& text);

// A value a calculator gives: stored (English) units, and its text in the parameter's format.
struct TCalculatedValue {
  double Stored = 0;
  std::string Shown;
};

// The altitude text in feet (the default altitude for a text that is no number).
double AltitudeFeet(const std::string& text);
// The reported pressure in inches of mercury from the altitude in feet and the absolute
// pressure's text (the default pressure for a text that is no number), with its text.
TCalculatedValue RelativePressure(double altitudeFeet, const std::string& absoluteText);

// Dry and wet bulb texts in °F (the default temperature for a text that is no number).
double BulbFahrenheit(const std::string& text);

// What OK of the humidity calculator gives: the humidity in its format, or a refusal: a wet bulb
// above the dry bulb, a dry bulb the humidity table does not cover, or a table that is missing or
// cannot be read (the humidity field then keeps its value; a humidity of 0 the table gives is a
// value like any other).
enum class HumidityRefusal { None, WetAboveDry, DryBulbOutOfTable, TableUnreadable };
struct THumidityOutcome {
  HumidityRefusal Refusal = HumidityRefusal::None;
  TCalculatedValue Humidity;
  std::string Message;
};
// From the dry and wet bulb temperatures in °F.
THumidityOutcome CalculateHumidity(double dryFahrenheit, double wetFahrenheit);

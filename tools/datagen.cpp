// Makes the data files shipped beside the programs:
//
//   G1.dct G2.dct G5.dct G6.dct G7.dct G8.dct   drag tables, from the standard drag functions
//   wdtable.tsr                                   wet/dry-bulb humidity table
//
// Usage: quellon_datagen <folder of G*.csv> <output folder>
//
// Drag tables. Each G*.csv holds the drag coefficient Cd of the standard projectile against the
// Mach number (published Ballistic Research Laboratory tables). The program wants, for whole
// velocities v (ft/s) at a constant step, the retardation coefficient G(v) of the standard
// projectile in the standard atmosphere (59 °F, 29.53 inHg, 78 % RH: air density 0.0751 lb/ft³,
// speed of sound 1120.27 ft/s), such that a bullet of ballistic coefficient BC (lb/in²) in air of
// relative density DensityRatio decelerates at DensityRatio x G(v) x v / BC (ft/s²). For the
// standard projectile (sectional density 1 lb/in², i = 1):
//
//   deceleration = rho/2 x v² x Cd x (pi/4 x 1 in²) / (1 lb)  =  rho x pi / (8 x 144) x Cd x v²
//   G(v) = 0.0751 x pi / 1152 x Cd(v / 1120.27) x v            (about 2.04803e-4 x Cd x v, 1/s)
//
// with Cd interpolated linearly between the points of the function. The tables run from 10 ft/s
// to 5500 ft/s in steps of 10 ft/s (a table must not start at 0 ft/s, whose drag value would be 0).
//
// File layout: lines end in CR LF; line 1 says what the table is, line 2 where its numbers come
// from, line 3 is "1," and a one-line description, then one "velocity,drag" line per velocity.
//
// Humidity table. 51 rows of 42 bytes; row r (1..51) is for the dry-bulb temperature
// T = r - 11 °C (-10 .. 40 °C), byte c (0..41) is the relative humidity in whole percent for the
// wet-bulb depression (c + 1) x 0.5 °C. Each byte comes from the psychrometer equation for a
// ventilated (Assmann) psychrometer with a wet bulb, at sea-level pressure p = 1013.25 hPa:
//
//   Tw = T - depression
//   e  = ew(Tw) - A x p x (T - Tw),        A = 6.53e-4 x (1 + 0.000944 x Tw)  1/K
//   ew(t) = 6.112 x exp(17.62 x t / (243.12 + t))  hPa   (Magnus formula over water)
//   RH = 100 x e / ew(T)
//
// limited to 0..100 and rounded to the nearest whole percent (halves to even). The formula over
// water is used below 0 °C as well (a wet bulb that has not frozen).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kStdSoundSpeed = 1120.27;  // ft/s
constexpr double kStdAirDensity = 0.0751;   // lb/ft³
constexpr int kVelocityStep = 10;
constexpr int kLowestVelocity = 10;
constexpr int kHighestVelocity = 5500;

struct Function {
  const char* name;
  const char* description;
};

constexpr Function kFunctions[] = {
    {"G1", "G1 standard projectile: flat base, 2 calibre ogive nose (Ingalls)"},
    {"G2", "G2 standard projectile: Aberdeen J projectile, conical nose, boat tail"},
    {"G5", "G5 standard projectile: short 7.5 deg boat tail, 6.19 calibre tangent ogive"},
    {"G6", "G6 standard projectile: flat base, 6 calibre secant ogive"},
    {"G7", "G7 standard projectile: long 7.5 deg boat tail, 10 calibre tangent ogive"},
    {"G8", "G8 standard projectile: flat base, 10 calibre secant ogive"},
};

struct Point {
  double mach;
  double cd;
};

bool ReadFunction(const std::string& file, std::vector<Point>& points) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    return false;
  }
  std::string line;
  std::getline(in, line);  // heading "mach,cd"
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Point p{};
    if (std::sscanf(line.c_str(), "%lf,%lf", &p.mach, &p.cd) != 2) {
      std::cerr << file << ": bad line \"" << line << "\"\n";
      return false;
    }
    if (!points.empty() && p.mach <= points.back().mach) {
      std::cerr << file << ": Mach numbers must rise\n";
      return false;
    }
    points.push_back(p);
  }
  if (points.size() < 2) {
    std::cerr << file << ": too few points\n";
    return false;
  }
  return true;
}

double CdAt(const std::vector<Point>& points, double mach) {
  if (mach <= points.front().mach) return points.front().cd;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (mach <= points[i].mach) {
      const Point& a = points[i - 1];
      const Point& b = points[i];
      return a.cd + (mach - a.mach) / (b.mach - a.mach) * (b.cd - a.cd);
    }
  }
  return points.back().cd;
}

// Seven significant digits in fixed notation (the program reads them in single precision).
std::string FormatDrag(double g) {
  const int decimals = std::max(0, 6 - static_cast<int>(std::floor(std::log10(g))));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, g);
  return buf;
}

bool WriteDragTable(const std::string& inFolder, const std::string& outFolder, const Function& fn) {
  std::vector<Point> points;
  if (!ReadFunction(inFolder + "/" + fn.name + ".csv", points)) return false;
  const double k = kStdAirDensity * std::numbers::pi / 1152;
  std::ostringstream out;
  out << fn.name
      << " drag table: retardation coefficient G(v) of the standard projectile in the standard atmosphere, "
      << kLowestVelocity << " to " << kHighestVelocity << " f/s\r\n";
  out << "From the BRL " << fn.name
      << " drag function (Cd against Mach): G = 0.0751 x pi / 1152 x Cd(v / 1120.27) x v\r\n";
  out << "1," << fn.description << "\r\n";
  if (points.back().mach * kStdSoundSpeed < kHighestVelocity) {
    std::cerr << fn.name << ": the function ends below " << kHighestVelocity << " ft/s\n";
    return false;
  }
  for (int v = kLowestVelocity; v <= kHighestVelocity; v += kVelocityStep)
    out << v << "," << FormatDrag(k * CdAt(points, v / kStdSoundSpeed) * v) << "\r\n";
  const std::string file = outFolder + "/" + fn.name + ".dct";
  std::ofstream f(file, std::ios::binary);
  f << out.str();
  if (!f.flush()) {
    std::cerr << "cannot write " << file << "\n";
    return false;
  }
  return true;
}

double SaturationPressure(double t) {
  return 6.112 * std::exp(17.62 * t / (243.12 + t));
}

std::uint8_t RelativeHumidity(double dry, double depression) {
  constexpr double p = 1013.25;  // hPa
  const double wet = dry - depression;
  const double a = 6.53e-4 * (1 + 0.000944 * wet);
  const double e = SaturationPressure(wet) - a * p * (dry - wet);
  const double rh = std::clamp(100 * e / SaturationPressure(dry), 0.0, 100.0);
  return static_cast<std::uint8_t>(std::nearbyint(rh));
}

bool WriteHumidityTable(const std::string& outFolder) {
  std::string bytes;
  for (int r = 1; r <= 51; ++r)
    for (int c = 0; c < 42; ++c) bytes.push_back(static_cast<char>(RelativeHumidity(r - 11, (c + 1) * 0.5)));
  const std::string file = outFolder + "/wdtable.tsr";
  std::ofstream f(file, std::ios::binary);
  f << bytes;
  if (!f.flush()) {
    std::cerr << "cannot write " << file << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quellon_datagen <folder of G*.csv> <output folder>\n";
    return 2;
  }
  bool ok = true;
  for (const Function& fn : kFunctions) ok = WriteDragTable(argv[1], argv[2], fn) && ok;
  ok = WriteHumidityTable(argv[2]) && ok;
  return ok ? 0 : 1;
}

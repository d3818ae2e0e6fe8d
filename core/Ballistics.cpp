/*
 * Computes a test's air density and speed of sound, scales a drag table for one ballistic
 * coefficient, integrates a flat-fire trajectory point by point, and searches for the BC whose
 * trajectory reproduces a measured time of flight. The Calc functions read only their arguments
 * and write their outputs. The routines without the prefix run them on the program-wide
 * Atmosphere, ScaledDrag, Trajectory and SolvedBC. Order matters: the atmosphere must be set
 * before the table is scaled, since scaling reads DensityRatio and MachScale, and integration
 * reads only the entries LowIndex..HighIndex that scaling filled. ResetBallisticsState puts all
 * four back to their start-up values.
 */
#include "Ballistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

TAtmosphere Atmosphere;
TScaledDragTable ScaledDrag;
TTrajectory Trajectory;
double SolvedBC = 0;

namespace {
// Hands ResetBallisticsState to RegisterStateReset during static initialisation; the constant
// exists only so that the call runs and is never read.
[[maybe_unused]] const bool kResetRegistered = RegisterStateReset(&ResetBallisticsState);
}  // namespace

// The last two entries are equal, so interpolation at the clamped index 83 can read index 84 and
// stays flat there.
const std::array<double, 85> VapourPressureTable = {
    0.04, 0.04, 0.05, 0.05, 0.06, 0.06, 0.07, 0.08, 0.08, 0.09, 0.1,  0.11, 0.12, 0.14,  0.15,  0.16,  0.18,
    0.2,  0.21, 0.23, 0.25, 0.27, 0.29, 0.31, 0.34, 0.36, 0.39, 0.42, 0.45, 0.49, 0.52,  0.56,  0.6,   0.64,
    0.69, 0.74, 0.79, 0.85, 0.9,  0.97, 1.03, 1.1,  1.18, 1.25, 1.34, 1.42, 1.51, 1.61,  1.71,  1.82,  1.93,
    2.05, 2.18, 2.31, 2.45, 2.6,  2.75, 2.91, 3.08, 3.26, 3.45, 3.64, 3.85, 4.06, 4.29,  4.53,  4.77,  5.03,
    5.3,  5.59, 5.88, 6.19, 6.51, 6.85, 7.2,  7.57, 7.95, 8.35, 8.77, 9.2,  9.65, 10.12, 10.61, 11.12, 11.12};

namespace {

constexpr double kStdBaro = 29.53;  // inHg
constexpr double kRankineOffset = 459.688;
constexpr double kStdRankine = 518.688;  // 59 °F
constexpr double kGravity = 32.1741;     // ft/s²
constexpr double kMaxStepLength = 15;    // ft
constexpr double kDropLimit = 750000;    // in
// Sub-steps of one point beyond which the trajectory counts as ended: far more than any bullet
// above the table's lowest velocity needs, it stops a table whose lowest velocity is 0 from
// creeping on for ever.
constexpr long kMaxSubSteps = 1000000;

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

// Vapour pressure at T (°F) by linear interpolation, for 0 <= T <= 166.
double VapourPressureAt(double t) {
  // Example: t = 59 gives i = 29 and 0.49 + (59 - 58) / 2 x (0.52 - 0.49) = 0.505. The clamp keeps
  // i + 1 inside the table, but callers pass only 0 <= t <= 166.
  const int i = std::clamp(static_cast<int>(std::trunc(t / 2)), 0, 83);
  return VapourPressureTable[i] + (t - 2.0 * i) / 2 * (VapourPressureTable[i + 1] - VapourPressureTable[i]);
}

// Trunc(x) as an int, limited to the int range (NaN gives lo).
int TruncClamped(double x, int lo, int hi) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also yields
  // lo.
  if (!(x >= lo)) return lo;
  if (x >= hi) return hi;
  return static_cast<int>(std::trunc(x));
}

}  // namespace

// ---- Atmosphere ----

double CalcStdPressure(double h) {
  const double ts = 59 - 0.003573 * h;
  return (1 - 2.926207e-5 * h + 3.267963e-10 * h * h - 1.584073e-15 * h * h * h) * kStdBaro *
         (ts + kRankineOffset) / kStdRankine;
}

TAtmosphere CalcAirDensity(double rh, double t, double b, double h) {
  TAtmosphere atm;
  atm.StdTemperature = 59 - 0.003573 * h;
  atm.StdPressure = CalcStdPressure(h);
  const double ps = atm.StdPressure;
  // The barometer reading is reduced to sea level: the station pressure is Ps x B / 29.53.
  const double p = ps - (kStdBaro - b) * ps / kStdBaro;
  atm.StationPressure = p;
  // Ideal-gas scaling: standard absolute temperature over the actual one, times station pressure
  // over the standard.
  atm.DensityRatio = kStdRankine / (t + kRankineOffset) * p / kStdBaro;
  double l = 1;
  // The humidity correction is applied only inside the vapour table's range; outside it l stays 1,
  // so neither density nor sound speed is corrected for humidity.
  if (t >= 0 && t <= 166) {
    // The mean of the 58 °F and 60 °F entries, 0.505, equals VapourPressureAt(59).
    const double e59 = (VapourPressureTable[29] + VapourPressureTable[30]) / 2;
    const double s = (kStdBaro - 0.295074 * e59) / kStdBaro;
    const double et = VapourPressureAt(t);
    l = p / (p - 0.003783 * rh * et) * s;
    atm.DensityRatio /= l;
  }
  // The same l that lowers the density raises the sound speed, by its square root.
  atm.SoundSpeed = kStdSoundSpeed * std::sqrt((t + kRankineOffset) / kStdRankine) * std::sqrt(l);
  // A velocity v times MachScale is the standard-atmosphere velocity with the same Mach number;
  // the drag table is indexed by that.
  atm.MachScale = kStdSoundSpeed / atm.SoundSpeed;
  return atm;
}

double CalcRelativePressure(double a, double h) {
  const double ps = CalcStdPressure(h);
  // Solves the barometer reduction in CalcAirDensity (a = ps x b / 29.53) for b, which comes out
  // as a x 29.53 / ps.
  return (a - ps) * kStdBaro / ps + kStdBaro;
}

TWind CalcWindFromClock(std::string_view clock, double speed) {
  // Text without a colon is whole hours. "4:30" gives c = 4.5. An empty hour part before the colon
  // leaves hours at 0.
  const auto colon = clock.find(':');
  double hours = 0, minutes = 0;
  if (colon == std::string_view::npos) {
    hours = TextToSingle(clock, 0);
  } else {
    if (colon > 0) hours = TextToSingle(clock.substr(0, colon), 0);
    minutes = TextToSingle(clock.substr(colon + 1), 0);
  }
  // Traced: 12 o'clock gives e = 0 and Along = -speed; 6 gives Along = +speed; 3 and 9 give e = 90
  // degrees, so the wind is all Cross; 4:30 gives e = 45 degrees, with Along positive.
  const double c = hours + minutes / 60;
  double e, along;
  if (c > 3 && c < 9) {
    e = Radians(std::abs(6 - c) * 30);
    along = std::cos(e) * speed;
  } else if (c >= 9 && c <= 12) {
    e = Radians((12 - c) * 30);
    along = -std::cos(e) * speed;
  } else {
    e = Radians(c * 30);
    along = -std::cos(e) * speed;
  }
  TWind wind;
  wind.Cross = std::sin(e) * speed;
  // Cross is cut to zero below 1e-6, which takes in any negative value; Along is cut only by its
  // magnitude.
  if (wind.Cross < 0.000001) wind.Cross = 0;
  // Converts mph to ft/s (60 mph = 88 ft/s).
  wind.Along = along * 88 / 60;
  if (std::abs(wind.Along) < 0.000001) wind.Along = 0;
  return wind;
}

// ---- Drag table and trajectory ----

void CalcScaledDragTable(const TDragTable& table, const TAtmosphere& atm, int topVelocity, double bc,
                         TScaledDragTable& out) {
  out.BC = bc;
  out.LowIndex = 0;
  out.HighIndex = -1;
  const int step = table.VelocityStep;
  // f folds the density ratio and the BC into every entry, so integration needs no further
  // scaling.
  const double f = atm.DensityRatio / bc;
  if (step <= 0 || table.Points < 1 || !std::isfinite(f)) return;

  // The table index one above the top velocity in standard-atmosphere terms. Example: 3000 ft/s,
  // MachScale 1, step 10 gives 301. When that lies beyond MaxVelocity, or is NaN, the table's own
  // top index is used.
  const double topWanted = std::trunc(topVelocity * atm.MachScale / step + 1);
  int top;
  if (!(topWanted * step <= table.MaxVelocity))
    top = table.MaxVelocity / step;
  else
    top = TruncClamped(topWanted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());

  const int first = table.FirstIndex;
  // Entries k use Values[k - first] and Values[k - first + 1], which exist up to Points + 1.
  const int low = std::max(first, 0);
  // Also bounded by the output arrays and by the last index whose pair of Values exists.
  const int high = std::min({top, kDragTableSize - 1, first + table.Points});
  if (high < low) return;
  for (int k = low; k <= high; ++k) {
    const double v0 = table.Values[k - first];
    const double v1 = table.Values[k - first + 1];
    out.Base[k] = v0 * f;
    out.Slope[k] = f * (v1 - v0) / step;
  }
  out.LowIndex = low;
  out.HighIndex = high;
  // The entry one step below the table's first copies the first segment, so velocities just under
  // the table start extrapolate along it rather than ending the trajectory.
  if (first >= 1) {
    out.Base[first - 1] = out.Base[first];
    out.Slope[first - 1] = out.Slope[first];
    out.LowIndex = first - 1;
  }
}

double LongestTrajectoryTime() {
  constexpr double r = -0.65;
  constexpr double leastDropFactor = (14.0069 + 6.59285 * r - 1.94051 * r * r) * 12;
  // Static, so the square root is taken only on the first call.
  static const double longest = std::sqrt(kTrajectoryDropLimit / leastDropFactor);
  return longest;
}

bool CalcTrajectory(const TDragTable& table, const TAtmosphere& atm, const TScaledDragTable& scaled,
                    double v0, double D, int points, TTrajectory& out, IntegrationBudget* budget) {
  // Every point the loop does not reach keeps the -1 marker.
  out.Velocity.fill(-1);
  out.Time.fill(-1);
  out.Drop.fill(-1);
  out.Velocity[0] = v0;
  out.Time[0] = 0;
  out.Drop[0] = 0;
  // Clamped to the arrays; 0 points succeeds with only the muzzle filled.
  points = std::clamp(points, 0, kTrajectoryPoints - 1);

  const int step = table.VelocityStep;
  const double mach = atm.MachScale;
  if (points == 0) return true;
  if (!(v0 > 0) || !(D > 0) || !std::isfinite(v0) || !std::isfinite(D) || step <= 0 || !(mach > 0) ||
      !std::isfinite(mach))
    return false;

  const double s = std::min(D, kMaxStepLength);
  // Example: v0 = 3000 and BC 0.05 give 3000 / 101 = 29.7, so n = 29. BC 0.5 gives 2.99, raised to
  // the floor of 4. NaN falls back to 4.
  const double nWanted = std::trunc(v0 / (2000 * scaled.BC + 1));
  const int n = std::isnan(nWanted) ? 4 : static_cast<int>(std::clamp(nWanted, 4.0, 40.0));
  const double angle = Radians(atm.ShootingAngle);
  const double gSin = kGravity * std::sin(angle);
  const double gCos = std::cos(angle);
  const double vMin = table.MinVelocity;

  double v = v0, x = 0, t = 0;
  for (int i = 1; i <= points; ++i) {
    const double xi = i * D;
    if (!(v > 0)) return false;
    // dt is fixed for the whole point from the velocity at its start, so n sub-steps cover about s
    // feet.
    const double dt = s / (v * n);
    double xBefore, vBefore, vm;
    long j = 0;
    do {
      xBefore = x;
      vBefore = v;
      ++j;
      // Checked before each sub-step: once SubSteps reaches Limit, Spent is set and the trajectory
      // fails.
      if (budget) {
        if (budget->SubSteps >= budget->Limit) {
          budget->Spent = true;
          return false;
        }
        ++budget->SubSteps;
      }
      // Drag acts on the airspeed, so the along wind is subtracted before the Mach scaling.
      const double vr = v - atm.AlongWind;
      vm = vr * mach;
      // A velocity outside the scaled part of the table ends the trajectory.
      const double kd = std::trunc(vm / step);
      if (!(kd >= scaled.LowIndex && kd <= scaled.HighIndex)) return false;
      const int k = static_cast<int>(kd);
      const double g = scaled.Base[k] + (vm - k * step) * scaled.Slope[k];
      // Retardation on the relative airspeed plus the component of gravity along the inclined line
      // of fire.
      const double a = g * vr / mach + gSin;
      // Constant-acceleration step over dt.
      x = x + v * dt - a * dt * dt / 2;
      v = v - a * dt;
      if (!std::isfinite(x) || !std::isfinite(v) || j >= kMaxSubSteps) return false;
    } while (!(x >= xi || v < vMin || vm < vMin));

    // The drop limit is tested on the previous point's drop, since point i's drop is not yet
    // known.
    if (v < vMin || vm < vMin || out.Drop[i - 1] >= kDropLimit) return false;
    // Linear interpolation between the last two sub-steps. Example: xBefore 95, x 105, xi 100
    // gives fraction 0.5.
    const double fraction = (xi - xBefore) / (x - xBefore);
    out.Velocity[i] = vBefore - (vBefore - v) * fraction;
    t = t + j * dt;
    // t already counts all j sub-steps, so the point's time backs off one dt and adds the fraction
    // of it.
    out.Time[i] = t - dt + dt * fraction;
    const double r = out.Velocity[i] / v0 - 0.65;
    // Drop comes from a polynomial in the velocity ratio times t squared, scaled by the cosine of
    // the angle; it is not integrated.
    out.Drop[i] = (14.0069 + 6.59285 * r - 1.94051 * r * r) * 12 * out.Time[i] * out.Time[i] * gCos;
  }
  return true;
}

TBCResult CalcBCFromFlight(const TDragTable& table, const TAtmosphere& atm, double D, double T, double V0,
                           TScaledDragTable& scaled, TTrajectory& trajectory, IntegrationBudget* budget) {
  TBCResult result;
  // T <= 0 or NaN returns the defaults: velocity and BC both -1.
  if (!(T > 0)) return result;
  const double vAvg = D / T;
  result.Velocity = vAvg;
  const int step = table.VelocityStep;
  if (!(vAvg >= table.MinVelocity && vAvg <= table.MaxVelocity) || step <= 0 || table.Points < 1)
    return result;

  // From here every early return reports velocity -1, except a guess index outside the table,
  // which reports D / T.
  result.Velocity = -1;
  // The constant deceleration that covers D in T from V0. Example: V0 3000, D 300, T 0.11 gives 2
  // x 30 / 0.0121 = 4958.7 ft/s².
  const double decel = 2 * (V0 * T - D) / (T * T);
  // A value that is not positive means the shot averaged V0 or faster, which no drag can produce.
  if (!(decel > 0) || !(V0 > 0) || !std::isfinite(decel)) return result;

  // First guess from the drag at the average velocity.
  const int j =
      TruncClamped(vAvg / step, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2) -
      table.FirstIndex;
  if (j < 0 || j > table.Points) {
    result.Velocity = vAvg;
    return result;
  }
  const double g = table.Values[j] + (vAvg - static_cast<double>(j + table.FirstIndex) * step) *
                                         (table.Values[j + 1] - table.Values[j]) / step;
  double bc = g * vAvg * atm.DensityRatio / decel;

  // 1 % of the time lost to drag beyond the drag-free D / V0.
  const double tolerance = (T - D / V0) * 0.01;
  // Each pass scales the table 50 ft/s above V0, which leaves room for the along wind and the Mach
  // scaling.
  const int top = TruncClamped(V0 + 50, 0, std::numeric_limits<int>::max());
  for (int pass = 0; pass < 10; ++pass) {
    CalcScaledDragTable(table, atm, top, bc, scaled);
    if (budget) ++budget->Trajectories;
    if (!CalcTrajectory(table, atm, scaled, V0, D, 1, trajectory, budget)) {
      // A trajectory that ends before the target gives no BC; going on would feed the -1 time
      // back into the next guess.
      result.TrajectoryFailed = true;
      result.BudgetSpent = budget && budget->Spent;
      result.Velocity = trajectory.Velocity[1];
      return result;
    }
    const double tc = trajectory.Time[1];
    // Rescales bc by simulated over measured mean deceleration. A trajectory that arrives late (tc
    // > T) has the larger deceleration, so bc grows, drag falls and the next pass arrives sooner.
    bc = bc * (2 * (V0 * tc - D) / (tc * tc)) / decel;
    // The loop stops after ten passes, and the last bc is kept even when it is still outside
    // tolerance.
    if (std::abs(T - tc) < tolerance) break;
  }
  result.BC = std::isfinite(bc) ? bc : -1;
  result.Velocity = trajectory.Velocity[1];
  return result;
}

// ---- Routines on the program-wide state ----

void ComputeAirDensity(double humidity, double temperatureF, double baroInHg, double altitudeFt) {
  const TAtmosphere atm = CalcAirDensity(humidity, temperatureF, baroInHg, altitudeFt);
  // The wind and the shooting angle are set on their own.
  Atmosphere.StdTemperature = atm.StdTemperature;
  Atmosphere.StdPressure = atm.StdPressure;
  Atmosphere.StationPressure = atm.StationPressure;
  Atmosphere.DensityRatio = atm.DensityRatio;
  Atmosphere.SoundSpeed = atm.SoundSpeed;
  Atmosphere.MachScale = atm.MachScale;
}

void SetWindFromClock(std::string_view clock, double speedMph) {
  const TWind wind = CalcWindFromClock(clock, speedMph);
  // These references write straight into Atmosphere.
  AlongWind = wind.Along;
  CrossWind = wind.Cross;
}

void SetAtmosphere() {
  ComputeAirDensity(CurrentTest.Humid, CurrentTest.Temp, CurrentTest.Baro, CurrentTest.Alt);
  // A zero speed makes both wind components zero, whatever the clock.
  SetWindFromClock("03:00", 0);
  Atmosphere.ShootingAngle = 0;
}

double ComputeRelativePressure(double absoluteInHg, double altitudeFt) {
  // Only StdPressure is changed; the rest of Atmosphere is left as it was.
  Atmosphere.StdPressure = CalcStdPressure(altitudeFt);
  return CalcRelativePressure(absoluteInHg, altitudeFt);
}

void ScaleDragTable(int topVelocity, double bc) {
  CalcScaledDragTable(LoadedDragTable, Atmosphere, topVelocity, bc, ScaledDrag);
}

bool IntegrateTrajectory(double v0, double D, int points) {
  if (CalcTrajectory(LoadedDragTable, Atmosphere, ScaledDrag, v0, D, points, Trajectory)) return true;
  FileErrorState = FileState::Trajectory;
  return false;
}

double ComputeBCFromFlight(double D, double T, double V0, IntegrationBudget* budget) {
  const TBCResult result =
      CalcBCFromFlight(LoadedDragTable, Atmosphere, D, T, V0, ScaledDrag, Trajectory, budget);
  SolvedBC = result.BC;
  if (result.TrajectoryFailed) FileErrorState = FileState::Trajectory;
  // The interpolated velocity, or -1, or D / T when the average velocity falls outside the table.
  return result.Velocity;
}

void ResetBallisticsState() {
  Atmosphere = TAtmosphere{};
  // A default table has HighIndex -1 below LowIndex 0, so it holds nothing and any trajectory
  // fails until it is scaled again.
  ScaledDrag = TScaledDragTable{};
  Trajectory = TTrajectory{};
  SolvedBC = 0;
}

/*
 * Locates one shot's impact on the four-microphone target and solves its flight, then measures a
 * group of impacts. The numeric routines take everything as arguments. The shot-numbered wrappers
 * copy their inputs from CurrentTest, ShotTable and the values below, and write results and error
 * flags back. CheckMicrophones has to run first for a shot, because SolveTarget, LocateHit and
 * SolveThreeMicrophones read its missing count, index and earliest time. SolveFourMicrophones and
 * SolveThreeMicrophones reuse the ShockFrontSpeed left by the last location step.
 */
#include "AcousticTarget.h"

#include <algorithm>
#include <cmath>

#include "Ballistics.h"
#include "DragTables.h"
#include "PrjConst.h"
#include "ShotFlags.h"

// Written by CheckMicrophones and read by the later routines of the same shot; each new check
// overwrites them.
int MissingMicCount = 0;
int MissingMicIndex = 0;
std::string MicLetterText;
double EarliestMicTime = 0;
bool TargetFailed = false;
double SolvedFlightTime = 0;
double SolvedDownrangeVel = 0;
double ShockFrontSpeed = 0;
double HitDistance = 0;
double AcousticDelay = 0;
SolutionWork LastSolutionWork;

namespace {

// Hands ResetTargetState to RegisterStateReset during static initialisation; the flag exists only
// to force that call.
[[maybe_unused]] const bool kResetRegistered = RegisterStateReset(&ResetTargetState);

// Turns NaN or infinity into a CalculationFault naming the quantity, so no non-finite value
// reaches ShotTable or the results.
double Finite(double x, const char* what) {
  if (!std::isfinite(x))
    throw CalculationFault(std::string("target solution: ") + what + " has no finite value");
  return x;
}

// Shot numbers are 1-based: the channel arrays are indexed n-1 and ShotTable by n.
void CheckShot(int n, const char* routine) {
  if (n < 1 || n > kMaxNormalShots)
    throw CalculationFault(std::string(routine) + ": shot " + std::to_string(n) + " outside 1..20");
}

// Channels 3 to 6 hold the arrival times of microphones A to D.
MicTimes TimesOf(int n) {
  const auto& ch = CurrentTest.Normal.Channels;
  return {ch[3][n - 1], ch[4][n - 1], ch[5][n - 1], ch[6][n - 1]};
}

TargetGeometry GeometryOfState() {
  return {CurrentTest.TrgtSize, TargetHalfSize, TargetDiagScale};
}

TargetPoint PointOf(int n) {
  return {ShotTable[n].TargetX, ShotTable[n].TargetY};
}

void StorePoint(int n, TargetPoint p) {
  ShotTable[n].TargetX = p.X;
  ShotTable[n].TargetY = p.Y;
}

// The limit is in inches; a negative distance also counts outside.
bool HitOutside(double hitDistance, double limit) {
  return hitDistance < 0 || hitDistance > limit;
}

}  // namespace

MicrophoneCheck CheckMicrophoneTimes(const MicTimes& t, double trgtSize) {
  MicrophoneCheck r;
  for (int i = 0; i < 4; ++i) {
    // A missing time never competes for Earliest, so with all four missing Earliest stays
    // kNoMicTime.
    if (t[i] < 0.000001) {
      ++r.MissingCount;
      r.MissingIndex = i + 1;
      r.Letters[i] = '-';
    } else if (t[i] < r.Earliest) {
      r.Earliest = t[i];
    }
  }
  // With two or more already missing there is no late check, and the earliest of the remaining
  // times is the reference.
  if (r.MissingCount < 2) {
    const double window = trgtSize * 1.4142135 / 12600;
    for (int i = 0; i < 4; ++i)
      if (t[i] - r.Earliest > window) {
        ++r.MissingCount;
        r.MissingIndex = i + 1;
        r.Letters[i] = '+';
        r.Late[i] = true;
      }
  }
  // The last microphone counted missing sets MissingIndex, so the letter names that one.
  if (r.MissingCount == 1) r.Letters = std::string(1, static_cast<char>('A' + r.MissingIndex - 1));
  return r;
}

// Example: c = 1120 and v = 2800 give r ≈ 6.696e-7 and a front speed of about 1222 ft/s. The
// negated comparisons also reject NaN.
double ShockFrontSpeedFor(double soundSpeed, double velocity) {
  const double r = 1 / (soundSpeed * soundSpeed) - 1 / (velocity * velocity);
  if (!(soundSpeed > 0) || !(r > 0) || !std::isfinite(r))
    throw CalculationFault("target solution: no shock front for a bullet at " + std::to_string(velocity) +
                           " ft/s with the speed of sound " + std::to_string(soundSpeed) + " ft/s");
  return 1 / std::sqrt(r);
}

// k converts ft/s to in/s. a and b are the path differences along the A–C and B–D diagonals in
// diagonal units. When C hears later than A, u turns negative, which pulls X toward -h and Y
// toward +h, where A stands. fabs keeps both roots real.
TargetPoint LocateFourMicrophones(const MicTimes& t, double frontSpeed, const TargetGeometry& g) {
  const double k = frontSpeed * 12;
  const double a = (t[2] - t[0]) * k * g.DiagScale;
  const double b = (t[3] - t[1]) * k * g.DiagScale;
  const double p = 1 - a * a / 2;
  const double q = 1 - b * b / 2;
  const double r = 4 * (p + q);
  double u = std::sqrt(std::fabs((1 - p) * (1 + q) * (2 + p - q) / r));
  if (a > 0) u = -u;
  double w = std::sqrt(std::fabs((1 - q) * (1 + p) * (2 + q - p) / r));
  if (b > 0) w = -w;
  return {Finite((u + w) * g.HalfSize, "the impact X"), Finite((w - u) * g.HalfSize, "the impact Y")};
}

ThreeMicrophoneResult LocateThreeMicrophones(const MicTimes& t, int missing, double frontSpeed, double s) {
  // The reference is the microphone opposite the missing one; d1 and d2 are its neighbours'
  // times against it, and the signs turn the reference's quadrant into the target's.
  struct Arrangement {
    int first, reference, second;
    double signX, signY;
  };
  static constexpr Arrangement kArrangements[4] = {
      {1, 2, 3, -1, 1},   // A missing: B, D against C
      {0, 3, 2, -1, -1},  // B missing: A, C against D
      {3, 0, 1, 1, -1},   // C missing: D, B against A
      {2, 1, 0, 1, 1},    // D missing: C, A against B
  };
  if (missing < 1 || missing > 4)
    throw CalculationFault("target solution: missing microphone " + std::to_string(missing) +
                           " outside 1..4");
  const Arrangement& m = kArrangements[missing - 1];
  const double k = frontSpeed * 12;
  // a and b are in inches.
  const double a = (t[m.first] - t[m.reference]) * k;
  const double b = (t[m.second] - t[m.reference]) * k;

  ThreeMicrophoneResult res;
  const double s2 = s * s;
  const double p = (s2 + a * b) * (a - b);
  const double q = (s2 - b * b) * s;
  const double r = (a * a - s2) * s;
  // A zero q or r means |a| or |b| equals s (or s is 0), and the division below would be by zero.
  if (q == 0 || r == 0) {
    res.Failed = true;
    res.Point = {0.5, 0.5};
    return res;
  }
  const double sq = std::sqrt(std::fabs(r * r + q * q - p * p));
  const double mm = (-p * q - sq * r) / (r * r + q * q);
  const double j = -(q * mm + p) / r;
  const double h = (s2 - a * a) / (2 * (s * mm + a));
  const double x0 = h * mm - s / 2;
  const double y0 = h * j - s / 2;
  // The signs map the solution in the reference corner's frame into target coordinates.
  res.Point = {Finite(m.signX * x0, "the impact X"), Finite(m.signY * y0, "the impact Y")};
  return res;
}

// A velocity below 1175 ft/s is raised to 1175 and the hit is marked failed. With two or more
// missing the previous point is kept, but its distance and delay are still computed. Example with
// HalfSize 12: point (3, -4) gives dx 9, dy 8 and a distance of about 12.04 in. At 1222 ft/s the
// delay is 12.04 / 14664 ≈ 0.000821 s.
LocatedHit LocateHitPoint(const MicTimes& t, int missingCount, int missingIndex, double downrangeVelocity,
                          double soundSpeed, const TargetGeometry& g, TargetPoint previous) {
  LocatedHit r;
  r.Point = previous;
  r.Velocity = downrangeVelocity;
  if (downrangeVelocity < kLowestLocatingVelocity) {
    r.Velocity = kLowestLocatingVelocity;
    r.Failed = true;
  }
  r.FrontSpeed = ShockFrontSpeedFor(soundSpeed, r.Velocity);
  if (missingCount == 0) {
    r.Point = LocateFourMicrophones(t, r.FrontSpeed, g);
  } else if (missingCount == 1) {
    const ThreeMicrophoneResult three = LocateThreeMicrophones(t, missingIndex, r.FrontSpeed, g.TrgtSize);
    r.Point = three.Point;
    if (three.Failed) r.Failed = true;
  }
  const double dx = g.HalfSize - std::fabs(r.Point.X);
  const double dy = g.HalfSize - std::fabs(r.Point.Y);
  r.HitDistance = std::sqrt(dx * dx + dy * dy);
  r.AcousticDelay = Finite(r.HitDistance / (r.FrontSpeed * 12), "the acoustic delay");
  return r;
}

// distance runs from the screens' mid-point to the target (ft), and rawFlightTime from the
// mid-point of the screen times to the earliest microphone.
TargetSolution SolveTargetShot(const TargetShot& shot, const FlightSolver& flight, TargetPoint previous) {
  TargetSolution s;
  s.Point = previous;
  const double size = shot.Geometry.TrgtSize;
  const double distance = shot.MuzlToTrgt - shot.MuzlToScr1 - shot.Scr1ToScr3 / 2;
  const double rawFlightTime = shot.EarliestMicTime - (shot.Screen1 + shot.Screen3) / 2;

  // Copies one location step into s and returns the velocity it used, which is possibly raised to
  // 1175.
  auto locate = [&](double velocity) {
    const LocatedHit hit = LocateHitPoint(shot.Mics, shot.MissingCount, shot.MissingIndex, velocity,
                                          shot.SoundSpeed, shot.Geometry, s.Point);
    s.Located = true;
    s.Point = hit.Point;
    s.Failed = hit.Failed;
    s.FrontSpeed = hit.FrontSpeed;
    s.HitDistance = hit.HitDistance;
    s.AcousticDelay = hit.AcousticDelay;
    return hit.Velocity;
  };

  // Example: distance 100 ft with DragMaxVelocity 5000 gives a lowest time of 100 / 4900 ≈ 0.0204
  // s.
  const double lowestTime =
      Finite(distance / (static_cast<double>(shot.DragMaxVelocity) - 100.0), "the lowest flight time");
  if (rawFlightTime < lowestTime) {
    s.Failed = true;
    s.FlightTimeTooLow = true;
    return s;
  }
  const double v0 = Finite(shot.Scr1ToScr3 / (shot.Screen3 - shot.Screen1), "the mid-screen velocity");
  double flightTime = rawFlightTime;
  // Under constant deceleration the mean velocity d/t equals (v0 + vd)/2. For d = 100, t = 0.04
  // and v0 = 2600 this gives vd = 5000 - 2600 = 2400 ft/s.
  double downrange = Finite(2 * distance / rawFlightTime - v0, "the downrange velocity estimate");
  if (downrange < 1) {
    s.CalculationError = true;
    return s;
  }
  // A flight longer than any trajectory: no BC search can reproduce it.
  if (!(rawFlightTime < LongestTrajectoryTime())) {
    s.CalculationError = true;
    return s;
  }
  downrange = locate(downrange);
  // The first location, from the rough estimate, allows 4 target sizes; the iteration below allows
  // only 2.
  if (HitOutside(s.HitDistance, 4 * size)) {
    s.Failed = true;
    return s;
  }

  double bc = -1;
  int i = 0;
  double delay = 0;
  bool leftEarly = false;
  // Each pass subtracts the delay found by the previous location, fits the flight to the shortened
  // time and locates again with the new velocity.
  do {
    delay = s.AcousticDelay;
    flightTime = rawFlightTime - delay;
    const FlightSolution f = flight(distance, flightTime, v0);
    ++s.Passes;
    if (f.OutOfWork) {
      s.CalculationError = true;
      return s;
    }
    bc = f.BC;
    downrange = locate(f.Velocity);
    if (HitOutside(s.HitDistance, 2 * size)) {
      s.Failed = true;
      leftEarly = true;
      break;
    }
    ++i;
  } while ((std::fabs(s.AcousticDelay - delay) >= 0.000001 || i <= 1) && i <= 29);

  // NoBC reflects the BC of the last pass only.
  s.NoBC = bc < 0;
  // A solution that went through its passes keeps what it found, even when it is marked failed
  // (a downrange velocity raised to 1175 ft/s, a three-microphone location without a solution).
  if (!leftEarly) {
    s.FlightTime = flightTime;
    s.DownrangeVel = downrange;
    s.BC = bc;
  }
  return s;
}

// Example: hits (0,0) and (2,0) have centre (1,0), RadialSD sqrt(2/1) ≈ 1.414, mean radius 1 and
// group size 2. RadialSD divides by n-1, and the pair search is quadratic in n.
GroupGeometry ComputeGroupGeometry(const std::vector<TargetPoint>& hits) {
  GroupGeometry g;
  const std::size_t n = hits.size();
  if (n < 2) return g;
  double mx = 0, my = 0;
  for (const TargetPoint& p : hits) {
    mx += p.X;
    my += p.Y;
  }
  mx /= n;
  my /= n;
  double sxx = 0, syy = 0, radii = 0;
  for (const TargetPoint& p : hits) {
    sxx += (p.X - mx) * (p.X - mx);
    syy += (p.Y - my) * (p.Y - my);
    radii += std::hypot(p.X - mx, p.Y - my);
  }
  g.RadialSD = std::sqrt(syy / (n - 1) + sxx / (n - 1));
  g.MeanRadius = radii / n;
  // The widest pair, compared by squared distance: one square root for the whole group.
  double widest = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = hits[i].X - hits[j].X, dy = hits[i].Y - hits[j].Y;
      widest = std::max(widest, dx * dx + dy * dy);
    }
  g.GroupSize = std::sqrt(widest);
  // Impacts so far apart that a sum overflows give no geometry (0), never an infinity.
  if (!std::isfinite(g.RadialSD) || !std::isfinite(g.MeanRadius) || !std::isfinite(g.GroupSize)) g = {};
  return g;
}

// Only sets the flags of late microphones and never clears them.
void CheckMicrophones(int n) {
  CheckShot(n, "CheckMicrophones");
  const MicrophoneCheck r = CheckMicrophoneTimes(TimesOf(n), CurrentTest.TrgtSize);
  MissingMicCount = r.MissingCount;
  MissingMicIndex = r.MissingIndex;
  MicLetterText = r.Letters;
  EarliestMicTime = r.Earliest;
  for (int i = 0; i < 4; ++i)
    if (r.Late[i]) CurrentTest.ErrorFlags[kFlagMicA + i][n - 1] = 1;
}

void SolveTarget(int n) {
  CheckShot(n, "SolveTarget");
  // Nothing of an earlier shot survives, even when the solution raises a fault.
  TargetFailed = false;
  SolvedFlightTime = kNoValue;
  SolvedDownrangeVel = kNoValue;
  // The solver lambda reads SolvedBC back after each search, so this reset makes a search that
  // sets no BC report -1.
  SolvedBC = -1;
  LastSolutionWork = {};

  TargetShot shot;
  shot.Mics = TimesOf(n);
  shot.Screen1 = CurrentTest.Normal.Channels[0][n - 1];
  shot.Screen3 = CurrentTest.Normal.Channels[2][n - 1];
  shot.MuzlToScr1 = CurrentTest.MuzlToScr1;
  shot.Scr1ToScr3 = CurrentTest.Scr1ToScr3;
  shot.MuzlToTrgt = CurrentTest.MuzlToTrgt;
  shot.Geometry = GeometryOfState();
  shot.SoundSpeed = SoundSpeed;
  shot.DragMaxVelocity = DragMaxVelocity;
  shot.MissingCount = MissingMicCount;
  shot.MissingIndex = MissingMicIndex;
  shot.EarliestMicTime = EarliestMicTime;

  // One budget is shared by all passes of the shot, and its Spent makes the flight OutOfWork.
  IntegrationBudget budget;
  budget.Limit = kSolutionSubSteps;
  const TargetSolution s = SolveTargetShot(
      shot,
      [&budget](double distance, double flightTime, double v0) {
        const double v = ComputeBCFromFlight(distance, flightTime, v0, &budget);
        return FlightSolution{v, SolvedBC, budget.Spent};
      },
      PointOf(n));
  // Written on every return of SolveTargetShot, but not when a CalculationFault escapes.
  LastSolutionWork = {budget.SubSteps, budget.Trajectories};

  // Point, front speed, distance and delay change only when a location step ran. Otherwise
  // ShotTable keeps the earlier point.
  if (s.Located) {
    StorePoint(n, s.Point);
    ShockFrontSpeed = s.FrontSpeed;
    HitDistance = s.HitDistance;
    AcousticDelay = s.AcousticDelay;
  }
  TargetFailed = s.Failed;
  SolvedFlightTime = s.FlightTime;
  SolvedDownrangeVel = s.DownrangeVel;
  SolvedBC = s.BC;
  // These flags are only ever set here, never cleared.
  if (s.FlightTimeTooLow) CurrentTest.ErrorFlags[kFlagFlightTimeLow][n - 1] = 1;
  if (s.CalculationError) CurrentTest.ErrorFlags[kFlagTargetCalculation][n - 1] = 1;
  if (s.NoBC) CurrentTest.ErrorFlags[kFlagNoBC][n - 1] = 1;
}

// When SolvedDownrangeVel holds kNoValue, it lies below 1175, so the step runs at 1175, fails, and
// writes 1175 back.
void LocateHit(int n) {
  CheckShot(n, "LocateHit");
  const LocatedHit r = LocateHitPoint(TimesOf(n), MissingMicCount, MissingMicIndex, SolvedDownrangeVel,
                                      SoundSpeed, GeometryOfState(), PointOf(n));
  TargetFailed = r.Failed;
  SolvedDownrangeVel = r.Velocity;
  ShockFrontSpeed = r.FrontSpeed;
  StorePoint(n, r.Point);
  HitDistance = r.HitDistance;
  AcousticDelay = r.AcousticDelay;
}

// Uses ShockFrontSpeed as left by the last location step, without recomputing it.
void SolveFourMicrophones(int n) {
  CheckShot(n, "SolveFourMicrophones");
  StorePoint(n, LocateFourMicrophones(TimesOf(n), ShockFrontSpeed, GeometryOfState()));
}

void SolveThreeMicrophones(int n) {
  CheckShot(n, "SolveThreeMicrophones");
  const ThreeMicrophoneResult r =
      LocateThreeMicrophones(TimesOf(n), MissingMicIndex, ShockFrontSpeed, CurrentTest.TrgtSize);
  StorePoint(n, r.Point);
  if (r.Failed) TargetFailed = true;
}

void ComputeTargetGroup() {
  std::vector<TargetPoint> hits;
  // ShotCount is capped at the 20 normal shots. Omitted shots and shots that are not hits are left
  // out.
  const int last = std::min(ShotCount, kMaxNormalShots);
  for (int n = 1; n <= last; ++n)
    if (!CurrentTest.Omitted[n - 1] && IsHit(ShotTable[n])) hits.push_back(PointOf(n));
  const GroupGeometry g = ComputeGroupGeometry(hits);
  Results[ResRadialSD] = g.RadialSD;
  Results[ResGroupSize] = g.GroupSize;
  Results[ResMeanRadius] = g.MeanRadius;
}

// SolvedBC belongs to the ballistics and is left alone here.
void ResetTargetState() {
  MissingMicCount = 0;
  MissingMicIndex = 0;
  MicLetterText.clear();
  EarliestMicTime = 0;
  TargetFailed = false;
  SolvedFlightTime = 0;
  SolvedDownrangeVel = 0;
  ShockFrontSpeed = 0;
  HitDistance = 0;
  AcousticDelay = 0;
  LastSolutionWork = {};
}

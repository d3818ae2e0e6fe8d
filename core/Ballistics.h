// Point-mass ballistics for the acoustic target: the test's atmosphere (air density and speed of
// sound), the drag table scaled for a ballistic coefficient, a flat-fire trajectory and the search
// for the BC that reproduces a measured time of flight; also the relative barometric pressure.
// Units: ft, s, ft/s, °F, inHg, percent relative humidity.
//
// The numerics are pure functions (Calc...) of a drag table, an atmosphere and their inputs; the
// routines without the prefix work on the program-wide state below.
#pragma once

#include <array>
#include <string_view>

#include "DragTables.h"

inline constexpr double kStdSoundSpeed = 1120.27;  // ft/s at 59 °F, 29.53 inHg, 78 % RH
inline constexpr int kTrajectoryPoints = 53;       // points 0..52

struct TAtmosphere {
  double StdTemperature = 0;   // °F at the altitude
  double StdPressure = 0;      // inHg at the altitude
  double StationPressure = 0;  // inHg
  double DensityRatio = 0;     // air density relative to the standard
  double SoundSpeed = 0;       // ft/s
  double MachScale = 0;        // 1120.27 / SoundSpeed
  double AlongWind = 0;        // ft/s
  double CrossWind = 0;
  double ShootingAngle = 0;  // degrees
};

struct TWind {
  double Along = 0;  // ft/s
  double Cross = 0;
};

// Drag table scaled for one BC: the retardation at a standard-atmosphere velocity vm with
// k = Trunc(vm / step) is Base[k] + (vm - k x step) x Slope[k]. Only entries LowIndex..HighIndex
// are filled; HighIndex < LowIndex means nothing is.
struct TScaledDragTable {
  std::array<double, kDragTableSize> Base{};
  std::array<double, kDragTableSize> Slope{};
  double BC = 0;
  int LowIndex = 0;
  int HighIndex = -1;
};

// Point i: velocity (ft/s), time (s), drop (in); point 0 is the muzzle, -1 marks points beyond
// the end of the trajectory.
struct TTrajectory {
  std::array<double, kTrajectoryPoints> Velocity{};
  std::array<double, kTrajectoryPoints> Time{};
  std::array<double, kTrajectoryPoints> Drop{};
};

struct TBCResult {
  double Velocity = -1;           // velocity at the distance, or D / T when no BC can be had
  double BC = -1;                 // -1 when none
  bool TrajectoryFailed = false;  // an integration ended before the distance
  bool BudgetSpent = false;       // it ended because the budget below was spent
};

// The integration work a caller allows: trajectories count their sub-steps into it, and one that
// would take a sub-step beyond Limit ends there as a trajectory that did not arrive. The BC
// search counts its trajectories too.
struct IntegrationBudget {
  long Limit = 0;
  long SubSteps = 0;
  int Trajectories = 0;
  bool Spent = false;
};

// The drop at which the integration takes a trajectory as ended (inches).
inline constexpr double kTrajectoryDropLimit = 750000;
// The flight time (s) after which every trajectory has dropped that far, whatever its velocity:
// the drop polynomial (14.0069 + 6.59285 r - 1.94051 r²) x 12 t² is least for a bullet that has
// lost all its velocity (r = -0.65), 106.82 t² inches, so no trajectory lasts 83.79 s.
double LongestTrajectoryTime();

// ---- Program-wide state ----
extern TAtmosphere Atmosphere;
inline double& DensityRatio = Atmosphere.DensityRatio;
inline double& SoundSpeed = Atmosphere.SoundSpeed;
inline double& MachScale = Atmosphere.MachScale;
inline double& AlongWind = Atmosphere.AlongWind;
inline double& CrossWind = Atmosphere.CrossWind;

extern TScaledDragTable ScaledDrag;
inline std::array<double, kDragTableSize>& DragBase = ScaledDrag.Base;
inline std::array<double, kDragTableSize>& DragSlope = ScaledDrag.Slope;
inline double& ScaledBC = ScaledDrag.BC;

extern TTrajectory Trajectory;
inline std::array<double, kTrajectoryPoints>& TrajVelocity = Trajectory.Velocity;
inline std::array<double, kTrajectoryPoints>& TrajTime = Trajectory.Time;
inline std::array<double, kTrajectoryPoints>& TrajDrop = Trajectory.Drop;

// Ballistic coefficient of the shot last solved, -1 when none.
extern double SolvedBC;

// ---- Routines on the program-wide state ----

// The atmosphere of CurrentTest (Humid, Temp, Baro, Alt), no wind, shooting angle 0.
void SetAtmosphere();
void ComputeAirDensity(double humidity, double temperatureF, double baroInHg, double altitudeFt);
void SetWindFromClock(std::string_view clock, double speedMph);
// Also stores the standard pressure at the altitude.
double ComputeRelativePressure(double absoluteInHg, double altitudeFt);
// Scales the loaded drag table for bc up to the table index of topVelocity (ft/s).
void ScaleDragTable(int topVelocity, double bc);
// Integrates points 1..points (spacing D ft) from v0 with the scaled table; a trajectory that ends
// early sets FileErrorState 111 and gives false.
bool IntegrateTrajectory(double v0, double D, int points);
// The velocity at distance D (ft) of a shot that covered it in T (s) from V0 (ft/s); sets
// SolvedBC (-1 when none). An average velocity D / T outside the loaded table gives D / T. With a
// budget, its trajectories are counted into it and the search ends without a BC once it is spent.
double ComputeBCFromFlight(double D, double T, double V0, IntegrationBudget* budget = nullptr);

// Puts the atmosphere, scaled table, trajectory and SolvedBC back to zero, as at start-up.
void ResetBallisticsState();

// ---- Pure forms ----

TAtmosphere CalcAirDensity(double humidity, double temperatureF, double baroInHg, double altitudeFt);
TWind CalcWindFromClock(std::string_view clock, double speedMph);
double CalcStdPressure(double altitudeFt);
double CalcRelativePressure(double absoluteInHg, double altitudeFt);
void CalcScaledDragTable(const TDragTable& table, const TAtmosphere& atm, int topVelocity, double bc,
                         TScaledDragTable& out);
// True when every point was reached; otherwise the points from the failing one on are -1.
bool CalcTrajectory(const TDragTable& table, const TAtmosphere& atm, const TScaledDragTable& scaled,
                    double v0, double D, int points, TTrajectory& out, IntegrationBudget* budget = nullptr);
// The BC search; scaled and trajectory are its scratch space and hold the last pass afterwards.
TBCResult CalcBCFromFlight(const TDragTable& table, const TAtmosphere& atm, double D, double T, double V0,
                           TScaledDragTable& scaled, TTrajectory& trajectory,
                           IntegrationBudget* budget = nullptr);

// Saturation vapour pressure of water (inHg) at 0, 2, .. 168 °F.
extern const std::array<double, 85> VapourPressureTable;

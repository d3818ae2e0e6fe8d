/*
 * Turns the test the program has set up into simulated shots. ArmedTest reads CurrentTest and
 * Settings and keeps only values within reason. ShotOnRange and BurstOnRange then shoot on that
 * test. ArmedTestShots ties them together through a shared Bench, which remembers the last armed
 * test's identity, its bullet and the drag tables it has read.
 */
#include "SimulatedBench.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Helpers.h"
#include "PrjConst.h"
#include "Records.h"

namespace {

bool Within(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The drag table of a name as the program would load it, read without touching the program's
// own table or error state; null when there is none that passes its check.
std::unique_ptr<TDragTable> ReadOwnDragTable(const std::string& name) {
  // Only a plain file name is looked for, as a .dct file in the program folder, whatever its case.
  if (!IsPlainFileName(name)) return nullptr;
  std::string path = FindFileNoCase(ProgramFolder, name + ".dct");
  if (path.empty()) return nullptr;
  // The program's file error state is saved and put back, so nothing this reading sets there
  // reaches the program.
  const int state = FileErrorState;
  const std::string text = FileErrorText;
  std::vector<std::string> lines;
  auto table = std::make_unique<TDragTable>();
  bool ok = ReadTextLines(path, lines, kDragTableMaxLines) && BuildDragTable(lines, *table);
  FileErrorState = state;
  FileErrorText = text;
  return ok ? std::move(table) : nullptr;
}

struct Bench {
  bool armedBefore = false;
  std::string identity;
  SimulatedBullet bullet;
  std::map<std::string, std::unique_ptr<TDragTable>> tables;  // by lower-case name

  const TDragTable* Table(const std::string& name) {
    // The program's loaded table is used only while it has a MaxVelocity above zero and its name
    // matches regardless of case. Otherwise the bench's own copy is used, and a failed read leaves
    // a null entry that is tried again on the next call.
    if (LoadedDragTable.MaxVelocity > 0 && Lower(LoadedDragTableName) == Lower(name)) return &LoadedDragTable;
    std::unique_ptr<TDragTable>& own = tables[Lower(name)];
    if (!own) own = ReadOwnDragTable(name);
    return own.get();
  }
};

}  // namespace

SimulatedTest ArmedTest() {
  SimulatedTest t;
  const TTestRecord& r = CurrentTest;
  t.identity = r.TestName.text() + '\n' + r.Load.LoadName.text() + '\n' + r.Load.DragTable.text();
  const double screen1 = r.MuzlToScr1, spacing = r.Scr1ToScr3, target = r.MuzlToTrgt, size = r.TrgtSize;
  // Screens without a spacing of at least 0.001 keep the defaults of SimulatedRange.
  if (Within(screen1, 0, 1e5) && Within(spacing, 1e-3, 1e4)) {
    t.range.muzzleToScreen1 = screen1;
    t.range.screen1ToScreen3 = spacing;
  }
  // The target must lie at least 1 beyond the middle of the screens: screen 1 at 15 with a spacing
  // of 10 needs a target at 21 or more.
  if (Within(target, t.range.muzzleToScreen1 + t.range.screen1ToScreen3 / 2 + 1, 1e5) &&
      Within(size, 1, 1e4)) {
    t.range.muzzleToTarget = target;
    t.range.targetSize = size;
  } else {
    // No target of its own: the simulator's, as far beyond the screens as its own range has it.
    const SimulatedRange own;
    t.range.muzzleToTarget = t.range.muzzleToScreen1 + (own.muzzleToTarget - own.muzzleToScreen1);
  }
  if (Within(r.Temp, -100, 200)) t.temperature = r.Temp;
  if (Within(r.Humid, 0, 100)) t.humidity = r.Humid;
  if (Within(r.Baro, 15, 35)) t.baro = r.Baro;
  if (Within(r.Alt, -2000, 30000)) t.altitude = r.Alt;
  std::string table = TrimText(r.Load.DragTable.text());
  if (!table.empty()) t.dragTable = table;
  if (Within(Settings.BurstMaxExpRate, 1, 1e6)) t.burstMaxRate = Settings.BurstMaxExpRate;
  if (Within(Settings.BurstMinExpVel, 1, 1e5)) t.burstMinVelocity = Settings.BurstMinExpVel;
  return t;
}

SimulatedBullet PlausibleBullet(std::mt19937& random) {
  SimulatedBullet b;
  // The BC is rounded to three decimals and the velocity to tens, so 2783.4 becomes 2780.
  b.bc = std::round(std::uniform_real_distribution<double>(0.2, 0.6)(random) * 1000) / 1000;
  b.velocity = std::round(std::uniform_real_distribution<double>(2600, 3000)(random) / 10) * 10;
  return b;
}

SimulatedShot ShotOnRange(char kind, const SimulatedTest& test, const SimulatedBullet& bullet,
                          const TDragTable* table, std::mt19937& random) {
  const SimulatedShot own;
  SimulatedShot s = PlausibleShot(kind, random);
  s.range = test.range;
  // The shot keeps its scatter about a default shot's velocity, moved onto the bullet's.
  s.velocity = bullet.velocity + (s.velocity - own.velocity);
  // The group's scatter grows with the target, and stays well inside it.
  const double h = test.range.targetSize / 2;
  // The impact is scaled from the default target to this one and clamped to 80% of its half size,
  // so a 10 wide target keeps it within ±4.
  const double scale = test.range.targetSize / own.range.targetSize;
  s.impactX = std::clamp(s.impactX * scale, -0.8 * h, 0.8 * h);
  s.impactY = std::clamp(s.impactY * scale, -0.8 * h, 0.8 * h);

  const TAtmosphere air = CalcAirDensity(test.humidity, test.temperature, test.baro, test.altitude);
  s.temperature = test.temperature;
  s.soundSpeed = air.SoundSpeed;
  const SimulatedRange& r = test.range;
  // The flight runs from the middle of the screens: screen 1 at 15, spacing 10 and target 100 give
  // 80.
  const double flight = r.muzzleToTarget - r.muzzleToScreen1 - r.screen1ToScreen3 / 2;
  const double bc = std::max(bullet.bc, 0.01);
  if (table && table->VelocityStep > 0 && s.velocity >= table->MinVelocity &&
      s.velocity <= table->MaxVelocity) {
    auto scaled = std::make_unique<TScaledDragTable>();
    auto trajectory = std::make_unique<TTrajectory>();
    CalcScaledDragTable(*table, air, static_cast<int>(s.velocity + 50), bc, *scaled);
    if (CalcTrajectory(*table, air, *scaled, s.velocity, flight, 1, *trajectory)) {
      s.flightTime = trajectory->Time[1];
      s.downrangeVelocity = trajectory->Velocity[1];
      s.bc = bc;
      return s;
    }
  }
  // No drag table to fly by: a loss of velocity that grows with the distance and falls with the BC.
  s.downrangeVelocity = s.velocity * std::exp(-flight * 0.0001 / bc);
  s.flightTime = 0;
  return s;
}

SimulatedShot BurstOnRange(const SimulatedTest& test, std::mt19937& random) {
  SimulatedShot s;
  s.kind = 'B';
  s.range = test.range;
  s.temperature = test.temperature;
  s.burst = PlausibleBurst(test.burstMaxRate, test.burstMinVelocity, test.range.screen1ToScreen3, random);
  return s;
}

ShotSource ArmedTestShots() {
  auto bench = std::make_shared<Bench>();
  return [bench](char letter, int, std::mt19937& random) {
    const SimulatedTest test = ArmedTest();
    // A burst returns before any bullet is drawn, so it uses no draws of the random generator for
    // one.
    if (letter == 'B') return BurstOnRange(test, random);
    if (!bench->armedBefore || test.identity != bench->identity) {
      bench->armedBefore = true;
      bench->identity = test.identity;
      bench->bullet = PlausibleBullet(random);
    }
    return ShotOnRange(letter, test, bench->bullet, bench->Table(test.dragTable), random);
  };
}

const ShotSource* QuellonArmedTestShots() {
  // A function-local static, so one bench serves every caller for the whole run, built on the
  // first call.
  static const ShotSource shots = ArmedTestShots();
  return &shots;
}

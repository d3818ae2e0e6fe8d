// The simulated instrument set up on the program's bench: it shoots on the range of the test it
// is armed for. The test (CurrentTest) gives the screen distances, the target's distance and size
// and the air; its load gives the drag table; the settings give what a burst is expected to do.
// Each test is shot with one bullet of its own, whose flight from the screens to the target comes
// from the drag model the program measures with (the trajectory of Ballistics on the test's
// atmosphere), so the program finds that bullet's BC again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "Ballistics.h"
#include "DragTables.h"
#include "SimulatedShot.h"

// What the simulated instrument is set up for: distances and air in the units records hold.
struct SimulatedTest {
  std::string identity;  // the test and its load: another one is shot with another bullet
  SimulatedRange range;
  double temperature = 59;  // deg F
  double humidity = 78;     // % relative
  double baro = 29.53;      // inHg, reduced to sea level
  double altitude = 0;      // ft
  std::string dragTable = "G1";
  double burstMaxRate = 2000;     // rounds per minute, the highest expected
  double burstMinVelocity = 750;  // ft/s, the lowest expected
};

// The bullet of a test: its ballistic coefficient (for the load's drag table) and the velocity
// its rounds scatter about.
struct SimulatedBullet {
  double bc = 0.4;
  double velocity = 2800;  // ft/s over the screens
};

// The test the program has set up (CurrentTest, Settings). A range that cannot be shot (screens
// without spacing, a target not beyond the screens, a target without size) and air out of reason
// are replaced by the simulator's own.
SimulatedTest ArmedTest();

// A bullet drawn for a test: BC from 0.2 to 0.6, velocity from 2600 to 3000 ft/s.
SimulatedBullet PlausibleBullet(std::mt19937& random);

// A shot of the bullet for an arming letter on the test's range: the velocity over the screens
// scattered about the bullet's, the impact inside the target, and the flight time and the velocity
// at the target from the drag table. Without a usable table the flight is one of constant
// deceleration.
SimulatedShot ShotOnRange(char kind, const SimulatedTest& test, const SimulatedBullet& bullet,
                          const TDragTable* table, std::mt19937& random);

// A burst for the test: as its burst data expect, over its screens.
SimulatedShot BurstOnRange(const SimulatedTest& test, std::mt19937& random);

// The shots of the program's simulated instrument: asked at each arming, it shoots on ArmedTest()
// with the bullet of that test (drawn the first time the test is armed), with the drag table the
// program has loaded when it is the load's, else with the load's table read for itself.
ShotSource ArmedTestShots();

// The same shots (one bench for the whole run) for an instrument outside the program that runs in
// its process and fires by itself, such as a USB stand-in's: it finds them by this name in the
// process's dynamic symbols, where every program that links the link exports it. Not for the
// program's own use; the caller serialises its calls.
extern "C" const ShotSource* QuellonArmedTestShots();

// Shot diagnosis: the error flags a shot calculation leaves in the test record (32 flags of one
// byte for each of shots 1..418), and the operator's explanation of them.
#pragma once

#include <string>

#include "ShotFlags.h"

// What the diagnosis needs besides the flags.
struct DiagnosisInput {
  bool Burst = false;
  bool PressCurveA = false;
  bool InstrumentalVelocity = false;
  bool DownrangeVelocity = false;
  bool BallisticCoefficient = false;
  bool TimeOfFlight = false;
  bool TargetCoordinates = false;
  // Screen 1 and 3 times: seconds in a normal test, the start and stop screen in µs in a burst.
  double Time1 = 0;
  double Time3 = 0;
  double Scr1ToScr3 = 0;  // ft
  double CvrtDist1 = 1;   // velocity display factor
  std::string LabelVel;
};

struct Diagnosis {
  std::string Text;
  bool ErrorsFound = false;
};

Diagnosis DiagnoseShot(const ShotFlags& flags, const DiagnosisInput& in);

// The explanation of shot n of CurrentTest, with the live MeasurementFlags and the units table;
// sets ShotErrorsFound. A shot beyond the record's capacity has no flags.
void ExplainShotErrors(int n, std::string& text);

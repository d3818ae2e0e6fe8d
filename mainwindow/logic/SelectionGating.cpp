/*
 * Keeps a static table giving each Sel control its objectName, caption and measurement flag,
 * indexed directly by the enum value. The Show and Read functions copy between MeasurementFlags
 * and the check states of the page. The Gate functions then enable, disable or switch off controls
 * so that each measurement is offered only with the equipment it needs. RefreshSelection runs them
 * in a fixed order: show equipment, show measurements, gate equipment (which ends with the
 * measurement gating), gate burst, apply the modify-mode lock, then read the flags back, so that
 * the flags match the gated page.
 */
#include "SelectionGating.h"

namespace {

struct SelInfo {
  const char* name;
  const char* caption;
  // A flag of -1 marks the seven equipment controls.
  int flag;  // measurement flag 5..25, or -1
};

// Entries must stay in the order of the Sel enum, because SelName, SelCaption and FlagOfBox index
// this table by the enum value.
const SelInfo kSel[kSelCount] = {
    {"cboxEquipPressXducers", "Pressure Transducers", -1},
    {"rbtnEquipXducerA", "Transducer A", -1},
    {"rbtnEquipXducerAB", "Transducers A and B", -1},
    {"cboxEquipMuzzleScreens", "Muzzle Screens", -1},
    {"rbtnEquipTwoScreens", "2 Screens", -1},
    {"rbtnEquipThreeScreens", "3 Screens", -1},
    {"cboxEquipAcousticTarget", "Acoustic Target", -1},
    {"cboxPressCurveA", "Pressure Curve A", 5},
    {"cboxPeakPressA", "Peak Pressure", 6},
    {"cboxTimeToPeakA", "Time to Peak", 7},
    {"cboxRiseTimeA", "Rise Time", 8},
    {"cboxAreaUnderCurveA", "Area Under Curve", 9},
    {"cboxPressCurveB", "Pressure Curve B", 10},
    {"cboxPeakPressB", "Peak Pressure", 11},
    {"cboxTimeToPeakB", "Time to Peak", 12},
    {"cboxRiseTimeB", "Rise Time", 13},
    {"cboxAreaUnderCurveB", "Area Under Curve", 14},
    {"cboxInstrumentalVelocity", "Instrumental Velocity", 15},
    {"cboxProofDifference", "Proof Difference", 16},
    {"cboxRoundNumber", "", 17},
    {"cboxTimeOfDayFired", "Time Of Day Fired", 18},
    {"cboxTargetCoordinates", "Target Coordinates", 19},
    {"cboxTimeOfFlight", "Time Of Flight", 20},
    {"cboxBallisticCoefficient", "Ballistic Coefficient", 21},
    {"cboxDownrangeVelocity", "Downrange Velocity", 22},
    {"cboxBurstRateOfFire", "Burst Rate Of Fire", 23},
    {"cboxBurstInstVelocity", "Instrumental Velocity", 24},
    {"cboxBurstEpochTime", "Epoch Time", 25},
};

// The curve box must come first: GateMeasurements treats elements 1..4 as the details of the curve
// at element 0.
constexpr Sel kPressA[] = {Sel::cboxPressCurveA, Sel::cboxPeakPressA, Sel::cboxTimeToPeakA,
                           Sel::cboxRiseTimeA, Sel::cboxAreaUnderCurveA};
constexpr Sel kPressB[] = {Sel::cboxPressCurveB, Sel::cboxPeakPressB, Sel::cboxTimeToPeakB,
                           Sel::cboxRiseTimeB, Sel::cboxAreaUnderCurveB};
constexpr Sel kDownrange[] = {Sel::cboxTargetCoordinates, Sel::cboxTimeOfFlight,
                              Sel::cboxBallisticCoefficient, Sel::cboxDownrangeVelocity};
constexpr Sel kBurst[] = {Sel::cboxBurstRateOfFire, Sel::cboxBurstInstVelocity, Sel::cboxBurstEpochTime};
constexpr Sel kEquipment[] = {Sel::cboxEquipPressXducers,  Sel::rbtnEquipXducerA,
                              Sel::rbtnEquipXducerAB,      Sel::cboxEquipMuzzleScreens,
                              Sel::rbtnEquipTwoScreens,    Sel::rbtnEquipThreeScreens,
                              Sel::cboxEquipAcousticTarget};

void Enable(TSelectionPage& p, Sel s) {
  p[s].enabled = true;
}
void Disable(TSelectionPage& p, Sel s) {
  p[s].enabled = false;
}
// Disabled and unchecked.
void Off(TSelectionPage& p, Sel s) {
  // Off also unchecks, so the flag read back from a box switched off this way becomes false.
  p[s] = {false, false};
}

void ProofDifferenceRule(TSelectionPage& p, const TMeasurementFlags& f) {
  // Proof difference needs three screens and a checked instrumental velocity box; otherwise it is
  // unchecked as well as greyed.
  if (f.EquipThreeScreens && p.Checked(Sel::cboxInstrumentalVelocity))
    Enable(p, Sel::cboxProofDifference);
  else
    Off(p, Sel::cboxProofDifference);
}

}  // namespace

const char* SelName(Sel s) {
  return kSel[static_cast<int>(s)].name;
}

const char* SelCaption(Sel s) {
  return kSel[static_cast<int>(s)].caption;
}

bool SelIsRadio(Sel s) {
  // Decides by the first letter of the objectName, which is 'r' only for the rbtn controls.
  return SelName(s)[0] == 'r';
}

Sel MeasurementBox(int flag) {
  // Relies on the boxes for flags 5..25 following cboxPressCurveA in enum order: flag 5 gives
  // cboxPressCurveA and flag 25 gives cboxBurstEpochTime. No range check is made.
  return static_cast<Sel>(flag - 5 + static_cast<int>(Sel::cboxPressCurveA));
}

int FlagOfBox(Sel s) {
  return kSel[static_cast<int>(s)].flag;
}

void ShowEquipmentFlags(TSelectionPage& p, const TMeasurementFlags& f) {
  p[Sel::cboxEquipPressXducers].checked = f.EquipPressXducers;
  // Each radio pair is set from one flag and its complement, so exactly one radio of the pair is
  // checked.
  p[Sel::rbtnEquipXducerAB].checked = f.EquipXducerAB;
  p[Sel::rbtnEquipXducerA].checked = !f.EquipXducerAB;
  p[Sel::cboxEquipMuzzleScreens].checked = f.EquipMuzzleScreens;
  p[Sel::rbtnEquipThreeScreens].checked = f.EquipThreeScreens;
  p[Sel::rbtnEquipTwoScreens].checked = !f.EquipThreeScreens;
  p[Sel::cboxEquipAcousticTarget].checked = f.EquipAcousticTarget;
}

void ReadEquipmentFlags(const TSelectionPage& p, TMeasurementFlags& f) {
  f.EquipPressXducers = p.Checked(Sel::cboxEquipPressXducers);
  f.EquipXducerAB = p.Checked(Sel::rbtnEquipXducerAB);
  f.EquipMuzzleScreens = p.Checked(Sel::cboxEquipMuzzleScreens);
  f.EquipThreeScreens = p.Checked(Sel::rbtnEquipThreeScreens);
  f.EquipAcousticTarget = p.Checked(Sel::cboxEquipAcousticTarget);
}

void ShowMeasurementFlags(TSelectionPage& p, const TMeasurementFlags& f) {
  for (int flag = 5; flag < TMeasurementFlags::kCount; ++flag) p[MeasurementBox(flag)].checked = f[flag];
  // Round Number is forced checked after the loop, whatever the flag held.
  p[Sel::cboxRoundNumber].checked = true;
}

void ReadMeasurementFlags(const TSelectionPage& p, TMeasurementFlags& f) {
  for (int flag = 5; flag < TMeasurementFlags::kCount; ++flag) f[flag] = p.Checked(MeasurementBox(flag));
  f.RoundNumber = true;
}

void GateEquipment(TSelectionPage& p, TMeasurementFlags& f) {
  p[Sel::rbtnEquipTwoScreens].checked = !f.EquipThreeScreens;
  p[Sel::rbtnEquipThreeScreens].checked = f.EquipThreeScreens;
  if (f.EquipMuzzleScreens) {
    Enable(p, Sel::cboxEquipAcousticTarget);
    Enable(p, Sel::rbtnEquipTwoScreens);
    Enable(p, Sel::rbtnEquipThreeScreens);
  } else {
    // Without muzzle screens the acoustic target is unchecked and its flag cleared, while the
    // screen radios are only greyed and keep their checks.
    Off(p, Sel::cboxEquipAcousticTarget);
    Disable(p, Sel::rbtnEquipTwoScreens);
    Disable(p, Sel::rbtnEquipThreeScreens);
    f.EquipAcousticTarget = false;
  }
  p[Sel::rbtnEquipXducerA].checked = !f.EquipXducerAB;
  p[Sel::rbtnEquipXducerAB].checked = f.EquipXducerAB;
  // The transducer radios are enabled only while pressure transducers are selected.
  p[Sel::rbtnEquipXducerA].enabled = f.EquipPressXducers;
  p[Sel::rbtnEquipXducerAB].enabled = f.EquipPressXducers;
  GateMeasurements(p, f);
}

void GateMeasurements(TSelectionPage& p, const TMeasurementFlags& f) {
  // Pressure.
  for (Sel s : kPressA) {
    if (f.EquipPressXducers)
      Enable(p, s);
    else
      Off(p, s);
  }
  for (Sel s : kPressB) {
    // Curve B boxes need both transducers selected; curve A needs only the transducers.
    if (f.EquipPressXducers && f.EquipXducerAB)
      Enable(p, s);
    else
      Off(p, s);
  }
  // Screens and target.
  if (f.EquipMuzzleScreens) {
    Enable(p, Sel::cboxInstrumentalVelocity);
    for (Sel s : kBurst) Enable(p, s);
    ProofDifferenceRule(p, f);
    for (Sel s : kDownrange) {
      if (f.EquipAcousticTarget)
        Enable(p, s);
      else
        Off(p, s);
    }
  } else {
    Off(p, Sel::cboxInstrumentalVelocity);
    Off(p, Sel::cboxProofDifference);
    for (Sel s : kDownrange) Off(p, s);
    for (Sel s : kBurst) Off(p, s);
  }
  ProofDifferenceRule(p, f);
  // The pressure details follow their curve; without curve A there is no curve B either.
  if (p.Checked(Sel::cboxPressCurveA)) {
    for (int i = 1; i < 5; ++i) Enable(p, kPressA[i]);
  } else {
    for (int i = 1; i < 5; ++i) Off(p, kPressA[i]);
    p[Sel::cboxPressCurveB].checked = false;
  }
  if (p.Checked(Sel::cboxPressCurveB)) {
    for (int i = 1; i < 5; ++i) Enable(p, kPressB[i]);
  } else {
    for (int i = 1; i < 5; ++i) Off(p, kPressB[i]);
  }
}

void GateBurst(TSelectionPage& p, TMeasurementFlags& f) {
  // A burst test forces its equipment and clears flags 3..16 and 18..22, keeping RoundNumber and
  // flags 23..25. It then shows and regates the page and disables the controls that GateEquipment
  // had just enabled again.
  if (f.BurstRateOfFire) {
    Enable(p, Sel::cboxBurstInstVelocity);
    Enable(p, Sel::cboxBurstEpochTime);
    f.EquipPressXducers = false;
    f.EquipXducerAB = false;
    f.EquipMuzzleScreens = true;
    for (int i = 3; i <= 16; ++i) f[i] = false;
    f.RoundNumber = true;
    for (int i = 18; i <= 22; ++i) f[i] = false;
    ShowMeasurementFlags(p, f);
    ShowEquipmentFlags(p, f);
    GateEquipment(p, f);
    Disable(p, Sel::cboxEquipPressXducers);
    Disable(p, Sel::rbtnEquipThreeScreens);
    Disable(p, Sel::cboxEquipAcousticTarget);
    Disable(p, Sel::cboxTimeOfDayFired);
    Disable(p, Sel::cboxInstrumentalVelocity);
  } else {
    Off(p, Sel::cboxBurstInstVelocity);
    Off(p, Sel::cboxBurstEpochTime);
    Enable(p, Sel::cboxEquipPressXducers);
    // The acoustic target needs the muzzle screens, as the equipment gating says.
    p[Sel::cboxEquipAcousticTarget].enabled = p.Checked(Sel::cboxEquipMuzzleScreens);
    Enable(p, Sel::cboxTimeOfDayFired);
    p[Sel::cboxInstrumentalVelocity].enabled = p.Checked(Sel::cboxEquipMuzzleScreens);
  }
}

int EquipmentPictureOf(const TMeasurementFlags& f) {
  // Examples: no muzzle screens gives 0 whatever else is set; two screens with a target gives 7;
  // three screens without a target gives 1.
  if (!f.EquipMuzzleScreens) return 0;
  if (f.EquipThreeScreens) return f.EquipAcousticTarget ? 3 : 1;
  return f.EquipAcousticTarget ? 7 : 5;
}

std::vector<std::string> EquipmentListOf(const TMeasurementFlags& f) {
  std::vector<std::string> list;
  if (f.EquipPressXducers)
    list.push_back(f.EquipXducerAB ? "Pressure Tranducers A & B" : "Pressure Transducer A");
  if (f.EquipMuzzleScreens) list.push_back(f.EquipThreeScreens ? "Muzzle Screens (3)" : "Muzzle Screens (2)");
  // The target line depends only on its own flag, and the lines come in the order transducers,
  // screens, target.
  if (f.EquipAcousticTarget) list.push_back("Acoustic Target");
  return list;
}

int RefreshSelection(TSelectionPage& p, TMeasurementFlags& f, bool modifyMode) {
  ShowEquipmentFlags(p, f);
  ShowMeasurementFlags(p, f);
  GateEquipment(p, f);
  GateBurst(p, f);
  p.equipmentList = EquipmentListOf(f);
  // The picture is taken from the flags as gating left them, before the read-back.
  const int picture = EquipmentPictureOf(f);
  if (modifyMode) {
    // In modify mode the lock is applied after all gating, so no gating step can enable these
    // controls again.
    for (Sel s : kEquipment) Disable(p, s);
    Disable(p, Sel::cboxBurstRateOfFire);
  } else {
    // The lock lasts only while a stored test is modified. The gating above decides every other
    // locked control again; "Muzzle Screens" is enabled in every selection.
    Enable(p, Sel::cboxEquipMuzzleScreens);
  }
  // Reading back makes every box switched off by Off false in the flags, so they match the page
  // exactly.
  ReadEquipmentFlags(p, f);
  ReadMeasurementFlags(p, f);
  return picture;
}

// The "Select Measurements" page as a model: the checked and enabled state of its 7 equipment
// controls and 21 measurement boxes, and the rules that keep them consistent with
// MeasurementFlags (which measurement needs which equipment, what is switched off or greyed, the
// exclusive burst measurements). The main window mirrors the model on its widgets.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "PrjConst.h"

enum class Sel {
  cboxEquipPressXducers,
  rbtnEquipXducerA,
  rbtnEquipXducerAB,
  cboxEquipMuzzleScreens,
  rbtnEquipTwoScreens,
  rbtnEquipThreeScreens,
  cboxEquipAcousticTarget,
  cboxPressCurveA,
  cboxPeakPressA,
  cboxTimeToPeakA,
  cboxRiseTimeA,
  cboxAreaUnderCurveA,
  cboxPressCurveB,
  cboxPeakPressB,
  cboxTimeToPeakB,
  cboxRiseTimeB,
  cboxAreaUnderCurveB,
  cboxInstrumentalVelocity,
  cboxProofDifference,
  cboxRoundNumber,
  cboxTimeOfDayFired,
  cboxTargetCoordinates,
  cboxTimeOfFlight,
  cboxBallisticCoefficient,
  cboxDownrangeVelocity,
  cboxBurstRateOfFire,
  cboxBurstInstVelocity,
  cboxBurstEpochTime,
};
inline constexpr int kSelCount = 28;

// The control's objectName and caption.
const char* SelName(Sel s);
const char* SelCaption(Sel s);
bool SelIsRadio(Sel s);
// The measurement box of flag 5..25 and back (flag -1 for the equipment controls).
Sel MeasurementBox(int flag);
int FlagOfBox(Sel s);

struct TControlState {
  bool checked = false;
  bool enabled = true;
  bool operator==(const TControlState&) const = default;
};

struct TSelectionPage {
  std::array<TControlState, kSelCount> c{};
  std::vector<std::string> equipmentList;  // the lines of ListBoxEquipmentList1

  TControlState& operator[](Sel s) { return c[static_cast<int>(s)]; }
  const TControlState& operator[](Sel s) const { return c[static_cast<int>(s)]; }
  bool Checked(Sel s) const { return (*this)[s].checked; }
  void Set(Sel s, bool checked, bool enabled) { (*this)[s] = {checked, enabled}; }
  bool operator==(const TSelectionPage&) const = default;
};

// Flags 0..4 to the seven equipment controls and back.
void ShowEquipmentFlags(TSelectionPage& page, const TMeasurementFlags& flags);
void ReadEquipmentFlags(const TSelectionPage& page, TMeasurementFlags& flags);
// Flags 5..25 to the 20 measurement boxes (and Round Number checked) and back (RoundNumber true).
void ShowMeasurementFlags(TSelectionPage& page, const TMeasurementFlags& flags);
void ReadMeasurementFlags(const TSelectionPage& page, TMeasurementFlags& flags);

// The gating rules. GateEquipment ends with GateMeasurements; GateMeasurements works on the boxes
// only; GateBurst changes the flags of a burst test and shows them.
void GateEquipment(TSelectionPage& page, TMeasurementFlags& flags);
void GateMeasurements(TSelectionPage& page, const TMeasurementFlags& flags);
void GateBurst(TSelectionPage& page, TMeasurementFlags& flags);

// The equipment picture of the flags: 0, 1, 3, 5 or 7.
int EquipmentPictureOf(const TMeasurementFlags& flags);
std::vector<std::string> EquipmentListOf(const TMeasurementFlags& flags);

// The selection part of RefreshSetup: the controls from the flags, the gating, the equipment list,
// the equipment locked while a stored test is modified, and the flags read back, so that they are
// exactly the gated state of the page. Returns the equipment picture.
int RefreshSelection(TSelectionPage& page, TMeasurementFlags& flags, bool modifyMode);

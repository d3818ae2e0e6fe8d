/*
 * Checks how the measurement selection page is gated. RefreshSelection sets each control's checked
 * and enabled state from a set of flags, clears flags whose conditions are not met, and returns
 * the number of the equipment picture. Click acts like the window's handlers: it writes a
 * control's new state into the flags, calls GateBurst, GateMeasurements or GateEquipment for that
 * kind of control, then refreshes. The tests chain Refreshed values, so each click starts from the
 * page and flags the last one left. The parameter page tests check which parameters and controls
 * ComputeParameterPage makes active and how it builds the distance labels of the picture.
 */
#include <gtest/gtest.h>

#include "MainWindowTestSupport.h"
#include "ParameterPage.h"
#include "SelectionGating.h"

namespace {

// The page after a refresh of the flags, as the window shows it.
struct Refreshed {
  // The page after the last refresh. Later clicks start from it.
  TSelectionPage page;
  // The flags after gating. The refresh may clear some and set RoundNumber.
  TMeasurementFlags flags;
  // Stays -1 until a refresh returns a picture number.
  int picture = -1;
};

// Works on a copy of the flags, so the caller sees the gated result only through the returned
// value.
Refreshed Refresh(TMeasurementFlags f, bool modify = false) {
  Refreshed r;
  r.flags = f;
  r.picture = RefreshSelection(r.page, r.flags, modify);
  return r;
}

// A click as the window's handlers do it: the control's new state into its flag, the gating of
// the kind of control, then a refresh.
Refreshed Click(Refreshed r, Sel s, bool checked) {
  TMeasurementFlags& f = r.flags;
  r.page[s].checked = checked;
  // Flag numbers of 23 and up belong to the burst boxes, 0 to 22 to the measurement boxes, and a
  // negative number means an equipment control handled by the switch.
  const int flag = FlagOfBox(s);
  if (flag >= 23) {
    f[flag] = checked;
    GateBurst(r.page, f);
  } else if (flag >= 0) {
    f[flag] = checked;
    GateMeasurements(r.page, f);
  } else {
    switch (s) {
      case Sel::cboxEquipPressXducers:
        f.EquipPressXducers = checked;
        break;
      case Sel::rbtnEquipXducerA:
        // The A radio and the A & B radio share one flag, so checking A clears it.
        f.EquipXducerAB = !checked;
        break;
      case Sel::rbtnEquipXducerAB:
        f.EquipXducerAB = checked;
        break;
      case Sel::cboxEquipMuzzleScreens:
        f.EquipMuzzleScreens = checked;
        // Any change to the muzzle screens ends a burst selection and gates the burst boxes again
        // before the equipment is gated.
        if (f.BurstRateOfFire) {
          f.BurstRateOfFire = false;
          GateBurst(r.page, f);
        }
        break;
      case Sel::rbtnEquipTwoScreens:
        f.EquipThreeScreens = !checked;
        break;
      case Sel::rbtnEquipThreeScreens:
        f.EquipThreeScreens = checked;
        break;
      // Among the controls these tests click, only the acoustic target reaches this case.
      default:
        f.EquipAcousticTarget = checked;
        break;
    }
    GateEquipment(r.page, f);
  }
  // Every click ends with a refresh outside modify mode, as the window does.
  r.picture = RefreshSelection(r.page, r.flags, false);
  return r;
}

// Both transducers, both pressure curves with their peaks, the acoustic target, the target
// coordinates and the time of flight, on top of the defaults.
TMeasurementFlags Full() {
  TMeasurementFlags f = TMeasurementFlags::Defaults();
  f.EquipPressXducers = f.EquipXducerAB = f.EquipAcousticTarget = true;
  f.PressCurveA = f.PeakPressA = f.PressCurveB = f.PeakPressB = true;
  f.TargetCoordinates = f.TimeOfFlight = true;
  return f;
}

// Greyed means both unchecked and disabled. A box that is only disabled does not count.
bool Greyed(const TSelectionPage& p, Sel s) {
  return !p[s].checked && !p[s].enabled;
}

TEST(Gating, PressureCurveBNeedsCurveA) {
  TMeasurementFlags f = Full();
  f.PressCurveA = f.PeakPressA = false;
  f.PressCurveB = false;
  // Curve B cannot be checked without curve A. The click is undone, but the box stays enabled.
  Refreshed r = Click(Refresh(f), Sel::cboxPressCurveB, true);
  EXPECT_FALSE(r.flags.PressCurveB);
  EXPECT_FALSE(r.page.Checked(Sel::cboxPressCurveB));
  EXPECT_TRUE(r.page[Sel::cboxPressCurveB].enabled);
  // Unchecking A takes its details, curve B and B's details with it.
  r = Click(Refresh(Full()), Sel::cboxPressCurveA, false);
  for (Sel s : {Sel::cboxPeakPressA, Sel::cboxTimeToPeakA, Sel::cboxRiseTimeA, Sel::cboxAreaUnderCurveA,
                Sel::cboxPeakPressB, Sel::cboxTimeToPeakB})
    EXPECT_TRUE(Greyed(r.page, s)) << SelName(s);
  EXPECT_FALSE(r.flags.PressCurveB || r.flags.PeakPressB || r.flags.PeakPressA);
}

TEST(Gating, ProofDifferenceNeedsThreeScreensAndVelocity) {
  Refreshed r = Click(Refresh(TMeasurementFlags::Defaults()), Sel::rbtnEquipTwoScreens, true);
  EXPECT_TRUE(Greyed(r.page, Sel::cboxProofDifference));
  EXPECT_FALSE(r.flags.ProofDifference);
  // Two screens with muzzle screens on and no target give picture 5, as in the picture table
  // below.
  EXPECT_EQ(r.picture, 5);

  r = Click(Refresh(TMeasurementFlags::Defaults()), Sel::cboxInstrumentalVelocity, false);
  EXPECT_TRUE(Greyed(r.page, Sel::cboxProofDifference));
  r = Click(r, Sel::cboxInstrumentalVelocity, true);
  EXPECT_TRUE(r.page[Sel::cboxProofDifference].enabled);
  EXPECT_FALSE(r.page.Checked(Sel::cboxProofDifference));
}

TEST(Gating, WithoutMuzzleScreens) {
  Refreshed r = Click(Refresh(Full()), Sel::cboxEquipMuzzleScreens, false);
  for (Sel s : {Sel::cboxEquipAcousticTarget, Sel::cboxInstrumentalVelocity, Sel::cboxProofDifference,
                Sel::cboxTargetCoordinates, Sel::cboxTimeOfFlight, Sel::cboxBallisticCoefficient,
                Sel::cboxDownrangeVelocity, Sel::cboxBurstRateOfFire, Sel::cboxBurstInstVelocity,
                Sel::cboxBurstEpochTime})
    EXPECT_TRUE(Greyed(r.page, s)) << SelName(s);
  EXPECT_EQ(r.picture, 0);
  EXPECT_FALSE(r.page[Sel::rbtnEquipTwoScreens].enabled);
  EXPECT_FALSE(r.flags.EquipAcousticTarget);
  // With only the transducers left as equipment, the list holds that one entry.
  EXPECT_EQ(r.page.equipmentList, (std::vector<std::string>{"Pressure Tranducers A & B"}));
}

TEST(Gating, BurstLeavesItsOwnSelection) {
  TMeasurementFlags f = Full();
  f.TimeOfDayFired = true;
  Refreshed r = Click(Refresh(f), Sel::cboxBurstRateOfFire, true);
  r = Click(r, Sel::cboxBurstEpochTime, true);
  // Starting from the full set, a burst with epoch time leaves only these four flags.
  TMeasurementFlags expected;
  expected.EquipMuzzleScreens = true;
  expected.RoundNumber = true;
  expected.BurstRateOfFire = true;
  expected.BurstEpochTime = true;
  EXPECT_TRUE(r.flags == expected);
  for (Sel s : {Sel::cboxEquipPressXducers, Sel::rbtnEquipThreeScreens, Sel::cboxEquipAcousticTarget,
                Sel::cboxTimeOfDayFired, Sel::cboxInstrumentalVelocity})
    EXPECT_FALSE(r.page[s].enabled) << SelName(s);
  EXPECT_TRUE(r.page[Sel::cboxEquipMuzzleScreens].enabled);
  EXPECT_TRUE(r.page[Sel::cboxBurstInstVelocity].enabled);
  EXPECT_EQ(r.picture, 5);
  // Unchecking the burst greys its two options.
  Refreshed off = Click(r, Sel::cboxBurstRateOfFire, false);
  EXPECT_TRUE(Greyed(off.page, Sel::cboxBurstEpochTime));
  EXPECT_TRUE(Greyed(off.page, Sel::cboxBurstInstVelocity));
  EXPECT_TRUE(off.page[Sel::cboxEquipPressXducers].enabled);
  // The muzzle screens end the burst selection.
  Refreshed screens = Click(r, Sel::cboxEquipMuzzleScreens, false);
  EXPECT_FALSE(screens.flags.BurstRateOfFire);
  EXPECT_FALSE(screens.flags.BurstEpochTime);
  EXPECT_FALSE(screens.page[Sel::cboxEquipAcousticTarget].enabled);
}

TEST(Gating, TransducerChoiceGatesTheChannels) {
  TMeasurementFlags f = Full();
  // With transducer A only, the B curve is greyed while the A details stay enabled.
  Refreshed r = Click(Refresh(f), Sel::rbtnEquipXducerA, true);
  EXPECT_FALSE(r.flags.EquipXducerAB);
  EXPECT_TRUE(Greyed(r.page, Sel::cboxPressCurveB));
  EXPECT_TRUE(r.page[Sel::cboxPeakPressA].enabled);
  EXPECT_EQ(r.page.equipmentList.front(), "Pressure Transducer A");
  r = Click(r, Sel::cboxEquipPressXducers, false);
  EXPECT_TRUE(Greyed(r.page, Sel::cboxPressCurveA));
  EXPECT_FALSE(r.page[Sel::rbtnEquipXducerA].enabled);
  EXPECT_FALSE(r.page[Sel::rbtnEquipXducerAB].enabled);
}

TEST(Gating, RefreshEndsWithTheGatedFlagsAndRoundNumber) {
  // Default-constructed flags have nothing set. ProofDifference and PeakPressB are set here
  // without the flags they need.
  TMeasurementFlags f;  // nothing at all, as an odd record could hold
  f.ProofDifference = true;
  f.PeakPressB = true;
  Refreshed r = Refresh(f);
  EXPECT_TRUE(r.flags.RoundNumber);
  EXPECT_FALSE(r.flags.ProofDifference);
  EXPECT_FALSE(r.flags.PeakPressB);
  EXPECT_TRUE(r.page.Checked(Sel::cboxRoundNumber));
  // A second refresh changes nothing.
  Refreshed again = Refresh(r.flags);
  EXPECT_TRUE(again.flags == r.flags);
  EXPECT_TRUE(again.page == r.page);
}

TEST(Gating, ModifyModeLocksTheEquipment) {
  Refreshed r = Refresh(Full(), true);
  for (Sel s : {Sel::cboxEquipPressXducers, Sel::rbtnEquipXducerA, Sel::rbtnEquipXducerAB,
                Sel::cboxEquipMuzzleScreens, Sel::rbtnEquipTwoScreens, Sel::rbtnEquipThreeScreens,
                Sel::cboxEquipAcousticTarget, Sel::cboxBurstRateOfFire})
    EXPECT_FALSE(r.page[s].enabled) << SelName(s);
  EXPECT_TRUE(r.page[Sel::cboxPeakPressA].enabled);
  // Refreshed once the modify is over, the page is as if it had never been locked ("Muzzle
  // Screens" stayed greyed for the rest of the run before), for a burst test too.
  TMeasurementFlags burst = TMeasurementFlags::Defaults();
  burst.BurstRateOfFire = true;
  for (const TMeasurementFlags& f : {Full(), burst}) {
    const TSelectionPage unlocked = Refresh(f).page;
    Refreshed locked = Refresh(f, true);
    // The locked page is refreshed with modify off, so it must match a page that was never locked.
    RefreshSelection(locked.page, locked.flags, false);
    EXPECT_TRUE(locked.page == unlocked) << f.BurstRateOfFire;
    EXPECT_TRUE(locked.page[Sel::cboxEquipMuzzleScreens].enabled);
  }
}

TEST(Gating, PicturesOfTheEquipment) {
  struct Case {
    bool screens, three, target;
    int picture;
  };
  // Without muzzle screens the picture is 0 whatever else is set. The other rows give 1, 3, 5 and
  // 7.
  const Case cases[] = {{false, true, true, 0},
                        {true, true, false, 1},
                        {true, true, true, 3},
                        {true, false, false, 5},
                        {true, false, true, 7}};
  for (const Case& c : cases) {
    TMeasurementFlags f;
    f.EquipMuzzleScreens = c.screens;
    f.EquipThreeScreens = c.three;
    f.EquipAcousticTarget = c.target;
    EXPECT_EQ(EquipmentPictureOf(f), c.picture);
  }
}

using ParameterPageTest = ShippedSettingsTest;

TEST_F(ParameterPageTest, ActiveParametersPerEquipment) {
  TMeasurementFlags f = Full();
  // The four texts are the muzzle-to-screen-1, screen-1-to-3, muzzle-to-target and target-size
  // edits, in that order.
  TParameterPage p = ComputeParameterPage(f, 3, {"3", "4", "300", "48"});
  for (int k : {14, 26, 27, 38, 39, 40, 43, 44, 45, 46, 47, 2, 3, 5, 6}) EXPECT_TRUE(p.active[k]) << k;
  for (int k : {4, 11, 12, 13, 19, 25, 50}) EXPECT_FALSE(p.active[k]) << k;

  f.EquipXducerAB = false;
  p = ComputeParameterPage(f, 1, {"3", "4", "300", "48"});
  for (int k : {14, 39, 38, 45, 5, 6}) EXPECT_FALSE(p.active[k]) << k;
  EXPECT_TRUE(p.active[27]);

  f.EquipPressXducers = false;
  p = ComputeParameterPage(f, 0, {"3", "4", "300", "48"});
  for (int k : {26, 27, 43, 44, 40, 47, 2, 3, 5, 6}) EXPECT_FALSE(p.active[k]) << k;
  EXPECT_TRUE(p.active[46]);  // the velocity correction, with every equipment
  auto has = [](const std::vector<std::string>& v, const char* s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  EXPECT_TRUE(has(p.inactiveControls, "cbPressFilterA"));
  EXPECT_TRUE(has(p.inactiveControls, "UpDownTimeBase"));
  EXPECT_TRUE(has(p.activeControls, "EditGun17"));
  EXPECT_FALSE(p.normalisedScreens);
}

TEST_F(ParameterPageTest, DistanceLabelsOfThePicture) {
  // A text that is not a number takes the parameter's default, and each text is formatted with its
  // parameter's decimals.
  TParameterPage p = ComputeParameterPage(Full(), 3, {" 2.5", "abc", "100", "36"});
  EXPECT_EQ(p.edits.muzlToScr1, "2.50");
  EXPECT_EQ(p.edits.scr1ToScr3, "4.000");  // no number: the default
  EXPECT_EQ(p.edits.muzlToTrgt, "100.0");
  EXPECT_EQ(p.edits.trgtSize, "36.00");
  EXPECT_EQ(p.muzToScr1Label, " 2.50 ft ");
  EXPECT_EQ(p.scr1ToScr3Label, " 4.000 ft ");
  // 100 - 2.5 - 4 / 2 = 95.5, with the decimals of the muzzle-to-target distance.
  EXPECT_EQ(p.scr2ToTrgtLabel, " 95.5 ft ");
  EXPECT_EQ(p.trgtSizeLabel, " 36.00 in ");
  // Labels are cut to 10 characters.
  p = ComputeParameterPage(Full(), 3, {"2.5", "4", "2999", "200"});
  EXPECT_EQ(p.scr2ToTrgtLabel, " 2994.5 ft");
  EXPECT_EQ(p.trgtSizeLabel, " 200.00 in");
  EXPECT_EQ(MuzToScr1LabelLeft(41), 89 + 31);
  EXPECT_EQ(Scr2ToTrgtLabelLeft(477), 238);  // (476 - 477) / 2 truncates toward zero
}

}  // namespace

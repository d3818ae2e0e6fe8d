/*
 * Works out the parameter page for the current equipment and picture: which controls and parameter
 * indexes are active, the distance edits put into each parameter's format, and the distance labels
 * drawn on the equipment pictures with their left positions. ComputeParameterPage starts with
 * every index active except a fixed set, then Mark switches groups of controls and indexes by the
 * measurement flags and the picture. PictureLabelsOf names the labels shared by each picture pair.
 */
#include "ParameterPage.h"

#include "Helpers.h"
#include "ParameterValues.h"

namespace {

constexpr int kCut = 10;

// The edit's text read with the default, put into the parameter's format (cut to 10
// characters), and its value read again.
double Normalise(std::string& text, int k, double def) {
  // The returned value is read again from the formatted, cut text, so it matches what the edit
  // will show rather than the first reading.
  const float d = TextToSingle(text, static_cast<float>(def));
  text = LeftChars(ParameterNumberText(k, d), kCut);
  return TextToSingle(text, static_cast<float>(def));
}

std::string DistanceLabel(const std::string& number, const std::string& unit) {
  return LeftChars(" " + number + " " + unit + " ", kCut);
}

void Mark(TParameterPage& p, bool on, std::initializer_list<const char*> controls,
          std::initializer_list<int> params) {
  // On adds the names to activeControls and leaves active[] unchanged; off adds them to
  // inactiveControls and clears each listed index.
  for (const char* c : controls) (on ? p.activeControls : p.inactiveControls).push_back(c);
  if (!on)
    for (int k : params) p.active[static_cast<std::size_t>(k)] = false;
}

}  // namespace

TParameterPage ComputeParameterPage(const TMeasurementFlags& f, int picture, const TDistanceTexts& texts) {
  TParameterPage p;
  p.active.fill(true);
  p.active[0] = false;
  for (int k : {4, 11, 12, 13, 19, 20, 21, 22, 23, 24, 25, 50}) p.active[static_cast<std::size_t>(k)] = false;

  // Transducer B needs both flags, transducer A only the pressure flag, and EditGun17 is always
  // listed as active.
  Mark(p, f.EquipPressXducers && f.EquipXducerAB,
       {"EditXducerIDB", "EditOffsetPressB", "EditGunPCB", "EditGunPPVB", "cbPressFilterB"},
       {14, 39, 38, 45});
  Mark(p, f.EquipPressXducers,
       {"EditXducerIDA", "EditOffsetPressA", "EditGunPCA", "EditGunPPVA", "cbPressFilterA"},
       {26, 27, 43, 44});
  Mark(p, f.EquipPressXducers, {"EditTimeBase", "UpDownTimeBase"}, {40});
  Mark(p, f.EquipPressXducers, {"EditGun18"}, {47});
  Mark(p, true, {"EditGun17"}, {46});

  p.edits = texts;
  double d1 = 0, d3 = 0;
  // Both screen distances are normalised for every picture above 0, before the switch, because
  // pictures 3 and 7 need d1 and d3 for the distance to the target.
  if (picture > 0) {
    d1 = Normalise(p.edits.muzlToScr1, 2, ParamDefault[2] * Units.CvrtDist1);
    d3 = Normalise(p.edits.scr1ToScr3, 3, ParamDefault[3] * Units.CvrtDist1);
    p.normalisedScreens = true;
    p.muzToScr1Label = DistanceLabel(p.edits.muzlToScr1, Units.LabelDist0);
    p.scr1ToScr3Label = DistanceLabel(p.edits.scr1ToScr3, Units.LabelDist0);
  }
  switch (picture) {
    case 0:
      Mark(p, false, {"EditMuzlToScr1", "EditScr1ToScr3", "EditMuzlToTrgt", "EditTrgtSize"}, {2, 3, 5, 6});
      break;
    case 1:
    case 5:
      Mark(p, true, {"EditMuzlToScr1", "EditScr1ToScr3"}, {2, 3});
      Mark(p, false, {"EditMuzlToTrgt", "EditTrgtSize"}, {5, 6});
      break;
    case 3:
    case 7: {
      const double t = Normalise(p.edits.muzlToTrgt, 5, ParamDefault[5] * Units.CvrtDist1);
      // Screen 2 lies midway between screens 1 and 3.
      const std::string toTarget = LeftChars(ParameterNumberText(5, t - d1 - d3 / 2), kCut);
      p.scr2ToTrgtLabel = DistanceLabel(toTarget, Units.LabelDist0);
      Normalise(p.edits.trgtSize, 6, ParamDefault[6] * Units.CvrtDist3to5);
      p.trgtSizeLabel = DistanceLabel(p.edits.trgtSize, Units.LabelDist5);
      p.normalisedTarget = true;
      Mark(p, true, {"EditMuzlToScr1", "EditScr1ToScr3", "EditMuzlToTrgt", "EditTrgtSize"}, {2, 3, 5, 6});
      break;
    }
    default:
      break;
  }
  return p;
}

std::vector<TPictureLabels> PictureLabelsOf(int picture) {
  switch (picture) {
    case 1:
    case 5:
      return {{"LabelEquip1MuzToScr1", "LabelEquip1Scr1ToScr3", nullptr, nullptr},
              {"LabelEquip5MuzToScr1", "LabelEquip5Scr1ToScr3", nullptr, nullptr}};
    case 3:
    case 7:
      return {
          {"LabelEquip3MuzToScr1", "LabelEquip3Scr1ToScr3", "LabelEquip3Scr2ToTrgt", "LabelEquip3TrgtSize"},
          {"LabelEquip7MuzToScr1", "LabelEquip7Scr1ToScr3", "LabelEquip7Scr2ToTrgt", "LabelEquip7TrgtSize"}};
    default:
      return {};
  }
}

// Halves truncate toward zero, as the span minus a wider label gives a negative half.
int MuzToScr1LabelLeft(int width) {
  // A label 120 wide gives (103 - 120) / 2 = -8, so its left is 81 rather than the 80 that
  // flooring would give.
  return 89 + (103 - width) / 2;
}
int Scr1ToScr3LabelLeft(int width) {
  return 194 + (89 - width) / 2;
}
int Scr2ToTrgtLabelLeft(int width) {
  return 238 + (476 - width) / 2;
}
int TrgtSizeLabelLeft(int width) {
  return 569 + (108 - width) / 2;
}

// The per-equipment state of the "Enter Parameters" page: which parameters the equipment uses
// (ParamActive), which edits are active, and the distance texts of the equipment picture. The
// main window applies it to its edits and labels and centres the labels by their widths.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "PrjConst.h"

// The four distance edits' texts as the window holds them.
struct TDistanceTexts {
  std::string muzlToScr1, scr1ToScr3, muzlToTrgt, trgtSize;
};

struct TParameterPage {
  std::array<bool, kParamCount + 1> active{};  // ParamActive[1..50]
  // Controls greyed (clBtnFace, disabled) or active (clWindow, enabled), by objectName.
  std::vector<std::string> activeControls;
  std::vector<std::string> inactiveControls;
  // The distance edits after normalising (only those normalised are set).
  TDistanceTexts edits;
  bool normalisedScreens = false;  // muzzle to screen 1 and screen 1 to screen 3
  bool normalisedTarget = false;   // muzzle to target and target size
  // Label texts of the equipment picture.
  std::string muzToScr1Label, scr1ToScr3Label, scr2ToTrgtLabel, trgtSizeLabel;
};

// The page for the flags and the equipment picture (0, 1, 3, 5 or 7) and the distance texts now
// in the window.
TParameterPage ComputeParameterPage(const TMeasurementFlags& flags, int picture, const TDistanceTexts& texts);

// The labels of equipment picture page p that show the distances (the screen-2-to-target and
// target-size labels only on the target pages).
struct TPictureLabels {
  const char* muzToScr1;
  const char* scr1ToScr3;
  const char* scr2ToTrgt;  // nullptr without a target
  const char* trgtSize;
};
std::vector<TPictureLabels> PictureLabelsOf(int picture);

// Left edges of the picture labels by their widths: centred over their spans.
int MuzToScr1LabelLeft(int width);
int Scr1ToScr3LabelLeft(int width);
int Scr2ToTrgtLabelLeft(int width);
int TrgtSizeLabelLeft(int width);

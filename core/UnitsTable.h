// Unit labels and conversion factors of the display units; every stored value is English.
#pragma once

#include <string>

struct TUnitsTable {
  std::string LabelDist1, LabelDist0, LabelDist2, LabelDist3, LabelDist4, LabelDist5, LabelSpeed, LabelTemp,
      LabelBulWgt, LabelWgt1, LabelWgt2, LabelVel, LabelBaroPress, LabelPress, LabelEnergy;
  // Multipliers and the temperature offset; all start at 0 until filled.
  double CvrtDist1 = 0, CvrtDist2 = 0, CvrtDist3to5 = 0, CvrtDist4 = 0, CvrtSpeed = 0, CvrtTempMult = 0,
         CvrtTempOffset = 0, CvrtBulWgt = 0, CvrtWgt1 = 0, CvrtWgt2 = 0, CvrtVel = 0, CvrtBaroPress = 0,
         CvrtPress = 0, CvrtEnergy = 0, CvrtArea = 0;
  // Reciprocals of the multipliers above; CvrtTempOffset has none, so this list is one shorter.
  double InvCvrtDist1 = 0, InvCvrtDist2 = 0, InvCvrtDist3to5 = 0, InvCvrtDist4 = 0, InvCvrtSpeed = 0,
         InvCvrtTempMult = 0, InvCvrtBulWgt = 0, InvCvrtWgt1 = 0, InvCvrtWgt2 = 0, InvCvrtVel = 0,
         InvCvrtBaroPress = 0, InvCvrtPress = 0, InvCvrtEnergy = 0, InvCvrtArea = 0;

  // Compares every label and factor member by member, with doubles compared exactly, so factors
  // that differ in the last bit make tables unequal.
  bool operator==(const TUnitsTable&) const = default;
};

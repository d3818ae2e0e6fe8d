// Stand-ins for pieces of the main window and the target drawing until their branches land.
#include "Helpers.h"
#include "PrjConst.h"
#include "ReportColumns.h"
#include "ReportFormat.h"
#include "ReportPending.h"

// Converts a stored value to display units by the parameter's unit factor, then formats it with
// its width (7 when none is set) and decimal places; n out of range or not listed gives an empty
// string.
std::string FormatParameterValue(int n, double v) {
  if (n < 1 || n > kParamCount) return {};
  const TUnitsTable& u = Units;
  double d;
  switch (n) {
    case 2:
    case 3:
    case 5:
    case 9:
    case 46:
      d = v * u.CvrtDist1;
      break;
    case 6:
      d = v * u.CvrtDist3to5;
      break;
    case 7:
      d = (v - u.CvrtTempOffset) * u.CvrtTempMult;
      break;
    case 8:
    case 32:
      d = v;
      break;
    case 10:
      d = v * u.CvrtDist4;
      break;
    case 27:
    case 39:
    case 44:
    case 45:
    case 47:
      d = v * u.CvrtPress;
      break;
    case 30:
      d = v * u.CvrtBulWgt;
      break;
    case 34:
      d = v * u.CvrtWgt1;
      break;
    case 38:
    case 43:
      // These two divide by the pressure factor; a zero factor leaves the value unconverted.
      d = u.CvrtPress != 0 ? v / u.CvrtPress : v;
      break;
    default:
      return {};
  }
  return FormatFixedP(d, ParamWidthFormat[n] > 0 ? ParamWidthFormat[n] : 7, ParamDPFormat[n]);
}

// Takes the first ladder step above a seventh of the extent in display units, beyond 9 the first
// multiple of 5 from 10, and returns it in inches; with factor 1, extent 10 gives r 1.43 and step
// 1.5. Returns 0 when neither search finds a step.
double ChooseGridStep(double extent) {
  const double r = extent * Units.CvrtDist3to5 / 7;
  static const double ladder[] = {0.25, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9};
  double step = 0;
  for (double v : ladder)
    if (v > r) {
      step = v;
      break;
    }
  if (step == 0) {
    const int last = static_cast<int>(extent * Units.CvrtDist3to5 / 5);
    for (int k = 2; k <= last; ++k)
      if (5.0 * k > r) {
        step = 5.0 * k;
        break;
      }
  }
  return step * Units.InvCvrtDist3to5;
}

// The columns follow the measurement flags of the group in CurrentTest, with the current distance
// label.
ReportColumnTable CurrentReportColumns() {
  return ReportColumnsFromFlags(FlagsFromRecord(CurrentTest), Units.LabelDist0);
}

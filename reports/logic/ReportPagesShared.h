// What the sources of the report pages share: the no-value text of a cell, the measured flags of
// the group being printed, whether a shot of it is omitted, and a text in the next tab.
#pragma once

#include <string>

#include "PrjConst.h"
#include "Records.h"

namespace report_pages {

inline constexpr const char* kNoValueText = "----";

inline TMeasurementFlags GroupFlags() {
  return FlagsFromRecord(CurrentTest);
}

inline bool ShotOmitted(int n) {
  return n >= 1 && n <= kOmittedShots && CurrentTest.Omitted[n - 1];
}

inline std::string Tab(const std::string& s) {
  return "\t" + s;
}

}  // namespace report_pages

// Checks the five statistics entries of one quantity in Results.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PrjConst.h"
#include "Statistics.h"

// The five values one quantity's statistics should have, in the order of the Results entries they
// are compared with.
struct Expected {
  double average, deviation, high, low, spread;
};

// Each field is checked against Results[base + offset] within the absolute tolerance tol, and the
// trace names base, so a failure shows which quantity's entries differ.
inline void ExpectEntries(int base, const Expected& e, double tol = 1e-9) {
  SCOPED_TRACE("entries at " + std::to_string(base));
  EXPECT_NEAR(Results[base + ResAverage], e.average, tol);
  EXPECT_NEAR(Results[base + ResDeviation], e.deviation, tol);
  EXPECT_NEAR(Results[base + ResHigh], e.high, tol);
  EXPECT_NEAR(Results[base + ResLow], e.low, tol);
  EXPECT_NEAR(Results[base + ResSpread], e.spread, tol);
}

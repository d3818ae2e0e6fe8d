// Pieces of the main window and the target drawing the report uses.
#pragma once

#include <string>

// The display text of stored value v of entry parameter n.
std::string FormatParameterValue(int n, double v);
// A round grid step in inches for a target view `extent` inches wide.
double ChooseGridStep(double extent);

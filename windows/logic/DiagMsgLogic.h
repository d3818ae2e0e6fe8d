// The text of the shot diagnosis window without widgets: the raw times of a shot in whole
// microseconds, and the explanation followed by that block. Lines end with CR LF; texts are
// Windows-1252.
#pragma once

#include <string>

#include "PrjConst.h"

// The raw-data block of shot n of the record for the measurement selection: a burst's start and
// stop screens; a normal test's fire and threshold times (pressure), screens (velocity or any
// downrange measurement) and microphones (downrange measurements). A missing value is "- - - -".
std::string RawDataBlock(const TTestRecord& rec, int n, const TMeasurementFlags& flags);

// The explanation, then "<<< Raw Data >>>" and the block.
std::string DiagnosisWithRawData(const std::string& explanation, const std::string& rawBlock);

// The stored-record tests' view of the shared record fixtures: test records dated as the
// listings expect them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DateTexts.h"
#include "RecordFixtures.h"

namespace records_test {

using record_fixtures::Bytes;
using record_fixtures::BytesOf;
using record_fixtures::FileOf;
using record_fixtures::MakeGun;
using record_fixtures::MakeLoad;
using record_fixtures::ReadBytes;
using record_fixtures::WriteBytes;
using RecordsTest = record_fixtures::RecordFileTest;

// A test record with a date, 36000 (1998-07-24) unless given.
inline std::unique_ptr<TTestRecord> MakeTest(const std::string& name, int group, std::uint8_t deleted = 0,
                                             TDateTime date = 36000, int fill = 0) {
  auto r = record_fixtures::MakeTest(name, group, deleted, fill);
  r->TestDate = date;
  return r;
}

}  // namespace records_test

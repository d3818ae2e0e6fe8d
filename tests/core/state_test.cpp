// Program-wide state: the constant tables' gaps, the measurement flags against their stored
// bytes, the no-value reset of a shot and the reset of the whole state.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "AcousticTarget.h"
#include "Ballistics.h"
#include "DragTables.h"
#include "PrjConst.h"
#include "RecordFixtures.h"
#include "Statistics.h"
#include "Units.h"

namespace {

using namespace record_fixtures;

// The constant tables as the operator and the settings file know them, entry by entry.
TEST(ProgramState, LinkMessagesAreTheTextsOfTheLinkCodes) {
  // Expected texts indexed by link code: entry 0 is the success text and each later index must
  // match the code the program reports, so inserting or reordering an entry here or in
  // LinkErrorMessages shifts every later code.
  const char* const kTexts[] = {
      "OK",
      "Error while looking for Quellon",
      "Error, no Quellon hardware found",
      "Error finding Quellon",
      "Error opening Quellon USB port",
      "Error configuring Quellon",
      "Error closing USB port",
      "Error reading USB for reset",
      "Error, Quellon not reseting within 15 seconds",
      "Error clearing reset signal",
      "Error setting reset signal",
      "Error reading from USB port",
      "Error writing while testing ready state",
      "Error reading while testing ready state",
      "Error, invalid device S/N",
      "Error writing data set done char",
      "Error writing initial request for data set",
      "User Aborted",
      "Error reading data set",
      "Error writing request for data set",
      "Error in the number of characters sent to USB port",
      "Error, more than the expected number of fields in a data block",
      "Error, not receiving data. Aborted data xfer",
      "Error, Invalid Checksum",
      "Error writing character to USB port",
      "Error, Purge In USB port",
      "Error, Purge Out USB port",
      "Error writing string to USB port",
      "Error, Quellon failed to acknowledge command",
      "Error, Quellon failed to acknowledge command option",
      "Error, Quellon is not responding as expected",
      "Error reading USB status",
  };
  // The sizes are asserted first so that a table of another length stops the test before the loop
  // reads past the end of either array.
  ASSERT_EQ(std::size(LinkErrorMessages), std::size(kTexts));
  for (std::size_t code = 0; code < std::size(kTexts); ++code)
    EXPECT_STREQ(LinkErrorMessages[code], kTexts[code]) << "code " << code;
}

// All 50 parameters are checked, 1-based: a number absent from kNamed must still have a slot
// holding an empty name, so that ParameterNames stays indexable as k - 1.
TEST(ProgramState, ParametersWithoutNameHaveNoEntry) {
  // Parameter 4 sits between two named ones but has no name, hence no settings keys.
  const struct {
    int k;
    const char* name;
  } kNamed[] = {{1, "TestName"},  {2, "MuzlToScr1"},  {3, "Scr1ToScr3"},  {5, "MuzlToTrgt"},
                {6, "TrgtSize"},  {7, "Temp"},        {8, "Humid"},       {9, "Alt"},
                {10, "Baro"},     {15, "GunName"},    {27, "OffsetA"},    {28, "LoadName"},
                {30, "BullWgt"},  {32, "BC"},         {34, "PowderWgt"},  {38, "PCPressB"},
                {39, "OffsetB"},  {43, "PCPressA"},   {44, "PressVoltA"}, {45, "PressVoltB"},
                {46, "VelCrctn"}, {47, "PressCrctn"}, {50, "Target"}};
  ASSERT_EQ(std::size(ParameterNames), 50u);
  for (int k = 1; k <= 50; ++k) {
    // EXPECT_STREQ treats a null pointer and an empty string as different, so an unnamed parameter
    // must hold an empty string rather than null.
    const char* name = "";
    for (const auto& n : kNamed)
      if (n.k == k) name = n.name;
    EXPECT_STREQ(ParameterNames[static_cast<std::size_t>(k - 1)], name) << "parameter " << k;
  }
}

// The display names and settings keys are parallel arrays: index i of both names the same filter,
// and index 0 is the default entry.
TEST(ProgramState, FilterZeroIsTheDefaultEntry) {
  const struct {
    const char *display, *key;
  } kFilters[] = {
      {"Use default", "NotDefined"},
      {"No filtering", "NoneAtAll"},
      {"Butterworth 22kHz 1st order", "Butterworth221"},
      {"Butterworth 22kHz 2nd order", "Butterworth222"},
      {"Butterworth 22kHz 3rd order", "Butterworth223"},
      {"Bessel 22kHz 2nd order", "Bessel222"},
      {"Bessel 22kHz 4th order", "Bessel224"},
      {"Bessel 10kHz 2nd order", "Bessel102"},
      {"Bessel 10kHz 4th order", "Bessel104"},
  };
  // Both sizes are asserted so that the loop below can index both arrays by i.
  ASSERT_EQ(std::size(FilterDisplayNames), std::size(kFilters));
  ASSERT_EQ(std::size(FilterKeyNames), std::size(kFilters));
  for (std::size_t i = 0; i < std::size(kFilters); ++i) {
    EXPECT_STREQ(FilterDisplayNames[i], kFilters[i].display) << "filter " << i;
    EXPECT_STREQ(FilterKeyNames[i], kFilters[i].key) << "filter " << i;
  }
}

// The flags in their order, with the built-in default of each.
TEST(ProgramState, MeasurementFlagsInTheirOrderWithTheirDefaults) {
  using F = TMeasurementFlags;
  // Pairs each flag's member pointer with its built-in default in index order: row i must be the
  // field that operator[] with i reaches.
  const struct {
    bool F::*field;
    bool byDefault;
  } kFlags[] = {
      {&F::EquipPressXducers, false},    {&F::EquipXducerAB, false},       {&F::EquipMuzzleScreens, true},
      {&F::EquipThreeScreens, true},     {&F::EquipAcousticTarget, false}, {&F::PressCurveA, false},
      {&F::PeakPressA, false},           {&F::TimeToPeakA, false},         {&F::RiseTimeA, false},
      {&F::AreaUnderCurveA, false},      {&F::PressCurveB, false},         {&F::PeakPressB, false},
      {&F::TimeToPeakB, false},          {&F::RiseTimeB, false},           {&F::AreaUnderCurveB, false},
      {&F::InstrumentalVelocity, true},  {&F::ProofDifference, true},      {&F::RoundNumber, true},
      {&F::TimeOfDayFired, false},       {&F::TargetCoordinates, false},   {&F::TimeOfFlight, false},
      {&F::BallisticCoefficient, false}, {&F::DownrangeVelocity, false},   {&F::BurstRateOfFire, false},
      {&F::BurstInstVelocity, false},    {&F::BurstEpochTime, false},
  };
  // A flag added to the type without a row here fails this assertion rather than going unchecked.
  ASSERT_EQ(std::size(kFlags), static_cast<std::size_t>(F::kCount));
  const F d = F::Defaults();
  for (int i = 0; i < F::kCount; ++i) {
    // Setting index i through operator[] and reading the member through the row's pointer ties
    // each index to its named field.
    F one;
    one[i] = true;
    EXPECT_TRUE(one.*kFlags[i].field) << "flag " << i;
    EXPECT_EQ(d.*kFlags[i].field, kFlags[i].byDefault) << "flag " << i;
  }
  // There are 26 rows, so index 26 is one past the last flag; operator[] must throw rather than
  // reach another member.
  EXPECT_THROW(d[26], std::out_of_range);
}

// Worked: flag 4 lands at byte 493, flag 5 at 499, and flag 25 at 499 + 20 = 519.
TEST(ProgramState, MeasurementFlagsMapToTheirRecordBytes) {
  // Flag i is stored at Equipment[i] (bytes 489..493) or Measured[i - 5] (bytes 499..519); the
  // reserved elements around them are not touched.
  for (int i = 0; i < TMeasurementFlags::kCount; ++i) {
    SCOPED_TRACE(i);
    auto rec = std::make_unique<TTestRecord>();
    // The 40 bytes 489..528 are filled with 0xEE first, so every byte FlagsToRecord writes reads 0
    // or 1, and a reserved byte it touched would no longer read 0xEE.
    std::memset(reinterpret_cast<std::uint8_t*>(rec.get()) + 489, 0xEE, 40);
    TMeasurementFlags flags;
    flags[i] = true;
    FlagsToRecord(flags, *rec);
    Bytes b = BytesOf(*rec);
    const std::size_t at = i < 5 ? 489 + i : 499 + (i - 5);
    for (std::size_t off = 489; off < 529; ++off) {
      // The reserved bytes are 494..498, between the Equipment and Measured groups, and 520..528
      // after Measured.
      const bool reserved = (off >= 494 && off < 499) || off >= 520;
      const int expected = reserved ? 0xEE : (off == at ? 1 : 0);
      EXPECT_EQ(b[off], expected) << "byte " << off;
    }
    // Reading the bytes back must give the same flags, so storage and loading use one mapping.
    EXPECT_EQ(FlagsFromRecord(*rec), flags);
  }

  // BurstRateOfFire is flag 23, stored at 499 + 18 = 517, that is Measured[18]; IsBurst reads the
  // record's kind from that byte.
  TMeasurementFlags burst;
  burst.BurstRateOfFire = true;
  auto rec = std::make_unique<TTestRecord>();
  FlagsToRecord(burst, *rec);
  EXPECT_TRUE(rec->IsBurst());
  EXPECT_EQ(BytesOf(*rec)[517], 1);
}

// ResetValues puts every value field at -99999, the no-value mark, which both presence tests
// reject, while Spare136 and TimeFired keep what they held.
TEST(ProgramState, ShotResetMarksEveryValueAbsent) {
  TShotResultRecord r;
  r.Spare136 = 5;
  r.TimeFired = 45000.25;
  r.ResetValues();
  for (double v : {r.Velocity, r.ProofDiff, r.SpareTime, r.TimeOfFlight, r.DownrangeVel, r.DownrangeProof,
                   r.BC, r.TargetX, r.TargetY, r.PeakA, r.AreaA, r.RiseA, r.TimeA, r.PeakB, r.AreaB, r.RiseB,
                   r.TimeB, r.EpochTime, r.RateOfFire}) {
    EXPECT_EQ(v, -99999.0);
    EXPECT_FALSE(HasSignedValue(v));
    EXPECT_FALSE(HasPositiveValue(v));
  }
  EXPECT_EQ(r.Spare136, 5);
  EXPECT_EQ(r.TimeFired, 45000.25);
  // -99997, two above the mark, still counts as a value, so HasSignedValue does not reject every
  // large negative number.
  EXPECT_TRUE(HasSignedValue(-99997.0));
}

// Every global is first given non-start contents, so each expectation below passes only if
// ResetProgramState really resets that variable.
TEST(ProgramState, ResetPutsEverythingBackToItsStart) {
  // 0xAB is written over whole objects, padding included, so the byte comparison after the reset
  // also shows that every byte, not just each member, is cleared.
  std::memset(static_cast<void*>(&CurrentTest), 0xAB, sizeof CurrentTest);
  std::memset(static_cast<void*>(&TestHeader), 0xAB, sizeof TestHeader);
  FileErrorState = 7;
  FoundRecord = 12;
  ReadOpenMode = kReadOpenMode;
  Settings.TestFile = "/x/test.qln";
  SelectionList.push_back({"x", 3});
  ShotTable[420].Velocity = 2800;
  ShotPresent[1] = true;
  ParamActive[50] = true;
  MeasurementFlags = TMeasurementFlags::Defaults();
  LocaleDecimalChar = ',';
  PressFilterB = 4;
  // The state the modules keep for themselves.
  LoadedDragTableName = "G1";
  // The state the modules keep for themselves (the loaded drag table, sound speed, solved BC,
  // microphone letters, summary tables, display format) must return to zero too, not only the
  // shared record and header.
  LoadedDragTable.MaxVelocity = 5500;
  SoundSpeed = 1120;
  SolvedBC = 0.4;
  MicLetterText = "ABCD";
  TargetFailed = true;
  TestSummaryCounts.Total = 20;
  TestSummaryTable[1].Velocity = 2800;
  VelocityDPFormat = 1;

  ResetProgramState();

  // Comparing raw bytes with a zero-filled vector checks the whole record, including fields no
  // expectation names.
  EXPECT_EQ(BytesOf(CurrentTest), Bytes(sizeof CurrentTest, 0));
  EXPECT_EQ(BytesOf(TestHeader), Bytes(sizeof TestHeader, 0));
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(FoundRecord, 0);
  EXPECT_EQ(ReadOpenMode, 0);
  EXPECT_TRUE(Settings.TestFile.empty());
  EXPECT_TRUE(SelectionList.empty());
  EXPECT_EQ(ShotTable[420].Velocity, 0);
  EXPECT_FALSE(ShotPresent[1]);
  EXPECT_FALSE(ParamActive[50]);
  // After the reset the flags equal a value-initialised set, not the Defaults assigned above: the
  // built-in defaults are not restored by the reset.
  EXPECT_EQ(MeasurementFlags, TMeasurementFlags{});
  EXPECT_EQ(LocaleDecimalChar, '\0');
  EXPECT_EQ(PressFilterB, 0);

  // Emptying the drag table's name and zeroing its maximum velocity leaves no table loaded after
  // the reset.
  EXPECT_TRUE(LoadedDragTableName.empty());
  EXPECT_EQ(LoadedDragTable.MaxVelocity, 0);
  EXPECT_EQ(SoundSpeed, 0);
  EXPECT_EQ(SolvedBC, 0);
  EXPECT_TRUE(MicLetterText.empty());
  EXPECT_FALSE(TargetFailed);
  EXPECT_EQ(TestSummaryCounts.Total, 0);
  EXPECT_EQ(TestSummaryTable[1].Velocity, 0);
  EXPECT_EQ(VelocityDPFormat, 0);
}

}  // namespace

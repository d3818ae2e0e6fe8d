// Program-wide state: the constant tables' gaps, the measurement flags against their stored
// bytes, the no-value reset of a shot and the reset of the whole state.
#include <gtest/gtest.h>

#include <cstring>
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

TEST(ProgramState, ParametersWithoutNameHaveNoEntry) {
  // Parameter 4 sits between two named ones but has no name, hence no settings keys.
  EXPECT_STREQ(ParameterNames[3 - 1], "Scr1ToScr3");
  EXPECT_STREQ(ParameterNames[4 - 1], "");
  EXPECT_STREQ(ParameterNames[5 - 1], "MuzlToTrgt");
  for (int k : {11, 12, 13, 14, 16, 26, 29, 31, 33, 35, 36, 37, 40, 41, 42, 48, 49})
    EXPECT_STREQ(ParameterNames[k - 1], "") << "parameter " << k;
  EXPECT_STREQ(ParameterNames[1 - 1], "TestName");
  EXPECT_STREQ(ParameterNames[50 - 1], "Target");
}

TEST(ProgramState, FilterZeroIsTheDefaultEntry) {
  EXPECT_STREQ(FilterDisplayNames[0], "Use default");
  EXPECT_STREQ(FilterKeyNames[0], "NotDefined");
  EXPECT_STREQ(FilterDisplayNames[1], "No filtering");
  EXPECT_STREQ(FilterDisplayNames[8], "Bessel 10kHz 4th order");
  EXPECT_STREQ(FilterKeyNames[8], "Bessel104");
}

TEST(ProgramState, MeasurementFlagsMapToTheirRecordBytes) {
  // Flag i is stored at Equipment[i] (bytes 489..493) or Measured[i - 5] (bytes 499..519); the
  // reserved elements around them are not touched.
  for (int i = 0; i < TMeasurementFlags::kCount; ++i) {
    SCOPED_TRACE(i);
    auto rec = std::make_unique<TTestRecord>();
    std::memset(reinterpret_cast<std::uint8_t*>(rec.get()) + 489, 0xEE, 40);
    TMeasurementFlags flags;
    flags[i] = true;
    FlagsToRecord(flags, *rec);
    Bytes b = BytesOf(*rec);
    const std::size_t at = i < 5 ? 489 + i : 499 + (i - 5);
    for (std::size_t off = 489; off < 529; ++off) {
      const bool reserved = (off >= 494 && off < 499) || off >= 520;
      const int expected = reserved ? 0xEE : (off == at ? 1 : 0);
      EXPECT_EQ(b[off], expected) << "byte " << off;
    }
    EXPECT_EQ(FlagsFromRecord(*rec), flags);
  }

  TMeasurementFlags burst;
  burst.BurstRateOfFire = true;
  auto rec = std::make_unique<TTestRecord>();
  FlagsToRecord(burst, *rec);
  EXPECT_TRUE(rec->IsBurst());
  EXPECT_EQ(BytesOf(*rec)[517], 1);
}

TEST(ProgramState, DefaultFlagsAreScreensVelocityProofAndRound) {
  TMeasurementFlags d = TMeasurementFlags::Defaults();
  for (int i = 0; i < TMeasurementFlags::kCount; ++i)
    EXPECT_EQ(d[i], i == 2 || i == 3 || i == 15 || i == 16 || i == 17) << "flag " << i;
  EXPECT_THROW(d[26], std::out_of_range);
}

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
  EXPECT_TRUE(HasSignedValue(-99997.0));
}

TEST(ProgramState, ResetPutsEverythingBackToItsStart) {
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
  LoadedDragTable.MaxVelocity = 5500;
  SoundSpeed = 1120;
  SolvedBC = 0.4;
  MicLetterText = "ABCD";
  TargetFailed = true;
  TestSummaryCounts.Total = 20;
  TestSummaryTable[1].Velocity = 2800;
  VelocityDPFormat = 1;

  ResetProgramState();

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
  EXPECT_EQ(MeasurementFlags, TMeasurementFlags{});
  EXPECT_EQ(LocaleDecimalChar, '\0');
  EXPECT_EQ(PressFilterB, 0);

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

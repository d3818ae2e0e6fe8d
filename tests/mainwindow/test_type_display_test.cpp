// The test type and option byte, the status looks, and the pure parts of the testing display:
// row texts, curve points, scrolling, placement.
#include <gtest/gtest.h>

#include <cmath>

#include "HeadingLayout.h"
#include "Helpers.h"
#include "MainWindowState.h"
#include "PrjConst.h"
#include "TestLoop.h"
#include "TestType.h"
#include "TestingPageLogic.h"

namespace {

TDeviceTestInputs Burst(double spacing, double minVel, double maxRate) {
  TDeviceTestInputs in;
  in.flags.EquipMuzzleScreens = true;
  in.flags.BurstRateOfFire = true;
  in.scr1ToScr3 = spacing;
  in.burstMinExpVel = minVel;
  in.burstMaxExpRate = maxRate;
  return in;
}

TEST(TestType, BurstOptionBytesInExtendedPrecision) {
  struct Case {
    double rate;
    int option;
  };
  // 60 / 2000 as a double is a little below 0.03; its product with 1000 in extended precision
  // stays below 30.
  const Case cases[] = {{2000, 29}, {1000, 59}, {600, 100}, {1500, 40}, {100000, 3}, {100, 255}};
  for (const Case& c : cases) {
    // Screens close enough for every rate (0.6 ms between rounds at 100000 a minute).
    TDeviceTestType t =
        DeviceTestTypeFor(Burst(c.rate > 10000 ? 0.1 : 4, c.rate > 10000 ? 5000 : 750, c.rate));
    EXPECT_EQ(t.command, "B") << c.rate;
    EXPECT_EQ(t.result, 0) << c.rate;
    EXPECT_EQ(t.option, c.option) << c.rate;
  }
  // Plain double arithmetic would give 30 for 2000 rounds a minute.
  EXPECT_EQ(static_cast<int>(60.0 / 2000 * 1000), 30);
  // Settings that are no usable rate give the largest gap rather than a wild value.
  EXPECT_EQ(BurstOptionByte(0), 255);
  EXPECT_EQ(BurstOptionByte(-5), 255);
}

TEST(TestType, BurstScreensTooFarApart) {
  // 40 ft at 750 f/s takes 53.3 ms, more than the 30 ms between rounds: 22 ft at most.
  TDeviceTestType t = DeviceTestTypeFor(Burst(40, 750, 2000));
  EXPECT_EQ(t.command, "B");
  EXPECT_EQ(t.result, 22);
  // A minimum velocity of 0 leaves no spacing: at least 1.
  EXPECT_EQ(DeviceTestTypeFor(Burst(4, 0, 2000)).result, 1);

  ResetProgramState();
  Units.CvrtDist1 = 1;
  Units.LabelDist1 = "ft";
  EXPECT_EQ(BurstSpacingMessage(22),
            "Given the maximum expected rate and the minimum expected velocity\r\n"
            "the screen spacing must be less than " +
                FormatFixed(22.0, 1) + " ft");
  Units.CvrtDist1 = 0.3048;
  Units.LabelDist1 = "m";
  const std::string metric = BurstSpacingMessage(22);
  const std::string end = FormatFixed(6.7, 1) + " m";
  EXPECT_EQ(metric.substr(metric.size() - end.size()), end);
  ResetProgramState();
}

TEST(TestType, LetterAndOptionFollowTheEquipment) {
  struct Case {
    bool p, s, a;
    const char* letter;
  };
  const Case cases[] = {{true, true, true, "A"},    {true, true, false, "G"},  {true, false, false, "P"},
                        {false, true, true, "T"},   {false, true, false, "V"}, {false, false, false, "keep"},
                        {true, false, true, "keep"}};
  for (const Case& c : cases) {
    TDeviceTestInputs in;
    in.flags.EquipPressXducers = c.p;
    in.flags.EquipMuzzleScreens = c.s;
    in.flags.EquipAcousticTarget = c.a;
    in.previousCommand = "keep";
    in.timeBase = 10;
    TDeviceTestType t = DeviceTestTypeFor(in);
    EXPECT_EQ(t.command, c.letter);
    EXPECT_EQ(t.option, c.p ? 4 : 0);
    EXPECT_EQ(t.result, 0);
  }
  TDeviceTestInputs in;
  in.flags.EquipPressXducers = in.flags.EquipMuzzleScreens = true;
  in.timeBase = 15;
  in.eightMsAllowed = true;
  TDeviceTestType t = DeviceTestTypeFor(in);
  EXPECT_EQ(t.option, 8);
  EXPECT_TRUE(t.eightMs);
  in.eightMsAllowed = false;  // the 8 ms scale not allowed: the 2 ms option
  t = DeviceTestTypeFor(in);
  EXPECT_EQ(t.option, 2);
  EXPECT_FALSE(t.eightMs);
  in.timeBase = 5;
  EXPECT_EQ(DeviceTestTypeFor(in).option, 2);
}

TEST(TestType, SetDeviceTestTypeShowsTheBurstDialogFirst) {
  ResetProgramState();
  MeasurementFlags.EquipMuzzleScreens = MeasurementFlags.BurstRateOfFire = true;
  CurrentTest.Scr1ToScr3 = 4;
  Settings.BurstMinExpVel = 750;
  Settings.BurstMaxExpRate = 1000;
  int shown = 0;
  // The dialog changes the rate: the byte follows the new value.
  EXPECT_EQ(SetDeviceTestType([&] {
              ++shown;
              Settings.BurstMaxExpRate = 2000;
            }),
            0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(TestCommand, "B");
  EXPECT_EQ(TestOption, 29);
  EXPECT_FALSE(EightMsTest);
  ResetProgramState();
}

TEST(StatusIndicator, LooksOfTheStates) {
  EXPECT_STREQ(StatusLookOf(0).text, "");
  EXPECT_FALSE(StatusLookOf(0).visible);
  EXPECT_STREQ(StatusLookOf(1).text, "   Ready");
  EXPECT_EQ(StatusLookOf(1).color, 0x00FF00u);
  EXPECT_STREQ(StatusLookOf(2).text, " Working");
  EXPECT_EQ(StatusLookOf(2).color, 0xFFFF00u);
  EXPECT_TRUE(StatusLookOf(2).locked);
  EXPECT_STREQ(StatusLookOf(3).text, "  Replay");
  EXPECT_EQ(StatusLookOf(3).color, 0x00FFFFu);
  EXPECT_FALSE(StatusLookOf(3).locked);
}

class ShotRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetMainWindowState();
    Units.CvrtDist1 = Units.CvrtDist3to5 = Units.CvrtPress = Units.CvrtArea = 1;
    ParamDPFormat[kParamBC] = 3;
    ParamDPFormat[kParamTarget] = 2;
  }
  void TearDown() override {
    ResetProgramState();
    ResetMainWindowState();
  }
  void Columns(const TMeasurementFlags& f) {
    MeasurementFlags = f;
    ASSERT_TRUE(
        BuildColumnTable([](const std::string& t) { return static_cast<int>(t.size()) * 6; }, nullptr));
  }
  static std::string Cell(const std::vector<TRowCell>& cells, int column) {
    for (const TRowCell& c : cells)
      if (c.column == column) return c.text;
    return "(none)";
  }
};

TEST_F(ShotRowTest, NormalRowFormatsAndNoValues) {
  TMeasurementFlags f = TMeasurementFlags::Defaults();
  f.EquipAcousticTarget = true;
  f.TargetCoordinates = f.DownrangeVelocity = f.TimeOfFlight = f.BallisticCoefficient = true;
  Columns(f);
  CurrentTest.Gun.VelCrctn = 10;
  TShotResultRecord& s = ShotTable[3];
  s.ResetValues();
  s.Velocity = 2795.4;
  s.ProofDiff = -3.6;
  s.BC = 0.45678;
  s.TimeOfFlight = 0.1123456;
  s.DownrangeVel = 2600.2;
  s.TargetX = kNoValue;
  s.TargetY = 1.234;
  MissingMics[3] = "A";
  const TColumnTable& t = ColumnTable;
  std::vector<TRowCell> cells = ShotRowCells(3);
  EXPECT_EQ(Cell(cells, t.ColRnd), " 3");
  EXPECT_EQ(Cell(cells, t.ColVel), "2805");
  EXPECT_EQ(Cell(cells, t.ColPrf), "-4");
  EXPECT_EQ(Cell(cells, t.ColBC), FormatFixed(0.457, 3));
  EXPECT_EQ(Cell(cells, t.ColTOF), "112346");
  // A valid downrange velocity with a missing microphone: the value, then the letter.
  EXPECT_EQ(Cell(cells, t.ColVelT), "2600A");
  // A horizontal impact of no value while the vertical one has one.
  EXPECT_EQ(Cell(cells, t.ColVert - 1), "----");
  EXPECT_EQ(Cell(cells, t.ColVert), FormatFixed(1.23, 2));
  // No downrange velocity: the missing microphones alone, or "----" without any.
  s.DownrangeVel = kNoValue;
  MissingMics[3] = "A-C+";
  EXPECT_EQ(Cell(ShotRowCells(3), t.ColVelT), "A-C+");
  MissingMics[3].clear();
  EXPECT_EQ(Cell(ShotRowCells(3), t.ColVelT), "----");
  // No velocity: neither it nor the proof difference.
  s.Velocity = kNoValue;
  cells = ShotRowCells(3);
  EXPECT_EQ(Cell(cells, t.ColVel), "----");
  EXPECT_EQ(Cell(cells, t.ColPrf), "----");
  EXPECT_TRUE(ShotRowCells(0).empty());
  EXPECT_TRUE(ShotRowCells(421).empty());
}

// A garbled record: values that pass their test but are no finite number show "----", never
// "inf" or "nan".
TEST_F(ShotRowTest, ValuesThatAreNoNumberShowDashes) {
  TMeasurementFlags f = TMeasurementFlags::Defaults();
  f.EquipAcousticTarget = f.EquipPressXducers = true;
  f.TargetCoordinates = f.DownrangeVelocity = f.TimeOfFlight = f.BallisticCoefficient = true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = true;
  Columns(f);
  const TColumnTable& t = ColumnTable;
  for (double g : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(g);
    TShotResultRecord& s = ShotTable[2];
    s.ResetValues();
    s.Velocity = 2800;
    s.ProofDiff = s.BC = s.TimeOfFlight = s.DownrangeVel = s.TargetX = s.TargetY = s.PeakA = s.TimeA = g;
    CurrentTest.Gun.VelCrctn = 0;
    for (int c : {t.ColPrf, t.ColBC, t.ColTOF, t.ColVelT, t.ColVert - 1, t.ColVert, t.ColPeakA, t.ColTimeA})
      EXPECT_EQ(Cell(ShotRowCells(2), c), "----") << t.Title(c);
    // A finite velocity whose shown value is beyond a double.
    s.Velocity = 1.7e308;
    Units.CvrtDist1 = 10;
    EXPECT_EQ(Cell(ShotRowCells(2), t.ColVel), "----");
    Units.CvrtDist1 = 1;
  }
  TMeasurementFlags b;
  b.EquipMuzzleScreens = b.RoundNumber = b.BurstRateOfFire = b.BurstInstVelocity = b.BurstEpochTime = true;
  Columns(b);
  ShotTable[2].ResetValues();
  ShotTable[2].RateOfFire = ShotTable[2].EpochTime = ShotTable[2].Velocity = HUGE_VAL;
  for (int c : {ColumnTable.ColRate, ColumnTable.ColEpoch, ColumnTable.ColVel})
    EXPECT_EQ(Cell(ShotRowCells(2), c), "----") << c;
}

TEST_F(ShotRowTest, BurstRowsAndPressureCells) {
  TMeasurementFlags b;
  b.EquipMuzzleScreens = b.RoundNumber = b.BurstRateOfFire = b.BurstInstVelocity = b.BurstEpochTime = true;
  Columns(b);
  const TColumnTable& t = ColumnTable;
  for (int n = 1; n <= 3; ++n) ShotTable[n].ResetValues();
  ShotTable[1].EpochTime = 0;
  ShotTable[2].RateOfFire = 599.6;
  ShotTable[2].EpochTime = 0.1;
  ShotTable[2].Velocity = 2800;
  EXPECT_EQ(Cell(ShotRowCells(1), t.ColRate), "xxx");
  EXPECT_EQ(Cell(ShotRowCells(1), t.ColEpoch), FormatFixed(0.0, 6));
  EXPECT_EQ(Cell(ShotRowCells(1), t.ColVel), "----");
  EXPECT_EQ(Cell(ShotRowCells(2), t.ColRate), "600");
  EXPECT_EQ(Cell(ShotRowCells(2), t.ColVel), "2800");
  EXPECT_EQ(Cell(ShotRowCells(3), t.ColRate), "----");
  EXPECT_EQ(ShotRowCells(2).size(), 4u);  // round, rate, velocity, epoch

  TMeasurementFlags p = TMeasurementFlags::Defaults();
  p.EquipPressXducers = p.PressCurveA = p.PeakPressA = p.AreaUnderCurveA = p.RiseTimeA = true;
  Columns(p);
  Units.CvrtPress = 0.00689476;  // psi to MPa
  ShotTable[1].ResetValues();
  ShotTable[1].PeakA = 52000;
  ShotTable[1].AreaA = 0;
  ShotTable[1].RiseA = 412.4;
  std::vector<TRowCell> cells = ShotRowCells(1);
  EXPECT_EQ(Cell(cells, ColumnTable.ColPeakA), "359");
  EXPECT_EQ(Cell(cells, ColumnTable.ColAreaA), "----");
  EXPECT_EQ(Cell(cells, ColumnTable.ColRiseA), "412");
}

TEST_F(ShotRowTest, CurvePointsBaselineAndColours) {
  CurveStripScale = 0.020757;
  for (int s = 0; s < kPressureSamples; ++s) PressSamplesA[s][1] = static_cast<std::int16_t>(s * 10);
  // Row 2 of a grid at 49 with rows of 23 pixels, in a strip that starts at the grid's top.
  const int baseline = CurveBaseline(2, 49, 23, 49);
  EXPECT_EQ(baseline, 49 + 3 * 23 - 5 - 49);
  std::vector<TPixel> p = ShotCurvePoints(2, true, baseline);
  ASSERT_EQ(p.size(), 101u);
  EXPECT_EQ(p[0], (TPixel{5, baseline}));
  EXPECT_EQ(p[1], (TPixel{6, baseline}));           // sample 0
  EXPECT_EQ(p[100], (TPixel{105, baseline - 82}));  // sample 396: 3960 counts, 82.2 pixels
  EXPECT_TRUE(ShotCurvePoints(21, true, 0).empty());

  CurveColorA = 0x0000FF;
  CurveColorB = 0xFF0000;
  BackgroundColor = 0xF0F0F0;
  EXPECT_EQ(CurveColorsOf(2).a, 0x0000FFu);
  CurrentTest.Omitted[1] = true;
  EXPECT_EQ(CurveColorsOf(2).a, 0xF0F0F0u);
  EXPECT_EQ(CurveColorsOf(2).b, 0xF0F0F0u);
}

TEST(TestingPage, ScrollingAndPlacement) {
  // Rows 1 and less: the top. A row already in view: where it is.
  EXPECT_EQ(ScrollPositionForRow(1, 23, 49, 100, 400), 0);
  EXPECT_EQ(ScrollPositionForRow(10, 23, 49, 0, 400), 0);
  // Row 18 below a view 400 high: c = 23 x 20 + 49 = 509, scrolled to 109.
  EXPECT_EQ(ScrollPositionForRow(18, 23, 49, 0, 400), 109);
  // Row 3 above a view scrolled to 200: c = 164, 164 - 35 < 200, up to 164 - 69 = 95.
  EXPECT_EQ(ScrollPositionForRow(3, 23, 49, 200, 400), 95);
  EXPECT_EQ(ScrollPositionForRow(2, 23, 0, 500, 400), 23);

  EXPECT_EQ(TestingGridLeft(400, true), 250);
  EXPECT_EQ(TestingGridLeft(400, false), 179);
  EXPECT_EQ(TestingGridLeft(800, false), 0);
  EXPECT_EQ(MuzToScr1TestLabelLeft(41), 31 + 89);
  EXPECT_EQ(Scr1ToScr3TestLabelLeft(40), 25 + 192);
  EXPECT_EQ(MuzToScr1TestLabelLeft(110), -3 + 89);  // div truncates toward zero

  ResetProgramState();
  SetSmallTargetGeometry(48);
  EXPECT_EQ(TargetCenterX, 73);
  EXPECT_DOUBLE_EQ(TargetPixelScale, 145.0 / 48);
  EXPECT_DOUBLE_EQ(TargetHalfSize, 24);
  EXPECT_DOUBLE_EQ(TargetDiagScale, 1.4142136 / 48);
  SetSmallTargetGeometry(0);  // a size of a corrupt record leaves the geometry
  EXPECT_DOUBLE_EQ(TargetHalfSize, 24);
  ResetProgramState();

  const std::vector<TArrowLine> arrow = DownrangeArrow(4, 14, 626, 10);
  ASSERT_EQ(arrow.size(), 9u);
  EXPECT_EQ(arrow[0].x1, 242);
  EXPECT_EQ(arrow[0].y1, 14);
  EXPECT_EQ(arrow[0].y2, 4);
  EXPECT_EQ(arrow[0].width, 2);
  EXPECT_EQ(arrow[1].x1, 698);
  EXPECT_EQ(arrow[1].y1, 7);
  EXPECT_EQ(arrow[2].x1, 245);
  EXPECT_EQ(arrow[2].x2, 696);
  EXPECT_EQ(arrow[2].y1, 10);
}

}  // namespace

// The geometry of the target views without a display: hit test, pixel mapping, marks, extents,
// outline, the magnified view, the grid and its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "NumberText.h"
#include "PrjConst.h"
#include "TargetLayout.h"

namespace {

TEST(IsHitOnTarget, TheEdgeLimitIsHalfTheTargetLessAQuarterInSinglePrecision) {
  struct Case {
    double half;
    float x, y;
    bool on;
  };
  const Case cases[] = {
      {12, 11.74f, 0, true},       {12, 11.75f, 0, false},  // exactly at the limit: not below it
      {12, 0, -11.75f, false},                              // y too
      {12, -11.74f, 11.74f, true}, {12.2, 11.94f, 0, true},
      {12.2, 11.95f, 0, false},     // float(11.95) is the limit itself, below 11.95 in double
      {12, -99999, -99999, false},  // no impact
      {12, -99998.5f, 0, false},   {12, 14, 3, false},  // outside the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.half) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
    EXPECT_EQ(IsHitOnTarget(c.x, c.y, c.half), c.on);
  }
  // The single-precision limit matters: 11.95f lies below the limit computed in double.
  EXPECT_LT(static_cast<double>(11.95f), 12.2 - 0.25);
}

TEST(SmallTargetPixel, RoundsHalvesToEven) {
  SmallTargetGeometry g{73, 73, 145.0 / 29, 14.5};  // 5 pixels per inch
  struct Case {
    double x, y;
    PixelPoint p;
  };
  const Case cases[] = {
      {0, 0, {73, 73}},      {0.5, 0.5, {75, 71}},    // 2.5 -> 2
      {0.7, 0.7, {77, 69}},  {-0.5, -0.5, {71, 75}},  // 3.5 -> 4, -2.5 -> -2
      {-0.7, 1.5, {69, 65}},                          // -3.5 -> -4, 7.5 -> 8
  };
  for (const Case& c : cases) EXPECT_EQ(SmallTargetPixel(c.x, c.y, g), c.p) << c.x << ", " << c.y;
}

std::set<std::pair<int, int>> Pixels(const std::vector<PixelBox>& boxes) {
  std::set<std::pair<int, int>> s;
  for (const PixelBox& b : boxes)
    for (int y = b.Y1; y <= b.Y2; ++y)
      for (int x = b.X1; x <= b.X2; ++x) s.insert({x, y});
  return s;
}

TEST(HitMarkBoxes, EveryFormIsCentredOnTheHit) {
  const PixelPoint at{40, 30};
  EXPECT_EQ(Pixels(HitMarkBoxes(at, 0)), (std::set<std::pair<int, int>>{{40, 30}}));
  EXPECT_EQ(Pixels(HitMarkBoxes(at, -3)).size(), 1u);
  EXPECT_EQ(Pixels(HitMarkBoxes(at, 1)),
            (std::set<std::pair<int, int>>{{39, 30}, {40, 30}, {41, 30}, {40, 29}, {40, 31}}));
  const auto square = Pixels(HitMarkBoxes(at, 2));
  EXPECT_EQ(square.size(), 9u);
  EXPECT_TRUE(square.count({39, 29}) && square.count({41, 31}));
  // 3 and more: the 5-pixel blob with cut corners, X-2..X+2 by Y-1..Y+1 and X-1..X+1 by Y-2..Y+2.
  for (int setting : {3, 7}) {
    const auto blob = Pixels(HitMarkBoxes(at, setting));
    EXPECT_EQ(blob.size(), 21u);
    EXPECT_TRUE(blob.count({42, 30}) && blob.count({38, 30}) && blob.count({40, 32}) && blob.count({40, 28}));
    EXPECT_TRUE(blob.count({42, 31}) && blob.count({41, 32}));
    EXPECT_FALSE(blob.count({42, 32}) || blob.count({38, 28}) || blob.count({43, 30}));
  }
}

TEST(ComputeHitExtents, OnlyNotOmittedShotsWithAnImpactCount) {
  const TargetHit shots[] = {{1, 2, false}, {-99999, -99999, false}, {5, 5, true}, {-3, 0.5, false}};
  const HitExtents e = ComputeHitExtents(shots);
  EXPECT_EQ(e.Count, 2);
  EXPECT_DOUBLE_EQ(e.MinX, -3);
  EXPECT_DOUBLE_EQ(e.MaxX, 1);
  EXPECT_DOUBLE_EQ(e.MinY, 0.5);
  EXPECT_DOUBLE_EQ(e.MaxY, 2);
  EXPECT_DOUBLE_EQ(e.CenterX, -1);
  EXPECT_DOUBLE_EQ(e.CenterY, 1.25);
  const TargetHit none[] = {{-99999, -99999, false}, {2, 2, true}};
  const HitExtents n = ComputeHitExtents(none);
  EXPECT_EQ(n.Count, 0);
  EXPECT_EQ(n.MinX, 99999);
  EXPECT_EQ(n.MaxX, -99999);
  EXPECT_EQ(n.CenterX, 0);
}

TEST(GroupOutline, ZeroOneAndSeveralHits) {
  const SmallTargetGeometry g{73, 73, 5, 14.5};
  struct Case {
    const char* what;
    std::vector<TargetHit> shots;
    double hole;
    int w, h;
    PixelBox corners;
  };
  const Case cases[] = {
      // ±0.75 in around the target centre: Round(±3.75) = ±4.
      {"no valid hit", {{-99999, -99999, false}, {3, 3, true}}, 0.31, 300, 300, {68, 78, 78, 68}},
      // The hit ± 0.75: 1.25 .. 2.75 by 0.25 .. 1.75; Round(6.25) = 6, Round(8.75) = 9.
      {"one hit", {{2, 1, false}}, 0.31, 300, 300, {78, 73, 88, 63}},
      // Extents ± 3h (h = 0.5): -2.5 .. 3.5 by -1.5 .. 4.5; Round(-12.5) = -12, Round(17.5) = 18,
      // Round(-7.5) = -8, Round(22.5) = 22.
      {"three hits", {{0, 0, false}, {2, 1, false}, {-1, 3, false}}, 0.5, 300, 300, {60, 82, 92, 50}},
      // A wide image widens the square ±0.75 to ±1.5 across: Round(±7.5) = ±8.
      {"wide image", {{0, 0, false}}, 0.31, 300, 150, {64, 78, 82, 68}},
      // A tall one widens it upwards and downwards instead.
      {"tall image", {{0, 0, false}}, 0.31, 150, 300, {68, 82, 78, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HitExtents e = ComputeHitExtents(c.shots);
    EXPECT_EQ(OutlineCorners(GroupOutlineBounds(e, c.hole, c.w, c.h), g), c.corners);
  }
}

TEST(ChooseGridStep, FirstRungAboveASeventhOfTheExtent) {
  struct Case {
    double extent, cvrt;
    double step;  // display units
  };
  const Case cases[] = {
      {1, 1, 0.25},
      {1.75, 1, 0.5},  // r = 0.25 takes the next rung
      {7, 1, 1.5},
      {6.9, 1, 1},  // r = 1 exactly: 1.5
      {62.93, 1, 9},
      {63, 1, 10},  // r = 9: multiples of 5 from 10
      {66.5, 1, 10},
      {70, 1, 15},  // r = 9.5: 10; r = 10: 15
      {350, 1, 55},
      {0, 1, 0.25},
      {7, 2.5399999618530273, 3},  // metric: 7 in is 17.78 cm, r = 2.54
      {70, 2.5399999618530273, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.extent) + " x " + std::to_string(c.cvrt));
    EXPECT_DOUBLE_EQ(ChooseGridStep(c.extent, c.cvrt, 1 / c.cvrt), c.step / c.cvrt);
  }
  EXPECT_DOUBLE_EQ(ChooseGridStep(std::nan(""), 1, 1), 0.25);
}

TEST(MagnifiedView, ZoomsTheExtentsWithTwoHoleSizesAroundThem) {
  const std::vector<TargetHit> shots{{0, 0}, {2, 1}, {-1, 3}};
  const HitExtents e = ComputeHitExtents(shots);
  // Spans 3 + 4h = 5 in both ways: 60 pixels per inch, the view from x -2 to 3 and y 4 down to -1.
  const MagnifiedView v = ComputeMagnifiedView(e, 0.5, 300, 300);
  EXPECT_DOUBLE_EQ(v.Scale, 60);
  EXPECT_DOUBLE_EQ(v.Left, -2);
  EXPECT_DOUBLE_EQ(v.Top, 4);
  EXPECT_EQ(v.ShapeSize, 30);
  EXPECT_EQ(MagnifiedPixel(v, 0, 0), (PixelPoint{120, 240}));
  EXPECT_EQ(MagnifiedPixel(v, 2, 1), (PixelPoint{240, 180}));
  EXPECT_EQ(MagnifiedPixel(v, -1, 3), (PixelPoint{60, 60}));
  // The smaller scale of the two directions: a wide image keeps 60 across the height.
  EXPECT_DOUBLE_EQ(ComputeMagnifiedView(e, 0.5, 600, 300).Scale, 60);
  // Without a valid hit: a 6h square around the centre of the target.
  const MagnifiedView empty = ComputeMagnifiedView(HitExtents{}, 0.5, 300, 300);
  EXPECT_DOUBLE_EQ(empty.Scale, 100);
  EXPECT_DOUBLE_EQ(empty.Left, -1.5);
  EXPECT_DOUBLE_EQ(empty.Top, 1.5);
  EXPECT_EQ(empty.ShapeSize, 50);
  // A tiny hole size still gives shapes of 5 pixels.
  EXPECT_EQ(ComputeMagnifiedView(e, 0.001, 300, 300).ShapeSize, 5);
  EXPECT_EQ(ShapeOrigin(2, 2, 120, 240, 15), (PixelPoint{114, 234}));  // Round(7.5) = 8
  EXPECT_EQ(ShapeOrigin(2, 2, 120, 240, 5), (PixelPoint{120, 240}));   // Round(2.5) = 2
}

TEST(MagnifiedGrid, CentredOnTheViewAndCappedAtTwentyOneOffsets) {
  // Step 1 in at 60 pixels per inch: offsets 0, 60, 120; 180 is beyond half the image.
  const TargetGrid g = MagnifiedGrid(300, 300, 1, 60);
  EXPECT_FALSE(g.Capped);
  std::vector<GridSegment> expected;
  for (int at : {150, 150, 90, 210, 30, 270}) expected.push_back({at, 1, at, 299});
  for (int at : {150, 150, 90, 210, 30, 270}) expected.push_back({1, at, 299, at});
  EXPECT_EQ(g.Lines, expected);
  // A line 1 pixel from the edge is left out (half - offset must be more than 1).
  // (half 5, offset 4: the lines at 1 and 9 are not drawn).
  EXPECT_EQ(MagnifiedGrid(10, 10, 1, 4).Lines,
            (std::vector<GridSegment>{{5, 1, 5, 9}, {5, 1, 5, 9}, {1, 5, 9, 5}, {1, 5, 9, 5}}));
  // One pixel per step: the vertical lines stop after i = 20 and the horizontal ones never come.
  const TargetGrid capped = MagnifiedGrid(300, 300, 1, 1);
  EXPECT_TRUE(capped.Capped);
  EXPECT_EQ(capped.Lines.size(), 42u);
  EXPECT_EQ(capped.Lines.back(), (GridSegment{170, 1, 170, 299}));
  for (const GridSegment& s : capped.Lines) EXPECT_EQ(s.Y1, 1);
  // A step that is no number draws the centre lines only, then caps.
  EXPECT_TRUE(MagnifiedGrid(300, 300, std::nan(""), 60).Capped);
}

TEST(PlanMagnifiedTarget, ShapesCentreMarkGridLabelAndTheHoleSizeFloor) {
  LocaleDecimalChar = '.';
  const std::vector<TargetHit> shots{{0, 0}, {2, 1}, {5, 5, true}, {-1, 3}, {-99999, -99999}};
  const HitExtents e = ComputeHitExtents(shots);
  MagnifiedInput in;
  in.HoleSize = 0.5;
  const MagnifiedPlan p = PlanMagnifiedTarget(shots, e, in);
  ASSERT_EQ(p.Shots.size(), 3u);
  EXPECT_EQ(p.Shots[0].Shot, 1);
  EXPECT_EQ(p.Shots[1].Shot, 2);
  EXPECT_EQ(p.Shots[2].Shot, 4);
  EXPECT_EQ(p.Shots[2].At, (PixelPoint{60, 60}));
  // Centre (1/3, 4/3) at pixel (140, 160); the "X" 6 left and 9 up of it, in the panel.
  EXPECT_TRUE(p.CenterShown);
  EXPECT_EQ(p.CenterLabel, (PixelPoint{136, 153}));
  EXPECT_EQ(p.CenterHint, "Center of group\r\nHorz: 0.33\r\n Vert: 1.33");
  EXPECT_DOUBLE_EQ(p.GridStep, 1);
  EXPECT_TRUE(p.GridLabelSet);
  EXPECT_EQ(p.GridLabel, "1.0");
  // One hit: no centre mark. A hole size below 0.15 in is raised to it.
  const std::vector<TargetHit> one{{1, 1}};
  in.HoleSize = 0.1;
  const MagnifiedPlan q = PlanMagnifiedTarget(one, ComputeHitExtents(one), in);
  EXPECT_FALSE(q.CenterShown);
  EXPECT_DOUBLE_EQ(q.HoleSize, 0.15);
  // 6h = 0.9 in over 300 pixels: a step of 0.25 in, shown with 2 decimals.
  EXPECT_EQ(q.GridLabel, "0.25");
  // Metric: the hint and the label in centimetres.
  in.HoleSize = 0.5;
  in.Cvrt = 2.5399999618530273;
  in.InvCvrt = 1 / in.Cvrt;
  const MagnifiedPlan m = PlanMagnifiedTarget(shots, e, in);
  EXPECT_EQ(m.CenterHint, "Center of group\r\nHorz: 0.85\r\n Vert: 3.39");
  EXPECT_EQ(m.GridLabel, "2.0");  // the view is 5 in = 12.7 cm wide, a seventh 1.81 cm
}

TEST(GroupValueText, OneDecimalFromTenDisplayUnits) {
  LocaleDecimalChar = '.';
  EXPECT_EQ(GroupValueText(1.234, 1), "1.23");
  EXPECT_EQ(GroupValueText(9.994, 1), "9.99");
  EXPECT_EQ(GroupValueText(9.995, 1), "10.0");
  EXPECT_EQ(GroupValueText(4, 2.5399999618530273), "10.2");
  EXPECT_EQ(GroupValueText(0, 1), "0.00");
  EXPECT_EQ(GroupValueText(std::nan(""), 1), "----");  // a garbled record
  EXPECT_EQ(GroupValueText(HUGE_VAL, 1), "----");
}

TEST(NumberText, SignificantDigitsDecimalsAndThousands) {
  LocaleDecimalChar = '.';
  EXPECT_EQ(FormatFloatFixed(1234.5678, 7, 2), "1234.57");
  EXPECT_EQ(FormatFloatFixed(1234.5678, 5, 2), "1234.60");
  EXPECT_EQ(FormatFloatFixed(12345678, 7, 0), "1.234568E7");
  EXPECT_EQ(FormatFloatFixed(-0.001, 7, 2), "0.00");
  EXPECT_EQ(FormatFloatFixed(-2.5, 7, 1), "-2.5");
  EXPECT_EQ(FormatFloatFixed(0.125, 7, 2), "0.13");  // halves away from zero
  EXPECT_EQ(FormatFloatFixed(2.5, 7, 0), "3");
  EXPECT_EQ(FormatFloatFixed(0, 6, 1), "0.0");
  EXPECT_EQ(FormatFloatNumber(5000, 15, 0), "5,000");
  EXPECT_EQ(FormatFloatNumber(1234567.8, 15, 0), "1,234,568");
  EXPECT_EQ(FormatFloatNumber(-344.738, 15, 0), "-345");
  // Values that are no number (a garbled record) show the dashes, in both forms.
  for (double g : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(FormatFloatFixed(g, 7, 2), "----");
    EXPECT_EQ(FormatFloatNumber(g, 15, 0), "----");
  }
  LocaleDecimalChar = ',';
  EXPECT_EQ(FormatFloatFixed(1234.5678, 7, 2), "1234,57");
  EXPECT_EQ(FormatFloatNumber(12345.5, 15, 1), "12.345,5");
  LocaleDecimalChar = '.';
}

}  // namespace

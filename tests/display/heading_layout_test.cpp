/*
 * Tests the column layout of the result heading. BuildHeadingLayout turns a set of measurement
 * flags, a text-width function and a distance label into column edges, spacing, group labels and a
 * left margin, and refuses any heading wider than 760 pixels. ColumnTableFromLayout numbers those
 * columns and groups from 1. BuildColumnTable does the same with the global flags, column table,
 * layout and shot limit. Width functions of a fixed number of pixels per character make every
 * margin and spacing traceable by hand.
 */
#include <gtest/gtest.h>

#include "HeadingLayout.h"
#include "PrjConst.h"

namespace {

// A font of 7 pixels per character.
int Width7(const std::string& s) {
  // For example, "Rnd  " is 5 characters, so 35 pixels.
  return 7 * static_cast<int>(s.size());
}

// Sets each listed member to true on a default-constructed flag set, through a pointer to member.
TMeasurementFlags Only(std::initializer_list<bool TMeasurementFlags::*> on) {
  TMeasurementFlags f;
  for (auto p : on) f.*p = true;
  return f;
}

using F = TMeasurementFlags;

TEST(HeadingLayout, RoundNumberAloneGetsTheLeastSpacing) {
  THeadingRecord l;
  // Starts at -1 so that an unwritten margin would show.
  int margin = -1;
  ASSERT_TRUE(BuildHeadingLayout(l, Only({&F::RoundNumber}), Width7, "ft", margin));
  EXPECT_TRUE(l.Valid);
  // W = width("Rnd  ") = 35, spacing 15, total 50, centred: (760 - 50) / 2 - 2.
  EXPECT_EQ(margin, 353);
  TColumnTable t = ColumnTableFromLayout(l, margin);
  EXPECT_EQ(t.ColumnCount, 1);
  EXPECT_EQ(t.GroupCount, 0);
  // The first column starts at 2. The next starts after the 21 pixels of "Rnd" and the 15 of
  // spacing.
  EXPECT_EQ(t.ColumnX[1], 2);
  EXPECT_EQ(t.ColumnX[2], t.ColumnX[1] + 21 + 15);
  EXPECT_EQ(t.ColRnd, 1);
  EXPECT_TRUE(ColumnTableConsistent(t));
}

TEST(HeadingLayout, MarginAgainstTheCurveStripOrCentred) {
  struct Case {
    TMeasurementFlags flags;
    int margin;
  };
  TMeasurementFlags curveA = Only({&F::RoundNumber, &F::PressCurveA, &F::PeakPressA});
  TMeasurementFlags curveB = Only({&F::RoundNumber, &F::PressCurveB, &F::PeakPressB});
  const Case cases[] = {
      // W 70, curve 115, spacing clamped to 25: total 235.
      {curveA, 760 - 235 - 2},
      // Curve B alone reserves the strip but centres the heading.
      {curveB, (760 - 235) / 2 - 2},
  };
  for (const Case& c : cases) {
    THeadingRecord l;
    int margin = -1;
    ASSERT_TRUE(BuildHeadingLayout(l, c.flags, Width7, "ft", margin));
    EXPECT_EQ(margin, c.margin);
  }
  // A heading of exactly 760 pixels fits with margin 0 (-2 clamped); one pixel more does not.
  THeadingRecord l;
  int margin = -1;
  // Makes a width function of perChar pixels per character. With 149, "Rnd  " is 745 pixels plus
  // 15 of spacing, exactly 760, so the margin is 0/2 - 2, clamped to 0.
  auto wide = [](int perChar) { return [perChar](const std::string& s) { return perChar * int(s.size()); }; };
  EXPECT_TRUE(BuildHeadingLayout(l, Only({&F::RoundNumber}), wide(149), "ft", margin));  // 745 + 15
  EXPECT_EQ(margin, 0);
  // Set before a refused build to show that a refusal leaves the margin untouched. With 150 pixels
  // per character, the heading would be 765 pixels.
  margin = 77;
  EXPECT_FALSE(BuildHeadingLayout(l, Only({&F::RoundNumber}), wide(150), "ft", margin));
  EXPECT_FALSE(l.Valid);
  EXPECT_EQ(margin, 77);
}

TEST(HeadingLayout, SpacingStaysWithinItsLimits) {
  // Two narrow columns would get (760 - W) / 2: clamped to 25.
  THeadingRecord l;
  int margin = 0;
  ASSERT_TRUE(BuildHeadingLayout(l, Only({&F::RoundNumber, &F::InstrumentalVelocity}), Width7, "ft", margin));
  // The spacing is the gap from the right edge of one column to the left edge of the next.
  EXPECT_EQ(l.ColumnLeft[KindVel] - l.ColumnRight[KindRnd], 25);
  // Seventeen columns: the spacing would be 3 and is raised to 15, which no longer fits.
  TMeasurementFlags all;
  // Flags are set by index here. With PressCurveA added, these make the seventeen columns.
  for (int i = 15; i <= 22; ++i) all[i] = true;
  for (int i = 6; i <= 14; ++i) all[i] = i != 10;
  all.PressCurveA = true;
  EXPECT_FALSE(BuildHeadingLayout(l, all, Width7, "ft", margin));
  // Sixteen columns at 5 pixels a character: W = 375, spacing (760 - 375) div 16 = 24.
  all.PressCurveA = false;
  // Clearing the curve and TimeOfDayFired leaves sixteen columns.
  all.TimeOfDayFired = false;
  ASSERT_TRUE(BuildHeadingLayout(
      l, all, [](const std::string& s) { return 5 * int(s.size()); }, "ft", margin));
  EXPECT_EQ(l.ColumnLeft[KindPrf] - l.ColumnRight[KindVel], 24);
  EXPECT_EQ(margin, 0);  // (760 - 759) div 2 - 2 is negative
}

TEST(HeadingLayout, MuzzleGroupIsDashFilledOverBothColumns) {
  THeadingRecord l;
  int margin = 0;
  ASSERT_TRUE(BuildHeadingLayout(l, Only({&F::RoundNumber, &F::InstrumentalVelocity, &F::ProofDifference}),
                                 Width7, "ft", margin));
  EXPECT_EQ(margin, 295);
  EXPECT_TRUE(l.GroupUsed[KindVel]);
  EXPECT_FALSE(l.GroupUsed[KindPrf]);
  // Columns 2..23, 48..83, 108..154 (the last owns the trailing spacing); 154 - 48 - 14 = 92.
  EXPECT_EQ(l.GroupText[KindVel], "----Muzzle----");
  EXPECT_EQ(l.GroupLeft[KindVel], 48);
  EXPECT_EQ(l.GroupRight[KindVel], 154);
  TColumnTable t = ColumnTableFromLayout(l, margin);
  EXPECT_EQ(t.ColumnCount, 3);
  EXPECT_EQ(t.ColVel, 2);
  EXPECT_EQ(t.ColPrf, 3);
  EXPECT_EQ(t.GroupCount, 1);
  // Groups are numbered from 1, and this group starts at column 2, the velocity column.
  EXPECT_EQ(t.GroupColumn[1], 2);
  EXPECT_EQ(t.GroupX[1], 48);
  EXPECT_EQ(t.ColumnX[4], 154);
  EXPECT_TRUE(ColumnTableConsistent(t));
}

TEST(HeadingLayout, GroupsOnlyWhereTheirColumnsAre) {
  struct Case {
    TMeasurementFlags flags;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {Only({&F::RoundNumber, &F::InstrumentalVelocity}), {}},  // velocity without proof: no Muzzle
      {Only({&F::RoundNumber, &F::PeakPressA}), {}},            // one pressure detail: no group
      {Only({&F::RoundNumber, &F::TimeOfFlight}), {"123 ft"}},
      {Only({&F::RoundNumber, &F::TimeToPeakA, &F::AreaUnderCurveA, &F::TargetCoordinates, &F::TimeOfFlight,
             &F::InstrumentalVelocity, &F::ProofDifference, &F::RiseTimeB, &F::PeakPressB}),
       {"Muzzle", "123 ft", "Target", "Pressure", "Pressure"}},
  };
  for (const Case& c : cases) {
    THeadingRecord l;
    int margin = 0;
    ASSERT_TRUE(BuildHeadingLayout(
        l, c.flags, [](const std::string& s) { return 3 * int(s.size()); }, "ft", margin));
    TColumnTable t = ColumnTableFromLayout(l, margin);
    ASSERT_EQ(t.GroupCount, static_cast<int>(c.groups.size()));
    for (int g = 1; g <= t.GroupCount; ++g) {
      std::string text = t.GroupText[g];
      while (!text.empty() && text.front() == '-') text.erase(text.begin());
      while (!text.empty() && text.back() == '-') text.pop_back();
      EXPECT_EQ(text, c.groups[g - 1]);
    }
    EXPECT_TRUE(ColumnTableConsistent(t));
  }
}

TEST(HeadingLayout, TimeOfFlightGroupLabelIsCut) {
  THeadingRecord l;
  int margin = 0;
  // 13 characters in all.
  ASSERT_TRUE(BuildHeadingLayout(l, Only({&F::RoundNumber, &F::TimeOfFlight}), Width7, "kilometers", margin));
  EXPECT_EQ(l.GroupText[KindTOF], "123 kilometer");
  TColumnTable t = ColumnTableFromLayout(l, margin);
  EXPECT_EQ(t.TOFGroup, 1);
  EXPECT_EQ(t.GroupColumn[1], t.ColTOF);
}

TEST(HeadingLayout, BurstColumnsAndShotLimit) {
  // BuildColumnTable works on globals, so the test resets them before and after.
  ResetProgramState();
  MeasurementFlags = Only({&F::RoundNumber, &F::BurstRateOfFire, &F::BurstInstVelocity, &F::BurstEpochTime,
                           &F::EquipMuzzleScreens});
  std::vector<THeadingText> texts;
  ASSERT_TRUE(BuildColumnTable(Width7, &texts));
  // Burst rate of fire raises the shot limit to 400; without it, the limit is 20.
  EXPECT_EQ(MaxShots, 400);
  const TColumnTable& t = ColumnTable;
  ASSERT_EQ(t.ColumnCount, 4);
  EXPECT_EQ(t.Title(1), "Rnd");
  EXPECT_EQ(t.Title(2), "Epoch Time");
  EXPECT_EQ(t.Title(3), "Vel13");
  EXPECT_EQ(t.Title(4), "Rate of Fire");
  EXPECT_EQ(t.ColEpoch, 2);
  EXPECT_EQ(t.ColVel, 3);
  EXPECT_EQ(t.ColRate, 4);
  ASSERT_EQ(texts.size(), 4u);
  // The first heading text is at the column position plus the table margin, on the title row.
  EXPECT_EQ(texts[0], (THeadingText{2 + t.Margin, kTitleRow, "Rnd"}));
  MeasurementFlags.BurstRateOfFire = false;
  // A null pointer is accepted when no heading texts are wanted.
  ASSERT_TRUE(BuildColumnTable(Width7, nullptr));
  EXPECT_EQ(MaxShots, 20);
  ResetProgramState();
  MeasurementFlags = {};
}

TEST(HeadingLayout, RefusedSelectionKeepsTheWholePreviousTable) {
  ResetProgramState();
  MeasurementFlags = Only({&F::RoundNumber, &F::InstrumentalVelocity, &F::ProofDifference});
  ASSERT_TRUE(BuildColumnTable(Width7, nullptr));
  const TColumnTable before = ColumnTable;
  // Turning on flags 5 to 22 makes a heading too wide to lay out.
  for (int i = 5; i <= 22; ++i) MeasurementFlags[i] = true;
  std::vector<THeadingText> texts;
  EXPECT_FALSE(BuildColumnTable(Width7, &texts));
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(ColumnTable, before);
  EXPECT_FALSE(HeadingLayout.Valid);
  EXPECT_TRUE(ColumnTableConsistent(ColumnTable));
  // No column beyond the count is readable.
  EXPECT_EQ(ColumnTable.ColumnWidth(ColumnTable.ColumnCount + 1), 0);
  EXPECT_EQ(ColumnTable.Title(ColumnTable.ColumnCount + 1), "");
  EXPECT_EQ(ColumnTable.ColumnWidth(0), 0);
  ResetProgramState();
  MeasurementFlags = {};
}

TEST(HeadingLayout, EveryFlagSetStaysWithinTheTableBounds) {
  // Even an ungated selection (all 26 flags, say from a damaged record) numbers at most 20
  // columns and keeps the right edge inside the table.
  TMeasurementFlags all;
  // Every flag except the two curves, at 1 pixel per text, tests the column cap alone.
  for (int i = 0; i < TMeasurementFlags::kCount; ++i) all[i] = true;
  all.PressCurveA = all.PressCurveB = false;
  THeadingRecord l;
  int margin = 0;
  ASSERT_TRUE(BuildHeadingLayout(
      l, all, [](const std::string&) { return 1; }, "ft", margin));
  TColumnTable t = ColumnTableFromLayout(l, margin);
  EXPECT_EQ(t.ColumnCount, 20);
  // Index 21 holds the right edge of the twentieth column.
  EXPECT_GT(t.ColumnX[21], t.ColumnX[20]);
}

}  // namespace

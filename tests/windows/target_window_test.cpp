// The two target views drawn: the small target of the testing page (the stand-in main window's
// image) and the target window, with pixels checked where the drawing rules put them, shapes
// placed and clicked, and snapshots for a person to look at.
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "AcousticTarget.h"
#include "WindowsTestSupport.h"

namespace {

constexpr Rgb kBlack = 0x000000, kWhite = 0xFFFFFF, kBlue = 0x0000FF, kSilver = 0xC0C0C0, kRed = 0xFF0000;

class TargetViews : public ::testing::Test {
 protected:
  void SetUp() override { FreshState(); }
  void TearDown() override { main.reset(); }
  StandInMainForm& Main() {
    if (!main) main = std::make_unique<StandInMainForm>();
    return *main;
  }
  std::unique_ptr<StandInMainForm> main;
};

// The five-shot group of the snapshots: a tight group, one shot omitted, one without an impact,
// one near the target's edge and one off it.
const std::vector<Impact> kMixedGroup{{1.2, 0.8},  {0.4, -0.6}, {-0.8, 0.3, true}, {-99999, -99999},
                                      {11.9, 0.2}, {0.9, 1.5},  {-0.3, -0.2}};

TEST_F(TargetViews, HitMarksOnTheSmallTargetForEveryHoleSizeSetting) {
  TargetGroup({{2, 1}});
  // (2, 1) in on a 24 in target: column 73 + Round(12.08) = 85, row 73 - Round(6.04) = 67.
  const int X = 85, Y = 67;
  struct Case {
    int setting;
    std::vector<std::pair<int, int>> black, clear;
    int count;
  };
  const Case cases[] = {
      {0, {{X, Y}}, {{X + 1, Y}, {X + 1, Y + 1}, {X, Y + 1}}, 1},
      {1, {{X - 1, Y}, {X + 1, Y}, {X, Y - 1}, {X, Y + 1}}, {{X + 2, Y}, {X, Y + 2}, {X + 1, Y + 1}}, 5},
      {2, {{X - 1, Y - 1}, {X + 1, Y + 1}, {X + 1, Y - 1}}, {{X + 2, Y}, {X, Y + 2}}, 9},
      {3,
       {{X + 2, Y}, {X - 2, Y}, {X, Y + 2}, {X, Y - 2}, {X + 2, Y + 1}, {X + 1, Y + 2}},
       {{X + 2, Y + 2}, {X - 2, Y - 2}, {X + 3, Y}},
       21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TargetHoleSize " + std::to_string(c.setting));
    Settings.TargetHoleSize = c.setting;
    QImage image(147, 147, QImage::Format_RGB32);
    image.fill(0xFFFFFF);
    DrawHit(image, 2, 1);
    for (auto [x, y] : c.black) EXPECT_EQ(PixelAt(image, x, y), kBlack) << x << "," << y;
    for (auto [x, y] : c.clear) EXPECT_EQ(PixelAt(image, x, y), kWhite) << x << "," << y;
    EXPECT_EQ(CountColor(image, kBlack), c.count);
    // A hit within 0.25 in of the edge, or without an impact, is not drawn.
    DrawHit(image, 11.8, 0);
    DrawHit(image, -99999, -99999);
    EXPECT_EQ(CountColor(image, kBlack), c.count);
  }
  // The mixed group on the page's target, once per setting, for the snapshots.
  for (int setting = 0; setting <= 3; ++setting) {
    Settings.TargetHoleSize = setting;
    TargetGroup(kMixedGroup);
    Main().RedrawTarget();
    SaveSnapshot(Main().ImageTestTarget.scaled(441, 441), QString("target_small_holesize%1").arg(setting));
  }
}

TEST_F(TargetViews, TheSmallTargetIsClearedToItsSquareAndOutlinesTheGroup) {
  TargetGroup({{0, 0}, {2, 1}, {-1, 3}});
  CurrentTest.Gun.HoleSize = 0.5;
  Main().OpenTarget();
  QImage& small = Main().ImageTestTarget;
  // The page's background, the target's white square with a red border of 2 pixels.
  EXPECT_EQ(PixelAt(small, 0, 0), 0xF0F0F0u);
  EXPECT_EQ(PixelAt(small, 1, 1), kRed);
  EXPECT_EQ(PixelAt(small, 2, 2), kRed);
  EXPECT_EQ(PixelAt(small, 3, 3), kWhite);
  EXPECT_EQ(PixelAt(small, 145, 145), kRed);
  EXPECT_EQ(PixelAt(small, 146, 146), 0xF0F0F0u);
  // Extents -1 .. 2 by 0 .. 3, widened by 3h = 1.5, square on the 300-pixel image; 145/24 pixels
  // per inch: x1 = 73 + Round(-15.1) - 1, x2 = 73 + Round(21.1) + 1, y1 = 73 - Round(-9.06) + 1,
  // y2 = 73 - Round(27.19) - 1.
  const PixelBox k = OutlineCorners(GroupOutlineBounds(ComputeHitExtents(CurrentTargetHits()), 0.5, 300, 300),
                                    CurrentSmallTarget());
  EXPECT_EQ(k, (PixelBox{57, 83, 95, 45}));
  const ColorBox blue = BoxOf(small, kBlue);
  EXPECT_EQ(blue.l, 57);
  EXPECT_EQ(blue.r, 95);
  EXPECT_EQ(blue.t, 45);
  EXPECT_EQ(blue.b, 83);
  EXPECT_EQ(PixelAt(small, 57, 83), kBlue);  // the first corner starts the dotted line
  EXPECT_NE(CountColor(small, kBlue), (95 - 57 + 83 - 45) * 2) << "the outline is dotted";
  EXPECT_DOUBLE_EQ(HitMinX, -1);
  EXPECT_DOUBLE_EQ(HitMaxY, 3);
  EXPECT_DOUBLE_EQ(GroupCenterX, 1.0 / 3);
  SaveSnapshot(small.scaled(441, 441), "target_small_outline_3_hits");

  // One hit: ± 0.75 in; with shots but none valid, ± 0.75 in around the centre.
  TargetGroup({{2, 1}});
  Main().RedrawTarget();
  EXPECT_EQ(BoxOf(small, kBlue).l, 73 + 8 - 1);
  EXPECT_EQ(BoxOf(small, kBlue).r, 73 + 17 + 1);
  TargetGroup({{-99999, -99999}, {1, 1, true}});
  Main().RedrawTarget();
  EXPECT_EQ(BoxOf(small, kBlue).l, 73 - 5 - 1);
  EXPECT_EQ(BoxOf(small, kBlue).r, 73 + 5 + 1);
  EXPECT_EQ(BoxOf(small, kBlue).t, 73 - 5 - 1);
  // No shots: nothing outlined.
  TargetGroup({});
  Main().RedrawTarget();
  EXPECT_EQ(CountColor(small, kBlue), 0);
}

TEST_F(TargetViews, TheMagnifiedViewPlacesShapesCentreMarkAndGrid) {
  TargetGroup({{0, 0}, {2, 1}, {-1, 3}});
  CurrentTest.Gun.HoleSize = 0.5;
  TFormTarget* w = Main().OpenTarget();
  ASSERT_EQ(w->ImageWidth(), 300);
  const QImage& img = w->Image();
  // 60 pixels per inch, view from x -2 and y 4: grid step 1 in, lines at 150 ± 60 i.
  for (int x : {30, 90, 150, 210, 270}) {
    EXPECT_EQ(PixelAt(img, x, 5), kSilver) << x;
    EXPECT_EQ(PixelAt(img, x, 298), kSilver) << x;
    EXPECT_NE(PixelAt(img, x, 299), kSilver) << "the line leaves out its end point";
    EXPECT_EQ(PixelAt(img, 5, x), kSilver) << x;
  }
  EXPECT_EQ(PixelAt(img, 91, 5), kWhite);
  EXPECT_EQ(PixelAt(img, 0, 0), kBlue);  // the dotted frame
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtGridSize")->text(), "1.0");
  // Shapes of 30 pixels (Round(0.5 × 60)) centred on the hits, in the panel (image at 2, 2).
  ShotShape* s1 = Child<ShotShape>(w, "ShapeShot1");
  EXPECT_TRUE(s1->isVisible());
  EXPECT_EQ(s1->geometry(), QRect(2 + 120 - 15, 2 + 240 - 15, 30, 30));
  EXPECT_EQ(Child<ShotShape>(w, "ShapeShot3")->geometry().topLeft(), QPoint(2 + 60 - 15, 2 + 60 - 15));
  EXPECT_FALSE(Child<ShotShape>(w, "ShapeShot4")->isVisible());
  EXPECT_EQ(s1->toolTip(), "Shot 1");
  QLabel* mark = Child<QLabel>(w, "LabelCenterOfGroup");
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->pos(), QPoint(136, 153));
  EXPECT_EQ(mark->toolTip(), "Center of group\nHorz: 0.33\n Vert: 1.33");
  // The group labels from the group geometry: the group size is the distance of (2, 1) and (-1, 3).
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtGroupSize")->text(), "3.61");
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtRSD")->text(),
            QString::fromStdString(GroupValueText(Results[ResRadialSD], 1)));
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtMeanRad")->text(),
            QString::fromStdString(GroupValueText(Results[ResMeanRadius], 1)));
  // The window's shapes over the image, as a person sees them: the shape of shot 2 is black at
  // its centre, the image white beside it.
  const QImage shown = w->grab().toImage();
  QWidget* panel = Child<QWidget>(w, "PanelTestTrgtMag");
  const QPoint c2 = panel->pos() + QPoint(2 + 240, 2 + 180);
  EXPECT_EQ(shown.pixel(c2) & 0xFFFFFF, kBlack);
  EXPECT_EQ(shown.pixel(c2 + QPoint(0, 40)) & 0xFFFFFF, kWhite);
}

TEST_F(TargetViews, OmittedShotsAndShotsWithoutImpactAreLeftOutOffTargetOnesPlaced) {
  TargetGroup(kMixedGroup);
  TFormTarget* w = Main().OpenTarget();
  EXPECT_TRUE(w->Shape(1)->isVisible());
  EXPECT_FALSE(w->Shape(3)->isVisible());  // omitted
  EXPECT_FALSE(w->Shape(4)->isVisible());  // no impact
  EXPECT_TRUE(w->Shape(5)->isVisible());   // near the edge: in the view, not on the small target
  const PixelPoint edge = SmallTargetPixel(11.9, 0.2, CurrentSmallTarget());
  EXPECT_NE(PixelAt(Main().ImageTestTarget, edge.X, edge.Y), kBlack);
  const PixelPoint omitted = SmallTargetPixel(-0.8, 0.3, CurrentSmallTarget());
  EXPECT_NE(PixelAt(Main().ImageTestTarget, omitted.X, omitted.Y), kBlack);
  EXPECT_DOUBLE_EQ(HitMaxX, 11.9);
  EXPECT_DOUBLE_EQ(HitMinX, -0.3);
  SaveSnapshot(w, "target_window_omitted_and_off_target");
  SaveSnapshot(Main().ImageTestTarget.scaled(441, 441), "target_small_omitted_and_off_target");
}

// A shot with an x and no y is no hit: not placed, and left out of the extents and the centre.
TEST_F(TargetViews, AShotWithAnXAndNoYIsNoHit) {
  TFormTarget* w = Main().OpenTarget();
  for (double noY : {kNoValue, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(noY);
    TargetGroup({{1, 1}, {2, 2}, {3, noY}});
    Main().RedrawTarget();
    EXPECT_TRUE(w->Shape(2)->isVisible());
    EXPECT_FALSE(w->Shape(3)->isVisible());
    EXPECT_DOUBLE_EQ(HitMaxX, 2);
    EXPECT_DOUBLE_EQ(HitMinY, 1);
    EXPECT_DOUBLE_EQ(GroupCenterX, 1.5);
    EXPECT_DOUBLE_EQ(GroupCenterY, 1.5);
    EXPECT_EQ(w->CenterMark()->toolTip().toStdString(), "Center of group\nHorz: 1.50\n Vert: 1.50");
  }
}

TEST_F(TargetViews, SnapshotsOfNoneOneAndFiveHitsAndTheHoleSizes) {
  TargetGroup({{-99999, -99999}, {-99999, -99999}});
  TFormTarget* w = Main().OpenTarget();
  EXPECT_FALSE(w->CenterMark()->isVisible());
  for (int n = 1; n <= 20; ++n) EXPECT_FALSE(w->Shape(n)->isVisible());
  SaveSnapshot(w, "target_window_0_hits");
  TargetGroup({{1.5, -0.5}});
  Main().RedrawTarget();
  EXPECT_FALSE(w->CenterMark()->isVisible());
  EXPECT_TRUE(w->Shape(1)->isVisible());
  SaveSnapshot(w, "target_window_1_hit");
  TargetGroup({{1.2, 0.8}, {0.4, -0.6}, {-0.8, 0.3}, {0.9, 1.5}, {-0.3, -0.2}});
  Main().StringGridTesting->setCurrentCell(2, 0);
  Main().RedrawTarget();
  Main().HighlightShot(2);
  EXPECT_TRUE(w->CenterMark()->isVisible());
  EXPECT_EQ(w->Shape(2)->FillColor(), kHighlightColor);
  SaveSnapshot(w, "target_window_5_hits");
  SaveSnapshot(Main().ImageTestTarget.scaled(441, 441), "target_small_5_hits");
  for (int hundredths : {15, 75}) {
    Child<UpDownControl>(w, "UpDownShotSize")->SetPosition(hundredths);
    w->ApplyHoleSize();
    Main().RedrawTarget();
    EXPECT_DOUBLE_EQ(CurrentTest.Gun.HoleSize, hundredths / 100.0);
    // The y span 2.1 in + 4h sets the scale: Round(0.15 × 300 / 2.7) = 17, Round(0.75 × 300 / 5.1) = 44.
    EXPECT_EQ(w->Shape(1)->width(), hundredths == 15 ? 17 : 44);
    SaveSnapshot(w, QString("target_window_5_hits_hole%1").arg(hundredths));
  }
  Child<QRadioButton>(w, "rgTargetSize0")->click();
  SaveSnapshot(w, "target_window_5_hits_small");
}

TEST_F(TargetViews, AClickOnAShotShapeSelectsThatShotInTheMainWindow) {
  TargetGroup({{0, 0}, {2, 1}, {-1, 3}});
  TFormTarget* w = Main().OpenTarget();
  Main().SelectShot(1);
  EXPECT_EQ(w->Shape(1)->FillColor(), kHighlightColor);
  QTest::mouseClick(w->Shape(3), Qt::LeftButton);
  EXPECT_EQ(Main().selected, (std::vector<int>{1, 3}));
  EXPECT_EQ(Main().StringGridTesting->currentRow(), 3);
  EXPECT_EQ(w->Shape(3)->FillColor(), kHighlightColor);
  EXPECT_EQ(w->Shape(1)->FillColor(), kBlack);
  EXPECT_EQ(HighlightedShot, 3);
  QTest::mouseClick(w->Shape(2), Qt::RightButton);
  EXPECT_EQ(Main().selected.back(), 2);
  // A hidden shape (no impact) takes no click.
  TargetGroup({{0, 0}, {-99999, -99999}});
  Main().RedrawTarget();
  EXPECT_FALSE(w->Shape(2)->isVisible());
}

TEST_F(TargetViews, HoleSizeOnFirstActivationAndItsFloorWhenDrawn) {
  TargetGroup({{0, 0}, {1, 1}});
  CurrentTest.Gun.HoleSize = 0.1;  // outside 0.15 .. 0.75: shown and stored as 0.31
  TFormTarget* w = Main().OpenTarget();
  EXPECT_EQ(Child<QLabel>(w, "lblHoleSize")->text(), "0.31");
  EXPECT_DOUBLE_EQ(CurrentTest.Gun.HoleSize, 0.31);
  EXPECT_EQ(w->windowTitle(), "Target for test:  Lot 7 acceptance");
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtMagUnits5")->text(), "in");
  // Drawing with a hole size below 0.15 in stores 0.15 in.
  CurrentTest.Gun.HoleSize = 0.05;
  Main().RedrawTarget();
  EXPECT_DOUBLE_EQ(CurrentTest.Gun.HoleSize, 0.15);
  // The up arrow: a hundredth more, redrawn, the highlight kept.
  Main().HighlightShot(2);
  const int redraws = Main().redraws;
  auto* up = Child<QToolButton>(Child<QWidget>(w, "UpDownShotSize"), "Up");
  up->click();
  EXPECT_EQ(Child<QLabel>(w, "lblHoleSize")->text(), "0.32");
  EXPECT_DOUBLE_EQ(CurrentTest.Gun.HoleSize, 0.32);
  EXPECT_EQ(Main().redraws, redraws + 1);
  EXPECT_EQ(Main().highlighted.back(), 2);
  EXPECT_EQ(w->Shape(2)->FillColor(), kHighlightColor);
}

TEST_F(TargetViews, MetricHoleSizeIsShownInCentimetresAndStoredInInches) {
  FreshState(true);
  CurrentTest.Gun.HoleSize = 0.5;
  TargetGroup({{0, 0}});
  TFormTarget* w = Main().OpenTarget();
  EXPECT_EQ(Child<QLabel>(w, "lblHoleSize")->text(), "1.27");
  EXPECT_EQ(Child<QLabel>(w, "LabelTrgtMagUnits1")->text(), "cm");
  Child<QToolButton>(Child<QWidget>(w, "UpDownShotSize"), "Down")->click();
  EXPECT_DOUBLE_EQ(CurrentTest.Gun.HoleSize, 0.49);
}

TEST_F(TargetViews, SmallAndLargeSizesRedrawAndKeepTheHighlightedRow) {
  Settings.SmallTarget = false;
  TargetGroup({{0, 0}, {2, 1}, {-1, 3}});
  TFormTarget* w = Main().OpenTarget();
  EXPECT_EQ(w->size(), QSize(489, 304));
  Main().SelectShot(2);
  const int redraws = Main().redraws;
  Child<QRadioButton>(w, "rgTargetSize0")->click();
  EXPECT_TRUE(Settings.SmallTarget);
  EXPECT_EQ(w->size(), QSize(350, 165));
  EXPECT_EQ(w->ImageWidth(), 161);
  EXPECT_EQ(Child<QWidget>(w, "PanelTestTrgtMag")->size(), QSize(165, 165));
  EXPECT_EQ(Child<QWidget>(w, "pnlContolsBase")->y(), 0);
  EXPECT_EQ(Main().redraws, redraws + 1);
  EXPECT_EQ(Main().highlighted.back(), 2);
  EXPECT_EQ(w->Shape(2)->FillColor(), kHighlightColor);
  // The view fills the smaller image: the shapes come closer together.
  EXPECT_LT(w->Shape(2)->x(), 161);
  Child<QRadioButton>(w, "rgTargetSize1")->click();
  EXPECT_FALSE(Settings.SmallTarget);
  EXPECT_EQ(w->ImageWidth(), 300);
  EXPECT_EQ(Child<QWidget>(w, "pnlContolsBase")->y(), 70);
  // A new window opens in the stored size.
  Settings.SmallTarget = true;
  TFormTarget other;
  EXPECT_EQ(other.size(), QSize(350, 165));
}

TEST_F(TargetViews, CloseHidesReleasesTheButtonAndKeepsThePosition) {
  TargetGroup({{0, 0}});
  TFormTarget* w = Main().OpenTarget();
  w->move(321, 123);
  const QPoint at = w->pos();
  Main().buttonClicks = 0;
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(TargetOpen);
  EXPECT_FALSE(Main().sbnTarget->isChecked());
  EXPECT_EQ(Main().buttonClicks, 0) << "raising the button runs none of its handlers";
  EXPECT_EQ(Settings.TargetFrmLeft, at.x());
  EXPECT_EQ(Settings.TargetFrmTop, at.y());
  // Closed, the routines leave the window alone.
  TargetGroup({{0, 0}, {1, 1}});
  Main().RedrawTarget();
  EXPECT_FALSE(w->Shape(2)->isVisible());
  w->ClearTargetLabels();
  EXPECT_EQ(w->windowTitle(), "Target");
  EXPECT_TRUE(w->GroupSizeLabel()->text().isEmpty());
}

TEST_F(TargetViews, TheViewsFollowEachShotOfARunningTest) {
  TargetGroup({});
  TFormTarget* w = Main().OpenTarget();
  const std::vector<Impact> shots{{0.5, 0.5}, {-1, 0.2}, {0.3, -1.1}, {1.4, 0.9}};
  for (int n = 1; n <= 4; ++n) {
    // As the test loop does: the shot computed, its hit drawn, the views redrawn, the row selected.
    ShotCount = n;
    CurrentTest.ShotCount = static_cast<std::int16_t>(n);
    ShotTable[n].ResetValues();
    ShotTable[n].TargetX = shots[n - 1].x;
    ShotTable[n].TargetY = shots[n - 1].y;
    DrawHit(Main().ImageTestTarget, shots[n - 1].x, shots[n - 1].y);
    Main().RedrawTarget();
    Main().SelectShot(n);
    QApplication::processEvents();
    for (int k = 1; k <= 20; ++k)
      EXPECT_EQ(w->Shape(k)->isVisible(), k <= n) << "shot " << n << " shape " << k;
    EXPECT_EQ(w->Shape(n)->FillColor(), kHighlightColor);
    EXPECT_EQ(w->CenterMark()->isVisible(), n >= 2);
    const PixelPoint p = SmallTargetPixel(shots[n - 1].x, shots[n - 1].y, CurrentSmallTarget());
    EXPECT_EQ(PixelAt(Main().ImageTestTarget, p.X, p.Y), kBlack);
  }
}

}  // namespace

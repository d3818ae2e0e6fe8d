// The pressure window: peaks and their refinement, the volts ladder, the labels, the grid and the
// curves on the image, and what it does with a calibration it cannot use.
#include <QLabel>

#include "PressureLogic.h"
#include "WindowsTestSupport.h"

namespace {

constexpr Rgb kSilver = 0xC0C0C0, kBackground = 0xF0F0F0;

// Builds one round of 400 samples from 1-based (sample, counts) pairs, each stored at index k - 1.
// Every sample that is not named stays 0. A later pair for the same sample replaces an earlier
// one.
std::array<std::int16_t, 400> Curve(std::initializer_list<std::pair<int, int>> samples) {
  std::array<std::int16_t, 400> c{};
  for (auto [k, v] : samples) c[static_cast<std::size_t>(k - 1)] = static_cast<std::int16_t>(v);
  return c;
}

TEST(FindCurvePeak, LastOfEqualMaximaAndTheParabolaRefinement) {
  // Equal maxima: the last one counts.
  const CurvePeak tie =
      FindCurvePeak(Curve({{100, 700}, {150, 700}, {149, 10}, {151, 10}, {148, 5}, {152, 5}}));
  EXPECT_EQ(tie.Sample, 150);
  // 1000 - 10 (k - 100.3)²: samples 983, 999, 995, 971 around the top; the vertex is 999.9.
  const CurvePeak refined = FindCurvePeak(Curve({{98, 951}, {99, 983}, {100, 999}, {101, 995}, {102, 971}}));
  // The sample stays the whole position 100, while Counts carries the refined height: the 999.9
  // vertex comes back as the whole count 1000.
  EXPECT_EQ(refined.Sample, 100);
  EXPECT_TRUE(refined.Refined);
  EXPECT_EQ(refined.Counts, 1000);
  // A flat top (neighbours within 1 %) stays the largest sample.
  const CurvePeak flat = FindCurvePeak(Curve({{98, 900}, {99, 995}, {100, 1000}, {101, 998}, {102, 950}}));
  // The neighbours 995 and 998 are 5 and 2 below 1000, inside the 1 % band of 10 counts. The top
  // counts as flat and the largest sample is kept.
  EXPECT_FALSE(flat.Refined);
  EXPECT_EQ(flat.Counts, 1000);
  // At samples 1, 2, 399 and 400 no refinement; at 3 and 398 it applies.
  for (int at : {1, 2, 399, 400}) {
    auto c = Curve({});
    for (int k = 1; k <= 400; ++k)
      c[static_cast<std::size_t>(k - 1)] = static_cast<std::int16_t>(1000 - 5 * std::abs(k - at));
    const CurvePeak p = FindCurvePeak(c);
    EXPECT_EQ(p.Sample, at);
    EXPECT_FALSE(p.Refined) << at;
    EXPECT_EQ(p.Counts, 1000);
  }
  for (int at : {3, 398}) {
    // A sharp five-sample window (600, 900, 1000, 800, 500) is centred on `at`. At 3 and 398 the
    // window's outer ends are samples 1 and 400 exactly, and refinement is expected there.
    auto c = Curve({{at - 2, 600}, {at - 1, 900}, {at, 1000}, {at + 1, 800}, {at + 2, 500}});
    EXPECT_TRUE(FindCurvePeak(c).Refined) << at;
  }
  // A curve without a sample above 0 has the peak 0.
  EXPECT_EQ(FindCurvePeak(Curve({{5, -3}})).Counts, 0);
}

TEST(RefineParabolaPeak, AZeroDenominatorLeavesThePeakUnrefined) {
  int peak = 7;
  EXPECT_FALSE(RefineParabolaPeak(0, 0, 0, 0, peak));  // both 1 % tests pass, denominator 0
  EXPECT_EQ(peak, 7);
  // These four values are samples 99 to 102 of the flat curve above, and the next call uses those
  // of the refined curve, so the helper agrees with FindCurvePeak on both.
  EXPECT_FALSE(RefineParabolaPeak(995, 1000, 998, 950, peak));
  EXPECT_TRUE(RefineParabolaPeak(983, 999, 995, 971, peak));
  // On success the helper writes the refined height into `peak`. On failure it leaves `peak` as it
  // was, as the check after the zero case shows.
  EXPECT_EQ(peak, 1000);
}

TEST(VoltsPerDivision, TheLadder) {
  struct Case {
    int top;
    double raw, volts;
  };
  // Each raw value here is top / 1900 at 40 pixels per division, e.g. 900 / 1900 = 0.47368.
  // VoltsPerDivision then takes the next ladder value strictly above it, so 0.2 becomes 0.5 and
  // 4.7368 becomes 5.
  const Case cases[] = {
      {900, 0.47368, 0.5}, {10000, 5.26316, 10}, {1, 0.000526, 0.01},
      {380, 0.2, 0.5},  // exactly on a rung: the next one
      {1800, 0.947368, 1}, {3700, 1.947368, 2},  {9000, 4.736842, 5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(VoltsPerDivisionRaw(c.top, 40), c.raw, 1e-5) << c.top;
    EXPECT_DOUBLE_EQ(VoltsPerDivision(c.top, 40), c.volts) << c.top;
  }
  // Time bases 5 and 10 give their own value as microseconds per sample, while 15 gives 20.
  EXPECT_EQ(MicrosecondsPerSample(5), 5);
  EXPECT_EQ(MicrosecondsPerSample(10), 10);
  EXPECT_EQ(MicrosecondsPerSample(15), 20);
}

TEST(PressureGridLayout, ElevenColumnsFromSevenAndSixRowsFromOne) {
  // A 400 × 200 grid centred in 414 × 202 pixels leaves margins of 7 and 1. The base line falls at
  // 1 + 5 × 40 = 201.
  const PressureGrid g = PressureGridLayout(414, 202, 40);
  EXPECT_EQ(g.LeftMargin, 7);
  EXPECT_EQ(g.TopMargin, 1);
  EXPECT_EQ(g.BaseLine, 201);
  // The eleven verticals at x = 7..407 come first and span y 0..201. The six horizontals at y =
  // 1..201 follow and span x 0..413.
  ASSERT_EQ(g.Lines.size(), 17u);
  EXPECT_EQ(g.Lines[0], (GridSegment{7, 0, 7, 201}));
  EXPECT_EQ(g.Lines[10], (GridSegment{407, 0, 407, 201}));
  EXPECT_EQ(g.Lines[11], (GridSegment{0, 1, 413, 1}));
  EXPECT_EQ(g.Lines[16], (GridSegment{0, 201, 413, 201}));
  // A spacing of 0 draws no grid at all.
  EXPECT_TRUE(PressureGridLayout(414, 202, 0).Lines.empty());
}

TEST(PlanRound, LabelsAndTheScaleChannel) {
  // The expected labels below are written for '.' as the decimal character, so the global is set
  // before any plan is made.
  LocaleDecimalChar = '.';
  RoundInput in;
  in.Round = 3;
  in.ShotCount = 5;
  in.PeakA = 900;
  in.PressVoltA = 10000;
  in.PressVoltB = 10000;
  in.CurveA = true;
  // 900 counts at 10000 psi per volt give 0.5 V per division, which is 5,000 psi per division.
  // ScaleA of 0.2 pixels per count puts the top 180 pixels up. The default time base gives 40
  // samples of 5 µs, or 200 µs per division.
  RoundPlan p = PlanRound(in);
  EXPECT_EQ(p.What, RoundPlan::Curves);
  EXPECT_EQ(p.Label, " Round:  3        PSI/Div.: 5,000         \xB5s/Div.:  200");
  EXPECT_DOUBLE_EQ(p.Volts, 0.5);
  EXPECT_DOUBLE_EQ(p.ScaleA, 0.2);
  // Equal peaks in psi: channel A sets the scale; B higher: B does.
  in.CurveB = true;
  in.PeakB = 1800;
  in.PressVoltB = 5000;
  p = PlanRound(in);
  EXPECT_TRUE(p.ScaleOnA);
  EXPECT_DOUBLE_EQ(p.ScaleB, 0.1);
  // A calibration of 5001 lifts B's peak to 9,001,800, above A's. B then sets the scale, and its
  // 1800 counts become Top.
  in.PressVoltB = 5001;
  p = PlanRound(in);
  EXPECT_FALSE(p.ScaleOnA);
  EXPECT_EQ(p.Top, 1800);
  // Time bases and metric pressure.
  in.PressVoltB = 10000;
  in.PeakB = 0;
  in.TimeBase = 15;
  // 5,000 psi per division times this factor is 344.7, which the label shows as 345. Time base 15
  // gives 20 µs × 40 = 800.
  in.CvrtPress = 0.068947598338127136;
  in.LabelPress = "bars";
  EXPECT_EQ(PlanRound(in).Label, " Round:  3        bars/Div.: 345         \xB5s/Div.:  800");
  in.TimeBase = 10;
  // Time base 10 gives 10 µs × 40 = 400 at the end of the label.
  EXPECT_EQ(PlanRound(in).Label.substr(PlanRound(in).Label.size() - 3), "400");

  struct Case {
    const char* what;
    int round;
    bool omitted;
    int peakA;
    double pressVoltA;
    RoundPlan::Kind kind;
    std::string label;
  };
  // Rounds outside 1..ShotCount give no label at all. An omitted round, a zero peak, or a
  // calibration that is zero, negative, NaN or infinite each gets a one-line message instead of
  // curves.
  const Case cases[] = {
      {"omitted", 2, true, 900, 10000, RoundPlan::Omitted, " Round:  2  omited"},
      {"beyond the shots", 6, false, 900, 10000, RoundPlan::Nothing, ""},
      {"no round", 0, false, 900, 10000, RoundPlan::Nothing, ""},
      {"no pressure", 4, false, 0, 10000, RoundPlan::NoData, " Round:  4  no pressure data"},
      {"calibration 0", 4, false, 900, 0, RoundPlan::NoData, " Round:  4  no pressure data"},
      {"negative calibration", 4, false, 900, -10000, RoundPlan::NoData, " Round:  4  no pressure data"},
      {"calibration no number", 4, false, 900, std::nan(""), RoundPlan::NoData,
       " Round:  4  no pressure data"},
      {"infinite calibration", 4, false, 900, HUGE_VAL, RoundPlan::NoData, " Round:  4  no pressure data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoundInput r;
    r.Round = c.round;
    r.ShotCount = 5;
    r.Omitted = c.omitted;
    r.PeakA = c.peakA;
    r.PressVoltA = c.pressVoltA;
    r.CurveA = true;
    const RoundPlan q = PlanRound(r);
    EXPECT_EQ(q.What, c.kind);
    EXPECT_EQ(q.Label, c.label);
  }
}

TEST(CurvePoints, OnePointPerSampleFromTheBaseLineHeldInsideTheImage) {
  const PressureGrid g = PressureGridLayout(414, 202, 40);
  // Samples 1, 2, 3 and 400 hold 100, 2000, -400 and 50. At 0.5 pixels per count they land 50,
  // 1000, -200 and 25 pixels from the base line.
  auto c = Curve({{1, 100}, {2, 2000}, {3, -400}, {400, 50}});
  const std::vector<PixelPoint> p = CurvePoints(c, 0.5, g, 414, 202);
  // One leading point sits on the base line at x = 7, then one point per sample, 401 in all.
  // Sample k sits at x = 6 + k.
  ASSERT_EQ(p.size(), 401u);
  EXPECT_EQ(p[0], (PixelPoint{7, 201}));
  EXPECT_EQ(p[1], (PixelPoint{7, 151}));
  EXPECT_EQ(p[2], (PixelPoint{8, 0}));    // 201 - 1000, held at the top
  EXPECT_EQ(p[3], (PixelPoint{9, 201}));  // 201 + 200, held at the bottom
  EXPECT_EQ(p[400], (PixelPoint{406, 176}));
  // Even an infinite scale keeps every Y inside rows 0..201.
  for (const PixelPoint& q : CurvePoints(c, HUGE_VAL, g, 414, 202)) EXPECT_TRUE(q.Y >= 0 && q.Y <= 201);
}

class PressureWindow : public ::testing::Test {
 protected:
  // Three shots are set up with channel A measured and B off. Each round has an A pulse of 900
  // counts at sample 120 and a B pulse of 600 at sample 150, with 10000 psi per volt on both
  // channels and a 5 µs time base.
  void SetUp() override {
    FreshState();
    MeasurementFlags.EquipPressXducers = true;
    MeasurementFlags.PressCurveA = true;
    CurrentTest.ShotCount = 3;
    ShotCount = 3;
    CurrentTest.TimeBase = 5;
    CurrentTest.Gun.PressVoltA = 10000;
    CurrentTest.Gun.PressVoltB = 10000;
    for (int n = 1; n <= 3; ++n) {
      Pulse(PressSamplesA, n, 900, 120);
      Pulse(PressSamplesB, n, 600, 150);
    }
    main = std::make_unique<StandInMainForm>();
    w = main->OpenPressure();
  }
  void TearDown() override { main.reset(); }
  QString Label() { return Child<QLabel>(w, "lblChannelA")->text(); }
  std::unique_ptr<StandInMainForm> main;
  TFormPress* w = nullptr;
};

TEST_F(PressureWindow, ChannelAOnTheGrid) {
  EXPECT_EQ(w->windowTitle(), "Pressure Curves for test:  Lot 7 acceptance");
  EXPECT_EQ(Label(), "") << "no row selected at the first activation";
  w->ShowRound(1);
  const QImage& img = w->Image();
  // Grid lines at x = 7 + 40 i and y = 1 + 40 i; the base line at 201.
  for (int x = 7; x <= 407; x += 40) EXPECT_EQ(PixelAt(img, x, 100), kSilver) << x;
  // x = 3 lies left of the first vertical, so silver there can only come from the horizontals,
  // which start at x = 0.
  for (int y = 1; y <= 201; y += 40) EXPECT_EQ(PixelAt(img, 3, y), kSilver) << y;
  // x = 8 lies between the first two verticals, and y = 100 is on no horizontal.
  EXPECT_EQ(PixelAt(img, 8, 100), kBackground);
  EXPECT_EQ(PixelAt(img, 413, 100), kBackground) << "a horizontal line leaves out its end point";
  // 900 counts × 10000 psi/V: 0.5 V per division, 0.2 pixels per count, the top 180 pixels up at
  // sample 120 (x = 7 + 119).
  EXPECT_EQ(PixelAt(img, 126, 21), CurveColorA);
  // The row just above the top must stay background, so the curve does not overshoot the computed
  // height.
  EXPECT_EQ(PixelAt(img, 126, 20), kBackground);
  EXPECT_EQ(PixelAt(img, 7, 201), CurveColorA) << "the curve starts on the base line";
  EXPECT_EQ(PixelAt(img, 300, 201), CurveColorA) << "and runs along it where there is no pressure";
  // PressCurveB is off in the fixture, so B's pulse is never drawn.
  EXPECT_EQ(CountColor(img, CurveColorB), 0);
  EXPECT_EQ(Label(), QString::fromUtf8(" Round:  1        PSI/Div.: 5,000         µs/Div.:  200"));
  SaveSnapshot(w, "pressure_A_only");
}

TEST_F(PressureWindow, ChannelsAAndBShareOneScale) {
  MeasurementFlags.PressCurveB = true;
  // Selecting shot 2 in the main form's grid redraws this window for round 2 without a direct
  // ShowRound call.
  main->SelectShot(2);
  const QImage& img = w->Image();
  // A's peak of 900 × 10000 psi is above B's 600 × 10000, so A keeps the scale of 0.2 pixels per
  // count for both curves.
  EXPECT_EQ(PixelAt(img, 126, 21), CurveColorA);
  EXPECT_EQ(PixelAt(img, 156, 81), CurveColorB);  // 600 counts × 0.2 = 120 pixels, at sample 150
  EXPECT_EQ(Label().left(18), " Round:  2        ");
  SaveSnapshot(w, "pressure_A_and_B");
  // B is not drawn and its peak not considered when it is not measured.
  MeasurementFlags.PressCurveB = false;
  // B's round 2 now peaks at 3000 counts, which would outrank A if B were still considered.
  Pulse(PressSamplesB, 2, 3000, 150);
  int a = 0, b = 0;
  w->FindPeaks(2, a, b);
  EXPECT_EQ(a, 900);
  EXPECT_EQ(b, 0);
  w->ShowRound(2);
  // `img` still refers to the window's image, which each ShowRound redraws in place.
  EXPECT_EQ(CountColor(img, CurveColorB), 0);
  EXPECT_EQ(PixelAt(img, 126, 21), CurveColorA);
}

TEST_F(PressureWindow, OmittedNoDataAndRoundsBeyondTheGroup) {
  // Omitted is indexed from 0, so index 1 is round 2.
  CurrentTest.Omitted[1] = true;
  w->ShowRound(2);
  EXPECT_EQ(Label(), " Round:  2  omited");
  EXPECT_EQ(CountColor(w->Image(), CurveColorA), 0);
  SaveSnapshot(w, "pressure_omitted");
  // The second index is the round less one, so this empties round 3 of channel A.
  for (int k = 0; k < 400; ++k) PressSamplesA[k][2] = 0;
  w->ShowRound(3);
  EXPECT_EQ(Label(), " Round:  3  no pressure data");
  SaveSnapshot(w, "pressure_no_data");
  // Round 0, negative rounds and rounds above the 3 shots all clear the label.
  for (int n : {0, -4, 4, 25, 400}) {
    w->ShowRound(n);
    EXPECT_EQ(Label(), "") << n;
  }
  // A burst record's round count reaches no curve beyond the 20 shots of the working arrays.
  CurrentTest.ShotCount = 400;
  w->ShowRound(30);
  EXPECT_EQ(Label(), "");
}

TEST_F(PressureWindow, ACalibrationItCannotUseShowsNoPressureData) {
  const QImage& img = w->Image();
  // Each unusable calibration of A, the only drawn channel, removes the curve but still draws the
  // grid.
  for (double pressVolt : {0.0, -10000.0, std::nan(""), HUGE_VAL}) {
    CurrentTest.Gun.PressVoltA = pressVolt;
    w->ShowRound(1);
    EXPECT_EQ(Label(), " Round:  1  no pressure data") << pressVolt;
    EXPECT_EQ(CountColor(img, CurveColorA), 0);
    EXPECT_EQ(PixelAt(img, 7, 100), kSilver);
  }
  // B's calibration unusable while A sets the scale: A is drawn, B left out.
  CurrentTest.Gun.PressVoltA = 10000;
  MeasurementFlags.PressCurveB = true;
  // A's 900 × 10000 psi keeps the scale, and B with a NaN or infinite calibration is skipped
  // instead of drawn.
  for (double pressVolt : {std::nan(""), HUGE_VAL}) {
    CurrentTest.Gun.PressVoltB = pressVolt;
    w->ShowRound(1);
    EXPECT_EQ(PixelAt(img, 126, 21), CurveColorA);
    EXPECT_EQ(CountColor(img, CurveColorB), 0);
  }
  // A curve that dips below the base line is held on the image's last row.
  MeasurementFlags.PressCurveB = false;
  // Sample 300 of round 1 at -450 counts would fall 90 pixels below the base line at 0.2 pixels
  // per count. It must land on row 201 at x = 7 + 299 instead.
  PressSamplesA[299][0] = -450;
  w->ShowRound(1);
  EXPECT_EQ(PixelAt(img, 7 + 299, 201), CurveColorA);
}

TEST_F(PressureWindow, ClearCloseAndTheFirstActivationShowsTheSelectedRow) {
  w->ShowRound(1);
  // Clearing also resets the title to its plain form and empties both the label and the curves.
  w->ClearCurves();
  EXPECT_EQ(w->windowTitle(), "Pressure Curves");
  EXPECT_EQ(Label(), "");
  EXPECT_EQ(CountColor(w->Image(), CurveColorA), 0);
  w->move(77, 88);
  const QPoint at = w->pos();
  // Closing must uncheck the main form's button without going through a click, and it must save
  // the window's position into the settings.
  main->buttonClicks = 0;
  w->close();
  EXPECT_FALSE(PressureOpen);
  EXPECT_FALSE(main->sbnPressure->isChecked());
  EXPECT_EQ(main->buttonClicks, 0);
  EXPECT_EQ(Settings.PressFrmLeft, at.x());
  EXPECT_EQ(Settings.PressFrmTop, at.y());
  // With every window closed, the next OpenPressure is a first activation, which shows the row
  // selected in the main grid: row 2 gives round 2.
  main->CloseWindows();
  main->StringGridTesting->setCurrentCell(2, 0);
  TFormPress* again = main->OpenPressure();
  EXPECT_EQ(Child<QLabel>(again, "lblChannelA")->text().left(10), " Round:  2");
  EXPECT_EQ(PixelAt(again->Image(), 126, 21), CurveColorA);
}

}  // namespace

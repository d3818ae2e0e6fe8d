/*
 * Shows the pressure curves of one shot in a stay-on-top tool window. On its first non-spontaneous
 * show, FormActivate sets the title and colours and shows the shot selected in the main grid.
 * ShowRound gathers the shot's inputs from CurrentTest, MeasurementFlags and Units, and PlanRound
 * decides the label and which curves to draw. The form then redraws the empty grid and draws
 * channel A, then B, through CurvePoints. Closing saves the frame position, clears PressureOpen
 * and releases the toolbar button. FormPress points at the open form and is reset by its own
 * destructor.
 */
#include "Pressure.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Cp1252.h"
#include "FormHelpers.h"
#include "FramePosition.h"
#include "MainFormFields.h"
#include "PrjConst.h"

// The destructor resets this only when it still points at the form being destroyed.
TFormPress* FormPress = nullptr;

namespace {

constexpr Rgb kSilver = 0xC0C0C0;
constexpr int kImageWidth = 414;
constexpr int kImageHeight = 202;

// The working curve of one channel of shot n (1 .. 20).
std::array<std::int16_t, kPressureSamples> WorkingCurve(const TPressureSamples& samples, int n) {
  std::array<std::int16_t, kPressureSamples> c{};
  // A shot outside 1..kMaxNormalShots gives an all-zero curve. The samples are indexed
  // [sample][shot - 1].
  if (n < 1 || n > kMaxNormalShots) return c;
  for (int k = 0; k < kPressureSamples; ++k) c[static_cast<std::size_t>(k)] = samples[k][n - 1].get();
  return c;
}

}  // namespace

TFormPress::TFormPress(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormPress"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Pressure Curves"));
  setFont(FormFont(15));
  setFixedSize(413, 223);

  pnlPressureBase = new QWidget(this);
  pnlPressureBase->setObjectName(QStringLiteral("pnlPressureBase"));
  pnlPressureBase->setGeometry(0, 0, 414, 219);
  auto* layout = new QVBoxLayout(pnlPressureBase);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ImagePressDisplayA = new CanvasView(pnlPressureBase);
  ImagePressDisplayA->setObjectName(QStringLiteral("ImagePressDisplayA"));
  ImagePressDisplayA->ResizeImage(kImageWidth, kImageHeight);
  layout->addWidget(ImagePressDisplayA);
  lblChannelA = new QLabel(QStringLiteral(" Pressure "), pnlPressureBase);
  lblChannelA->setObjectName(QStringLiteral("lblChannelA"));
  // The panel's 219 pixels are split into the 202-pixel image and a 17-pixel label.
  lblChannelA->setFixedHeight(219 - kImageHeight);
  layout->addWidget(lblChannelA);
  gridStep_ = 40;
}

void TFormPress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // activated_ is set inside FormActivate, so only the first show the program asks for runs it.
  // Spontaneous shows, such as a restore from minimize, do not.
  if (!activated_ && !event->spontaneous()) FormActivate();
}

void TFormPress::FormActivate() {
  activated_ = true;
  setWindowTitle(QStringLiteral("Pressure Curves for test:  ") + FromCp1252(CurrentTest.TestName.text()));
  SetBackground(lblChannelA, BackgroundColor);
  SetBackground(pnlPressureBase, BackgroundColor);
  ShowRound(SelectedGridShot());
}

TFormPress::~TFormPress() {
  if (FormPress == this) FormPress = nullptr;
}

void TFormPress::closeEvent(QCloseEvent* event) {
  const QPoint at = FramePosition(this);
  Settings.PressFrmLeft = at.x();
  Settings.PressFrmTop = at.y();
  PressureOpen = false;
  ReleaseToolbarButton(MainFormField::PressureButton);
  event->accept();  // hidden; the main window frees it
}

void TFormPress::DrawGrid(int step, QImage& image) {
  Canvas c(image);
  c.penColor = BackgroundColor;
  c.brushColor = BackgroundColor;
  // The whole image is filled with the background before the grid lines are drawn over it.
  c.Rectangle(0, 0, image.width(), image.height());
  c.penColor = kSilver;
  for (const GridSegment& s : PressureGridLayout(image.width(), image.height(), step).Lines) {
    c.MoveTo(s.X1, s.Y1);
    c.LineTo(s.X2, s.Y2);
  }
}

void TFormPress::EmptyGrid() {
  DrawGrid(gridStep_, Image());
  ImagePressDisplayA->update();
}

void TFormPress::ClearCurves() {
  EmptyGrid();
  lblChannelA->clear();
  setWindowTitle(QStringLiteral("Pressure Curves"));
}

void TFormPress::FindPeaks(int n, int& peakA, int& peakB) {
  const auto a = WorkingCurve(PressSamplesA, n);
  peakA = FindCurvePeak(a).Counts;
  peakB = 0;
  // Channel B is searched only when its curves are enabled; otherwise its peak is 0.
  if (MeasurementFlags.PressCurveB) peakB = FindCurvePeak(WorkingCurve(PressSamplesB, n)).Counts;
}

void TFormPress::DrawCurve(int n, int channel, Rgb color, double scale, int step) {
  if (!std::isfinite(scale)) return;  // a calibration that is no number draws nothing
  QImage& image = Image();
  const auto curve = WorkingCurve(channel == 1 ? PressSamplesA : PressSamplesB, n);
  const PressureGrid grid = PressureGridLayout(image.width(), image.height(), step);
  const std::vector<PixelPoint> pts = CurvePoints(curve, scale, grid, image.width(), image.height());
  Canvas c(image);
  c.penColor = color;
  c.MoveTo(pts[0].X, pts[0].Y);
  for (std::size_t i = 1; i < pts.size(); ++i) c.LineTo(pts[i].X, pts[i].Y);
  ImagePressDisplayA->update();
}

void TFormPress::ShowRound(int n) {
  RoundInput in;
  in.Round = n;
  in.ShotCount = CurrentTest.ShotCount;
  // Only a normal test's 20 shots carry curves; a round beyond them shows the empty grid.
  if (n > kMaxNormalShots) in.ShotCount = std::min<int>(in.ShotCount, kMaxNormalShots);
  // Only the first kOmittedShots shots can be marked omitted.
  in.Omitted = n >= 1 && n <= kOmittedShots && CurrentTest.Omitted[n - 1];
  // Peaks are found only for an existing shot that is not omitted. Otherwise PeakA and PeakB keep
  // their RoundInput defaults.
  if (n >= 1 && n <= in.ShotCount && !in.Omitted) FindPeaks(n, in.PeakA, in.PeakB);
  in.PressVoltA = CurrentTest.Gun.PressVoltA;
  in.PressVoltB = CurrentTest.Gun.PressVoltB;
  in.CurveA = MeasurementFlags.PressCurveA;
  in.CurveB = MeasurementFlags.PressCurveB;
  in.TimeBase = CurrentTest.TimeBase;
  in.GridStep = gridStep_;
  in.CvrtPress = Units.CvrtPress;
  in.LabelPress = Units.LabelPress;
  const RoundPlan plan = PlanRound(in);
  // The grid is always redrawn, so a plan that shows only a label leaves an empty grid.
  EmptyGrid();
  lblChannelA->setText(FromCp1252(plan.Label));
  if (plan.What != RoundPlan::Curves) return;
  // B is drawn after A, so it lies on top where the two curves cross.
  if (plan.DrawA) DrawCurve(n, 1, CurveColorA, plan.ScaleA, gridStep_);
  if (plan.DrawB) DrawCurve(n, 2, CurveColorB, plan.ScaleB, gridStep_);
}

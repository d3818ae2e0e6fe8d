/*
 * Builds the target window and its two small helper widgets. ShotShape paints a black-outlined
 * circle through Canvas and reports mouse releases through a callback; UpDownControl clamps a
 * position between limits and calls back on every arrow click. TFormTarget puts a bevelled panel
 * on the right holding the magnified image, twenty hidden shot shapes and a centre mark, and on
 * the left the value labels, a hole-size up-down and a small/large choice. Size and hole-size
 * changes write Settings and CurrentTest, then ask the main window through MainForm() to redraw
 * the targets and re-highlight a shot.
 */
#include "Target.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Cp1252.h"
#include "FormHelpers.h"
#include "FramePosition.h"
#include "MainFormAccess.h"
#include "NumberText.h"
#include "PrjConst.h"

TFormTarget* FormTarget = nullptr;

namespace {

constexpr Rgb kSilver = 0xC0C0C0;
constexpr Rgb kBlue = 0x0000FF;
// Plus a 2-pixel bevel on each side this gives the 304-pixel large panel: 300 + 2 + 2.
constexpr int kLargeImage = 300;
// Likewise 161 + 4 gives the 165-pixel small panel.
constexpr int kSmallImage = 161;
constexpr int kBevel = 2;  // raised inside, lowered outside: one pixel each

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, bool bold,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(FormFont(15, bold));
  l->setGeometry(geometry);
  l->setAlignment(align);
  return l;
}

}  // namespace

ShotShape::ShotShape(QWidget* parent) : QWidget(parent) {
  // Translucent, so only the painted circle covers the magnified view. It stays 15 by 15 until
  // DrawMagnifiedTarget resizes it.
  setAttribute(Qt::WA_TranslucentBackground);
  resize(15, 15);
}

void ShotShape::SetFillColor(Rgb c) {
  // An unchanged colour skips the repaint.
  if (fill_ == c) return;
  fill_ = c;
  update();
}

void ShotShape::paintEvent(QPaintEvent*) {
  QImage img(width(), height(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  Canvas c(img);
  c.penColor = 0x000000;
  c.brushColor = fill_;
  // The circle takes the shorter side and is centred. For example, on a 15 by 11 widget s is 11, x
  // is 2 and y is 0.
  const int s = std::min(width(), height());
  const int x = (width() - s) / 2, y = (height() - s) / 2;
  c.Ellipse(x, y, x + s, y + s);
  QPainter p(this);
  p.drawImage(0, 0, img);
}

void ShotShape::mouseReleaseEvent(QMouseEvent* event) {
  // The callback runs before the base handler.
  if (onMouseUp) onMouseUp();
  QWidget::mouseReleaseEvent(event);
}

UpDownControl::UpDownControl(int min, int max, int position, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), position_(position) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The up arrow comes first and adds 1, the down arrow subtracts 1. Auto-repeat keeps stepping
  // while a button is held.
  for (int dir : {1, -1}) {
    auto* b = new QToolButton(this);
    b->setObjectName(dir > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
    b->setArrowType(dir > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(b, &QToolButton::clicked, this, [this, dir] { Step(dir); });
    layout->addWidget(b);
  }
}

void UpDownControl::SetPosition(int p) {
  // For example, 80 with limits 15..75 becomes 75; std::clamp needs min_ not above max_.
  position_ = std::clamp(p, min_, max_);
}

void UpDownControl::Step(int by) {
  SetPosition(position_ + by);
  if (onClick) onClick();
}

TFormTarget::TFormTarget(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormTarget"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Target"));
  setFont(FormFont(15));

  PanelTestTrgtMag = new QFrame(this);
  PanelTestTrgtMag->setObjectName(QStringLiteral("PanelTestTrgtMag"));
  PanelTestTrgtMag->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  SetBackground(PanelTestTrgtMag, kSilver);
  // Placed at x 187, just right of the 185-pixel-wide controls column.
  PanelTestTrgtMag->setGeometry(187, 0, 304, 304);

  ImageTestTrgtMag = new CanvasView(PanelTestTrgtMag);
  ImageTestTrgtMag->setObjectName(QStringLiteral("ImageTestTrgtMag"));
  ImageTestTrgtMag->move(kBevel, kBevel);
  ImageTestTrgtMag->ResizeImage(kLargeImage, kLargeImage);
  {
    Canvas c(ImageTestTrgtMag->Image());
    c.penColor = kSilver;
    c.brushColor = kSilver;
    // The image is filled with silver before anything is drawn, so it blends with the panel.
    c.Rectangle(0, 0, kLargeImage - 1, kLargeImage - 1);
  }

  // Shot n lives in shapes_[n-1], is hidden until the drawing routines place it, and reports
  // clicks as ShapeShotMouseUp(n).
  for (int n = 1; n <= 20; ++n) {
    auto* s = new ShotShape(PanelTestTrgtMag);
    s->setObjectName(QStringLiteral("ShapeShot%1").arg(n));
    s->setToolTip(QStringLiteral("Shot %1").arg(n));
    s->hide();
    s->onMouseUp = [this, n] { ShapeShotMouseUp(n); };
    shapes_[n - 1] = s;
  }

  LabelCenterOfGroup = new QLabel(QStringLiteral("X"), PanelTestTrgtMag);
  LabelCenterOfGroup->setObjectName(QStringLiteral("LabelCenterOfGroup"));
  LabelCenterOfGroup->setFont(FormFont(15, true));
  SetTextColor(LabelCenterOfGroup, kBlue);
  LabelCenterOfGroup->setAttribute(Qt::WA_TranslucentBackground);
  LabelCenterOfGroup->setToolTip(QStringLiteral("Center of group"));
  // Sized to its text so it can be moved by its top-left corner; it stays hidden until a group
  // centre is shown.
  LabelCenterOfGroup->adjustSize();
  LabelCenterOfGroup->hide();

  pnlContolsBase = new QWidget(this);
  pnlContolsBase->setObjectName(QStringLiteral("pnlContolsBase"));
  // y 70 suits the large layout; ApplyTargetSize moves it to 0 for the small one.
  pnlContolsBase->setGeometry(0, 70, 185, 165);

  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  struct Row {
    const char* title;
    const char* titleName;
    const char* valueName;
    QLabel** value;
  };
  const Row rows[] = {
      {"Grid Size:", "Label64", "LabelTrgtGridSize", &LabelTrgtGridSize},
      {"Group Size:", "Label66", "LabelTrgtGroupSize", &LabelTrgtGroupSize},
      {"Radial SD:", "Label65", "LabelTrgtRSD", &LabelTrgtRSD},
      {"Mean Radius:", "Label78", "LabelTrgtMeanRad", &LabelTrgtMeanRad},
  };
  int y = 6;
  // The rows land at y 6, 26, 46 and 66; y leaves the loop at 86, and the +6 below puts the
  // hole-size row at 92.
  for (int i = 0; i < 4; ++i, y += 20) {
    MakeLabel(pnlContolsBase, rows[i].titleName, QString::fromLatin1(rows[i].title), QRect(2, y, 96, 18),
              true, right);
    *rows[i].value =
        MakeLabel(pnlContolsBase, rows[i].valueName, QStringLiteral("0"), QRect(102, y, 52, 18), false);
    SetTextColor(*rows[i].value, kBlue);
    // Unit labels 0 to 3 belong to these rows and entry 4 to the hole size; FormActivate sets all
    // five to the distance unit.
    unitLabels_[i] = MakeLabel(pnlContolsBase, ("LabelTrgtMagUnits" + std::to_string(i + 1)).c_str(),
                               QStringLiteral("in"), QRect(156, y, 28, 18), true);
  }
  y += 6;
  MakeLabel(pnlContolsBase, "Label1", QStringLiteral("Hole Size:"), QRect(2, y, 96, 18), true, right);
  lblHoleSize =
      MakeLabel(pnlContolsBase, "lblHoleSize", QStringLiteral("0.31"), QRect(102, y, 36, 18), false);
  SetTextColor(lblHoleSize, kBlue);
  unitLabels_[4] =
      MakeLabel(pnlContolsBase, "LabelTrgtMagUnits5", QStringLiteral("in"), QRect(138, y, 26, 18), true);
  // Hole sizes in hundredths of an inch, from 15 to 75, starting at 31. Placed at y-4 = 88 and 26
  // high, beside the hole-size row; the group box below spans 118 to 162, inside the 165-pixel
  // small height.
  UpDownShotSize = new UpDownControl(15, 75, 31, pnlContolsBase);
  UpDownShotSize->setObjectName(QStringLiteral("UpDownShotSize"));
  UpDownShotSize->setGeometry(165, y - 4, 17, 26);
  UpDownShotSize->onClick = [this] { UpDownShotSizeClick(); };

  rgTargetSize = new QGroupBox(QStringLiteral(" Target Size "), pnlContolsBase);
  rgTargetSize->setObjectName(QStringLiteral("rgTargetSize"));
  rgTargetSize->setGeometry(6, y + 26, 174, 44);
  auto* rl = new QHBoxLayout(rgTargetSize);
  rl->setContentsMargins(8, 2, 8, 2);
  rbSmall = new QRadioButton(QStringLiteral("Small"), rgTargetSize);
  rbSmall->setObjectName(QStringLiteral("rgTargetSize0"));
  rbLarge = new QRadioButton(QStringLiteral("Large"), rgTargetSize);
  rbLarge->setObjectName(QStringLiteral("rgTargetSize1"));
  rl->addWidget(rbSmall);
  rl->addWidget(rbLarge);
  connect(rbSmall, &QRadioButton::clicked, this, [this] { rgTargetSizeClick(); });
  connect(rbLarge, &QRadioButton::clicked, this, [this] { rgTargetSizeClick(); });

  (Settings.SmallTarget ? rbSmall : rbLarge)->setChecked(true);
  // Sizes only: the window is not open yet, so there is nothing to redraw; the main window
  // redraws the targets once it has opened it.
  constructing_ = true;
  ApplyTargetSize();
  constructing_ = false;
}

bool TFormTarget::SmallSelected() const {
  return rbSmall->isChecked();
}

void TFormTarget::ClearTargetLabels() {
  LabelTrgtGridSize->clear();
  LabelTrgtGroupSize->clear();
  LabelTrgtRSD->clear();
  LabelTrgtMeanRad->clear();
  LabelCenterOfGroup->hide();
  setWindowTitle(QStringLiteral("Target"));
}

void TFormTarget::ApplyTargetSize() {
  int image;
  // Large gives a 489 by 304 window with the controls lowered to y 70; small gives 350 by 165 with
  // the controls at the top.
  if (!SmallSelected()) {
    PanelTestTrgtMag->resize(304, 304);
    pnlContolsBase->move(0, 70);
    setFixedSize(489, 304);
    image = kLargeImage;
  } else {
    pnlContolsBase->move(0, 0);
    PanelTestTrgtMag->resize(165, 165);
    setFixedSize(350, 165);
    image = kSmallImage;
  }
  // The image is rebuilt only when its side changes. The old picture is copied to the top-left, so
  // it is cropped when shrinking until the next redraw.
  if (ImageTestTrgtMag->Image().width() != image) {
    QImage old = ImageTestTrgtMag->Image();
    ImageTestTrgtMag->ResizeImage(image, image);
    QPainter p(&ImageTestTrgtMag->Image());
    p.drawImage(0, 0, old);
  }
  // While constructing, only sizes change, as the comment in the constructor explains.
  if (constructing_) return;
  // Without a main window nothing is redrawn.
  if (MainFormAccess* m = MainForm()) {
    m->RedrawTarget();
    m->HighlightShot(SelectedGridShot());
  }
}

void TFormTarget::ApplyHoleSize() {
  const int p = UpDownShotSize->Position();
  // For example, position 31 shows 0.31 at a factor of 1 and stores 0.31 inches; the label uses
  // the unit factor, but the test always keeps inches.
  lblHoleSize->setText(FromCp1252(FormatFloatFixed(p * 0.01 * Units.CvrtDist3to5, 9, 2)));
  CurrentTest.Gun.HoleSize = p / 100.0;
}

int TFormTarget::ImageWidth() const {
  return ImageTestTrgtMag->Image().width();
}
int TFormTarget::ImageHeight() const {
  return ImageTestTrgtMag->Image().height();
}
int TFormTarget::ImageLeft() const {
  // ImageLeft and ImageTop are the bevel offset (2, 2) inside PanelTestTrgtMag, where the shapes
  // are placed.
  return ImageTestTrgtMag->x();
}
int TFormTarget::ImageTop() const {
  return ImageTestTrgtMag->y();
}
QImage& TFormTarget::Image() {
  return ImageTestTrgtMag->Image();
}
void TFormTarget::ImageChanged() {
  ImageTestTrgtMag->update();
}

ShotShape* TFormTarget::Shape(int n) const {
  // Numbers outside 1..20 give null, so callers can loop or index without their own bounds check.
  return n >= 1 && n <= 20 ? shapes_[n - 1] : nullptr;
}

void TFormTarget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first activation, at once: the opener draws the targets right after showing the window,
  // with the hole size set here.
  if (!activated_ && !event->spontaneous()) FormActivate();
}

void TFormTarget::FormActivate() {
  activated_ = true;
  setWindowTitle(QStringLiteral("Target for test:  ") + FromCp1252(CurrentTest.TestName.text()));
  for (QLabel* l : unitLabels_) l->setText(FromCp1252(Units.LabelDist5));
  // The stored hole size in inches is turned into up-down hundredths. Non-finite or huge values
  // become 0 before the int conversion, and anything outside 15..75 falls back to 31. For example,
  // 0.308 gives 31, and 0.9 gives 90, which also becomes 31.
  const double hundredths = CurrentTest.Gun.HoleSize * 100;
  int p = std::isfinite(hundredths) && std::fabs(hundredths) < 1e6
              ? static_cast<int>(std::nearbyint(hundredths))
              : 0;
  if (p < 15 || p > 75) p = 31;
  UpDownShotSize->SetPosition(p);
  // Writes the rounded position back, so the test's hole size becomes a whole number of
  // hundredths.
  ApplyHoleSize();
}

void TFormTarget::rgTargetSizeClick() {
  // The choice is stored in Settings first, so the next window opens with the same size.
  Settings.SmallTarget = SmallSelected();
  ApplyTargetSize();
}

void TFormTarget::UpDownShotSizeClick() {
  ApplyHoleSize();
  if (MainFormAccess* m = MainForm()) {
    m->RedrawTarget();
    // Re-highlights HighlightedShot, where a size change uses SelectedGridShot.
    m->HighlightShot(HighlightedShot);
  }
}

void TFormTarget::ShapeShotMouseUp(int n) {
  // The main window does the selecting; the shape only passes on its shot number.
  if (MainFormAccess* m = MainForm()) m->SelectShot(n);
}

TFormTarget::~TFormTarget() {
  if (FormTarget == this) FormTarget = nullptr;
}

void TFormTarget::closeEvent(QCloseEvent* event) {
  const QPoint at = FramePosition(this);
  // The frame position is saved so the next window can reopen at the same place.
  Settings.TargetFrmLeft = at.x();
  Settings.TargetFrmTop = at.y();
  TargetOpen = false;
  ReleaseToolbarButton(MainFormField::TargetButton);
  event->accept();  // hidden; the main window frees it
}

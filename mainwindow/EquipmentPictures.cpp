/*
 * Draws the equipment pictures of the setup and testing pages into fresh QImages. The helpers
 * paint the gun, the muzzle screens, the acoustic target and the dimension lines with one shared
 * QPainter, at fixed pixel positions set by the constants below. SetupEquipmentPicture picks what
 * to draw from the page number. TestingEquipmentPicture draws the same scene with slim screens and
 * no target or downrange screens. The gun is painted first, then the screens, the dashed bullet
 * path over their stands, and the dimension lines last.
 */
#include "EquipmentPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The barrel's fill ends here, and the bullet path starts two pixels past it.
constexpr int kMuzzle = 89;
constexpr int kScreen1 = 192;
constexpr int kScreen2 = 238;
constexpr int kScreen3 = 283;
constexpr int kTargetLeft = 569;
constexpr int kTargetRight = 677;
// The barrel spans y 63 to 68, so the bullet path at 66 runs through its middle.
constexpr int kBoreY = 66;
// The testing page's pictures, 285 pixels wide: screen 3 with its stand ends at 283.
constexpr int kTestScreen1 = kScreen1;
constexpr int kTestScreen2 = kScreen2;
constexpr int kTestScreen3 = 279;
// With this half width the last screen's head and foot span x 275 to 283.
constexpr int kTestScreenHalf = 4;

const QColor kInk(0x20, 0x28, 0x34);
const QColor kSteel(0x50, 0x58, 0x64);
const QColor kWood(0x8A, 0x5A, 0x2C);

void Gun(QPainter& p) {
  QPainterPath stock;
  stock.moveTo(4, 58);
  stock.lineTo(30, 60);
  stock.lineTo(34, 74);
  stock.lineTo(8, 84);
  stock.lineTo(4, 80);
  stock.closeSubpath();
  p.fillPath(stock, kWood);
  p.fillRect(QRect(30, 59, 26, 13), kSteel);           // receiver
  p.fillRect(QRect(56, 63, kMuzzle - 56, 6), kSteel);  // barrel to the muzzle
  p.fillRect(QRect(40, 72, 5, 9), kSteel);             // trigger guard
  p.setPen(QPen(kInk, 1));
  p.drawLine(kMuzzle, 58, kMuzzle, 74);
}

// A muzzle screen on its stand, `half` pixels either side of x at its widest.
void Screen(QPainter& p, int x, int half = 10) {
  // A wide screen (half 10) tapers from 20 pixels at y 34 to a 6-pixel neck at y 46; a slim one
  // narrows to 4 pixels.
  const int neck = half > 6 ? 3 : 2;
  QPolygon head;
  head << QPoint(x - half, 34) << QPoint(x + half, 34) << QPoint(x + neck, 46) << QPoint(x - neck, 46);
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(0xD8, 0xDC, 0xE0));
  p.drawPolygon(head);
  p.fillRect(QRect(x - 1, 46, 3, 52), kInk);
  // A wide screen gets a 17-pixel foot (2 * 8 + 1); a slim one gets a foot as wide as its head (9
  // pixels for half 4).
  const int foot = half > 6 ? 8 : half;
  p.fillRect(QRect(x - foot, 97, 2 * foot + 1, 3), kInk);
}

void Target(QPainter& p) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(QColor(0xF8, 0xF8, 0xF4));
  p.drawRect(QRect(kTargetLeft, 30, kTargetRight - kTargetLeft, 88));
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  p.setBrush(Qt::NoBrush);
  // The rings centre on x 623, halfway between 569 and 677, with radii 8, 18 and 28.
  const QPoint c((kTargetLeft + kTargetRight) / 2, 74);
  for (int r : {8, 18, 28}) p.drawEllipse(c, r, r);
  p.setBrush(QColor(0xC0, 0x20, 0x20));
  p.setPen(Qt::NoPen);
  for (QPoint m : {QPoint(kTargetLeft + 4, 34), QPoint(kTargetRight - 4, 34), QPoint(kTargetLeft + 4, 114),
                   QPoint(kTargetRight - 4, 114)})
    p.drawEllipse(m, 3, 3);
}

// A dimension line with arrow heads at both ends.
void Dimension(QPainter& p, int x1, int x2, int y) {
  p.setPen(QPen(kInk, 1));
  p.drawLine(x1, y, x2, y);
  p.drawLine(x1, y - 4, x1, y + 4);
  p.drawLine(x2, y - 4, x2, y + 4);
  // Each end gets a filled arrowhead from three vertical strokes, 3, 5 and 7 pixels tall, stepping
  // inward from the end mark.
  for (int i = 1; i <= 3; ++i) {
    p.drawLine(x1 + i, y - i, x1 + i, y + i);
    p.drawLine(x2 - i, y - i, x2 - i, y + i);
  }
}

}  // namespace

QImage SetupEquipmentPicture(int page, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Gun(p);
  // Pages 0 and 4 show only the gun. Screen 2 appears only on pages 1 to 3, and the target only on
  // pages 3 and 7. With a target, the bullet path stops at its left edge; otherwise it stops 8
  // pixels short of the image's right edge.
  const bool screens = page != 0 && page != 4;
  const bool three = page == 1 || page == 2 || page == 3;
  const bool target = page == 3 || page == 7;
  if (screens) {
    Screen(p, kScreen1);
    if (three) Screen(p, kScreen2);
    Screen(p, kScreen3);
    // The bullet's path.
    p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1, Qt::DashLine));
    p.drawLine(kMuzzle + 2, kBoreY, target ? kTargetLeft : width - 8, kBoreY);
    Dimension(p, kMuzzle, kScreen1, 112);
    // This line starts two pixels right of screen 1, so its arrowhead does not overlap the end of
    // the muzzle-to-screen-1 line.
    Dimension(p, kScreen1 + 2, kScreen3, 112);
  }
  if (page == 2 || page == 6) {
    // Pages 2 and 6 add two downrange screens at x 420 and 480.
    Screen(p, 420);
    Screen(p, 480);
  }
  if (target) {
    Target(p);
    // This line sits at y 22, above the screen heads that start at y 34, and runs from screen 2's
    // x position even on page 7, which has no screen 2.
    Dimension(p, kScreen2, kTargetLeft, 22);
    Dimension(p, kTargetLeft, kTargetRight, 126);
  }
  return image;
}

QImage TestingEquipmentPicture(int page, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Gun(p);
  const bool screens = page != 0 && page != 4;
  // Pages 0 and 4 return the gun alone, with no path and no dimension lines.
  if (!screens) return image;
  const bool three = page == 1 || page == 2 || page == 3;
  // Slim screens, the last one a few pixels inside the page's right edge; the dimension lines
  // span what the distance labels are centred on.
  Screen(p, kTestScreen1, kTestScreenHalf);
  if (three) Screen(p, kTestScreen2, kTestScreenHalf);
  Screen(p, kTestScreen3, kTestScreenHalf);
  p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1, Qt::DashLine));
  // There is no target here, so the path runs to 4 pixels inside the right edge.
  p.drawLine(kMuzzle + 2, kBoreY, width - 4, kBoreY);
  Dimension(p, kMuzzle, kTestScreen1, 112);
  Dimension(p, kTestScreen1 + 2, kTestScreen3, 112);
  return image;
}

/*
 * Draws on a QImage held by reference, with the public pen, brush and font fields choosing how
 * each call renders. One-pixel pens are plotted pixel by pixel through a dash pattern; wider pens,
 * ellipses, polygons and text go through a fresh QPainter per call. MoveTo, LineTo and TextOut
 * share the pen position, and styleStep_ carries the dash phase from line to line. CanvasView owns
 * an RGB32 image, paints it at its origin and passes mouse events to optional callbacks.
 */
#include "Canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>

namespace {

QColor ToQColor(Rgb c) {
  // Splits $RRGGBB into its three bytes; any bits above the low 24 are ignored.
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// On/off runs of the cosmetic pen styles, in pixels.
const std::vector<int>& DashPattern(PenStyle style) {
  // Solid and Clear both get this empty pattern, which PatternOn treats as always on; Clear lines
  // never reach it because LineTo skips them.
  static const std::vector<int> kSolid{};
  static const std::vector<int> kDash{18, 6};
  static const std::vector<int> kDot{3, 3};
  static const std::vector<int> kDashDot{9, 6, 3, 6};
  static const std::vector<int> kDashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PenStyle::Dash:
      return kDash;
    case PenStyle::Dot:
      return kDot;
    case PenStyle::DashDot:
      return kDashDot;
    case PenStyle::DashDotDot:
      return kDashDotDot;
    default:
      return kSolid;
  }
}

bool PatternOn(const std::vector<int>& pattern, int step) {
  if (pattern.empty()) return true;
  int period = 0;
  for (int v : pattern) period += v;
  // Example: DashDot has period 24; step 35 gives pos 11, past the 9-pixel dash and 2 into the
  // 6-pixel gap at odd index 1, so the pixel is off.
  int pos = step % period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pos < pattern[i]) return i % 2 == 0;
    pos -= pattern[i];
  }
  return true;
}

}  // namespace

QFont PointFont(const QString& family, int points, bool bold) {
  QFont f(family);
  // Points to pixels at 96 per inch, halves rounded up: 8 points gives (768 + 36) / 72 = 11
  // pixels, and never less than 1.
  f.setPixelSize(std::max(1, (points * 96 + 36) / 72));
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

Canvas::Canvas(QImage& image) : image_(image) {}

void Canvas::Plot(int x, int y, Rgb color) {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  // Alpha is forced opaque, so an ARGB32 image gets a fully opaque pixel; points off the image are
  // dropped.
  image_.setPixel(x, y, 0xFF000000u | color);
}

Rgb Canvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0;
  // Alpha is stripped; a point off the image reads as 0, the same as black.
  return image_.pixel(x, y) & 0xFFFFFFu;
}

void Canvas::Clear(Rgb color) {
  image_.fill(ToQColor(color));
}

void Canvas::ThinLine(int x1, int y1, int x2, int y2) {
  // Bresenham from (x1, y1) towards (x2, y2), stopping before the end point.
  const auto& pattern = DashPattern(penStyle);
  // dy is kept negative so that one error term serves all octants; comparing e2 with dy and dx
  // picks an x step, a y step or both.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    if (PatternOn(pattern, styleStep_)) Plot(x, y, penColor);
    // The step also advances on off pixels so gaps keep their length, and it is never reset, so a
    // polyline keeps its dash phase across segments.
    ++styleStep_;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Canvas::WideLine(int x1, int y1, int x2, int y2) {
  QPainter p(&image_);
  // Wide lines ignore penStyle's dashes and are always solid; the round caps reach past both end
  // points.
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(ToQColor(penColor), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(x1, y1, x2, y2);
}

void Canvas::LineTo(int x, int y) {
  if (penStyle != PenStyle::Clear) {
    if (penWidth <= 1)
      ThinLine(pen_.x(), pen_.y(), x, y);
    else
      WideLine(pen_.x(), pen_.y(), x, y);
  }
  // The pen moves even when the style is Clear, so a clear LineTo acts as MoveTo.
  pen_ = QPoint(x, y);
}

void Canvas::FillRect(int x1, int y1, int x2, int y2) {
  if (brushStyle == BrushStyle::Clear) return;
  // The box is clamped to the image with half-open bounds; an inverted or off-image box leaves l
  // >= r or t >= b and fills nothing.
  int l = std::max(0, std::min(x1, x2)), r = std::min(image_.width(), std::max(x1, x2));
  int t = std::max(0, std::min(y1, y2)), b = std::min(image_.height(), std::max(y1, y2));
  for (int y = t; y < b; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = l; x < r; ++x) line[x] = 0xFF000000u | brushColor;
  }
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // A box under one pixel wide or high draws nothing, not even its outline.
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  if (penStyle == PenStyle::Clear) {
    FillRect(x1, y1, x2, y2);
    return;
  }
  int w = std::max(1, penWidth);
  // Example: box 0..10 with w 2 fills 2..7 with the brush, and the four bands below paint rows and
  // columns 0..1 and 8..9 in the pen colour.
  FillRect(x1 + w, y1 + w, x2 - w, y2 - w);
  // The outline inside the box, w pixels thick.
  Rgb saved = brushColor;
  BrushStyle savedStyle = brushStyle;
  brushColor = penColor;
  brushStyle = BrushStyle::Solid;
  FillRect(x1, y1, x2, std::min(y2, y1 + w));
  FillRect(x1, std::max(y1, y2 - w), x2, y2);
  FillRect(x1, y1, std::min(x2, x1 + w), y2);
  FillRect(std::max(x1, x2 - w), y1, x2, y2);
  brushColor = saved;
  brushStyle = savedStyle;
}

void Canvas::SetUpShape(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing, false);
  // Width 0 is Qt's cosmetic one-pixel pen; shapes take only the pen colour, never its dash style.
  if (penStyle == PenStyle::Clear)
    p.setPen(Qt::NoPen);
  else
    p.setPen(QPen(ToQColor(penColor), penWidth <= 1 ? 0 : penWidth));
  if (brushStyle == BrushStyle::Clear)
    p.setBrush(Qt::NoBrush);
  else
    p.setBrush(ToQColor(brushColor));
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  QPainter p(&image_);
  SetUpShape(p);
  // The outline runs through the pixels x1..x2-1 and y1..y2-1.
  p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void Canvas::Polygon(const std::vector<QPoint>& points) {
  if (points.empty()) return;
  QPainter p(&image_);
  SetUpShape(p);
  // drawPolygon closes the outline and fills with QPainter's default odd-even rule.
  p.drawPolygon(points.data(), static_cast<int>(points.size()));
}

void Canvas::TextOut(int x, int y, const QString& text) {
  QPainter p(&image_);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(font);
  // The metrics are taken for the image as paint device, so widths match what the painter draws on
  // it.
  QFontMetrics fm(font, &image_);
  if (brushStyle == BrushStyle::Solid) {
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), ToQColor(brushColor));
  }
  p.setPen(ToQColor(fontColor));
  // drawText places the baseline, so the ascent shifts y from the cell top down to it.
  p.drawText(QPoint(x, y + fm.ascent()), text);
  // The pen ends after the text's advance, at the cell's top y.
  pen_ = QPoint(x + fm.horizontalAdvance(text), y);
}

int Canvas::TextWidth(const QString& text) const {
  return QFontMetrics(font, &image_).horizontalAdvance(text);
}

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the whole widget itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasView::ResizeImage(int width, int height, Rgb fill) {
  image_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  image_.fill(ToQColor(fill));
  // The widget takes the image's size, so mouse positions in widget coordinates are image pixels.
  setFixedSize(width, height);
  update();
}

void CanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The window colour fills any area the image does not cover.
  p.fillRect(rect(), palette().window());
  p.drawImage(0, 0, image_);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  // The callbacks run before the base handler, with positions in widget coordinates, which match
  // the image drawn at 0, 0.
  if (onMouseDown) onMouseDown(event->position().toPoint(), event->button());
  QWidget::mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (onDoubleClick) onDoubleClick(event->position().toPoint());
  QWidget::mouseDoubleClickEvent(event);
}

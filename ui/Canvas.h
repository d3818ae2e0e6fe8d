// Drawing on an image with the pixel rules of a classic desktop canvas:
// - a line from the pen position to (x, y) leaves out its end point;
// - a rectangle, a filled rectangle and an ellipse leave out their right and bottom edges
//   (the box x1..x2-1, y1..y2-1);
// - polygons include their border;
// - no antialiasing; pens of width 1 are cosmetic one-pixel pens;
// - text is placed by the top left corner of its cell and, with a solid brush, drawn on the
//   brush colour.
// Colours are $RRGGBB. Coordinates are whole pixels; callers round with RoundHalfEven.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cmath>
#include <functional>
#include <vector>

class QPainter;

using Rgb = unsigned int;  // $RRGGBB

// A value turned into a whole pixel: nearest, halves to even.
inline int RoundHalfEven(double v) {
  return static_cast<int>(std::nearbyint(v));
}

// A font sized in points at 96 pixels per inch, rounded as the desktop does.
QFont PointFont(const QString& family, int points, bool bold = false);

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
enum class BrushStyle { Solid, Clear };

class Canvas {
 public:
  // Draws on the image, which must outlive the canvas (format RGB32 or ARGB32).
  explicit Canvas(QImage& image);

  QImage& Image() { return image_; }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }

  Rgb penColor = 0x000000;
  int penWidth = 1;
  PenStyle penStyle = PenStyle::Solid;
  Rgb brushColor = 0xFFFFFF;
  BrushStyle brushStyle = BrushStyle::Solid;
  QFont font = PointFont("Liberation Sans", 8);
  Rgb fontColor = 0x000000;

  QPoint PenPos() const { return pen_; }
  void MoveTo(int x, int y) { pen_ = QPoint(x, y); }
  // From the pen position to (x, y), end point left out; the pen moves to (x, y).
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  // Fills x1..x2-1, y1..y2-1 with the brush, no outline.
  void FillRect(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Polygon(const std::vector<QPoint>& points);
  void TextOut(int x, int y, const QString& text);
  int TextWidth(const QString& text) const;

  Rgb Pixel(int x, int y) const;
  // The whole image in one colour.
  void Clear(Rgb color);

 private:
  void Plot(int x, int y, Rgb color);
  void ThinLine(int x1, int y1, int x2, int y2);
  void WideLine(int x1, int y1, int x2, int y2);
  // The painter of an outlined, filled shape: no antialiasing, the pen (none when clear, one
  // pixel up to a width of 1) and the brush (none when clear).
  void SetUpShape(QPainter& p) const;

  QImage& image_;
  QPoint pen_;
  int styleStep_ = 0;  // position in the dash pattern, carried from line to line
};

// A widget that shows an image kept as the canvas of a form's picture, at its natural size.
// Mouse presses, moves and double clicks come out as callbacks in image coordinates.
class CanvasView : public QWidget {
  Q_OBJECT
 public:
  explicit CanvasView(QWidget* parent = nullptr);

  QImage& Image() { return image_; }
  // A new white image of the given size; the widget takes that size too.
  void ResizeImage(int width, int height, Rgb fill = 0xFFFFFF);

  std::function<void(QPoint, Qt::MouseButton)> onMouseDown;
  std::function<void(QPoint)> onMouseMove;
  std::function<void(QPoint)> onDoubleClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

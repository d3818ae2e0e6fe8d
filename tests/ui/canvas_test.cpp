/*
 * Checks the drawing rules of Canvas on small white images: lines and rectangles leave out their
 * last column and row, drawing off the image is clipped, rounding goes half to even, and text
 * hangs below its given corner. The code page 1252 conversions are checked too. Each test builds
 * its own image, so no state passes between tests.
 */
#include "Canvas.h"

#include <gtest/gtest.h>

#include "Cp1252.h"
#include "GuiTestSupport.h"

namespace {

struct Board {
  QImage image{20, 20, QImage::Format_RGB32};
  Canvas c{image};
  Board() { c.Clear(0xFFFFFF); }
  // Counts the pixels of one colour; the mask drops the alpha byte an RGB32 pixel reads back with,
  // so a plain Rgb compares equal.
  int Count(Rgb color) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == color;
    return n;
  }
};

TEST(CanvasRules, LineLeavesOutItsEndPoint) {
  Board b;
  b.c.penColor = 0xFF0000;
  b.c.MoveTo(2, 5);
  b.c.LineTo(8, 5);
  EXPECT_EQ(b.c.Pixel(2, 5), 0xFF0000u);
  EXPECT_EQ(b.c.Pixel(7, 5), 0xFF0000u);
  EXPECT_EQ(b.c.Pixel(8, 5), 0xFFFFFFu);
  // From x 2 to 8 the line covers x 2 to 7, which is six pixels, and the pen then stands on the
  // end point it left out.
  EXPECT_EQ(b.Count(0xFF0000), 6);
  EXPECT_EQ(b.c.PenPos(), QPoint(8, 5));
  // A diagonal too, and a line of no length draws nothing.
  b.c.MoveTo(0, 0);
  b.c.LineTo(4, 4);
  EXPECT_EQ(b.c.Pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(b.c.Pixel(4, 4), 0xFFFFFFu);
  b.c.LineTo(4, 4);
  EXPECT_EQ(b.c.Pixel(4, 4), 0xFFFFFFu);
}

TEST(CanvasRules, RectangleLeavesOutRightAndBottomEdges) {
  Board b;
  b.c.penColor = 0x000000;
  b.c.brushColor = 0x00FF00;
  b.c.Rectangle(2, 3, 7, 9);
  EXPECT_EQ(b.c.Pixel(2, 3), 0x000000u);  // outline corners
  EXPECT_EQ(b.c.Pixel(6, 8), 0x000000u);
  EXPECT_EQ(b.c.Pixel(7, 8), 0xFFFFFFu);  // right edge left out
  EXPECT_EQ(b.c.Pixel(6, 9), 0xFFFFFFu);  // bottom edge left out
  EXPECT_EQ(b.c.Pixel(3, 4), 0x00FF00u);  // inside
  // The outline takes columns 2 to 6 and rows 3 to 8, so the fill covers columns 3 to 5 and rows 4
  // to 7: 3 by 4 pixels.
  EXPECT_EQ(b.Count(0x00FF00), 3 * 4);
  Board f;
  f.c.brushColor = 0x0000FF;
  f.c.FillRect(1, 1, 4, 3);
  // FillRect has no outline: (1, 1, 4, 3) covers columns 1 to 3 and rows 1 to 2, six pixels.
  EXPECT_EQ(f.Count(0x0000FF), 6);
  EXPECT_EQ(f.c.Pixel(4, 1), 0xFFFFFFu);
}

TEST(CanvasRules, DrawingOutsideTheImageIsClipped) {
  Board b;
  b.c.MoveTo(-100, 10);
  b.c.LineTo(100, 10);
  b.c.FillRect(-5, -5, 3, 3);
  b.c.Rectangle(15, 15, 40, 40);
  EXPECT_EQ(b.c.Pixel(0, 10), 0x000000u);
  EXPECT_EQ(b.c.Pixel(19, 10), 0x000000u);
  // A pixel asked for outside the image reads back as 0, not as the white of the cleared image.
  EXPECT_EQ(b.c.Pixel(-1, 10), 0u);
}

TEST(CanvasRules, RoundingIsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.51), 3);
}

TEST(CanvasRules, TextSitsBelowItsTopLeftCorner) {
  QImage image(60, 30, QImage::Format_RGB32);
  Canvas c(image);
  c.Clear(0xFFFFFF);
  c.brushStyle = BrushStyle::Clear;
  c.TextOut(5, 10, "Hg");
  int top = 30, left = 60;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        top = std::min(top, y);
        left = std::min(left, x);
      }
  // The ink starts at or below the given row 10, and fewer than four rows under it.
  EXPECT_GE(top, 10);
  EXPECT_LT(top, 14);
  EXPECT_GE(left, 5);
  EXPECT_GT(c.TextWidth("Hg"), 5);
  SaveSnapshot(image, "canvas_text");
}

TEST(Cp1252Text, RoundTripsAndMapsTheHighRange) {
  std::string bytes;
  for (int i = 1; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(ToCp1252(FromCp1252(bytes)), bytes);
  EXPECT_EQ(FromCp1252("\x80"), QString(QChar(0x20AC)));
  EXPECT_EQ(FromCp1252("\xB0"), QString(QChar(0xB0)));
  EXPECT_EQ(ToCp1252(QString(QChar(0x4E2D))), "?");
}

}  // namespace

// The report canvas: a page measured in inches from the top left corner of the paper, y growing
// downwards, with the drawing operations the report pages use: fonts, pens, brushes, tab stops
// with justification, margins, border lines and shade, printing of texts into the tabs, a line
// position (the baseline of the current line), lines, ellipses, bitmaps, text widths and new
// pages.
//
// The canvas keeps the state and lays the texts out; what it draws goes as simple items (a text
// at a position, a line, a filled box ...) to a ReportSurface. Every text is measured by one
// ReportTextMetric, so a report takes the same layout decisions whatever it is drawn on.
// No Qt here: texts are Windows-1252 as the records hold them.
#pragma once

#include <memory>
#include <string>
#include <vector>

using RptColor = unsigned int;  // $RRGGBB

inline constexpr RptColor kRptBlack = 0x000000;
inline constexpr RptColor kRptWhite = 0xFFFFFF;
inline constexpr RptColor kRptSilver = 0xC0C0C0;
inline constexpr RptColor kRptBlue = 0x0000FF;
inline constexpr RptColor kRptRed = 0xFF0000;

enum class TabJustify { Left, Center, Right };

// Position of a tab that starts right after the previous one.
inline constexpr double kTabAfterPrevious = -32768;

// Border lines of a tab, as bits.
inline constexpr int kBoxLeft = 1;
inline constexpr int kBoxRight = 2;
inline constexpr int kBoxTop = 4;
inline constexpr int kBoxBottom = 8;

struct ReportFont {
  std::string name = "Arial";  // the face the report asks for; the surface maps it to a font it has
  double size = 10;            // points
  bool bold = false;
  bool strikeOut = false;
  RptColor color = kRptBlack;
  bool operator==(const ReportFont&) const = default;
};

struct ReportPen {
  RptColor color = kRptBlack;
  double width = 0.01;  // inches; the surface draws at least one device pixel
  bool operator==(const ReportPen&) const = default;
};

struct ReportBrush {
  RptColor color = kRptWhite;
  bool solid = false;  // false: no fill
  bool operator==(const ReportBrush&) const = default;
};

// Widths and heights of texts in inches.
class ReportTextMetric {
 public:
  virtual ~ReportTextMetric() = default;
  virtual double TextWidth(const std::string& text, const ReportFont& font) const = 0;
  // Above the baseline, below it, and from line to line.
  virtual double Ascent(const ReportFont& font) const = 0;
  virtual double Descent(const ReportFont& font) const = 0;
  virtual double LineHeight(const ReportFont& font) const = 0;
};

// A picture handed to the canvas (the logo); the surface that draws it knows its real type.
class ReportImage {
 public:
  virtual ~ReportImage() = default;
  virtual int PixelWidth() const = 0;
  virtual int PixelHeight() const = 0;
};

// Where the canvas puts what it draws.
class ReportSurface {
 public:
  virtual ~ReportSurface() = default;
  virtual void BeginPage(double width, double height) = 0;
  // A text whose left end is at x and whose baseline is at y.
  virtual void Text(double x, double y, const std::string& text, const ReportFont& font) = 0;
  virtual void Line(double x1, double y1, double x2, double y2, const ReportPen& pen) = 0;
  virtual void Ellipse(double x1, double y1, double x2, double y2, const ReportPen& pen,
                       const ReportBrush& brush) = 0;
  // A box filled with the colour, no outline (tab shading).
  virtual void FillRect(double x1, double y1, double x2, double y2, RptColor color) = 0;
  virtual void Image(double x1, double y1, double x2, double y2,
                     std::shared_ptr<const ReportImage> image) = 0;
};

struct ReportTab {
  double left = 0;  // inches from the page's left edge
  TabJustify justify = TabJustify::Left;
  double width = 0;
  double margin = 0.03;  // inches
  int lines = 0;         // kBox* bits
  int shade = 0;         // percent of the shade colour
};

// A shade of p percent of a colour: each channel c becomes c + (100 - p) % of (255 - c).
RptColor ShadeColor(RptColor base, int percent);

class ReportCanvas {
 public:
  ReportCanvas(ReportSurface& surface, const ReportTextMetric& metric, double pageWidth, double pageHeight);
  virtual ~ReportCanvas() = default;
  ReportCanvas(const ReportCanvas&) = delete;
  ReportCanvas& operator=(const ReportCanvas&) = delete;

  double PageWidth() const { return pageWidth_; }
  double PageHeight() const { return pageHeight_; }
  const ReportTextMetric& Metric() const { return metric_; }

  // Margins of the printable area (the report sets them all to 0).
  virtual void SetMargins(double left, double top, double right, double bottom);
  double LeftMargin() const { return left_; }
  double TopMargin() const { return top_; }
  double RightMargin() const { return right_; }
  double BottomMargin() const { return bottom_; }

  // Font face and size; the colour goes back to black and the style to plain.
  virtual void SetFont(const std::string& name, double points);
  virtual void SetBold(bool on);
  virtual void SetStrikeOut(bool on);
  const ReportFont& Font() const { return font_; }

  // A negative width -n is n hundredths of an inch; a positive one n points.
  virtual void SetPen(RptColor color, int width);
  virtual void SetBrush(RptColor color, bool solid);
  const ReportPen& Pen() const { return pen_; }
  const ReportBrush& Brush() const { return brush_; }

  virtual void ClearTabs();
  // position in inches or kTabAfterPrevious; margin in hundredths of an inch; lines kBox* bits;
  // shade in percent.
  virtual void SetTab(double position, TabJustify justify, double width, int margin, int lines, int shade);
  virtual void SetTabShadeColor(RptColor color);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  const ReportTab& Tab(int k) const { return tabs_.at(static_cast<std::size_t>(k - 1)); }  // 1-based
  // The width of tab k (1-based) minus twice its margin; 0 for a tab that does not exist.
  virtual double TabTextWidth(int k) const;

  // Prints the text on the current line: each tab character moves to the next tab, and the text
  // after it is placed in that tab by its justification; text before the first tab character
  // (or past the last tab) follows the previous text.
  virtual void Print(const std::string& text);
  // Print, then a line end.
  virtual void PrintLn(const std::string& text);
  // Moves to the next line: the line position goes down by the current font's line height, and
  // the next text starts at the left margin and the first tab.
  virtual void NewLine();
  // One text centred on x on the current line.
  virtual void PrintCenter(const std::string& text, double x);

  // The line position: the baseline of the current line.
  virtual double LinePos() const { return y_; }
  virtual void SetLinePos(double y);
  double LineHeight() const { return metric_.LineHeight(font_); }

  virtual void MoveTo(double x, double y);
  virtual void LineTo(double x, double y);
  virtual void Ellipse(double x1, double y1, double x2, double y2);
  virtual void PrintBitmapRect(double x1, double y1, double x2, double y2,
                               std::shared_ptr<const ReportImage> image);

  // Width of the text in the current font.
  virtual double TextWidth(const std::string& text) const;

  // Ends the page; the engine starts the next one and calls the page event again.
  virtual void NewPage();
  // For the engine: starts a page (line position at the top line, tabs and font as they are).
  void StartPage();
  // For the engine: whether the page code asked for another page; clears the request.
  bool TakeNewPageRequest();
  int PageNumber() const { return page_; }

 private:
  void PlaceInTab(const std::string& text);
  void PlaceAtCursor(const std::string& text);
  void DrawTabFrame(const ReportTab& tab);

  ReportSurface& surface_;
  const ReportTextMetric& metric_;
  double pageWidth_, pageHeight_;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  ReportFont font_;
  ReportPen pen_;
  ReportBrush brush_;
  std::vector<ReportTab> tabs_;
  RptColor shadeColor_ = kRptWhite;
  double x_ = 0, y_ = 0;
  int nextTab_ = 0;  // index of the tab the next tab character moves to
  double penX_ = 0, penY_ = 0;
  bool newPageRequested_ = false;
  int page_ = 0;
};

/*
 * Holds the page's drawing state (margins, font, pen, brush, tab stops, the cursor x_/y_ and the
 * pen position) and turns report calls into simple items for the ReportSurface, measuring every
 * text with the one ReportTextMetric. Print splits a text at tab characters: the first part
 * follows the cursor, and each later part goes through PlaceInTab into the next tab, which draws
 * that tab's shade and border lines and places the text by its justification. NewLine, SetLinePos
 * and StartPage all send x_ back to the left margin and nextTab_ back to the first tab. NewPage
 * only sets a flag, which the engine reads with TakeNewPageRequest before it calls StartPage.
 */
#include "ReportCanvas.h"

#include <algorithm>

// Mixes each channel towards white with rounding to the nearest unit; percent 100 keeps the base,
// 0 gives white. Example: black at 25 percent gives 0 + (75 * 255 + 50) / 100 = 191 per channel.
RptColor ShadeColor(RptColor base, int percent) {
  percent = std::clamp(percent, 0, 100);
  auto channel = [&](int shift) {
    const int c = static_cast<int>((base >> shift) & 0xFF);
    const int v = c + ((100 - percent) * (255 - c) + 50) / 100;
    return static_cast<RptColor>(std::clamp(v, 0, 255)) << shift;
  };
  // Only bits 0 to 23 of base are read, so anything above the three channels is dropped.
  return channel(16) | channel(8) | channel(0);
}

ReportCanvas::ReportCanvas(ReportSurface& surface, const ReportTextMetric& metric, double pageWidth,
                           double pageHeight)
    : surface_(surface), metric_(metric), pageWidth_(pageWidth), pageHeight_(pageHeight) {}

void ReportCanvas::SetMargins(double left, double top, double right, double bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

void ReportCanvas::SetFont(const std::string& name, double points) {
  // The whole font is reset first, so bold, strike-out and colour go back to their defaults.
  font_ = ReportFont{};
  font_.name = name;
  font_.size = points;
}

void ReportCanvas::SetBold(bool on) {
  font_.bold = on;
}

void ReportCanvas::SetStrikeOut(bool on) {
  font_.strikeOut = on;
}

void ReportCanvas::SetPen(RptColor color, int width) {
  pen_.color = color;
  // Example: -5 gives 0.05 inch, and 72 gives 72 / 72 = 1 inch; 0 gives a width of 0.
  pen_.width = width < 0 ? -width / 100.0 : width / 72.0;
}

void ReportCanvas::SetBrush(RptColor color, bool solid) {
  brush_.color = color;
  brush_.solid = solid;
}

void ReportCanvas::ClearTabs() {
  tabs_.clear();
  nextTab_ = 0;
}

void ReportCanvas::SetTab(double position, TabJustify justify, double width, int margin, int lines,
                          int shade) {
  ReportTab tab;
  // A following tab starts at the right edge of the last tab set, or at the left margin when there
  // is none; e.g. a tab at 1.0 that is 0.5 wide puts the next one at 1.5.
  if (position == kTabAfterPrevious)
    tab.left = tabs_.empty() ? left_ : tabs_.back().left + tabs_.back().width;
  else
    tab.left = position;
  tab.justify = justify;
  tab.width = width;
  // Example: a margin of 3 becomes 0.03 inch on each side of the text.
  tab.margin = margin / 100.0;
  tab.lines = lines;
  tab.shade = shade;
  tabs_.push_back(tab);
}

void ReportCanvas::SetTabShadeColor(RptColor color) {
  shadeColor_ = color;
}

double ReportCanvas::TabTextWidth(int k) const {
  // k is 1-based, as in Tab(); out of range gives 0 instead of throwing from at().
  if (k < 1 || k > TabCount()) return 0;
  const ReportTab& t = Tab(k);
  return t.width - 2 * t.margin;
}

double ReportCanvas::TextWidth(const std::string& text) const {
  return metric_.TextWidth(text, font_);
}

void ReportCanvas::DrawTabFrame(const ReportTab& tab) {
  // The box spans a whole line: from line height minus descent above the baseline down to descent
  // below it.
  const double top = y_ - (metric_.LineHeight(font_) - metric_.Descent(font_));
  const double bottom = y_ + metric_.Descent(font_);
  const double right = tab.left + tab.width;
  // The shade is filled before the border lines so that it does not cover them.
  if (tab.shade > 0) surface_.FillRect(tab.left, top, right, bottom, ShadeColor(shadeColor_, tab.shade));
  if (tab.lines & kBoxLeft) surface_.Line(tab.left, top, tab.left, bottom, pen_);
  if (tab.lines & kBoxRight) surface_.Line(right, top, right, bottom, pen_);
  if (tab.lines & kBoxTop) surface_.Line(tab.left, top, right, top, pen_);
  if (tab.lines & kBoxBottom) surface_.Line(tab.left, bottom, right, bottom, pen_);
}

void ReportCanvas::PlaceAtCursor(const std::string& text) {
  if (text.empty()) return;
  surface_.Text(x_, y_, text, font_);
  x_ += metric_.TextWidth(text, font_);
}

void ReportCanvas::PlaceInTab(const std::string& text) {
  // Also reached when no tabs are set at all.
  if (nextTab_ >= TabCount()) {
    // Past the last tab the text follows what was printed before.
    PlaceAtCursor(text);
    return;
  }
  // nextTab_ advances even for an empty part, so "\t\tX" leaves the first tab empty but framed and
  // puts X in the second.
  const ReportTab& tab = tabs_[static_cast<std::size_t>(nextTab_++)];
  DrawTabFrame(tab);
  const double w = metric_.TextWidth(text, font_);
  double x = tab.left + tab.margin;
  switch (tab.justify) {
    case TabJustify::Left:
      break;
    case TabJustify::Right:
      // Example: a tab at 2.0 that is 1.0 wide with margin 0.03, holding a 0.4 wide text, gives x
      // = 2.57.
      x = tab.left + tab.width - tab.margin - w;
      break;
    case TabJustify::Center:
      // Centring uses the whole tab width and ignores the margin.
      x = tab.left + (tab.width - w) / 2;
      break;
  }
  // An empty part draws nothing, but its frame is already drawn and the cursor still moves to x.
  if (!text.empty()) surface_.Text(x, y_, text, font_);
  x_ = x + w;
}

void ReportCanvas::Print(const std::string& text) {
  std::size_t start = 0;
  bool inTab = false;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    // Example: "A\tB\t" places "A" at the cursor, "B" in the next tab, and "" in the tab after it.
    const std::string part = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (inTab)
      PlaceInTab(part);
    else
      PlaceAtCursor(part);
    if (tab == std::string::npos) break;
    start = tab + 1;
    inTab = true;
  }
}

void ReportCanvas::PrintLn(const std::string& text) {
  Print(text);
  NewLine();
}

void ReportCanvas::NewLine() {
  y_ += metric_.LineHeight(font_);
  x_ = left_;
  nextTab_ = 0;
}

void ReportCanvas::PrintCenter(const std::string& text, double x) {
  const double w = metric_.TextWidth(text, font_);
  // Leaves nextTab_ as it is; the cursor ends at the right end of the text.
  surface_.Text(x - w / 2, y_, text, font_);
  x_ = x + w / 2;
}

void ReportCanvas::SetLinePos(double y) {
  y_ = y;
  x_ = left_;
  nextTab_ = 0;
}

void ReportCanvas::MoveTo(double x, double y) {
  penX_ = x;
  penY_ = y;
}

void ReportCanvas::LineTo(double x, double y) {
  // The line starts where the last MoveTo or LineTo left the pen, and LineTo calls can be chained.
  surface_.Line(penX_, penY_, x, y, pen_);
  penX_ = x;
  penY_ = y;
}

void ReportCanvas::Ellipse(double x1, double y1, double x2, double y2) {
  surface_.Ellipse(x1, y1, x2, y2, pen_, brush_);
}

void ReportCanvas::PrintBitmapRect(double x1, double y1, double x2, double y2,
                                   std::shared_ptr<const ReportImage> image) {
  // A null image draws nothing.
  if (image) surface_.Image(x1, y1, x2, y2, std::move(image));
}

void ReportCanvas::NewPage() {
  // Nothing is drawn here; the engine acts on the flag once the page code returns.
  newPageRequested_ = true;
}

void ReportCanvas::StartPage() {
  // page_ counts the pages started, so the first page is 1.
  ++page_;
  surface_.BeginPage(pageWidth_, pageHeight_);
  x_ = left_;
  // The first baseline lies one line height of the current font below the top margin.
  y_ = top_ + metric_.LineHeight(font_);
  nextTab_ = 0;
}

bool ReportCanvas::TakeNewPageRequest() {
  const bool r = newPageRequested_;
  newPageRequested_ = false;
  return r;
}

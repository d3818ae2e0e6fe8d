/*
 * Records each surface call as a ReportItem on the page last begun, so that one layout can be read
 * back or replayed in drawing order. BeginPage appends a page. PageText and FindText read the
 * texts of a page and answer empty or null for a page number past the end.
 */
#include "ReportDocument.h"

ReportPage& ReportDocument::Current() {
  // A drawing call made before any BeginPage goes onto a default 8.5 by 11 page.
  if (pages.empty()) pages.emplace_back();
  return pages.back();
}

void ReportDocument::BeginPage(double width, double height) {
  ReportPage p;
  p.width = width;
  p.height = height;
  // Items drawn after this call go onto the new page, because Current() returns the last page.
  pages.push_back(std::move(p));
}

void ReportDocument::Text(double x, double y, const std::string& text, const ReportFont& font) {
  ReportItem it;
  it.kind = ReportItem::Text;
  it.x1 = x;
  it.y1 = y;
  it.text = text;
  it.font = font;
  Current().items.push_back(std::move(it));
}

void ReportDocument::Line(double x1, double y1, double x2, double y2, const ReportPen& pen) {
  ReportItem it;
  it.kind = ReportItem::Line;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  it.pen = pen;
  Current().items.push_back(std::move(it));
}

void ReportDocument::Ellipse(double x1, double y1, double x2, double y2, const ReportPen& pen,
                             const ReportBrush& brush) {
  ReportItem it;
  it.kind = ReportItem::Ellipse;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  it.pen = pen;
  it.brush = brush;
  Current().items.push_back(std::move(it));
}

void ReportDocument::FillRect(double x1, double y1, double x2, double y2, RptColor color) {
  ReportItem it;
  it.kind = ReportItem::FillRect;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  it.color = color;
  Current().items.push_back(std::move(it));
}

void ReportDocument::Image(double x1, double y1, double x2, double y2,
                           std::shared_ptr<const ReportImage> image) {
  ReportItem it;
  it.kind = ReportItem::Image;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  // The document shares ownership of the image, so it outlives the caller's pointer.
  it.image = std::move(image);
  Current().items.push_back(std::move(it));
}

std::string ReportDocument::PageText(std::size_t page) const {
  std::string out;
  // A page number past the end gives an empty string.
  if (page >= pages.size()) return out;
  for (const ReportItem& it : pages[page].items)
    if (it.kind == ReportItem::Text) out += it.text + "\n";
  return out;
}

const ReportItem* ReportDocument::FindText(std::size_t page, const std::string& text) const {
  if (page >= pages.size()) return nullptr;
  for (const ReportItem& it : pages[page].items)
    if (it.kind == ReportItem::Text && it.text == text) return &it;
  return nullptr;
}

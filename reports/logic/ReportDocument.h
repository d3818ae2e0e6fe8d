// A report as drawn: its pages, each a list of the items the canvas put on it, in inches. The
// engine draws every report into a document first and then hands the same document to the
// preview, the printer or the PDF file, so all three show one layout. Tests read it back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ReportCanvas.h"

struct ReportItem {
  enum Kind { Text, Line, Ellipse, FillRect, Image };
  Kind kind = Text;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Text: the left end of its baseline in (x1, y1)
  std::string text;
  ReportFont font;
  ReportPen pen;
  ReportBrush brush;
  RptColor color = kRptBlack;
  std::shared_ptr<const ReportImage> image;
};

struct ReportPage {
  double width = 8.5, height = 11;
  std::vector<ReportItem> items;
};

class ReportDocument : public ReportSurface {
 public:
  std::vector<ReportPage> pages;

  void BeginPage(double width, double height) override;
  void Text(double x, double y, const std::string& text, const ReportFont& font) override;
  void Line(double x1, double y1, double x2, double y2, const ReportPen& pen) override;
  void Ellipse(double x1, double y1, double x2, double y2, const ReportPen& pen,
               const ReportBrush& brush) override;
  void FillRect(double x1, double y1, double x2, double y2, RptColor color) override;
  void Image(double x1, double y1, double x2, double y2, std::shared_ptr<const ReportImage> image) override;

  // The texts of a page joined in drawing order, one per line (for tests and the status).
  std::string PageText(std::size_t page) const;
  // The first text item on the page equal to text; null when none.
  const ReportItem* FindText(std::size_t page, const std::string& text) const;

 private:
  ReportPage& Current();
};

// The report on Qt: the fonts of the report faces, the reference device every text is measured
// on, pictures, and drawing a document's pages with a QPainter (preview, printer, PDF file).
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "ReportDocument.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

// The installed face of a report face: Arial -> Liberation Sans, Times New Roman -> Liberation
// Serif, Courier New -> Liberation Mono; any other name as it is.
QString ReportFontFamily(const std::string& face);
// The font of a report font, sized in points, without hinting (so widths scale with the size).
QFont ReportQFont(const ReportFont& font);

// Text widths and heights measured on one reference device (1200 dots per inch) whatever the
// report is drawn on.
class QtReportMetric : public ReportTextMetric {
 public:
  QtReportMetric();
  double TextWidth(const std::string& text, const ReportFont& font) const override;
  double Ascent(const ReportFont& font) const override;
  double Descent(const ReportFont& font) const override;
  double LineHeight(const ReportFont& font) const override;

  static constexpr int kReferenceDpi = 1200;

 private:
  QImage reference_;
};

// The one metric of the program's reports.
const QtReportMetric& ReportMetric();

class QtReportImage : public ReportImage {
 public:
  explicit QtReportImage(QImage image) : image_(std::move(image)) {}
  int PixelWidth() const override { return image_.width(); }
  int PixelHeight() const override { return image_.height(); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// A bitmap file as a report picture; null when it cannot be read.
std::shared_ptr<const ReportImage> LoadReportImage(const std::string& file);

// Draws the page onto a painter whose device has the given resolution; the page's top left
// corner is at the painter's origin (the device's paper corner).
void PaintReportPage(QPainter& painter, const ReportPage& page, double dpiX, double dpiY);
// Every page of the document onto a paged device (printer or PDF writer) that the painter was
// begun on; false when the device refused a new page. `onPage` hears the number of each page
// (within its copy) before it is painted.
bool PaintReportPages(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int copies = 1,
                      const std::function<void(int)>& onPage = {});

struct PdfInformation {
  std::string Title, Creator, Author, Subject, KeyWords, Producer;
};

// The document as PDF file contents, with the title and creator of the information and no
// producer; empty with a reason when it could not be made. `onPage` as with PaintReportPages.
QByteArray RenderReportPdf(const ReportDocument& doc, const PdfInformation& info, QString* reason = nullptr,
                           const std::function<void(int)>& onPage = {});
// Empties the producer string of a PDF's document information without moving any byte.
void BlankPdfProducer(QByteArray& pdf);

/*
 * Maps report fonts to installed faces, measures text on one off-screen reference image, and
 * paints the items of a report document's pages through a QPainter. Layout is decided in inches
 * from QtReportMetric's fixed resolution, so it does not depend on the device later drawn on;
 * PaintReportPage then scales each item's inch coordinates by that device's dots per inch.
 * PaintReportPages walks the pages once per copy on a paged device. RenderReportPdf drives that
 * onto a QPdfWriter in memory and then edits the finished bytes with BlankPdfProducer.
 */
#include "ReportPainter.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "Cp1252.h"

QString ReportFontFamily(const std::string& face) {
  if (face == "Arial") return QStringLiteral("Liberation Sans");
  if (face == "Times New Roman") return QStringLiteral("Liberation Serif");
  if (face == "Courier New") return QStringLiteral("Liberation Mono");
  return QString::fromStdString(face);
}

QFont ReportQFont(const ReportFont& font) {
  QFont f(ReportFontFamily(font.name));
  f.setPointSizeF(font.size);
  f.setBold(font.bold);
  f.setStrikeOut(font.strikeOut);
  // Unhinted outline glyphs keep advances proportional to the point size, so widths measured at
  // 1200 dpi match what a preview or printer at another resolution draws.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

namespace {
constexpr double kMetersPerInch = 0.0254;
}

// The small image serves only as a paint device whose dots per meter carry the reference
// resolution, which QFontMetricsF uses to turn points into pixels; with 1200 dpi, dpm is
// round(1200 / 0.0254) = 47244.
QtReportMetric::QtReportMetric() : reference_(8, 8, QImage::Format_RGB32) {
  const int dpm = static_cast<int>(std::lround(kReferenceDpi / kMetersPerInch));
  reference_.setDotsPerMeterX(dpm);
  reference_.setDotsPerMeterY(dpm);
}

double QtReportMetric::TextWidth(const std::string& text, const ReportFont& font) const {
  QFontMetricsF fm(ReportQFont(font), &reference_);
  // Pixels on the reference device divided by its dots per inch give inches; the text is converted
  // from code page 1252 before measuring, as it is before drawing.
  return fm.horizontalAdvance(FromCp1252(text)) / kReferenceDpi;
}

double QtReportMetric::Ascent(const ReportFont& font) const {
  QFontMetricsF fm(ReportQFont(font), &reference_);
  return fm.ascent() / kReferenceDpi;
}

double QtReportMetric::Descent(const ReportFont& font) const {
  QFontMetricsF fm(ReportQFont(font), &reference_);
  return fm.descent() / kReferenceDpi;
}

double QtReportMetric::LineHeight(const ReportFont& font) const {
  QFontMetricsF fm(ReportQFont(font), &reference_);
  return fm.lineSpacing() / kReferenceDpi;
}

const QtReportMetric& ReportMetric() {
  // Built once on the first call; every report measures with this one instance.
  static const QtReportMetric metric;
  return metric;
}

std::shared_ptr<const ReportImage> LoadReportImage(const std::string& file) {
  QImage image;
  if (!image.load(QString::fromLocal8Bit(file.c_str())) || image.isNull()) return nullptr;
  return std::make_shared<QtReportImage>(std::move(image));
}

namespace {

// The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; 0x800000
// gives red 128, green 0, blue 0.
QColor ToQColor(RptColor c) {
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

QPen ToQPen(const ReportPen& pen, double dpi) {
  QPen p(ToQColor(pen.color));
  // Widths are inches scaled by the horizontal resolution and never below one device pixel, so a
  // zero width still draws; 0.005 inch at 600 dpi is 3 pixels.
  p.setWidthF(std::max(1.0, pen.width * dpi));
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

}  // namespace

// The save and restore around the loop leave the caller's pen, brush, font and hints as they were.
void PaintReportPage(QPainter& painter, const ReportPage& page, double dpiX, double dpiY) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  auto X = [&](double x) { return x * dpiX; };
  auto Y = [&](double y) { return y * dpiY; };
  for (const ReportItem& it : page.items) {
    switch (it.kind) {
      case ReportItem::Text: {
        QFont f = ReportQFont(it.font);
        painter.setFont(f);
        painter.setPen(ToQColor(it.font.color));
        // Drawing at a point puts the text's baseline at y1, not its top.
        painter.drawText(QPointF(X(it.x1), Y(it.y1)), FromCp1252(it.text));
        break;
      }
      case ReportItem::Line:
        painter.setPen(ToQPen(it.pen, dpiX));
        painter.drawLine(QPointF(X(it.x1), Y(it.y1)), QPointF(X(it.x2), Y(it.y2)));
        break;
      case ReportItem::Ellipse:
        painter.setPen(ToQPen(it.pen, dpiX));
        painter.setBrush(it.brush.solid ? QBrush(ToQColor(it.brush.color)) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QRectF(QPointF(X(it.x1), Y(it.y1)), QPointF(X(it.x2), Y(it.y2))));
        painter.setBrush(Qt::NoBrush);
        break;
      case ReportItem::FillRect:
        painter.fillRect(QRectF(QPointF(X(it.x1), Y(it.y1)), QPointF(X(it.x2), Y(it.y2))),
                         ToQColor(it.color));
        break;
      case ReportItem::Image: {
        // A picture that is not a QtReportImage is skipped without drawing anything.
        auto* img = dynamic_cast<const QtReportImage*>(it.image.get());
        if (img)
          painter.drawImage(QRectF(QPointF(X(it.x1), Y(it.y1)), QPointF(X(it.x2), Y(it.y2))), img->Image());
        break;
      }
    }
  }
  painter.restore();
}

bool PaintReportPages(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int copies,
                      const std::function<void(int)>& onPage) {
  bool first = true;
  copies = std::max(1, copies);
  for (int c = 0; c < copies; ++c) {
    int number = 0;
    for (const ReportPage& page : doc.pages) {
      // The very first page uses the page the device opened when the painter began; every later
      // page, including the first of each further copy, asks for a new one, and a refusal ends
      // with false.
      if (!first && !device.newPage()) return false;
      first = false;
      // The number restarts at 1 for each copy.
      if (onPage) onPage(++number);
      // Paper coordinates: the device's origin may sit at its printable area.
      const QPageLayout layout = device.pageLayout();
      const QRectF paint = layout.paintRectPixels(device.logicalDpiX());
      const QRectF full = layout.fullRectPixels(device.logicalDpiX());
      painter.save();
      // Item coordinates are measured from the paper corner, while the device may put its origin
      // at the printable area; with a 0.25 inch left margin at 600 dpi, paint.left() is 150 and
      // full.left() 0, so the painter shifts by -150 pixels.
      painter.translate(full.left() - paint.left(), full.top() - paint.top());
      PaintReportPage(painter, page, device.logicalDpiX(), device.logicalDpiY());
      painter.restore();
    }
  }
  return true;
}

QByteArray RenderReportPdf(const ReportDocument& doc, const PdfInformation& info, QString* reason,
                           const std::function<void(int)>& onPage) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(QtReportMetric::kReferenceDpi);
    writer.setTitle(FromCp1252(info.Title));
    writer.setCreator(FromCp1252(info.Creator));
    // Every page gets this one layout, taken from the first page, or 8.5 by 11 inches when there
    // are no pages.
    const double w = doc.pages.empty() ? 8.5 : doc.pages.front().width;
    const double h = doc.pages.empty() ? 11 : doc.pages.front().height;
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Inch), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&writer)) {
      if (reason) *reason = QStringLiteral("the PDF writer could not start");
      // An empty array is what callers take as failure, with the reason beside it.
      return {};
    }
    const bool ok = PaintReportPages(painter, writer, doc, 1, onPage);
    painter.end();
    if (!ok) {
      if (reason) *reason = QStringLiteral("the PDF writer refused a page");
      return {};
    }
  }
  buffer.close();
  BlankPdfProducer(bytes);
  return bytes;
}

void BlankPdfProducer(QByteArray& pdf) {
  // The writer names itself as the producer in the document information; the report leaves the
  // producer empty. The string is blanked in place, so every byte offset of the file stays.
  static const QByteArray key("/Producer (");
  // Only the first producer entry is edited, and a file without one is returned unchanged.
  const qsizetype start = pdf.indexOf(key);
  if (start < 0) return;
  const qsizetype open = start + key.size() - 1;
  qsizetype i = open + 1;
  for (; i < pdf.size(); ++i) {
    // A backslash escapes the next byte, so an escaped parenthesis does not end the string.
    if (pdf[i] == '\\') {
      ++i;
      continue;
    }
    if (pdf[i] == ')') break;
  }
  // With no closing parenthesis found, nothing is changed.
  if (i >= pdf.size()) return;
  pdf[open + 1] = ')';
  // The closing parenthesis moves right after the opening one and the rest turns to spaces:
  // "(abc)" becomes "()" followed by three spaces, the same length.
  for (qsizetype k = open + 2; k <= i; ++k) pdf[k] = ' ';
}

#include "ReportEngine.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "ReportFiles.h"

ReportDocument GenerateReport(const std::function<void(ReportCanvas&)>& beforePrint,
                              const std::function<void(ReportCanvas&)>& newPage, double width, double height,
                              int lastPage) {
  ReportDocument doc;
  ReportCanvas canvas(doc, ReportMetric(), width, height);
  if (beforePrint) beforePrint(canvas);
  do {
    canvas.StartPage();
    if (newPage) newPage(canvas);
  } while (canvas.TakeNewPageRequest() && canvas.PageNumber() < lastPage);
  return doc;
}

namespace {

// The options of the print dialog for the print system, as name, value, name, value ...
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QStringList CupsOptions(QPrinter& printer) {
  return printer.printEngine()->property(kCupsOptions).toStringList();
}

// The print dialog's choices of pages that it leaves to the print system; the program sends the
// pages chosen instead.
bool IsPageSelection(const QString& option) {
  return option == QLatin1String("page-ranges") || option == QLatin1String("page-set");
}

QString CupsOption(const QStringList& options, const char* name) {
  for (qsizetype i = 0; i + 1 < options.size(); i += 2)
    if (options[i] == QLatin1String(name)) return options[i + 1];
  return {};
}

// Whether page n is in a list of ranges as "1-3,5,8-" (empty: every page).
bool InPageRanges(const QString& ranges, int n) {
  if (ranges.trimmed().isEmpty()) return true;
  for (const QString& part : ranges.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString r = part.trimmed();
    const qsizetype dash = r.indexOf(QLatin1Char('-'));
    bool ok1 = true, ok2 = true;
    int from = 0, to = 0;
    if (dash < 0) {
      from = to = r.toInt(&ok1);
    } else {
      const QString a = r.left(dash).trimmed(), b = r.mid(dash + 1).trimmed();
      from = a.isEmpty() ? 1 : a.toInt(&ok1);
      to = b.isEmpty() ? std::numeric_limits<int>::max() : b.toInt(&ok2);
    }
    if (ok1 && ok2 && n >= from && n <= to) return true;
  }
  return false;
}

// Closes the status window of the engine when it goes out of scope.
struct StatusCloser {
  ReportSystem& system;
  ~StatusCloser() { system.EndStatus(); }
};

ReportOutput* g_output = nullptr;
ReportOutput* g_programOutput = nullptr;

}  // namespace

void SetReportOutput(ReportOutput* output) {
  g_output = output;
}

void SetProgramReportOutput(ReportOutput& output) {
  g_programOutput = &output;
}

ReportOutput& CurrentReportOutput() {
  if (g_output) return *g_output;
  if (!g_programOutput) throw std::logic_error("no report output is installed");
  return *g_programOutput;
}

std::string ReportStatusText(const std::string& format, int page) {
  std::string out;
  const std::string number = std::to_string(page);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'p') {
      out += number;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void ReportSystem::Status(const std::string& text) {
  CurrentReportOutput().Status(*this, text);
}

void ReportSystem::EndStatus() {
  CurrentReportOutput().EndStatus(*this);
}

ReportSystem::ReportSystem() = default;
ReportSystem::~ReportSystem() = default;

QPrinter& ReportSystem::Printer() {
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setFullPage(true);
    TakeQueuePaper();
  }
  return *printer_;
}

void ReportSystem::TakeQueuePaper() {
  QPrinter& printer = Printer();
  if (printer.outputFormat() != QPrinter::NativeFormat) return;
  const QString queue = printer.printerName();
  if (queue.isEmpty() || queue == paperQueue_) return;
  paperQueue_ = queue;
  // Qt keeps the paper of the printer object when it changes queue; a queue's own default is
  // only taken by its print dialog.
  const QPageSize paper = QPrinterInfo(printer).defaultPageSize();
  if (paper.isValid()) printer.setPageSize(paper);
}

void ReportSystem::PrinterChosen() {
  paperQueue_ = Printer().printerName();
}

std::vector<int> PrintedPages(QPrinter& printer, int count) {
  int from = 1, to = count;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::max(1, printer.fromPage());
    to = std::min(count, std::max(from, printer.toPage()));
  }
  const QStringList options = CupsOptions(printer);
  // A range left to the print system counts the document's pages; odd and even count the pages
  // sent, from the first page of the dialog's own range.
  const QString ranges = CupsOption(options, "page-ranges");
  const QString set = CupsOption(options, "page-set");
  std::vector<int> pages;
  for (int n = from; n <= to; ++n) {
    if (!InPageRanges(ranges, n)) continue;
    const bool odd = (n - from) % 2 == 0;
    if ((set == QLatin1String("odd") && !odd) || (set == QLatin1String("even") && odd)) continue;
    pages.push_back(n);
  }
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
  return pages;
}

QStringList PrinterJobOptions(QPrinter& printer) {
  const QStringList options = CupsOptions(printer);
  QStringList kept;
  for (qsizetype i = 0; i + 1 < options.size(); i += 2)
    if (!IsPageSelection(options[i])) kept << options[i] << options[i + 1];
  return kept;
}

void ClearPageSelection(QPrinter& printer) {
  printer.setPrintRange(QPrinter::AllPages);
  printer.setFromTo(0, 0);
  const QStringList kept = PrinterJobOptions(printer);
  if (kept != CupsOptions(printer)) printer.printEngine()->setProperty(kCupsOptions, kept);
}

QString PrinterDisplayName(const QPrinter& printer) {
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    return QStringLiteral("PDF file ") + printer.outputFileName();
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
    return printer.printerName();
  return QStringLiteral("(no printer)");
}

ReportDocument ReportSystem::Layout(double width, double height) {
  return GenerateReport(
      OnBeforePrint,
      [this](ReportCanvas& canvas) {
        Status(ReportStatusText(StatusFormat, canvas.PageNumber()));
        if (OnNewPage) OnNewPage(canvas);
      },
      width, height, LastPage);
}

ReportRunResult ReportSystem::Execute() {
  ReportOutput& out = CurrentReportOutput();
  ReportDestination dest = DefaultDest;
  std::string file = OutputFileName;
  int copies = Copies;
  if (SystemSetups & ReportSetups::AllowSetup) {
    if (!out.Setup(*this, dest, file, copies)) {
      ReportRunResult r;
      r.status = ReportRunResult::Cancelled;
      return r;
    }
    Copies = copies = std::max(1, copies);
  }
  // The preview shows the paper it prints on; a file without the dialog has no printer.
  double width = 8.5, height = 11;  // Letter
  if (dest != ReportDestination::File || (SystemSetups & ReportSetups::AllowSetup))
    out.PrinterPaper(*this, width, height);
  // The status window is closed on every way out, an exception of the page event too.
  const StatusCloser closer{*this};
  doc_ = Layout(width, height);

  switch (dest) {
    case ReportDestination::Preview: {
      EndStatus();
      out.Preview(*this, doc_);
      ReportRunResult r;
      r.destination = dest;
      r.pages = static_cast<int>(doc_.pages.size());
      return r;
    }
    case ReportDestination::Printer:
      return out.Print(*this, doc_, copies);
    case ReportDestination::File:
      if (file.empty()) {
        ReportRunResult r;
        r.destination = dest;
        r.status = ReportRunResult::Failed;
        r.reason = "no file name was given";
        return r;
      }
      return out.WriteFile(*this, doc_, file);
  }
  return {};
}

#include "ReportEngine.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "Cp1252.h"
#include "PrintJobs.h"
#include "PrintQueue.h"
#include "ReportDialogs.h"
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

class QtOutput : public ReportOutput {
 public:
  bool Setup(ReportSystem& system, ReportDestination& destination, std::string& file, int& copies) override {
    ReportSetupDialog dlg(system, destination, file, system.DialogParent);
    if (dlg.exec() != QDialog::Accepted) return false;
    destination = dlg.Destination();
    file = dlg.FileName();
    copies = dlg.Copies();
    return true;
  }

  void PrinterPaper(ReportSystem& system, double& width, double& height) override {
    system.TakeQueuePaper();
    const QPrinter& printer = system.Printer();
    const bool queue = printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
    const bool filePrinter =
        printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (!queue && !filePrinter) return;
    const QRectF full = printer.pageLayout().fullRect(QPageLayout::Inch);
    if (full.width() > 1 && full.height() > 1) {
      width = full.width();
      height = full.height();
    }
  }

  void Preview(ReportSystem& system, const ReportDocument& doc) override {
    ReportPreviewDialog dlg(system, doc, system.DialogParent);
    if (system.PreviewMaximized) dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
  }

  ReportRunResult Print(ReportSystem& system, const ReportDocument& all, int copies) override {
    QPrinter& printer = system.Printer();
    // Printing also starts from the preview, where no run closes the status afterwards.
    const StatusCloser closer{system};
    auto status = [&system](int page) { system.Status(ReportStatusText(system.PrinterStatusFormat, page)); };
    ReportDocument doc;
    for (int page : PrintedPages(printer, static_cast<int>(all.pages.size())))
      doc.pages.push_back(all.pages[static_cast<std::size_t>(page - 1)]);
    if (doc.pages.empty() && !all.pages.empty())
      return Failed(PrinterResult(printer), "the report has none of the pages chosen in the print dialog");
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
      return PrintToFilePrinter(system, printer, doc, copies, status);
    return PrintToQueue(system, printer, doc, copies, status);
  }

  // A file printer (the print dialog's "print to file"): every copy's pages into its PDF file.
  static ReportRunResult PrintToFilePrinter(ReportSystem& system, QPrinter& printer,
                                            const ReportDocument& doc, int copies,
                                            const std::function<void(int)>& status) {
    ReportRunResult r = PrinterResult(printer);
    printer.setDocName(FromCp1252(system.PrinterTitle));
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return Failed(r, "the PDF file could not be written");
    const bool ok = PaintReportPages(painter, printer, doc, copies, status);
    painter.end();
    if (!ok || printer.printerState() == QPrinter::Error)
      return Failed(r, "the PDF file could not be written");
    r.pages = static_cast<int>(doc.pages.size());
    return r;
  }

  // A print queue: the queue must exist and take jobs; the pages go over as one PDF job asking
  // for the copies. The print waits a while for the print system to do with the job: a job it
  // fails meanwhile fails the print, one still going is followed on (PrintJobFollower). Before
  // the pages go to a queue whose earlier job failed, the run hears of that job.
  static ReportRunResult PrintToQueue(ReportSystem& system, QPrinter& printer, const ReportDocument& doc,
                                      int copies, const std::function<void(int)>& status) {
    ReportRunResult r = PrinterResult(printer);
    // The queue of the printer (an instance, "queue/instance", prints on its queue).
    const std::string queue =
        printer.outputFormat() == QPrinter::NativeFormat
            ? printer.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit().toStdString()
            : std::string();
    const PrintQueueState state = QueryPrintQueue(queue);
    if (!state.exists) {
      if (queue.empty() || PrintQueueNames().empty()) {
        r.noPrinter = true;
        return Failed(r, "no printer is installed");
      }
      return Failed(r, "the print system does not know this printer (removed or renamed?)");
    }
    if (!state.accepting)
      return Failed(r,
                    "the printer does not accept jobs" + (state.message.empty() ? "" : ": " + state.message));

    PrintJobFollower& follower = PrintJobFollower::Instance();
    if (system.OnPrintFailure)
      for (const std::string& failure : follower.TakeFailures(queue))
        if (system.OnPrintFailure(failure)) {
          r.status = ReportRunResult::Cancelled;
          return r;
        }

    QString why;
    const QByteArray pdf = RenderReportPdf(doc, system.PdfInfo, &why, status);
    if (pdf.isEmpty()) return Failed(r, why.toStdString());
    // The print system takes the job's name as UTF-8.
    const std::string title =
        FromCp1252(system.PrinterTitle.empty() ? system.PdfInfo.Title : system.PrinterTitle).toStdString();
    const std::string server = CurrentPrintServer();
    const PrintSubmission sent = SubmitPrintJob(queue, title, std::string_view(pdf.constData(), pdf.size()),
                                                JobOptions(printer, copies));
    if (sent.job <= 0) return Failed(r, "the print system refused the job: " + sent.error);
    r.job = sent.job;
    const PrintJobRef ref{server, queue, sent.job,
                          system.ReportName.empty() ? "the report" : system.ReportName, r.printer};
    const PrintJobStatus job = PrintJobFollower::WaitForJob(ref, PrintJobFollower::kWaitForJobMs);
    if (PrintJobFailed(job)) return Failed(r, PrintJobFailure(sent.job, job));
    if (!PrintJobEnded(job)) follower.Follow(ref);
    r.pages = static_cast<int>(doc.pages.size());
    return r;
  }

  // What the print dialog chose for the job: paper, copies with collation, sides, colour, and
  // the queue's own options.
  static PrintOptions JobOptions(QPrinter& printer, int copies) {
    PrintOptions o;
    o.emplace_back("media", printer.pageLayout().pageSize().key().toStdString());
    if (copies > 1) {
      o.emplace_back("copies", std::to_string(copies));
      o.emplace_back("multiple-document-handling", printer.collateCopies()
                                                       ? "separate-documents-collated-copies"
                                                       : "separate-documents-uncollated-copies");
    }
    switch (printer.duplex()) {
      case QPrinter::DuplexNone:
        o.emplace_back("sides", "one-sided");
        break;
      case QPrinter::DuplexShortSide:
        o.emplace_back("sides", "two-sided-short-edge");
        break;
      case QPrinter::DuplexAuto:
      case QPrinter::DuplexLongSide:
        o.emplace_back("sides", "two-sided-long-edge");
        break;
    }
    if (printer.colorMode() == QPrinter::GrayScale) o.emplace_back("print-color-mode", "monochrome");
    // The options of the print dialog's printer properties; the pages chosen are those sent.
    const QStringList extra = CupsOptions(printer);
    for (qsizetype i = 0; i + 1 < extra.size(); i += 2)
      if (!IsPageSelection(extra[i])) o.emplace_back(extra[i].toStdString(), extra[i + 1].toStdString());
    return o;
  }

  static ReportRunResult PrinterResult(const QPrinter& printer) {
    ReportRunResult r;
    r.destination = ReportDestination::Printer;
    r.printer = PrinterDisplayName(printer).toStdString();
    return r;
  }

  static ReportRunResult Failed(ReportRunResult r, const std::string& reason) {
    r.status = ReportRunResult::Failed;
    r.reason = reason;
    return r;
  }

  ReportRunResult WriteFile(ReportSystem& system, const ReportDocument& doc,
                            const std::string& file) override {
    ReportRunResult r;
    r.destination = ReportDestination::File;
    r.file = file;
    QString why;
    const QByteArray bytes = RenderReportPdf(doc, system.PdfInfo, &why);
    if (bytes.isEmpty()) {
      r.status = ReportRunResult::Failed;
      r.reason = why.toStdString();
      return r;
    }
    const SaveFileResult saved = SaveOutputFile(file, std::string_view(bytes.constData(), bytes.size()));
    if (!saved.ok) {
      r.status = ReportRunResult::Failed;
      r.reason = saved.reason;
      return r;
    }
    r.file = saved.file;
    r.pages = static_cast<int>(doc.pages.size());
    return r;
  }

  void Status(ReportSystem& system, const std::string& text) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!status_) status_ = new ReportStatusWindow(system.DialogParent);
    status_->setWindowTitle(FromCp1252(system.TitleStatus));
    status_->SetText(FromCp1252(text));
    if (!status_->isVisible()) {
      status_->show();
      status_->raise();
    }
    // Let the window appear and repaint; the operator's input waits until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  void EndStatus(ReportSystem&) override { delete status_.data(); }

 private:
  QPointer<ReportStatusWindow> status_;
};

ReportOutput* g_output = nullptr;

}  // namespace

ReportOutput& QtReportOutput() {
  static QtOutput output;
  return output;
}

void SetReportOutput(ReportOutput* output) {
  g_output = output;
}

ReportOutput& CurrentReportOutput() {
  return g_output ? *g_output : QtReportOutput();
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

void ClearPageSelection(QPrinter& printer) {
  printer.setPrintRange(QPrinter::AllPages);
  printer.setFromTo(0, 0);
  const QStringList options = CupsOptions(printer);
  QStringList kept;
  for (qsizetype i = 0; i + 1 < options.size(); i += 2)
    if (!IsPageSelection(options[i])) kept << options[i] << options[i + 1];
  if (kept != options) printer.printEngine()->setProperty(kCupsOptions, kept);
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

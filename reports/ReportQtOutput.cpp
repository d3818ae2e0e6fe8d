#include "ReportQtOutput.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QWidget>
#include <algorithm>

#include "Cp1252.h"
#include "PrintJobs.h"
#include "PrintQueue.h"
#include "ReportDialogs.h"
#include "ReportFiles.h"

namespace {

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
    QPrinter& printer = system.Printer();
    // The report is laid out portrait, whatever orientation the printer's dialog chose.
    printer.setPageOrientation(QPageLayout::Portrait);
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
    // The pages are portrait (PrinterPaper); so is the paper they go on.
    printer.setPageOrientation(QPageLayout::Portrait);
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
  // for the copies. The print waits only for the print system to take the job and answer its
  // first poll (PrintJobFollower::FirstPoll): a job it has failed by then fails the print, one
  // still going is followed on (PrintJobFollower). Before the pages go to a queue whose earlier
  // jobs failed since, the run hears of those jobs, in one question.
  static ReportRunResult PrintToQueue(ReportSystem& system, QPrinter& printer, const ReportDocument& doc,
                                      int copies, const std::function<void(int)>& status) {
    ReportRunResult r = PrinterResult(printer);
    // The queue of the printer (an instance, "queue/instance", prints on its queue).
    const std::string queue =
        printer.outputFormat() == QPrinter::NativeFormat
            ? printer.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit().toStdString()
            : std::string();
    if (queue.empty()) {
      r.noPrinter = true;
      return Failed(r, "no printer is installed");
    }
    const PrintQueueState state = QueryPrintQueue(queue);
    if (!state.answered) return Failed(r, kPrintServerSilent);
    if (!state.exists) {
      if (PrintQueueNames().empty()) {
        r.noPrinter = true;
        return Failed(r, "no printer is installed");
      }
      return Failed(r, "the print system does not know this printer (removed or renamed?)");
    }
    if (!state.accepting)
      return Failed(r,
                    "the printer does not accept jobs" + (state.message.empty() ? "" : ": " + state.message));

    PrintJobFollower& follower = PrintJobFollower::Instance();
    if (system.OnPrintFailure) {
      const std::vector<PrintFailure> failures = follower.TakeFailures(queue);
      if (!failures.empty() && system.OnPrintFailure(PrintFailuresText(failures))) {
        r.status = ReportRunResult::Cancelled;
        return r;
      }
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
    const PrintJobRef ref{
        server,   queue, sent.job, sent.uuid, system.ReportName.empty() ? "the report" : system.ReportName,
        r.printer};
    const PrintJobStatus job = PrintJobFollower::FirstPoll(ref);
    if (!job.answered) {
      // The job was taken and may yet print: not known to have printed, and followed on.
      follower.Follow(ref, true);
      r.notKnown = true;
      return Failed(r, NotKnownYetReason());
    }
    if (PrintJobFailed(job)) return Failed(r, PrintJobFailure(sent.job, job));
    if (!PrintJobEnded(job)) follower.Follow(ref);
    r.pages = static_cast<int>(doc.pages.size());
    return r;
  }

  // What the print dialog chose for the job: paper, copies with collation, sides, colour, and
  // the queue's own options. The pages are portrait, and so is the job: a queue whose default is
  // landscape would turn them.
  static PrintOptions JobOptions(QPrinter& printer, int copies) {
    PrintOptions o;
    o.emplace_back("media", printer.pageLayout().pageSize().key().toStdString());
    o.emplace_back("orientation-requested", "3");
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
    const QStringList extra = PrinterJobOptions(printer);
    for (qsizetype i = 0; i + 1 < extra.size(); i += 2)
      o.emplace_back(extra[i].toStdString(), extra[i + 1].toStdString());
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

}  // namespace

ReportOutput& QtReportOutput() {
  static QtOutput output;
  return output;
}

void UseQtReportOutput() {
  SetProgramReportOutput(QtReportOutput());
}

#include "ReportEngine.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QWidget>

#include "Cp1252.h"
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
    const QRectF full = system.Printer().pageLayout().fullRect(QPageLayout::Inch);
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

  ReportRunResult Print(ReportSystem& system, const ReportDocument& doc, int copies) override {
    ReportRunResult r;
    r.destination = ReportDestination::Printer;
    QPrinter& printer = system.Printer();
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty()) {
      r.status = ReportRunResult::Failed;
      r.reason = "no printer is installed";
      return r;
    }
    printer.setDocName(FromCp1252(system.PrinterTitle));
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
      r.status = ReportRunResult::Failed;
      r.reason = "the printer " + printer.printerName().toStdString() + " could not be started";
      return r;
    }
    const bool ok = PaintReportPages(painter, printer, doc, copies, [&system](int page) {
      system.Status(ReportStatusText(system.PrinterStatusFormat, page));
    });
    painter.end();
    // Printing also starts from the preview, where no run closes the status afterwards.
    system.EndStatus();
    if (!ok || printer.printerState() == QPrinter::Error) {
      r.status = ReportRunResult::Failed;
      r.reason = "the printer reported an error";
    }
    r.pages = static_cast<int>(doc.pages.size());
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
  }
  return *printer_;
}

ReportRunResult ReportSystem::Execute() {
  ReportOutput& out = CurrentReportOutput();
  ReportDestination dest = DefaultDest;
  std::string file = OutputFileName;
  int copies = 1;
  if (SystemSetups & ReportSetups::AllowSetup) {
    if (!out.Setup(*this, dest, file, copies)) {
      ReportRunResult r;
      r.status = ReportRunResult::Cancelled;
      return r;
    }
  }
  double width = 8.5, height = 11;  // Letter
  if (dest == ReportDestination::Printer) out.PrinterPaper(*this, width, height);
  // The status window is closed on every way out, an exception of the page event too.
  struct StatusCloser {
    ReportSystem& system;
    ~StatusCloser() { system.EndStatus(); }
  } closer{*this};
  doc_ = GenerateReport(
      OnBeforePrint,
      [this](ReportCanvas& canvas) {
        Status(ReportStatusText(StatusFormat, canvas.PageNumber()));
        if (OnNewPage) OnNewPage(canvas);
      },
      width, height, LastPage);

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

// The report engine: one report run draws every page through the page event into a document,
// then shows it in the modal preview, prints it or writes it as a PDF file. Its settings are
// those the report window sets before each run: the default destination, the setup options
// (which decide whether the "Output Options" dialog comes up and what it offers), the preview
// window's state, the output file name and the PDF document information.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReportDocument.h"
#include "ReportPainter.h"

class QPrinter;
class QWidget;

enum class ReportDestination { Preview, Printer, File };

// Setup options of a run.
namespace ReportSetups {
inline constexpr unsigned AllowSetup = 1;
inline constexpr unsigned AllowCopies = 2;
inline constexpr unsigned AllowCollate = 4;
inline constexpr unsigned AllowDuplex = 8;
inline constexpr unsigned AllowDestPreview = 16;
inline constexpr unsigned AllowDestPrinter = 32;
inline constexpr unsigned AllowDestFile = 64;
inline constexpr unsigned AllowPrinterSetup = 128;
}  // namespace ReportSetups

struct ReportRunResult {
  enum Status { Done, Cancelled, Failed };
  Status status = Done;
  ReportDestination destination = ReportDestination::Preview;
  std::string file;        // the file written
  std::string reason;      // why it failed
  std::string printer;     // the printer printed on (its queue, or the PDF file of a file printer)
  int job = 0;             // the print system's id of the job
  bool noPrinter = false;  // failed because no printer is installed at all
  bool notKnown = false;   // the print system took the job, then its server did not answer: it may print
  int pages = 0;
};

class ReportSystem;

// Where a run's output goes. The program uses the Qt dialogs, printer and PDF writer
// (ReportQtOutput.h); tests put a scripted one in their place with SetReportOutput.
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  // The "Output Options" dialog: the operator picks a destination among those allowed (and a
  // file name for a file, a printer, copies, shown with the copies of the last run); false when
  // cancelled.
  virtual bool Setup(ReportSystem& system, ReportDestination& destination, std::string& file,
                     int& copies) = 0;
  // The paper size in inches of the printer the run will print on (its queue's default paper
  // unless the operator chose one in Printer Setup), portrait whatever orientation the printer
  // has; left as it is without any printer.
  virtual void PrinterPaper(ReportSystem& system, double& width, double& height) = 0;
  // The modal preview; returns when it is closed.
  virtual void Preview(ReportSystem& system, const ReportDocument& doc) = 0;
  // The pages `copies` times on the engine's printer, laid out portrait: a print queue gets one
  // job asking for that many copies, and the run fails unless the print system took the job and
  // did not fail it by its first answer about it. The pages are those the printer's print dialog
  // chose, in its order (PrintedPages).
  virtual ReportRunResult Print(ReportSystem& system, const ReportDocument& doc, int copies) = 0;
  virtual ReportRunResult WriteFile(ReportSystem& system, const ReportDocument& doc,
                                    const std::string& file) = 0;
  // The status window ("Report Status"): shown with the text while pages are drawn or printed,
  // closed by EndStatus. An output without a window ignores both.
  virtual void Status(ReportSystem& /*system*/, const std::string& /*text*/) {}
  virtual void EndStatus(ReportSystem& /*system*/) {}
};

// The printer as the operator sees it: the queue's name, "PDF file <name>" for a file printer,
// "(no printer)" without either.
QString PrinterDisplayName(const QPrinter& printer);

// The pages (1 .. count) a print on the printer takes, in the order they are printed: the page
// range and odd or even pages of its print dialog, and its page order.
std::vector<int> PrintedPages(QPrinter& printer, int count);
// Takes the page range and page set off the printer: they belong to the document they were
// chosen for (copies, collation and page order stay).
void ClearPageSelection(QPrinter& printer);
// The options of the printer's print dialog for the print system, as name, value, name, value
// ..., without its choice of pages (the pages chosen are those sent).
QStringList PrinterJobOptions(QPrinter& printer);

// A status format with every "%p" replaced by the page number.
std::string ReportStatusText(const std::string& format, int page);

// The program's own output, which every engine uses unless SetReportOutput set another (the Qt
// one: UseQtReportOutput of ReportQtOutput.h). Not owned.
void SetProgramReportOutput(ReportOutput& output);
// The output every engine uses in place of the program's own; null puts the program's back.
// Not owned.
void SetReportOutput(ReportOutput* output);
// The output set, else the program's own; std::logic_error without either.
ReportOutput& CurrentReportOutput();

class ReportSystem {
 public:
  ReportSystem();
  ~ReportSystem();
  ReportSystem(const ReportSystem&) = delete;
  ReportSystem& operator=(const ReportSystem&) = delete;

  std::string TitleSetup = "Output Options";
  std::string TitleStatus = "Report Status";
  std::string TitlePreview = "Report Preview";
  std::string StatusFormat = "Generating page %p";
  std::string PrinterStatusFormat = "Printing page %p";
  std::string PrinterTitle;  // the print job's title
  int PreviewWidth = 700, PreviewHeight = 500;
  int PreviewZoom = 100;
  bool PreviewMaximized = false;
  int LastPage = 99;

  ReportDestination DefaultDest = ReportDestination::Preview;
  unsigned SystemSetups = 0;
  bool NativeOutput = true;  // off: the PDF renderer writes the file
  std::string OutputFileName;
  PdfInformation PdfInfo;
  // The copies chosen in the setup dialog: every later report of this engine prints as many.
  int Copies = 1;
  // The report as a box about its printing names it ("the report of Lot A Group 3").
  std::string ReportName;
  // How the run hears that a print failed where no result tells it (a print from the preview, an
  // earlier job of the queue that failed since): the box text; true when the operator cancels
  // the remaining printouts, and the report that was to go to that queue does not go. Unset: a
  // box with OK, and the print system's failures of earlier jobs are told by the follower.
  std::function<bool(const std::string& text)> OnPrintFailure;

  // Events: before the first page (the canvas with its paper size), and at the start of every page.
  std::function<void(ReportCanvas&)> OnBeforePrint;
  std::function<void(ReportCanvas&)> OnNewPage;

  // One run: the setup dialog when asked for, the pages, the output. The pages are laid out on
  // the paper of the engine's printer for the preview and the printer (and for a file chosen in
  // the setup dialog), on Letter for a file of a run without the dialog. Exceptions of the
  // events pass through to the caller.
  ReportRunResult Execute();
  // The pages drawn anew with the events on paper of that size, the status window following
  // them; the document of the run stays as it is (a print from the preview on other paper).
  ReportDocument Layout(double width, double height);
  // The document of the last run.
  const ReportDocument& Document() const { return doc_; }
  // The status window of the current output: its text now, and closing it.
  void Status(const std::string& text);
  void EndStatus();

  // The printer of this engine: chosen in the first setup dialog and kept for later runs. It
  // starts on the default queue with that queue's default paper.
  QPrinter& Printer();
  // Gives the printer its queue's default paper when it has changed queue since, unless the
  // operator chose the paper in a print dialog for this queue.
  void TakeQueuePaper();
  // The operator accepted a print dialog: its paper holds for the queue chosen there.
  void PrinterChosen();
  // The window dialogs are shown over.
  QWidget* DialogParent = nullptr;

 private:
  ReportDocument doc_;
  std::unique_ptr<QPrinter> printer_;
  QString paperQueue_;  // the queue whose paper the printer has
};

// Draws a report with the events into a document on paper of the given size (no output).
ReportDocument GenerateReport(const std::function<void(ReportCanvas&)>& beforePrint,
                              const std::function<void(ReportCanvas&)>& newPage, double width, double height,
                              int lastPage = 99);

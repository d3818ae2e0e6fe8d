/*
 * Dialogs of report output: the setup dialog picks the destination (printer, preview or PDF file),
 * the copies and the printer; the status window shows a line of progress; the preview shows a
 * laid-out ReportDocument and prints or saves it. The setup dialog and the preview both use the
 * ReportSystem's QPrinter. After each print dialog they set it back to one copy and no page
 * selection, so the copies live in the setup dialog or in system.Copies and are handed to the
 * output apart from the printer. Printing from the preview goes through the print dialog and
 * PrinterChosen, then a check of the printer's paper, which may lay the report out again, then
 * CurrentReportOutput().Print. A failure goes to OnPrintFailure when one is set, else to a box.
 */
#include "ReportDialogs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CentreOverWindow.h"
#include "Cp1252.h"
#include "FileNames.h"
#include "PrintJobs.h"
#include "QtUserInterface.h"
#include "UserInterface.h"

// Each destination button, the file row, the copies box and the printer setup button are made only
// when SystemSetups allows them; the pointers stay null otherwise, and every method checks them.
ReportSetupDialog::ReportSetupDialog(ReportSystem& system, ReportDestination destination,
                                     const std::string& file, QWidget* parent)
    : QDialog(parent), system_(system) {
  setObjectName(QStringLiteral("ReportSetupDialog"));
  setWindowTitle(FromCp1252(system.TitleSetup));
  const unsigned s = system.SystemSetups;
  auto* layout = new QVBoxLayout(this);
  auto* dest = new QGroupBox(QStringLiteral("Report Destination"), this);
  auto* destLayout = new QVBoxLayout(dest);
  if (s & ReportSetups::AllowDestPrinter) {
    printer_ = new QRadioButton(QStringLiteral("Printer"), dest);
    printer_->setObjectName(QStringLiteral("rbtnPrinter"));
    destLayout->addWidget(printer_);
  }
  if (s & ReportSetups::AllowDestPreview) {
    preview_ = new QRadioButton(QStringLiteral("Preview"), dest);
    preview_->setObjectName(QStringLiteral("rbtnPreview"));
    destLayout->addWidget(preview_);
  }
  if (s & ReportSetups::AllowDestFile) {
    file_ = new QRadioButton(QStringLiteral("File (PDF)"), dest);
    file_->setObjectName(QStringLiteral("rbtnFile"));
    destLayout->addWidget(file_);
    auto* row = new QHBoxLayout;
    fileName_ = new QLineEdit(QString::fromLocal8Bit(file.c_str()), dest);
    fileName_->setObjectName(QStringLiteral("EditFileName"));
    auto* browse = new QPushButton(QStringLiteral("..."), dest);
    browse->setObjectName(QStringLiteral("bbnBrowse"));
    browse->setFixedWidth(28);
    row->addWidget(fileName_);
    row->addWidget(browse);
    destLayout->addLayout(row);
    connect(browse, &QPushButton::clicked, this, [this] {
      QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), fileName_->text(),
                                                  QStringLiteral("PDF files (*.pdf)"));
      if (!name.isEmpty()) fileName_->setText(name);
    });
  }
  layout->addWidget(dest);

  auto* form = new QFormLayout;
  printerName_ = new QLabel(PrinterDisplayName(system.Printer()), this);
  printerName_->setObjectName(QStringLiteral("LabelPrinter"));
  form->addRow(QStringLiteral("Printer:"), printerName_);
  if (s & ReportSetups::AllowCopies) {
    copies_ = new QSpinBox(this);
    copies_->setObjectName(QStringLiteral("SpinCopies"));
    copies_->setRange(1, 99);
    copies_->setValue(system.Copies);
    form->addRow(QStringLiteral("Copies:"), copies_);
  }
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  if (s & ReportSetups::AllowPrinterSetup) {
    printerSetup_ = new QPushButton(QStringLiteral("Printer Setup..."), this);
    printerSetup_->setObjectName(QStringLiteral("bbnPrinterSetup"));
    buttons->addWidget(printerSetup_);
    connect(printerSetup_, &QPushButton::clicked, this, [this] { PrinterSetup(); });
  }
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("bbnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("bbnCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  setMinimumWidth(380);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // When the asked destination is not offered, preview is chosen, then printer, then file: a File
  // destination without AllowDestFile opens on Preview if preview is offered.
  QRadioButton* chosen = destination == ReportDestination::Printer ? printer_
                         : destination == ReportDestination::File  ? file_
                                                                   : preview_;
  if (!chosen) chosen = preview_ ? preview_ : (printer_ ? printer_ : file_);
  // With no destination offered nothing is checked, and Destination() then gives Preview.
  if (chosen) chosen->setChecked(true);
  for (QRadioButton* b : {printer_, preview_, file_})
    if (b) connect(b, &QRadioButton::toggled, this, [this] { UpdateState(); });
  // Sets the file name's state for the button checked at the start; later toggles keep it in step.
  UpdateState();
}

// The print dialog only picks the printer here (and its paper, sides, copies and their order);
// the copies are those of this dialog, shown there and taken back, so that the job asks for them
// once.
void ReportSetupDialog::PrinterSetup() {
  QPrinter& printer = system_.Printer();
  // The spin box's value is carried into the print dialog through the shared printer's copy count.
  if (copies_) printer.setCopyCount(copies_->value());
  if (RunPrintDialog(printer, this, QStringLiteral("Printer Setup"), QStringLiteral("OK"))) {
    system_.PrinterChosen();
    if (copies_) copies_->setValue(printer.copyCount());
  }
  // The count is set back to 1 when the dialog is cancelled too, or the value set before it would
  // stay on the shared printer.
  printer.setCopyCount(1);
  ClearPageSelection(printer);
  printerName_->setText(PrinterDisplayName(printer));
}

namespace {

// Keeps the print dialog's choice of pages hidden: the dialog shows it again whenever it is shown,
// also for the print system's own page selection.
class HidePageChoice : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Acts on each Show of the dialog the filter belongs to; a widget not found by its object name
    // is skipped.
    if (event->type() == QEvent::Show && watched == parent())
      for (const char* name : {"gbPrintRange", "pageSetLabel", "pageSetCombo"})
        if (auto* w = parent()->findChild<QWidget*>(QString::fromLatin1(name))) w->hide();
    // Returns false so the show event still reaches the dialog.
    return false;
  }
};

}  // namespace

bool RunPrintDialog(QPrinter& printer, QWidget* parent, const QString& title, const QString& okText,
                    int pageCount) {
  QPrintDialog dlg(&printer, parent);
  dlg.setObjectName(QStringLiteral("PrintDialog"));
  dlg.setWindowTitle(title);
  // With a page count the range is bounded to the shown pages: 5 pages allow 1 to 5.
  if (pageCount > 0) {
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(1, pageCount);
  } else {
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // The filter is a child of the dialog and is deleted with it.
    dlg.installEventFilter(new HidePageChoice(&dlg));
  }
  // An empty okText keeps the dialog's own button text.
  if (!okText.isEmpty())
    for (QDialogButtonBox* box : dlg.findChildren<QDialogButtonBox*>())
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(okText);
  return dlg.exec() == QDialog::Accepted;
}

void ReportSetupDialog::UpdateState() {
  // The file name can be edited only while File is the chosen destination.
  if (fileName_) fileName_->setEnabled(file_ && file_->isChecked());
}

ReportDestination ReportSetupDialog::Destination() const {
  if (printer_ && printer_->isChecked()) return ReportDestination::Printer;
  if (file_ && file_->isChecked()) return ReportDestination::File;
  return ReportDestination::Preview;
}

std::string ReportSetupDialog::FileName() const {
  // Trimmed and in the local 8-bit encoding; empty when the dialog offers no file.
  return fileName_ ? fileName_->text().trimmed().toLocal8Bit().toStdString() : std::string();
}

int ReportSetupDialog::Copies() const {
  // Without the copies box a report prints once.
  return copies_ ? copies_->value() : 1;
}

// ---- Status ----

ReportStatusWindow::ReportStatusWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReportStatus"));
  // The title bar has no close button, and the window is not modal, so the program works on while
  // it shows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("LabelStatus"));
  label_->setAlignment(Qt::AlignCenter);
  layout->addWidget(label_);
  setFixedSize(260, 80);
  if (parent) {
    const QRect p = parent->frameGeometry();
    // Centred over the parent's frame: a frame centred at (500, 400) puts this 260 x 80 window at
    // (370, 360).
    move(p.center() - QPoint(width() / 2, height() / 2));
  }
}

void ReportStatusWindow::SetText(const QString& text) {
  label_->setText(text);
}

QString ReportStatusWindow::Text() const {
  return label_->text();
}

// ---- Preview ----

namespace {

double PaperWidth(const ReportDocument& doc) {
  // Inches of the first page; a document with no pages is taken as 8.5 x 11.
  return doc.pages.empty() ? 8.5 : doc.pages.front().width;
}

double PaperHeight(const ReportDocument& doc) {
  return doc.pages.empty() ? 11 : doc.pages.front().height;
}

QPageLayout PaperOf(const ReportDocument& doc) {
  // Zero margins, so the page fills the preview printer as laid out.
  return QPageLayout(QPageSize(QSizeF(PaperWidth(doc), PaperHeight(doc)), QPageSize::Inch),
                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Re-enables a widget when it goes out of scope.
struct EnableAgain {
  QWidget* widget;
  // Runs on every return of PrintDocument, also the early one after laying the report out again.
  ~EnableAgain() { widget->setEnabled(true); }
};

std::string InchText(double v) {
  char buf[32];
  // Up to four significant digits: 8.2677 gives "8.268", 11 gives "11".
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

}  // namespace

ReportPreviewDialog::ReportPreviewDialog(ReportSystem& system, const ReportDocument& doc, QWidget* parent)
    : QDialog(parent), system_(system), shown_(doc), previewPrinter_(std::make_unique<QPrinter>()) {
  setObjectName(QStringLiteral("ReportPreviewDialog"));
  setWindowTitle(FromCp1252(system.TitlePreview));
  setModal(true);
  // The preview has its own printer, sized to the document, so showing it never changes the
  // operator's printer.
  previewPrinter_->setFullPage(true);
  previewPrinter_->setPageLayout(PaperOf(shown_));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  bar_ = bar;
  layout->addWidget(bar);
  view_ = new QPrintPreviewWidget(previewPrinter_.get(), this);
  view_->setObjectName(QStringLiteral("PreviewReport"));
  layout->addWidget(view_);
  // Paints shown_ anew each time the preview updates, so after Show the new layout appears.
  connect(view_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    QPainter painter(printer);
    PaintReportPages(painter, *printer, shown_);
  });

  auto add = [&](const char* name, const QString& text, auto fn) {
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    // Clicking a button does not take the focus from the preview.
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    connect(b, &QToolButton::clicked, this, fn);
    return b;
  };
  add("bbnPrint", QStringLiteral("Print..."), [this] { PrintDocument(); });
  add("bbnSave", QStringLiteral("Save..."), [this] { SaveDocument(); });
  bar->addSeparator();
  add("bbnZoomIn", QStringLiteral("Zoom +"), [this] { view_->zoomIn(); });
  add("bbnZoomOut", QStringLiteral("Zoom -"), [this] { view_->zoomOut(); });
  add("bbnFitPage", QStringLiteral("Whole Page"), [this] { view_->fitInView(); });
  bar->addSeparator();
  // Going to a page does not signal a change of the preview: the label follows by hand.
  auto go = [this](auto page) {
    // Each button maps the current page to the one to show, then sets the label.
    return [this, page] {
      view_->setCurrentPage(page(view_->currentPage()));
      UpdatePageLabel();
    };
  };
  add("bbnFirst", QStringLiteral("|<"), go([](int) { return 1; }));
  add("bbnPrior", QStringLiteral("<"), go([](int p) { return p - 1; }));
  add("bbnNext", QStringLiteral(">"), go([](int p) { return p + 1; }));
  add("bbnLast", QStringLiteral(">|"), go([this](int) { return view_->pageCount(); }));
  pageLabel_ = new QLabel(bar);
  pageLabel_->setObjectName(QStringLiteral("LabelPage"));
  bar->addWidget(pageLabel_);
  bar->addSeparator();
  add("bbnClose", QStringLiteral("Close"), [this] { accept(); });
  connect(view_, &QPrintPreviewWidget::previewChanged, this, [this] { UpdatePageLabel(); });

  resize(system.PreviewWidth, system.PreviewHeight);
  view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
  // PreviewZoom is a percentage: 125 shows at 1.25.
  view_->setZoomFactor(system.PreviewZoom / 100.0);
  view_->updatePreview();
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

void ReportPreviewDialog::UpdatePageLabel() {
  // Reads e.g. "  Page 2 of 5  ".
  pageLabel_->setText(QStringLiteral("  Page %1 of %2  ").arg(view_->currentPage()).arg(view_->pageCount()));
}

// The dialog starts at the copies of the run, and the copies it says hold for the run's later
// reports too. Its pages are those shown. On paper other than the preview's the report is laid
// out again for it and shown: every page of it prints when every page was chosen, and a choice
// of pages, made on pages that are no more, is made again on those shown now.
void ReportPreviewDialog::PrintDocument() {
  QPrinter& printer = system_.Printer();
  // The dialog opens on the run's copies, at least one.
  printer.setCopyCount(std::max(1, system_.Copies));
  ClearPageSelection(printer);
  const int shownPages = static_cast<int>(shown_.pages.size());
  const bool accepted = RunPrintDialog(printer, this, QStringLiteral("Print"), QString(), shownPages);
  // Read before the printer is set back to one copy.
  const int copies = std::max(1, printer.copyCount());
  printer.setCopyCount(1);
  if (!accepted) {
    // A cancelled dialog leaves no page choice on the shared printer.
    ClearPageSelection(printer);
    return;
  }
  system_.PrinterChosen();
  system_.Copies = copies;
  // Nothing else starts from the preview while it prints and waits for the print system.
  bar_->setEnabled(false);
  const EnableAgain enable{bar_};
  // w and h start at the preview's paper; whatever PrinterPaper leaves in them is compared with
  // it.
  double w = PaperWidth(shown_), h = PaperHeight(shown_);
  CurrentReportOutput().PrinterPaper(system_, w, h);
  const bool otherPaper =
      shownPages > 0 && (std::abs(w - PaperWidth(shown_)) > 0.01 || std::abs(h - PaperHeight(shown_)) > 0.01);
  if (otherPaper) {
    // Sorted and counted: choosing 3 of 3 pages prints the whole new layout, while choosing 1 of 3
    // shows the new layout and asks for the pages again without printing.
    std::vector<int> chosen = PrintedPages(printer, shownPages);
    std::sort(chosen.begin(), chosen.end());
    const bool everyPage = static_cast<int>(chosen.size()) == shownPages;
    // The order of the pages and the copies stay; a range would count pages of the old layout.
    ClearPageSelection(printer);
    Show(system_.Layout(w, h));
    system_.EndStatus();
    if (!everyPage) {
      const QPageSize paper = printer.pageLayout().pageSize();
      UI().ShowMessage("The paper of the printer " + ToCp1252(PrinterDisplayName(printer)) + " (" +
                           ToCp1252(paper.name()) + ", " + InchText(w) + " x " + InchText(h) +
                           " in) is not that of the preview.\r\nThe report has been laid out again for it "
                           "and now has " +
                           std::to_string(shown_.pages.size()) +
                           (shown_.pages.size() == 1 ? " page" : " pages") +
                           ": choose the pages to print again.",
                       MsgKind::Information, MsgButtons::Ok);
      return;
    }
  }
  ReportRunResult r = CurrentReportOutput().Print(system_, shown_, copies);
  ClearPageSelection(printer);
  // Only a failed run is told here.
  if (r.status != ReportRunResult::Failed) return;
  const std::string report = system_.ReportName.empty() ? "the report" : system_.ReportName;
  // Without a printer the text names none.
  const std::string text = r.noPrinter ? "Could not print " + report + "\r\n" + r.reason
                                       : PrintFailureText(report, r.printer, r.reason);
  // OnPrintFailure, when set, takes the text in place of the box.
  if (system_.OnPrintFailure)
    system_.OnPrintFailure(text);
  else
    UI().ShowMessage(text, MsgKind::Error, MsgButtons::Ok);
}

// The report on other paper in place of the one shown, from its first page.
void ReportPreviewDialog::Show(ReportDocument doc) {
  // The label is set by hand, since going to a page does not signal a change of the preview.
  shown_ = std::move(doc);
  previewPrinter_->setPageLayout(PaperOf(shown_));
  view_->updatePreview();
  view_->setCurrentPage(1);
  UpdatePageLabel();
}

namespace {

// A box of the preview, opened centred over it with its whole caption, as the program's other
// boxes open over their window; the button chosen.
QMessageBox::StandardButton BoxOver(QWidget* over, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
  // Modal; returns the button the operator pressed.
  QMessageBox box(icon, over->windowTitle(), text, buttons, over);
  FitCaption(box);
  CentreOverWindow(&box, over);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The name a report is saved under: ".pdf" appended unless it ends so (in any case); "Lot 5.56"
// becomes "Lot 5.56.pdf".
QString WithPdfExtension(const QString& name) {
  return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".pdf");
}

}  // namespace

void ReportPreviewDialog::SaveDocument() {
  const QString chosen =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), FileNameText(system_.OutputFileName),
                                   QStringLiteral("PDF files (*.pdf)"));
  if (chosen.isEmpty()) return;
  // The file dialog asked about replacing the name chosen, not about the one with ".pdf".
  const QString name = WithPdfExtension(chosen);
  // Asks only when ".pdf" was appended and that file exists: "Lot 5" chosen while "Lot 5.pdf"
  // exists. Answering No saves nothing.
  if (name != chosen && QFileInfo::exists(name) &&
      BoxOver(
          this, QMessageBox::Question,
          QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(name).fileName()),
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Written under the name in the file system's bytes (FileNameBytes).
  ReportRunResult r = CurrentReportOutput().WriteFile(system_, shown_, FileNameBytes(name));
  // The reason is in code page 1252 and is converted for the box.
  if (r.status == ReportRunResult::Failed)
    BoxOver(this, QMessageBox::Warning,
            QStringLiteral("The report could not be saved: ") + FromCp1252(r.reason), QMessageBox::Ok);
}

// The engine's two windows: the "Output Options" setup dialog and the modal report preview.
#pragma once

#include <QDialog>
#include <string>

#include "ReportDocument.h"
#include "ReportEngine.h"

class QRadioButton;
class QSpinBox;
class QLineEdit;
class QPushButton;
class QPrintPreviewWidget;
class QPrinter;
class QLabel;

// Qt's print dialog (objectName PrintDialog) on the printer with that caption, its OK button
// reading okText unless empty; whether it was accepted. It offers a choice of pages among
// `pageCount` pages, or none with 0 (a setup for reports not drawn yet).
bool RunPrintDialog(QPrinter& printer, QWidget* parent, const QString& title, const QString& okText,
                    int pageCount = 0);

// Destination radio buttons rbtnPrinter, rbtnPreview, rbtnFile (only those allowed), the file
// name EditFileName, the copies SpinCopies, the printer's name LabelPrinter, the printer button
// bbnPrinterSetup ("Printer Setup", Qt's print dialog as a setup dialog), bbnOK, bbnCancel.
class ReportSetupDialog : public QDialog {
  Q_OBJECT
 public:
  ReportSetupDialog(ReportSystem& system, ReportDestination destination, const std::string& file,
                    QWidget* parent = nullptr);
  ReportDestination Destination() const;
  std::string FileName() const;
  int Copies() const;

 private:
  void UpdateState();
  void PrinterSetup();
  ReportSystem& system_;
  QRadioButton* printer_ = nullptr;
  QRadioButton* preview_ = nullptr;
  QRadioButton* file_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QSpinBox* copies_ = nullptr;
  QPushButton* printerSetup_ = nullptr;
  QLabel* printerName_ = nullptr;
};

// The engine's status window while a report is drawn or printed: the run's status title and
// one line, LabelStatus ("Generating page 3"). Not modal; the run closes it.
class ReportStatusWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReportStatusWindow(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const;

 private:
  QLabel* label_ = nullptr;
};

// The preview of a drawn report: pages at a zoom, with print, save as PDF, page and zoom
// buttons (bbnPrint, bbnSave, bbnZoomIn, bbnZoomOut, bbnFitPage, bbnFirst, bbnPrior, bbnNext,
// bbnLast, bbnClose); modal. It shows the report laid out for the paper it prints on: a print on
// other paper lays the report out again and shows that.
class ReportPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  ReportPreviewDialog(ReportSystem& system, const ReportDocument& doc, QWidget* parent = nullptr);
  ~ReportPreviewDialog() override;
  QPrintPreviewWidget* PreviewWidget() const { return view_; }
  // The pages shown (those that print and are saved).
  const ReportDocument& Shown() const { return shown_; }

 private:
  void PrintDocument();
  void SaveDocument();
  void UpdatePageLabel();
  void Show(ReportDocument doc);
  ReportSystem& system_;
  ReportDocument shown_;
  std::unique_ptr<QPrinter> previewPrinter_;
  QPrintPreviewWidget* view_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* pageLabel_ = nullptr;
};

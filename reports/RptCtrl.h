// The report window TFormRptCtrl: the single place reports are produced. Opened modally by the
// main window for a manual printout, the report-title dialog, the export command and the
// automatic report and export of a completed group. Except as the title dialog it runs the
// batch at its first activation: every selected group is loaded, shown in the main window,
// recomputed and reported (and exported), a manual printout of the "large sample" kind ends with
// the summary page, and the window closes itself 250 ms after the batch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BusyDialog.h"
#include "ReportEngine.h"
#include "ReportPages.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QFrame;

// In place of the spreadsheet export of a group (tests): null runs the export itself. A failure
// is thrown (std::exception) and shown by the batch like any other failure of the group.
using ExportGroupHandler = std::function<void()>;
void SetExportGroupHandler(ExportGroupHandler handler);

inline constexpr const char* kReportCreator = "Brantmoor Quellon";

// What one group added to the summary table of a report run.
struct SummaryPart;

class TFormRptCtrl : public BusyDialog {
  Q_OBJECT
 public:
  explicit TFormRptCtrl(QWidget* parent = nullptr);
  ~TFormRptCtrl() override;

  // The batch over SelectionList.
  void RunBatch();
  // One report run for the group in CurrentTest or the summary page.
  ReportRunResult RunReport(bool firstOfRun);
  // The spreadsheet export of the group in CurrentTest; false when the operator cancels the
  // remaining groups after a failure.
  bool ExportGroup();

  ReportSystem& ReportSystem1() { return reportSystem_; }
  ReportPages& Pages() { return pages_; }
  // The outcome of every report run of the batch, in order (for the caller and tests).
  const std::vector<ReportRunResult>& Runs() const { return runs_; }
  bool Activated() const { return activated_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormActivate();
  void bbnOKClick();
  void bbnClearClick();
  void bbnCancelClick();
  void TimerAutoCloseTimer();
  // One group of the batch; false ends the batch.
  bool RunGroup(int index, int count, const TSelectionItem& item);
  bool AskCancel(const std::string& text);
  // A failed report's error box (the printer or file and the reason) and its question; true
  // when the operator cancels the remaining printouts.
  bool ReportFailed(const ReportRunResult& r);
  bool FailureToShow(const ReportRunResult& r);
  static std::string FailureText(const ReportRunResult& r, const std::string& report);

  bool activated_ = false;
  ReportSystem reportSystem_;
  ReportPages pages_;
  std::shared_ptr<const ReportImage> logo_;
  bool firstReport_ = true;
  bool noPrinterShown_ = false;
  bool cancelRemaining_ = false;  // the operator cancelled the remaining printouts
  std::string outputFile_;
  std::vector<std::string> summaryItems_;
  // Of each group in summaryItems_ when reports are printed: the report as the print system's
  // failures name it, and what it added to the summary table.
  std::vector<std::string> summaryReports_;
  std::vector<SummaryPart> summaryParts_;
  std::vector<ReportRunResult> runs_;

  QStackedWidget* notebook_ = nullptr;
  QLabel* label1_ = nullptr;
  QListWidget* listBoxStatus_ = nullptr;
  QFrame* panelBottom0_ = nullptr;
  QLabel* label2_ = nullptr;
  QLineEdit* editReportTitle_ = nullptr;
  QPushButton* bbnOK_ = nullptr;
  QPushButton* bbnClear_ = nullptr;
  QPushButton* bbnCancel_ = nullptr;
  QTimer* timerAutoClose_ = nullptr;
};

// Creates the report window with the request flags as they are, shows it modally and frees it.
void ShowReportWindow(QWidget* parent = nullptr);

// The automatic report and/or export of one group: the group found by name and number in the
// file becomes the only selection, and the report window runs with the automatic requests of the
// settings. AutoReportRequest is false afterwards, also after an error.
void RunAutoReportExport(const std::string& file, const std::string& name, int group,
                         QWidget* parent = nullptr);

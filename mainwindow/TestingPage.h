// The testing page of the main window and the test workflow on it: the loop's window
// (TTestWindow) on the window's components, the testing display (page preparation, grid rows,
// curve strip, selection, scrolling, the small target, the result window toggles) and the
// handlers of the testing toolbar, the grid, the burst panel and the two timers.
//
// The main window holds one from its creation; the page reaches the window only through
// TTestingPageHost.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InputGate.h"
#include "MainComponents.h"
#include "TestLoop.h"

class CanvasView;
class QAbstractButton;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QWidget;

// The automatic report and export of one group runs the report window; a runner registered here
// takes its place (tests).
using AutoReportExportFn = void (*)(QWidget* parent, const std::string& file, const std::string& name,
                                    int group);
void SetAutoReportExportRunner(AutoReportExportFn runner);

// Height of a row of the testing grid, pixels (title row included).
inline constexpr int kTestingRowHeight = 23;

// The main window as its testing page reaches it: the components the page works on, and the few
// operations of the window it needs.
class TTestingPageHost {
 public:
  struct Parts {
    QWidget* window = nullptr;                  // the parent of the page's dialogs and result windows
    const TMainComponents* controls = nullptr;  // the notebooks, the timers, the page's widgets
    // The result windows the page opens, where the window keeps them for its close.
    QPointer<QWidget>* summaryWindow = nullptr;
    QPointer<QWidget>* pressureWindow = nullptr;
    QPointer<QWidget>* targetWindow = nullptr;
  };
  virtual Parts TestingPageParts() = 0;
  // The page shown in both notebooks; showing one stops the test loop.
  virtual int ScreenShown() const = 0;
  virtual void ShowScreen(int page) = 0;
  virtual TSetupFields& Fields() = 0;
  virtual void EnableSetupEdits(bool enabled) = 0;
  virtual void StampSetupDate() = 0;
  virtual void ShowHourglass(bool on) = 0;

 protected:
  ~TTestingPageHost() = default;
};

class TTestingPage : public QObject, public TTestWindow {
  Q_OBJECT
 public:
  explicit TTestingPage(TTestingPageHost& host);
  ~TTestingPage() override;

  TTestLoop& Loop() { return loop_; }

  // ---- Testing display
  void PrepareTestingPage() override;
  void ShowShotRow(int n) override;
  void DrawShotCurves(int n) override;
  void SelectShot(int n) override;
  void HighlightShot(int n) override;
  void RedrawTarget() override;
  void ScrollToRow(int row);
  void RefreshGridRow(int row) override;
  void StringGridTestingSelectCell(int row);
  void StringGridTestingClick();
  void StringGridTestingDblClick();
  void sbnSummaryClick();
  void sbnPressureClick();
  void sbnTargetClick();

  // ---- TTestWindow
  void SetTestLoopTimer(bool enabled) override;
  bool TestLoopTimerEnabled() override;
  void SetSafetyTimer(bool running) override;
  void ShowStatus(const std::string& text, TColor color, bool visible) override;
  void LockWindow(bool locked) override;
  void LinkBusyChanged(bool busy) override;
  void ShowLinkButtons(bool connected) override;
  void EnableRunButtons(bool enabled) override;
  void ShowPage(int page) override;
  void ShowSetupFirstPage() override;
  void SetAutoOmitVisible(bool visible) override;
  void SetEditSignVisible(bool visible) override;
  void SetReadBurstVisible(bool visible) override;
  void SetTestNameLabel(const std::string& name) override;
  void SetTestGroupLabel(int group) override;
  void SetTestShotsLabel(int shots) override;
  void SelectGridRow(int row) override;
  int SelectedRow() override;
  void SetGridRows(int rows) override;
  void DrawHit(int n) override;
  void ShowPressureRound(int n) override;
  void LayoutSummary() override;
  void ClearSummary() override;
  void FillSummary() override;
  void TidyResultWindows() override;
  TSetupFields& Fields() override;
  void EnableSetupEdits(bool enabled) override;
  void StampSetupDate() override;
  void SetLoadLabels(const std::string& label12, const std::string& label13) override;
  bool RunConnectionDialog(const std::string& testCommand) override;
  void ShowBurstDataDialog() override;
  void RunAutoReportExport(const std::string& file, const std::string& name, int group) override;

  // The window is locked by the " Working" state.
  bool WindowLocked() const { return loop_.WindowLocked(); }
  QTableWidget* Grid() const { return grid_; }
  CanvasView* Curves() const { return curves_; }
  CanvasView* SmallTarget() const { return smallTarget_; }

 protected:
  // The burst panel's click.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Wire();
  void PrepareEquipment();
  void PrepareGrid();
  void PrepareResultWindows();
  void DrawGroupHeadings();
  // The time-of-flight group heading of the column table: the screen-2-to-target distance of the
  // equipment picture in place of the layout's placeholder.
  void PutDistanceIntoTofHeading();
  void WriteRowCells(int n);
  // The summary, pressure and target windows: each opened at its stored position with its
  // toolbar button down, and closed with its position stored and the button up.
  enum ResultWindowKind { kSummaryWindow, kPressureWindow, kTargetWindow };
  struct ResultWindow {
    QWidget* (*shown)();                // the open one (the program-wide pointer), or nullptr
    QWidget* (*make)(QWidget* parent);  // a new one, into the program-wide pointer
    void (*release)();                  // frees it and clears the pointer
    bool* open;
    int* left;
    int* top;
    QPointer<QWidget>* held;  // where the main window keeps it
    QAbstractButton* button;
  };
  void OpenResultWindow(ResultWindowKind kind);
  void CloseResultWindow(ResultWindowKind kind);
  bool ResultWindowOpen(ResultWindowKind kind) const;
  // What lies under the pointer and the keys now: input held back acts only on the view it was
  // made on.
  TWindowView CurrentView() const;
  std::uint64_t viewChanges_ = 0;  // rows written, the page prepared

  TTestingPageHost& host_;
  const TTestingPageHost::Parts parts_;
  const TMainComponents& c_;
  QWidget& window_;
  TTestLoop loop_;
  TInputGate gate_;
  bool selecting_ = false;  // the program itself moves the grid's current row

  QTableWidget* grid_ = nullptr;
  CanvasView* curves_ = nullptr;
  CanvasView* heading_ = nullptr;
  CanvasView* background_ = nullptr;
  CanvasView* smallTarget_ = nullptr;
  QFrame* targetPanel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* scrollContent_ = nullptr;
  QLabel* readBurst_ = nullptr;
  QFrame* readBurstPanel_ = nullptr;
  ResultWindow resultWindows_[3] = {};
};

// The spine of a test run: the Test button starts a live test (or a replay shows a stored group),
// the instrument is armed, and a 250 ms timer drives the state machine that waits for each shot,
// fetches its data set, stores, computes and shows it, rewrites the temporary test file and arms
// again. Burst tests are armed once and read on request. Group completion (Main Display, New
// Group) and the status indicator with its window lock are here too.
//
// TTestLoop holds the logic; the main window is reached through TTestWindow, so the loop runs in
// a test on the simulated instrument and a fake clock as it runs in the window.
//
// Re-entry: the link's waits let the window handle its messages. While one of the loop's link
// operations is in progress (LinkBusy()) or the " Working" state locks the window, the main
// window holds its user input back until both are over (the form delivers it then, in order, or drops it when
// the window changed under it meanwhile: mainwindow/InputGate.h), every handler here that would touch the
// test or the link returns at once, TimerSafety does not unlock the window, and after every wait the tick
// checks again that its test still runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "PrjConst.h"
#include "RecordTransfer.h"

// Status indicator states.
enum StatusState : int {
  kStatusHidden = 0,
  kStatusReady = 1,
  kStatusWorking = 2,
  kStatusReplay = 3,
};

// What the status indicator shows in a state.
struct TStatusLook {
  const char* text = "";
  TColor color = 0;
  bool visible = false;
  bool locked = false;  // the main window is disabled with the hourglass
};
TStatusLook StatusLookOf(int state);

class TTestLoop;

// A link operation of the test loop in progress: from its first command to its last reply, its
// waits and the moments between them included. While one exists the loop's LinkBusy() is true:
// the window holds its input back (the loop tells it through TTestWindow::LinkBusyChanged) and
// the handlers here keep out. Use it to ask whether the test loop is working with the link;
// whether the caller runs inside a link wait's message pump right now (a timer that would open a
// box there, say) is InsideLinkWait() of USBUnit.h.
class TLinkOperation {
 public:
  explicit TLinkOperation(TTestLoop& loop);
  ~TLinkOperation();
  TLinkOperation(const TLinkOperation&) = delete;
  TLinkOperation& operator=(const TLinkOperation&) = delete;

 private:
  TTestLoop& loop_;
};

// The messages of the loop.
inline constexpr const char* kNoShotDataText = "This test doesn't contain any shot data.";
inline constexpr const char* kNoGroupNumberText = "Could not calculate next group number\r\nError No: 0026";
inline constexpr const char* kRecoverFailedText =
    "Unable to recover any data from an incomplete test.\r\nClick OK to reestablish the connection.";
inline constexpr const char* kNoShotsInGroupText = "There are no shots in the current group";
inline constexpr const char* kNewGroupQuestion = "Do you want to start an new group?";
// The equipment selects no arming letter (no screens and no pressure transducers).
inline constexpr const char* kNoTestTypeText =
    "The selected equipment gives no test type to arm the Quellon with.\r\n"
    "Please check the equipment selection of the test.";
std::string TempFileErrorText(const std::string& tempFile);       // 0006
std::string BurstTempFileErrorText(const std::string& tempFile);  // 0009
std::string TestFileErrorText(const std::string& testFile);       // 0003
std::string TempDeleteErrorText(const std::string& tempFile);     // 0002
// A live start whose temporary file holds a group that could not be put into the test file.
std::string UnsavedTempGroupText(const std::string& testFile, const std::string& tempFile);

// The main window as the test workflow sees it. Every operation is one of the window's own.
class TTestWindow {
 public:
  virtual ~TTestWindow() = default;

  // Timers.
  virtual void SetTestLoopTimer(bool enabled) = 0;
  virtual bool TestLoopTimerEnabled() = 0;
  virtual void SetSafetyTimer(bool running) = 0;  // started anew, or stopped

  // The seven status edits, and the lock of the " Working" state (disabled, hourglass).
  virtual void ShowStatus(const std::string& text, TColor color, bool visible) = 0;
  virtual void LockWindow(bool locked) = 0;
  // The first of the loop's link operations began, or the last ended: the window holds its input
  // while the link is busy.
  virtual void LinkBusyChanged(bool busy) = 0;
  // sbnBoxOn2 visible when connected, else sbnBoxOff2.
  virtual void ShowLinkButtons(bool connected) = 0;
  // sbnBoxOn2, sbnBoxOff2 and sbnNewGroup.
  virtual void EnableRunButtons(bool enabled) = 0;

  // Pages of both notebooks (the loop has already stopped) and the setup notebook's first page.
  virtual void ShowPage(int page) = 0;
  virtual void ShowSetupFirstPage() = 0;

  // The testing page.
  virtual void PrepareTestingPage() = 0;
  virtual void SetAutoOmitVisible(bool visible) = 0;   // EditAutoOmit
  virtual void SetEditSignVisible(bool visible) = 0;   // LabelEditSign
  virtual void SetReadBurstVisible(bool visible) = 0;  // PanelReadBurst
  virtual void SetTestNameLabel(const std::string& name) = 0;
  virtual void SetTestGroupLabel(int group) = 0;
  virtual void SetTestShotsLabel(int shots) = 0;
  virtual void SelectGridRow(int row) = 0;
  virtual int SelectedRow() = 0;
  virtual void SetGridRows(int rows) = 0;
  virtual void ShowShotRow(int n) = 0;
  virtual void DrawShotCurves(int n) = 0;
  virtual void RefreshGridRow(int row) = 0;
  virtual void DrawHit(int n) = 0;  // the impact of shot n on the small target
  virtual void RedrawTarget() = 0;
  virtual void HighlightShot(int n) = 0;
  virtual void SelectShot(int n) = 0;
  virtual void ShowPressureRound(int n) = 0;  // the pressure window, when open

  // Result windows.
  virtual void LayoutSummary() = 0;
  virtual void ClearSummary() = 0;
  virtual void FillSummary() = 0;
  // At the end of a test: each open result window closed (when it opened by itself) or cleared.
  virtual void TidyResultWindows() = 0;

  // Setup fields (texts in Windows-1252), the setup edits, the date stamp, the load labels.
  virtual TSetupFields& Fields() = 0;
  virtual void EnableSetupEdits(bool enabled) = 0;
  virtual void StampSetupDate() = 0;
  virtual void SetLoadLabels(const std::string& label12, const std::string& label13) = 0;

  // Modal dialogs: the connection dialog for the arming letter (true: connected and ready), the
  // burst data dialog, the report window on one group.
  virtual bool RunConnectionDialog(const std::string& testCommand) = 0;
  virtual void ShowBurstDataDialog() = 0;
  virtual void RunAutoReportExport(const std::string& file, const std::string& name, int group) = 0;
};

class TTestLoop {
 public:
  explicit TTestLoop(TTestWindow& window) : win_(window) {}

  // ---- Test run control ----
  // "&Test": checks the setup and starts a live test.
  void BeginTestClick();
  // Begin Test, New Group and replay: prepares the testing page; a replay shows the stored group,
  // a live start connects and arms.
  void StartTest();
  // A stored group read into CurrentTest shown on the testing page (the Replay command after the
  // browser loaded the group): the count of the record first, then the record to the window.
  // showRecord shows CurrentTest in the fields and refreshes the setup.
  void StartReplay(const std::function<void()>& showRecord);
  // One step of the state machine (TimerTestLoop).
  void TimerTestLoopTimer();
  // The data set in RawShot as the next shot.
  void ProcessShot();
  // GET BURST DATA.
  void ReadBurstClick();
  // The "QLN Status" buttons: connected (recover a shot the instrument holds, reconnect) and
  // not connected (reconnect). A live start that stopped at its connection is made once they
  // connect.
  void BoxOn2Click();
  void BoxOff2Click();
  void ShowLinkState(bool connected);
  void SetStatusIndicator(int state);
  // TimerSafety: unlocks the window unless the link is busy (then it waits another round).
  void TimerSafetyTimer();
  // One of the loop's link operations is in progress.
  bool LinkBusy() const { return linkOperations_ > 0; }
  // The window is locked by the " Working" state.
  bool WindowLocked() const { return windowLocked_; }

  // ---- Test type and connection ----
  void ConnectForTest();
  void ReconnectForTest();

  // ---- Testing display ----
  // "&Omit/Restore" and the loop's automatic omission: the selected row's omit flag flipped.
  void OmitRestoreClick();
  // The same on row r.
  void OmitRestoreRow(int r);

  // ---- Group completion ----
  // "Main &Display".
  void ToMainScreenClick();
  void EndTest();
  void NewGroupClick();
  // Automatic reporting or exporting is switched on.
  static bool AutoOutputOn();

  // Stops the loop and shows a page (the window's ShowScreen).
  void ShowScreen(int page);

 private:
  // Continue: the timer on while the test runs.
  void Continue();
  // Stop with a message: disconnected, buttons and status off, the box, the timer stays off.
  void StopWithMessage(const std::string& text);
  // The tick's test is no longer the one running (ended, replaced, disconnected meanwhile).
  bool Abandoned(std::uint64_t run) const;
  void LeaveAbandoned();
  void FetchAndProcess(std::uint64_t run);
  void RearmAfterTimeout(std::uint64_t run);
  bool Arm(std::uint64_t run);
  // A group in the temporary test file that is not in the test file yet is appended; false
  // when that fails (the file must then not be overwritten).
  bool SaveUnsavedTempGroup();
  void ConnectWith(bool chooseType);
  void Replay();
  void LiveStart();
  // The live start once connected: the testing page, the group number, the test running, armed.
  void FinishLiveStart();
  // After a status button's connection: a start that waited for it is made, a running test is
  // armed again.
  void ResumeAfterConnect();

  friend class TLinkOperation;
  // The window is locked or given back, as the loop alone decides.
  void Lock(bool locked);

  TTestWindow& win_;
  int linkOperations_ = 0;
  std::uint64_t run_ = 0;
  std::int64_t armTick_ = 0;  // link clock, ms
  bool windowLocked_ = false;
  // CurrentTest is a live group that New Group has put into the test file.
  bool groupStored_ = false;
  // A live start stopped at its connection (cancelled, or the burst screens too far apart): the
  // window keeps what it showed, and a status button's connection makes the start.
  bool startPending_ = false;
};

// Seconds without a shot after which the instrument is disarmed and armed again.
inline constexpr int kRearmSeconds = 960;

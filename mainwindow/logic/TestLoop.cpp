#include "TestLoop.h"

#include <algorithm>

#include "Ballistics.h"
#include "CrashRecovery.h"
#include "DragTables.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "LinkClock.h"
#include "MainWindowState.h"
#include "ParameterValues.h"
#include "RecordFiles.h"
#include "Settings.h"
#include "ShotCalculation.h"
#include "ShotDiagnosis.h"
#include "ShotFlags.h"
#include "Statistics.h"
#include "TestType.h"
#include "USBUnit.h"
#include "UserInterface.h"

namespace {

constexpr TColor kGray = 0x808080;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kYellow = 0xFFFF00;
constexpr TColor kAqua = 0x00FFFF;

void ShowError(const std::string& text) {
  UI().ShowMessage(text, MsgKind::Error, MsgButtons::Ok);
}

bool BurstTest() {
  return MeasurementFlags.BurstRateOfFire;
}

std::int64_t LinkTicks() {
  return Clock().TickCount();
}

// The record's shot count as an index: never beyond what the record holds.
int StoredShotCount() {
  return ClampShotCount(CurrentTest.ShotCount, CurrentTest);
}

}  // namespace

// ---- Status, link wait, messages ----

TStatusLook StatusLookOf(int state) {
  switch (state) {
    case kStatusReady:
      return {"   Ready", kLime, true, false};
    case kStatusWorking:
      return {" Working", kYellow, true, true};
    case kStatusReplay:
      return {"  Replay", kAqua, true, false};
    default:
      return {"", kGray, false, false};
  }
}

TLinkOperation::TLinkOperation(TTestLoop& loop) : loop_(loop) {
  if (loop_.linkOperations_++ == 0) loop_.win_.LinkBusyChanged(true);
}
TLinkOperation::~TLinkOperation() {
  if (--loop_.linkOperations_ == 0) loop_.win_.LinkBusyChanged(false);
}

std::string TempFileErrorText(const std::string& tempFile) {
  return "Could not save test to temp file: " + tempFile + "\r\nError No: 0006";
}
std::string BurstTempFileErrorText(const std::string& tempFile) {
  return "Could not save test data to temp file: " + tempFile + "\r\nError No: 0009";
}
std::string TestFileErrorText(const std::string& testFile) {
  return "Could not save test to file: " + testFile + "\r\nError No: 0003";
}
std::string TempDeleteErrorText(const std::string& tempFile) {
  return "Could not delete temp file: " + tempFile + "\r\nError No: 0002";
}
std::string UnsavedTempGroupText(const std::string& testFile, const std::string& tempFile) {
  return "Could not save test to file: " + testFile + "\r\n" +
         "The last group is kept only in the temp file " + tempFile +
         ",\r\nso no new test starts until it is saved.\r\nError No: 0003";
}

// ---- Status indicator and window lock ----

void TTestLoop::SetStatusIndicator(int state) {
  if (state == StatusIndicatorState) return;
  const TStatusLook look = StatusLookOf(state);
  win_.ShowStatus(look.text, look.color, look.visible);
  if (look.locked) {
    Lock(true);
    win_.SetSafetyTimer(true);
  } else if (windowLocked_) {
    win_.SetSafetyTimer(false);
    // The messages waiting for the window are handled while it is still locked: what the
    // operator did meanwhile is held by the window and acts once it is given back.
    UI().ProcessMessages();
    Lock(false);
  }
  StatusIndicatorState = state;
}

void TTestLoop::TimerSafetyTimer() {
  win_.SetSafetyTimer(false);
  if (LinkBusy()) {
    // A transfer can outlast the safety time; the window stays locked until it ends.
    win_.SetSafetyTimer(true);
    return;
  }
  UI().ProcessMessages();
  Lock(false);
}

void TTestLoop::Lock(bool locked) {
  windowLocked_ = locked;
  win_.LockWindow(locked);
}

void TTestLoop::ShowLinkState(bool connected) {
  win_.ShowLinkButtons(connected);
  if (!connected) SetStatusIndicator(kStatusHidden);
}

void TTestLoop::ShowScreen(int page) {
  TestRunning = false;
  win_.SetTestLoopTimer(false);
  win_.ShowPage(page);
}

void TTestLoop::Continue() {
  win_.SetTestLoopTimer(TestRunning);
}

void TTestLoop::StopWithMessage(const std::string& text) {
  win_.SetTestLoopTimer(false);
  LinkConnected = false;
  ShowLinkState(false);
  SetStatusIndicator(kStatusHidden);
  ShowError(text);
}

bool TTestLoop::Abandoned(std::uint64_t run) const {
  return !TestRunning || !LinkConnected || run != run_;
}

void TTestLoop::LeaveAbandoned() {
  // Whatever ended the test meanwhile has its own status; a window still locked by this tick is
  // given back when no test runs any more.
  if (!TestRunning && StatusIndicatorState == kStatusWorking) SetStatusIndicator(kStatusHidden);
}

// ---- Test type and connection ----

void TTestLoop::ConnectForTest() {
  ConnectWith(true);
}

void TTestLoop::ReconnectForTest() {
  ConnectWith(TestCommand.empty());
}

void TTestLoop::ConnectWith(bool chooseType) {
  win_.SetTestLoopTimer(false);
  LinkConnected = false;
  if (chooseType) {
    int r = SetDeviceTestType([this] { win_.ShowBurstDataDialog(); });
    if (r > 0) {
      // Not connected: the window shows the button that connects again.
      ShowLinkState(false);
      ShowError(BurstSpacingMessage(r));
      return;
    }
  }
  if (TestCommand.empty()) {
    ShowLinkState(false);
    ShowError(kNoTestTypeText);
    return;
  }
  LinkConnected = win_.RunConnectionDialog(TestCommand);
  ShowLinkState(LinkConnected);
}

// ---- Test run control ----

void TTestLoop::BeginTestClick() {
  if (LinkBusy()) return;
  EightMsAllowed = Settings.EnableEMsOption;
  int position = win_.Fields().TimeBasePosition();
  std::string message;
  ValidateSetup([this](const char* field) { return win_.Fields().Text(field); }, position, message);
  win_.Fields().SetTimeBasePosition(position);
  if (FileErrorState == 1) {
    ShowError(SetupErrorBoxText(message));
    return;
  }
  ReadAutoReportExportSettings();
  win_.ShowSetupFirstPage();
  win_.EnableSetupEdits(false);
  ReplayMode = false;
  TestRunning = false;
  // The start loads the drag table and sets the air from the record: the setup in the window,
  // which may have changed since the record was last filled.
  FieldsToTestRecord(win_.Fields());
  StartTest();
}

void TTestLoop::StartTest() {
  startPending_ = false;
  if (!ReplayMode) {
    // Nothing of the previous group runs on while this start is under way, also when the start
    // stops before it connects (New Group has stored that group already).
    TestRunning = false;
    ++run_;
  }
  win_.SetAutoOmitVisible(false);
  win_.SetEditSignVisible(false);
  win_.SetReadBurstVisible(false);
  win_.SelectGridRow(1);
  std::fill(std::begin(ShotPresent), std::end(ShotPresent), false);
  FileErrorState = 0;
  LoadDragTable(TrimText(CurrentTest.Load.DragTable.text()));
  if (FileErrorState != 0) {
    ShowError(FileErrorText + "\r\nError No: 0027");
    return;
  }
  SetAtmosphere();
  if (ReplayMode)
    Replay();
  else
    LiveStart();
}

void TTestLoop::StartReplay(const std::function<void()>& showRecord) {
  if (LinkBusy()) return;
  // The count of this group before anything works on its shots.
  ShotCount = StoredShotCount();
  EightMsAllowed = true;
  if (showRecord) showRecord();
  win_.EnableSetupEdits(false);
  ReplayMode = true;
  TestRunning = false;
  StartTest();
}

void TTestLoop::Replay() {
  ShotCount = StoredShotCount();
  if (ShotCount == 0) {
    UI().ShowMessage(kNoShotDataText, MsgKind::Information, MsgButtons::Ok);
  } else {
    win_.EnableRunButtons(false);
    win_.PrepareTestingPage();
    ShowScreen(2);
    win_.SetTestNameLabel(CurrentTest.TestName.text());
    win_.SetTestGroupLabel(CurrentTest.Group);
    win_.SetTestShotsLabel(ShotCount);
    int rows = ShotCount + 1;
    if (BurstTest() && ShotCount < 12) rows = 13;
    win_.SetGridRows(rows);
    for (int i = 1; i <= ShotCount; ++i) {
      ComputeShot(i);
      win_.ShowShotRow(i);
      if (MeasurementFlags.TargetCoordinates) win_.DrawHit(i);
    }
    if (MeasurementFlags.TargetCoordinates) {
      win_.RedrawTarget();
      win_.HighlightShot(1);
    }
    if (SummaryOpen) {
      ComputeGroupStatistics();
      win_.LayoutSummary();
      win_.FillSummary();
    }
  }
  SetStatusIndicator(kStatusReplay);
}

bool TTestLoop::SaveUnsavedTempGroup() {
  const TRecoveryResult r = RecoverTempTest();
  switch (r.outcome) {
    case RecoveryOutcome::AppendFailed:
      ShowError(UnsavedTempGroupText(Settings.TestFile, TempFile));
      return false;
    case RecoveryOutcome::NotOpened:
    case RecoveryOutcome::MoveFailed:
      // The next shot would write over it.
      ShowError(RecoveryMessage(r) + "\r\nNo new test starts while it is there.");
      return false;
    case RecoveryOutcome::MovedAside:
      UI().ShowMessage(RecoveryMessage(r), MsgKind::Warning, MsgButtons::Ok);
      return true;
    default:
      return true;
  }
}

void TTestLoop::LiveStart() {
  win_.EnableRunButtons(true);
  if (!SaveUnsavedTempGroup()) return;
  ClearTestRecord();
  groupStored_ = false;
  win_.SetLoadLabels(Settings.LoadLabel12, Settings.LoadLabel13);
  win_.StampSetupDate();
  FieldsToTestRecord(win_.Fields());
  if (SummaryOpen) {
    win_.LayoutSummary();
    win_.ClearSummary();
  }
  ConnectForTest();
  if (!LinkConnected) {
    // The start waits for its connection; the status button makes it, with the test type chosen
    // again (a burst test asks for its rate and velocity anew).
    startPending_ = true;
    return;
  }
  FinishLiveStart();
}

void TTestLoop::FinishLiveStart() {
  startPending_ = false;
  ShowScreen(2);
  win_.PrepareTestingPage();
  win_.SetTestNameLabel(CurrentTest.TestName.text());
  FileErrorState = 0;
  const int group = NextGroupNumber();
  if (group <= 0) {
    ShowError(kNoGroupNumberText);
    return;
  }
  CurrentTest.Group = static_cast<std::int16_t>(group);
  win_.SetTestGroupLabel(group);
  win_.SetTestShotsLabel(0);
  ShotCount = 0;
  CurrentTest.ShotCount = 0;
  TestRunning = true;
  ++run_;
  if (BurstTest())
    win_.SetReadBurstVisible(true);
  else if (MeasurementFlags.TargetCoordinates)
    win_.RedrawTarget();
  SetStatusIndicator(kStatusWorking);
  TestState = kTestArm;
  win_.SetTestLoopTimer(true);
}

// ---- The test loop ----

void TTestLoop::TimerTestLoopTimer() {
  win_.SetTestLoopTimer(false);
  if (!LinkConnected || LinkBusy()) return;
  const std::uint64_t run = run_;
  switch (TestState) {
    case kTestArm:
      Arm(run);
      return;
    case kTestWaitingForShot: {
      std::string reply;
      {
        TLinkOperation wait(*this);
        LinkErrorCode = 0;
        reply = ReadUntil(100, "R");
      }
      if (Abandoned(run)) return LeaveAbandoned();
      if (reply == "R" && LinkErrorCode == 0) {
        SetStatusIndicator(kStatusWorking);
        FetchAndProcess(run);
        return;
      }
      if (LinkErrorCode != 0) return StopWithMessage(LinkErrorMessages[LinkErrorCode]);
      RearmAfterTimeout(run);
      return;
    }
    case kTestBurstArmed: {
      bool alive;
      {
        TLinkOperation wait(*this);
        alive = CheckLinkAlive();
      }
      if (Abandoned(run)) return LeaveAbandoned();
      if (!alive) {
        int code = std::clamp(LinkErrorCode, 0, 31);
        return StopWithMessage(std::string(LinkErrorMessages[code]) + "\r\nError No: 0007");
      }
      RearmAfterTimeout(run);
      return;
    }
    case kTestDataWaiting:
      SetStatusIndicator(kStatusWorking);
      FetchAndProcess(run);
      return;
    default:
      Continue();
      return;
  }
}

bool TTestLoop::Arm(std::uint64_t run) {
  SetStatusIndicator(kStatusWorking);
  ArmTime = MainWindowNow();
  armTick_ = LinkTicks();
  if (TestCommand.empty()) {
    // Nothing would be written: the instrument would not be armed, yet the window said ready.
    StopWithMessage(kNoTestTypeText);
    return false;
  }
  int result;
  {
    TLinkOperation wait(*this);
    result = SendInstrumentCommand(TestCommand, static_cast<std::uint8_t>(std::clamp(TestOption, 0, 255)));
  }
  if (Abandoned(run)) {
    LeaveAbandoned();
    return false;
  }
  if ((result == kLinkNoAcknowledge || result == kLinkNoOptionAcknowledge) && DataWaiting && !BurstTest()) {
    LinkErrorCode = 0;
    TestState = kTestDataWaiting;
    Continue();
    return true;
  }
  if (result != 0) {
    StopWithMessage(LinkErrorMessages[std::clamp(result, 0, 31)]);
    return false;
  }
  TestState = BurstTest() ? kTestBurstArmed : kTestWaitingForShot;
  // An armed burst is read by its panel only: whatever armed it (the start, "QLN Status", the
  // re-arm after the long wait), the panel is there.
  if (BurstTest()) win_.SetReadBurstVisible(true);
  SetStatusIndicator(kStatusReady);
  Continue();
  return true;
}

void TTestLoop::FetchAndProcess(std::uint64_t run) {
  {
    TLinkOperation wait(*this);
    RequestDataSet();
  }
  if (Abandoned(run)) return LeaveAbandoned();
  if (LinkErrorCode != 0) return StopWithMessage(LinkErrorMessages[std::clamp(LinkErrorCode, 0, 31)]);
  ProcessShot();
  TestState = kTestArm;
  Continue();
}

void TTestLoop::RearmAfterTimeout(std::uint64_t run) {
  if (LinkTicks() - armTick_ > static_cast<std::int64_t>(kRearmSeconds) * 1000) {
    SetStatusIndicator(kStatusWorking);
    {
      TLinkOperation wait(*this);
      SendInstrumentCommand("X", 0);
    }
    if (Abandoned(run)) return LeaveAbandoned();
    TestState = kTestArm;
  }
  Continue();
}

void TTestLoop::ProcessShot() {
  // A data set of the other layout would overwrite the group's shot data: it is not stored.
  if ((RawShot.Kind == "B") != BurstTest()) return;
  int last = std::clamp(ShotCount, 0, kShotTableSize);
  int n;
  if (last < 1)
    n = 1;
  else
    n = last + (CurrentTest.Omitted[last - 1] ? 0 : 1);
  ShotCount = n;
  if (n > MaxShots) {
    ShotCount = MaxShots;
    return;
  }
  if (!StoreRawShot(n)) return;
  ComputeShot(n);
  CurrentTest.ShotCount = static_cast<std::int16_t>(n);
  win_.ShowShotRow(n);
  if (MeasurementFlags.TargetCoordinates) {
    win_.DrawHit(n);
    win_.RedrawTarget();
  }
  std::string text;
  ExplainShotErrors(n, text);
  win_.SelectShot(n);
  win_.SetTestShotsLabel(n);
  // The toggle of the selected row, which is shot n now; it is given n itself so that a grid that
  // did not take the selection cannot leave a good shot omitted.
  if (ShotErrorsFound) {
    CurrentTest.Omitted[n - 1] = false;
    OmitRestoreRow(n);
    win_.SetAutoOmitVisible(true);
  } else {
    CurrentTest.Omitted[n - 1] = true;
    OmitRestoreRow(n);
  }
  if (SummaryOpen) {
    ComputeGroupStatistics();
    win_.FillSummary();
  }
  if (!WriteTestRecord(TempFile, 1)) ShowError(TempFileErrorText(TempFile));
}

void TTestLoop::ReadBurstClick() {
  if (LinkBusy()) return;
  win_.SetTestLoopTimer(false);
  win_.SetReadBurstVisible(false);
  SetStatusIndicator(kStatusWorking);
  {
    TLinkOperation wait(*this);
    UI().ProcessMessages();
    SendInstrumentCommand("X", 0);
    RequestDataSet();
  }
  if (LinkErrorCode != 0) {
    SetStatusIndicator(kStatusHidden);
    // The burst is still in the instrument: the panel stays for another try, which arming
    // again would make impossible.
    win_.SetReadBurstVisible(true);
    ShowError(LinkErrorMessages[std::clamp(LinkErrorCode, 0, 31)]);
    return;
  }
  if (RawShot.Kind != "B") {
    // Not a burst: nothing of it belongs into the burst table.
    SetStatusIndicator(kStatusHidden);
    win_.SetReadBurstVisible(true);
    return;
  }
  const int count = std::clamp(RawShot.BurstCount, 0, std::min(MaxShots, kPressureSamples));
  CurrentTest.ShotCount = static_cast<std::int16_t>(count);
  StoreRawShot(1);
  ShotCount = count;
  for (int a = 1; a <= count; ++a) {
    ComputeShot(a);
    win_.ShowShotRow(a);
  }
  win_.SetTestShotsLabel(count);
  SetStatusIndicator(kStatusHidden);
  if (SummaryOpen) {
    ComputeGroupStatistics();
    win_.FillSummary();
  }
  // A burst without rounds leaves nothing to keep: as an empty group in the temporary file it
  // would be put into the test file at the next start.
  if (count > 0 && !WriteTestRecord(TempFile, 1)) ShowError(BurstTempFileErrorText(TempFile));
}

void TTestLoop::BoxOff2Click() {
  if (LinkBusy()) return;
  win_.SetTestLoopTimer(false);
  SetStatusIndicator(kStatusHidden);
  {
    TLinkOperation wait(*this);
    SendInstrumentCommand("X", 0);
  }
  ConnectForTest();
  ResumeAfterConnect();
}

void TTestLoop::ResumeAfterConnect() {
  if (!LinkConnected) return;
  if (startPending_) {
    FinishLiveStart();
    return;
  }
  TestState = kTestArm;
  Continue();
}

void TTestLoop::BoxOn2Click() {
  if (LinkBusy()) return;
  win_.SetTestLoopTimer(false);
  SetStatusIndicator(kStatusHidden);
  int x;
  {
    TLinkOperation wait(*this);
    x = SendInstrumentCommand("X", 0);
  }
  // A shot is recovered into a running test only: with none running the group is stored already
  // or was never begun.
  if (!BurstTest() && TestRunning) {
    bool fetched = false;
    if (x == 0) {
      TLinkOperation wait(*this);
      RequestDataSet();
      fetched = LinkErrorCode == 0;
    }
    if (!fetched) {
      ShowError(kRecoverFailedText);
    } else {
      ShotCount = StoredShotCount();
      ProcessShot();
    }
  }
  // A start that stopped before its connection chooses its test type again.
  if (startPending_)
    ConnectForTest();
  else
    ReconnectForTest();
  ResumeAfterConnect();
}

// ---- Testing display: omit and restore ----

void TTestLoop::OmitRestoreClick() {
  // A start waiting for its connection has no group on the page to act on.
  if (LinkBusy() || startPending_) return;
  OmitRestoreRow(win_.SelectedRow());
}

void TTestLoop::OmitRestoreRow(int r) {
  win_.SetAutoOmitVisible(false);
  if (r < 1 || r > kShotTableSize) return;
  CurrentTest.Omitted[r - 1] = !CurrentTest.Omitted[r - 1];
  if (!BurstTest()) {
    if (MeasurementFlags.TargetCoordinates) {
      win_.RedrawTarget();
      win_.HighlightShot(r);
    }
    if (MeasurementFlags.PressCurveA) {
      if (CurrentTest.Omitted[r - 1]) {
        for (int i = 1; i <= kMaxNormalShots; ++i)
          if (ShotCurveColors[i] != BackgroundColor) ShotCurveColors[i] = OmittedCurveColor;
      }
      win_.DrawShotCurves(r);
      if (PressureOpen) win_.ShowPressureRound(r);
    }
  }
  win_.RefreshGridRow(r);
  if (SummaryOpen) {
    ComputeGroupStatistics();
    win_.FillSummary();
  }
}

// ---- Group completion ----

bool TTestLoop::AutoOutputOn() {
  return Settings.AutoGenerateReport || Settings.AutoExportTest;
}

void TTestLoop::ToMainScreenClick() {
  if (LinkBusy()) return;
  win_.SetTestLoopTimer(false);
  startPending_ = false;
  EndTest();
  ReplayMode = false;
  ShowScreen(1);
}

void TTestLoop::EndTest() {
  TSetupFields& f = win_.Fields();
  const std::string name = CurrentTest.TestName.text();
  const int group = CurrentTest.Group;
  if (ReplayMode) {
    if (MeasurementFlags.BallisticCoefficient)
      f.SetText("EditBC", FormatParameterValue(kParamBC, CurrentTest.Load.BC));
    FileErrorState = 0;
    if (FindTestRecord(Settings.TestFile, name, group)) {
      if (!WriteTestRecord(Settings.TestFile, FoundRecord)) {
        // The changes made on the replayed group would be lost without a word.
        ShowError(TestFileErrorText(Settings.TestFile));
      } else if (Settings.EnableExportOnReplay && AutoOutputOn()) {
        win_.RunAutoReportExport(Settings.TestFile, name, group);
      }
    }
  } else {
    {
      TLinkOperation wait(*this);
      SendInstrumentCommand("X", 0);
    }
    // A group that New Group stored already (its next start stopped early) is not stored twice.
    if (CurrentTest.ShotCount > 0 && !groupStored_) {
      f.SetText("EditTestGroup", std::to_string(group));
      if (MeasurementFlags.BallisticCoefficient)
        f.SetText("EditBC", FormatParameterValue(kParamBC, CurrentTest.Load.BC));
      if (WriteTestRecord(Settings.TestFile, 0)) {
        if (!ForceDeleteFile(TempFile)) ShowError(TempDeleteErrorText(TempFile));
        if (AutoOutputOn()) win_.RunAutoReportExport(Settings.TestFile, name, group);
      } else {
        ShowError(TestFileErrorText(Settings.TestFile));
      }
    }
  }
  win_.TidyResultWindows();
}

void TTestLoop::NewGroupClick() {
  if (LinkBusy()) return;
  if (CurrentTest.ShotCount <= 0) {
    UI().ShowMessage(kNoShotsInGroupText, MsgKind::Information, MsgButtons::Ok);
    return;
  }
  if (UI().ShowMessage(kNewGroupQuestion, MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes) return;
  if (LinkBusy()) return;
  win_.SetTestLoopTimer(false);
  {
    TLinkOperation wait(*this);
    SendInstrumentCommand("X", 0);
  }
  const std::string name = CurrentTest.TestName.text();
  const int group = CurrentTest.Group;
  if (!WriteTestRecord(Settings.TestFile, 0)) {
    // The temporary file is the only copy: the group stays open, armed again, so that it can be
    // saved later.
    ShowError(TestFileErrorText(Settings.TestFile));
    TestState = kTestArm;
    Continue();
    return;
  }
  groupStored_ = true;
  if (AutoOutputOn()) win_.RunAutoReportExport(Settings.TestFile, name, group);
  StartTest();
  win_.Fields().SetText("EditTestGroup", std::to_string(static_cast<int>(CurrentTest.Group)));
  if (MeasurementFlags.BallisticCoefficient)
    win_.Fields().SetText("EditBC", FormatParameterValue(kParamBC, CurrentTest.Load.BC));
}

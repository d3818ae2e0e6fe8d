// The test loop on the simulated instrument and a fake clock: arming, the shot's road from "R"
// to the temporary file, automatic omission, the re-arm after 960 s, data already waiting, the
// shot limit, link loss and the status buttons, bursts, group completion and the faults mended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestLoopSupport.h"

namespace {

// The box of equipment that selects no arming letter.
constexpr const char* kNoTestType =
    "The selected equipment gives no test type to arm the Quellon with.\r\n"
    "Please check the equipment selection of the test.";

std::string Letters(const std::string& written, char c) {
  return std::string(static_cast<std::size_t>(std::count(written.begin(), written.end(), c)), c);
}

// A test file whose one live record is no test record: every append to it fails at once.
void MakeUnwritableTestFile(const std::string& file) {
  std::string bytes(kTestRecordSize, '\0');
  bytes[0] = 9;
  bytes.replace(1, 9, "WrongFile");
  WriteFileBytes(file, bytes);
}

TEST_F(TestLoopTest, AShotGoesFromReadyToTheGridAndTheTempFile) {
  Begin();
  EXPECT_EQ(win.dialogCommands, std::vector<std::string>{"A"});
  EXPECT_EQ(sim->armedLetter(), 'A');
  EXPECT_EQ(sim->armedOption(), 2);  // time base 5: 2 ms records
  EXPECT_EQ(TestState, 1);
  EXPECT_EQ(win.statusText, "   Ready");
  EXPECT_EQ(win.statusColor, 0x00FF00u);
  EXPECT_FALSE(win.locked);
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_EQ(win.groupLabel, 1);
  EXPECT_EQ(win.shotsLabel, 0);
  EXPECT_EQ(win.page, 2);

  Shoot(GoodShot(1.5, -2.0));
  EXPECT_EQ(ShotCount, 1);
  EXPECT_EQ(CurrentTest.ShotCount, 1);
  EXPECT_TRUE(ShotPresent[1]);
  EXPECT_NEAR(ShotTable[1].Velocity, 2800, 1);
  EXPECT_NEAR(ShotTable[1].TargetX, 1.5, 0.05);
  EXPECT_NEAR(ShotTable[1].TargetY, -2.0, 0.05);
  EXPECT_GT(ShotTable[1].PeakA, 0);
  EXPECT_FALSE(CurrentTest.Omitted[0]);
  EXPECT_FALSE(win.autoOmit);
  EXPECT_EQ(win.selected, std::vector<int>{1});
  EXPECT_EQ(win.shotsLabel, 1);
  EXPECT_GE(win.hits, 1);
  // The row in the grid's formats: round number, velocity with its correction, impact, time of
  // flight in microseconds, time of day.
  const TColumnTable& t = ColumnTable;
  EXPECT_EQ(win.Cell(1, t.ColRnd), " 1");
  EXPECT_EQ(win.Cell(1, t.ColVel),
            FormatFixed((ShotTable[1].Velocity + CurrentTest.Gun.VelCrctn), VelocityDPFormat));
  EXPECT_EQ(win.Cell(1, t.ColVert - 1), FormatFixed(ShotTable[1].TargetX, ParamDPFormat[kParamTarget]));
  EXPECT_EQ(win.Cell(1, t.ColVert), FormatFixed(ShotTable[1].TargetY, ParamDPFormat[kParamTarget]));
  EXPECT_EQ(win.Cell(1, t.ColTOF), FormatFixed(ShotTable[1].TimeOfFlight * 1e6, 0));
  EXPECT_EQ(win.Cell(1, t.ColTime).size(), 8u);
  // Rewritten into the temporary file; armed again.
  TTestRecord temp = TempRecord();
  EXPECT_EQ(temp.ShotCount, 1);
  EXPECT_EQ(temp.Group, 1);
  EXPECT_EQ(temp.TestName.text(), "Loop test");
  EXPECT_EQ(TestState, 1);
  EXPECT_TRUE(sim->armed());
  EXPECT_EQ(Letters(sim->written, 'A'), "AA");
  // The status went Working, Ready, Working (the transfer), Ready.
  std::vector<std::string> tail(win.statusSeen.end() - 4, win.statusSeen.end());
  EXPECT_EQ(tail, (std::vector<std::string>{" Working", "   Ready", " Working", "   Ready"}));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(TestLoopTest, AShotWithErrorsIsOmittedAndTheNextShotTakesItsPlace) {
  Begin();
  Shoot(GoodShot());
  Shoot(BadShot());
  EXPECT_EQ(ShotCount, 2);
  EXPECT_TRUE(CurrentTest.Omitted[1]);
  EXPECT_TRUE(ShotErrorsFound);
  EXPECT_TRUE(win.autoOmit);
  EXPECT_EQ(win.refreshed.back(), 2);
  EXPECT_EQ(TempRecord().ShotCount, 2);

  Shoot(GoodShot(0.5, 0.5));
  EXPECT_EQ(ShotCount, 2);
  EXPECT_EQ(CurrentTest.ShotCount, 2);
  EXPECT_FALSE(CurrentTest.Omitted[1]);
  EXPECT_FALSE(win.autoOmit);
  EXPECT_NEAR(ShotTable[2].Velocity, 2800, 1);

  // The operator's omit and restore of the selected row.
  win.selectedRow = 1;
  loop.OmitRestoreClick();
  EXPECT_TRUE(CurrentTest.Omitted[0]);
  loop.OmitRestoreClick();
  EXPECT_FALSE(CurrentTest.Omitted[0]);
}

TEST_F(TestLoopTest, NoShotFor960SecondsDisarmsAndArmsAgain) {
  Begin();
  sim->written.clear();
  clock.AdvanceMs(959'000);
  Tick();
  EXPECT_EQ(sim->written.find('X'), std::string::npos);
  EXPECT_EQ(TestState, 1);
  clock.AdvanceMs(1'500);
  Tick();
  EXPECT_NE(sim->written.find('X'), std::string::npos);
  EXPECT_EQ(TestState, 2);
  Tick();
  EXPECT_EQ(TestState, 1);
  EXPECT_TRUE(sim->armed());
  // The wait starts again from the new arming.
  sim->written.clear();
  clock.AdvanceMs(900'000);
  Tick();
  EXPECT_EQ(sim->written.find('X'), std::string::npos);
}

TEST_F(TestLoopTest, DataAlreadyWaitingWhenArmedIsReadAtOnce) {
  sim->faults.replies["A#"] = "2R";
  loop.BeginTestClick();
  ASSERT_TRUE(LinkConnected);
  Tick();
  EXPECT_EQ(TestState, 4);
  EXPECT_TRUE(DataWaiting);
  EXPECT_TRUE(ui.shown.empty());
  sim->faults.replies.clear();
  const int transfers = sim->transfers;
  Tick();
  EXPECT_EQ(sim->transfers, transfers + 1);
  EXPECT_EQ(ShotCount, 1);
  EXPECT_EQ(TestState, 2);
  TickUntilArmed();
  EXPECT_EQ(TestState, 1);
}

TEST_F(TestLoopTest, TheTwentyFirstShotIsFetchedAndDropped) {
  Begin();
  for (int i = 1; i <= 20; ++i) Shoot(GoodShot(0.1 * i, -0.1 * i));
  ASSERT_EQ(ShotCount, 20);
  const int transfers = sim->transfers;
  const int rows = win.rowWrites;
  Shoot(GoodShot(5, 5));
  EXPECT_EQ(sim->transfers, transfers + 1);
  EXPECT_EQ(ShotCount, 20);
  EXPECT_EQ(CurrentTest.ShotCount, 20);
  EXPECT_EQ(win.rowWrites, rows);
  EXPECT_NEAR(ShotTable[20].TargetX, 2.0, 0.05);
  EXPECT_EQ(TempRecord().ShotCount, 20);
  EXPECT_EQ(TestState, 1);  // still armed for the operator to end the group
}

TEST_F(TestLoopTest, ALostLinkStopsTheTestAndTheStatusButtonsResumeIt) {
  Begin();
  Shoot(GoodShot());
  sim->faults.unplugged = true;
  ui.answers = {MsgResult::Ok};
  Tick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Error reading from USB port");
  EXPECT_FALSE(LinkConnected);
  EXPECT_FALSE(win.connectedButtons);
  EXPECT_FALSE(win.statusVisible);
  EXPECT_FALSE(win.timer);
  EXPECT_FALSE(win.locked);
  EXPECT_TRUE(TestRunning);  // the status buttons can resume it

  // "QLN Status" while not connected: reconnect and arm again, same group.
  sim->faults.unplugged = false;
  loop.BoxOff2Click();
  EXPECT_TRUE(LinkConnected);
  EXPECT_TRUE(win.connectedButtons);
  EXPECT_EQ(win.connectionDialogs, 2);
  EXPECT_EQ(TestState, 2);
  EXPECT_TRUE(win.timer);
  TickUntilArmed();
  Shoot(GoodShot(1, 1));
  EXPECT_EQ(ShotCount, 2);
  EXPECT_EQ(CurrentTest.Group, 1);

  // "QLN Status" while connected: the shot the instrument holds is recovered, then reconnected.
  sim->FireNow(GoodShot(-1, -1));
  loop.BoxOn2Click();
  EXPECT_EQ(ShotCount, 3);
  EXPECT_NEAR(ShotTable[3].TargetX, -1, 0.05);
  EXPECT_EQ(win.connectionDialogs, 3);
  EXPECT_EQ(win.dialogCommands.back(), "A");
  EXPECT_EQ(TestState, 2);
  TickUntilArmed();
  EXPECT_TRUE(sim->armed());
  EXPECT_EQ(TempRecord().ShotCount, 3);

  // Nothing to recover: the box, then the connection dialog all the same.
  sim->faults.replies["X"] = "?";
  ui.answers = {MsgResult::Ok};
  loop.BoxOn2Click();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text,
            "Unable to recover any data from an incomplete test.\r\nClick OK to reestablish the connection.");
  EXPECT_EQ(ShotCount, 3);
  EXPECT_EQ(win.connectionDialogs, 4);
}

TEST_F(TestLoopTest, ABurstIsArmedOnceAndReadOnRequest) {
  UseFlags(BurstFlags());
  ASSERT_EQ(MaxShots, 400);
  Begin();
  EXPECT_EQ(win.burstDialogs, 1);
  EXPECT_EQ(sim->armedLetter(), 'B');
  EXPECT_EQ(sim->armedOption(), 29);  // 60 / 2000 s in extended precision
  EXPECT_EQ(TestState, 3);
  EXPECT_TRUE(win.readBurst);
  for (int i = 0; i < 8; ++i) Tick();  // the link is checked, nothing else
  EXPECT_EQ(TestState, 3);
  EXPECT_EQ(sim->transfers, 0);

  SimulatedShot burst;
  burst.kind = 'B';
  burst.burst = BurstRounds(12, 600, 2800, 4, 1000);
  sim->PlanShot(burst);
  loop.ReadBurstClick();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ShotCount, 12);
  EXPECT_EQ(CurrentTest.ShotCount, 12);
  EXPECT_FALSE(win.timer);  // the burst ends the test
  EXPECT_FALSE(win.readBurst);
  EXPECT_FALSE(win.statusVisible);
  EXPECT_EQ(win.rows.size(), 12u);
  const TColumnTable& t = ColumnTable;
  EXPECT_EQ(win.Cell(1, t.ColRate), "xxx");
  EXPECT_EQ(win.Cell(2, t.ColRate), "600");
  EXPECT_EQ(win.Cell(2, t.ColVel),
            FormatFixed(ShotTable[2].Velocity + CurrentTest.Gun.VelCrctn, VelocityDPFormat));
  EXPECT_EQ(win.Cell(2, t.ColEpoch), FormatFixed(0.1, 6));
  TTestRecord temp = TempRecord();
  EXPECT_TRUE(temp.IsBurst());
  EXPECT_EQ(temp.ShotCount, 12);

  // Main Display keeps the burst in the test file.
  loop.ToMainScreenClick();
  FileErrorState = 0;
  ASSERT_TRUE(FindTestRecord(Settings.TestFile, "Loop test", 1));
  EXPECT_FALSE(FileExists(TempFile));
}

TEST_F(TestLoopTest, ABurstArmingAnsweredWithDataWaitingStops) {
  UseFlags(BurstFlags());
  sim->faults.replies["B#"] = "29R";
  loop.BeginTestClick();
  ui.answers = {MsgResult::Ok};
  Tick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Error, Quellon failed to acknowledge command option");
  EXPECT_FALSE(LinkConnected);
}

TEST_F(TestLoopTest, MainDisplayAppendsTheGroupDeletesTheTempFileAndDisarms) {
  Begin();
  Settings.AutoGenerateReport = true;  // as the settings file would have it
  Shoot(GoodShot(1, 2));
  Shoot(GoodShot(-1, 0));
  Shoot(BadShot());
  ASSERT_TRUE(FileExists(TempFile));
  sim->written.clear();
  loop.ToMainScreenClick();
  EXPECT_EQ(sim->written, "X");
  EXPECT_FALSE(sim->armed());
  EXPECT_FALSE(FileExists(TempFile));
  EXPECT_EQ(win.page, 1);
  EXPECT_FALSE(TestRunning);
  EXPECT_EQ(win.fields.texts["EditTestGroup"], "1");
  EXPECT_EQ(win.reports, std::vector<std::string>{Settings.TestFile + "|Loop test|1"});
  EXPECT_EQ(win.tidies, 1);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  EXPECT_EQ(CurrentTest.ShotCount, 3);
  EXPECT_TRUE(CurrentTest.Omitted[2]);
  EXPECT_FALSE(CurrentTest.Omitted[0]);

  // A test without shots writes nothing.
  Begin();
  Settings.AutoGenerateReport = true;
  loop.ToMainScreenClick();
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_EQ(win.reports.size(), 1u);
}

TEST_F(TestLoopTest, NewGroupAppendsAndStartsTheNextGroupNumber) {
  Begin();
  Shoot(GoodShot());
  Shoot(GoodShot());
  ui.answers = {MsgResult::Yes};
  loop.NewGroupClick();
  EXPECT_EQ(ui.shown[0].text, "Do you want to start an new group?");
  EXPECT_EQ(win.connectionDialogs, 2);
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_EQ(ShotCount, 0);
  EXPECT_EQ(win.fields.texts["EditTestGroup"], "2");
  EXPECT_TRUE(TestRunning);
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 1);
  TickUntilArmed();
  Shoot(GoodShot());
  EXPECT_EQ(TempRecord().Group, 2);
  // No shots: the information box only.
  ui.answers = {MsgResult::Ok};
  CurrentTest.ShotCount = 0;
  loop.NewGroupClick();
  EXPECT_EQ(ui.shown.back().text, "There are no shots in the current group");
}

// ---- The faults mended

TEST_F(TestLoopTest, NewGroupWhoseAppendFailsStaysOnTheGroup) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, 2));
  MakeUnwritableTestFile(Settings.TestFile);
  ui.answers = {MsgResult::Yes, MsgResult::Ok};
  loop.NewGroupClick();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, "Could not save test to file: " + Settings.TestFile + "\r\nError No: 0003");
  // Still the same group, armed again; no new connection, no new group number.
  EXPECT_EQ(win.connectionDialogs, 1);
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_EQ(CurrentTest.ShotCount, 2);
  EXPECT_TRUE(TestRunning);
  EXPECT_EQ(TestState, 2);
  TickUntilArmed();
  Shoot(GoodShot(3, 3));
  TTestRecord temp = TempRecord();
  EXPECT_EQ(temp.Group, 1);
  EXPECT_EQ(temp.ShotCount, 3);
  EXPECT_NEAR(temp.Normal.Channels[0][0], CurrentTest.Normal.Channels[0][0], 1e-12);

  // Once the file can take it, the whole group goes in.
  std::remove(Settings.TestFile.c_str());
  ui.answers = {MsgResult::Yes};
  loop.NewGroupClick();
  EXPECT_EQ(CurrentTest.Group, 2);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_EQ(CurrentTest.ShotCount, 3);
}

TEST_F(TestLoopTest, ALiveStartSavesTheGroupLeftInTheTempFileFirst) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, 2));
  MakeUnwritableTestFile(Settings.TestFile);
  ui.answers = {MsgResult::Ok};
  loop.ToMainScreenClick();
  EXPECT_EQ(ui.shown.back().text, "Could not save test to file: " + Settings.TestFile + "\r\nError No: 0003");
  ASSERT_TRUE(FileExists(TempFile));
  const std::string kept = ReadFileBytes(TempFile);

  // The next Begin Test would overwrite the only copy: it warns and does not start.
  ui.answers = {MsgResult::Ok};
  loop.BeginTestClick();
  EXPECT_EQ(ui.shown.back().text, "Could not save test to file: " + Settings.TestFile +
                                      "\r\nThe last group is kept only in the temp file " + TempFile +
                                      ",\r\nso no new test starts until it is saved.\r\nError No: 0003");
  EXPECT_EQ(win.connectionDialogs, 1);
  EXPECT_FALSE(TestRunning);
  EXPECT_TRUE(ReadFileBytes(TempFile) == kept) << "the temporary file was rewritten";

  // With a test file that takes it, the group is saved first and the new test is group 2.
  std::remove(Settings.TestFile.c_str());
  Begin();
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_FALSE(FileExists(TempFile));
  const TTestRecord now = CurrentTest;
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_EQ(CurrentTest.ShotCount, 2);
  CurrentTest = now;
}

TEST_F(TestLoopTest, HandlersInsideALinkWaitAreRefused) {
  Begin();
  Shoot(GoodShot());
  bool tried = false;
  ui.answers = {};
  const int transfers = sim->transfers;
  ui.onPump = [&] {
    // Pumped while the shot's data set is being fetched.
    if (tried || sim->transfers == transfers) return;
    tried = true;
    // What a click nested in the wait would run.
    loop.ToMainScreenClick();
    loop.NewGroupClick();
    loop.OmitRestoreClick();
    loop.BoxOn2Click();
    loop.BoxOff2Click();
    loop.ReadBurstClick();
    loop.BeginTestClick();
  };
  sim->FireNow(GoodShot(1, 1));
  TickUntilArmed();
  ui.onPump = nullptr;
  EXPECT_TRUE(tried);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ShotCount, 2);
  EXPECT_TRUE(TestRunning);
  EXPECT_FALSE(CurrentTest.Omitted[0]);
  EXPECT_FALSE(FileExists(Settings.TestFile));
  EXPECT_EQ(win.connectionDialogs, 1);
  EXPECT_EQ(TempRecord().ShotCount, 2);
}

TEST_F(TestLoopTest, TheTickChecksItsTestAgainAfterEveryWait) {
  Begin();
  Shoot(GoodShot());
  // The test ends while the shot's data set is on its way (as a page switch would end it).
  int lastTransfers = sim->transfers;
  ui.onPump = [&] {
    if (sim->transfers > lastTransfers) TestRunning = false;
  };
  const std::string kept = ReadFileBytes(TempFile);
  sim->FireNow(GoodShot(3, 3));
  for (int i = 0; i < 10 && Tick(); ++i) {
  }
  ui.onPump = nullptr;
  EXPECT_GT(sim->transfers, lastTransfers);
  EXPECT_EQ(ShotCount, 1);  // not stored into the ended group
  EXPECT_TRUE(ReadFileBytes(TempFile) == kept) << "the temporary file was rewritten";
  EXPECT_FALSE(win.timer);
  EXPECT_FALSE(win.locked);  // the window is not left locked
  EXPECT_FALSE(win.statusVisible);
}

TEST_F(TestLoopTest, TimerSafetyKeepsTheWindowLockedWhileTheLinkIsBusy) {
  Begin();
  int safetyTicks = 0;
  bool lockedDuringWait = false;
  const int transfers = sim->transfers;
  ui.onPump = [&] {
    if (safetyTicks > 0 || !win.locked || sim->transfers == transfers) return;
    ++safetyTicks;
    loop.TimerSafetyTimer();  // 9 s passed inside a long transfer
    lockedDuringWait = win.locked;
  };
  sim->FireNow(GoodShot());
  TickUntilArmed();
  ui.onPump = nullptr;
  EXPECT_EQ(safetyTicks, 1);
  EXPECT_TRUE(lockedDuringWait);
  EXPECT_FALSE(win.locked);  // the Ready state gave it back
  // Outside a link wait it unlocks as before.
  loop.SetStatusIndicator(kStatusWorking);
  ASSERT_TRUE(win.locked);
  loop.TimerSafetyTimer();
  EXPECT_FALSE(win.locked);
}

TEST_F(TestLoopTest, AnEmptyTestCommandIsNeverShownReady) {
  // Equipment that gives no arming letter: no connection dialog.
  TMeasurementFlags none;
  none.RoundNumber = true;
  MeasurementFlags = none;
  TestCommand.clear();
  ui.answers = {MsgResult::Ok};
  loop.ConnectForTest();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, kNoTestType);
  EXPECT_FALSE(LinkConnected);
  EXPECT_EQ(win.connectionDialogs, 0);

  // Arming with no letter stops instead of showing "Ready" for an instrument never armed.
  UseFlags(FullFlags());
  Begin();
  Tick();
  TestCommand.clear();
  TestState = 2;
  sim->written.clear();
  ui.answers = {MsgResult::Ok};
  win.statusSeen.clear();
  Tick();
  EXPECT_EQ(ui.shown.back().text, kNoTestType);
  EXPECT_EQ(std::count(win.statusSeen.begin(), win.statusSeen.end(), "   Ready"), 0);
  EXPECT_FALSE(LinkConnected);
  EXPECT_FALSE(win.timer);
}

TEST_F(TestLoopTest, AReplayTakesTheShotCountOfTheRecordFirst) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, -1));
  Shoot(BadShot());
  loop.ToMainScreenClick();
  const std::map<int, std::vector<TRowCell>> live = win.rows;

  // A replay after a longer group: the record's count before the record reaches the window.
  ShotCount = 20;
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  int seen = -1;
  loop.StartReplay([&] {
    seen = ShotCount;
    ShowTestRecord(win.fields);
  });
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(ShotCount, 3);
  EXPECT_TRUE(ReplayMode);
  EXPECT_EQ(win.page, 2);
  EXPECT_EQ(win.statusText, "  Replay");
  EXPECT_FALSE(win.runButtons);
  EXPECT_EQ(win.gridRows, 4);
  for (int n = 1; n <= 2; ++n)
    for (const TRowCell& c : live.at(n))
      if (c.column != ColumnTable.ColTime) {
        EXPECT_EQ(win.Cell(n, c.column), c.text) << n << " " << c.column;
      }

  // Omitting in the replay is written back over the stored group.
  win.selectedRow = 1;
  loop.OmitRestoreClick();
  loop.ToMainScreenClick();
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  EXPECT_TRUE(CurrentTest.Omitted[0]);

  // A group without shots.
  CurrentTest.ShotCount = 0;
  ui.answers = {MsgResult::Ok};
  win.page = 1;
  loop.StartReplay(nullptr);
  EXPECT_EQ(ui.shown.back().text, "This test doesn't contain any shot data.");
  EXPECT_EQ(win.page, 1);
}

TEST_F(TestLoopTest, FailuresOfTheStartShowTheirNumbers) {
  // A drag table that cannot be loaded.
  win.fields.texts["sbnDragTable"] = "NOPE";
  FieldsToTestRecord(win.fields);
  ui.answers = {MsgResult::Ok};
  loop.StartTest();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("Error No: 0027"), std::string::npos);
  // A setup value out of range.
  win.fields.texts["sbnDragTable"] = "G1";
  FieldsToTestRecord(win.fields);
  win.fields.texts["EditScr1ToScr3"] = "999999";
  ui.answers = {MsgResult::Ok};
  loop.BeginTestClick();
  EXPECT_EQ(ui.shown.back().text,
            "Parameter Error:  Scr1 to Scr3 out of range\r\n\r\nPlease correct\r\nError No: 0023");
  EXPECT_EQ(win.connectionDialogs, 0);
  // A temporary file that cannot be written: the test goes on.
  win.fields.texts["EditScr1ToScr3"] = "4.00";
  Begin();
  MakeUnwritableTestFile(TempFile);
  ui.answers = {MsgResult::Ok};
  Shoot(GoodShot());
  EXPECT_EQ(ui.shown.back().text, "Could not save test to temp file: " + TempFile + "\r\nError No: 0006");
  EXPECT_EQ(ShotCount, 1);
  EXPECT_EQ(TestState, 1);
}

}  // namespace

namespace {

TEST_F(TestLoopTest, TheBurstsErrorBoxesShowTheirNumbers) {
  UseFlags(BurstFlags());
  Begin();
  ASSERT_EQ(TestState, 3);
  // The link check of the armed burst fails: 0007.
  sim->faults.inject = [](UsbOp op, std::string_view) -> std::optional<InjectedFault> {
    if (op == UsbOp::QueueStatus) return InjectedFault{kUsbIoError, 0};
    return std::nullopt;
  };
  ui.answers = {MsgResult::Ok};
  Tick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Error reading USB status\r\nError No: 0007");
  EXPECT_FALSE(LinkConnected);

  // Reconnected; the burst's temporary file cannot be written: 0009, the burst is kept.
  sim->faults.inject = nullptr;
  loop.BoxOff2Click();
  ASSERT_TRUE(LinkConnected);
  TickUntilArmed();
  SimulatedShot burst;
  burst.kind = 'B';
  burst.burst = BurstRounds(5, 600, 2800, 4, 1000);
  sim->PlanShot(burst);
  MakeUnwritableTestFile(TempFile);
  ui.answers = {MsgResult::Ok};
  loop.ReadBurstClick();
  EXPECT_EQ(ui.shown.back().text,
            "Could not save test data to temp file: " + TempFile + "\r\nError No: 0009");
  EXPECT_EQ(CurrentTest.ShotCount, 5);
}

TEST_F(TestLoopTest, NoNextGroupNumberStopsTheStart) {
  // The test already has its last possible group.
  CurrentTest.Group = 32767;
  CurrentTest.TestName.assign("Loop test");
  ASSERT_TRUE(WriteTestRecord(Settings.TestFile, 0));
  ClearTestRecord();
  FieldsToTestRecord(win.fields);
  ui.answers = {MsgResult::Ok};
  loop.BeginTestClick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Could not calculate next group number\r\nError No: 0026");
  EXPECT_FALSE(TestRunning);
  EXPECT_FALSE(win.timer);
}

}  // namespace

namespace {

TEST_F(TestLoopTest, ANewGroupThatDoesNotConnectStartsWhenTheStatusButtonConnects) {
  Begin();
  Shoot(GoodShot());
  // The connection dialog of the next group is cancelled.
  win.connectionDialog = [](const std::string&) { return false; };
  ui.answers = {MsgResult::Yes};
  loop.NewGroupClick();
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_FALSE(LinkConnected);
  EXPECT_FALSE(TestRunning);
  EXPECT_FALSE(win.timer);
  // The omit button has no group to act on meanwhile.
  loop.OmitRestoreClick();
  EXPECT_FALSE(CurrentTest.Omitted[0] || CurrentTest.Omitted[1]);
  // "QLN Status" connects again and makes the start that waited for it: the next group, armed;
  // the stored group is not stored again.
  win.connectionDialog = [](const std::string&) { return ConnectInstrument(); };
  loop.BoxOff2Click();
  EXPECT_TRUE(LinkConnected);
  EXPECT_TRUE(TestRunning);
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_EQ(CurrentTest.ShotCount, 0);
  TickUntilArmed();
  ASSERT_TRUE(sim->armed());
  Shoot(GoodShot());
  loop.ToMainScreenClick();
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 2);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 2));
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_EQ(CurrentTest.ShotCount, 1);
}

TEST_F(TestLoopTest, ADataSetOfTheOtherLayoutIsNotStored) {
  Begin();
  Shoot(GoodShot(1, 1));
  const TTestRecord before = CurrentTest;
  RawShot.Kind = "B";
  RawShot.BurstCount = 3;
  loop.ProcessShot();
  EXPECT_EQ(ShotCount, 1);
  EXPECT_TRUE(std::memcmp(&CurrentTest, &before, sizeof before) == 0);
}

TEST_F(TestLoopTest, AGoodShotStaysKeptWhenTheGridRefusesTheSelection) {
  win.gridTakesSelection = false;
  Begin();
  Shoot(GoodShot());
  Shoot(BadShot());
  EXPECT_FALSE(CurrentTest.Omitted[0]);
  EXPECT_TRUE(CurrentTest.Omitted[1]);
}

TEST_F(TestLoopTest, AReplayOfACorruptShotCountStaysWithinTheRecord) {
  Begin();
  Shoot(GoodShot());
  loop.ToMainScreenClick();
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  CurrentTest.ShotCount = 30000;
  loop.StartReplay(nullptr);
  EXPECT_EQ(ShotCount, kMaxNormalShots);
  EXPECT_EQ(win.gridRows, kMaxNormalShots + 1);
}

}  // namespace

namespace {

// The operator's odd sequences on the simulated instrument.

TEST_F(TestLoopTest, AFailedBurstReadLeavesThePanelForAnotherTry) {
  UseFlags(BurstFlags());
  Begin();
  SimulatedShot burst;
  burst.kind = 'B';
  burst.burst = BurstRounds(12, 600, 2800, 4, 1000);
  sim->PlanShot(burst);
  // The cable is pulled while the burst is read.
  sim->faults.unplugged = true;
  ui.answers = {MsgResult::Ok};
  loop.ReadBurstClick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ShotCount, 0);
  EXPECT_FALSE(win.statusVisible);
  EXPECT_TRUE(win.readBurst) << "the burst in the instrument could no longer be read";
  // Plugged in again, the panel reads the burst that was waiting.
  sim->faults.unplugged = false;
  loop.ReadBurstClick();
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ShotCount, 12);
  EXPECT_FALSE(win.readBurst);
  EXPECT_EQ(TempRecord().ShotCount, 12);
}

TEST_F(TestLoopTest, ABurstWithoutRoundsLeavesNoGroupBehind) {
  UseFlags(BurstFlags());
  Begin();
  SimulatedShot burst;
  burst.kind = 'B';  // GET BURST DATA before a round was fired
  sim->PlanShot(burst);
  loop.ReadBurstClick();
  EXPECT_EQ(ShotCount, 0);
  EXPECT_EQ(CurrentTest.ShotCount, 0);
  EXPECT_FALSE(FileExists(TempFile));
  loop.ToMainScreenClick();
  EXPECT_FALSE(FileExists(Settings.TestFile));
  // The next test is group 1 again, and no empty group went into the test file.
  Begin();
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_FALSE(FileExists(Settings.TestFile));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(TestLoopTest, ANewGroupWhoseStartStopsEarlyIsNotStoredTwice) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, 2));
  // The drag table of the next group cannot be loaded: the start stops with 0027 after the group
  // went into the test file.
  CurrentTest.Load.DragTable.assign("NOPE");
  ui.answers = {MsgResult::Yes, MsgResult::Ok};
  loop.NewGroupClick();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_NE(ui.shown[1].text.find("Error No: 0027"), std::string::npos);
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_FALSE(TestRunning);
  // "QLN Status" (still connected): nothing is recovered into the stored group, nor armed for it.
  loop.BoxOn2Click();
  EXPECT_EQ(ShotCount, 2);
  EXPECT_EQ(CurrentTest.ShotCount, 2);
  EXPECT_FALSE(win.timer);
  // Main Display does not append the group a second time.
  loop.ToMainScreenClick();
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(TestLoopTest, OmitAndRestoreDuringATest) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, 2));
  // An earlier shot omitted by the operator: the next shot is a new one.
  win.selectedRow = 1;
  loop.OmitRestoreClick();
  Shoot(GoodShot(3, 3));
  EXPECT_EQ(ShotCount, 3);
  EXPECT_TRUE(CurrentTest.Omitted[0]);
  // The shot the loop omitted, restored by the operator: kept, and the next shot is a new one.
  Shoot(BadShot());
  ASSERT_TRUE(win.autoOmit);
  win.selectedRow = 4;
  loop.OmitRestoreClick();
  EXPECT_FALSE(win.autoOmit);
  EXPECT_FALSE(CurrentTest.Omitted[3]);
  Shoot(GoodShot(5, 5));
  EXPECT_EQ(ShotCount, 5);
  // The last shot omitted by the operator is replaced by the next one, as the loop's own omission.
  win.selectedRow = 5;
  loop.OmitRestoreClick();
  Shoot(GoodShot(-5, -5));
  EXPECT_EQ(ShotCount, 5);
  EXPECT_NEAR(ShotTable[5].TargetX, -5, 0.05);
  EXPECT_FALSE(CurrentTest.Omitted[4]);
  loop.ToMainScreenClick();
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  EXPECT_EQ(CurrentTest.ShotCount, 5);
  EXPECT_TRUE(CurrentTest.Omitted[0]);
  EXPECT_FALSE(CurrentTest.Omitted[1] || CurrentTest.Omitted[2] || CurrentTest.Omitted[3]);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(TestLoopTest, NewGroupTwiceAndMainDisplayRightAfterArming) {
  Begin();
  Shoot(GoodShot());
  ui.answers = {MsgResult::No};
  loop.NewGroupClick();
  EXPECT_EQ(CurrentTest.Group, 1);
  EXPECT_FALSE(FileExists(Settings.TestFile));
  EXPECT_TRUE(win.timer);
  ui.answers = {MsgResult::Yes};
  loop.NewGroupClick();
  ASSERT_EQ(CurrentTest.Group, 2);
  TickUntilArmed();
  // The second New Group at once: the new group has no shots.
  ui.answers = {MsgResult::Ok};
  loop.NewGroupClick();
  EXPECT_EQ(ui.shown.back().text, "There are no shots in the current group");
  EXPECT_EQ(win.connectionDialogs, 2);
  // Main Display right after arming: disarmed, nothing written, the temporary file of group 1
  // (stored) is left for the next start to delete.
  sim->written.clear();
  loop.ToMainScreenClick();
  EXPECT_EQ(sim->written, "X");
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  EXPECT_FALSE(TestRunning);
  Begin();
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_FALSE(FileExists(TempFile));
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
}

TEST_F(TestLoopTest, TheCablePulledDuringATransferAndPluggedInAgain) {
  Begin();
  Shoot(GoodShot(1, 1));
  const int transfers = sim->transfers;
  ui.onPump = [&] {
    if (sim->transfers > transfers) sim->faults.unplugged = true;
  };
  ui.answers = {MsgResult::Ok};
  sim->FireNow(GoodShot(2, 2));
  for (int i = 0; i < 10 && Tick(); ++i) {
  }
  ui.onPump = nullptr;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_FALSE(LinkConnected);
  EXPECT_TRUE(TestRunning);
  EXPECT_FALSE(win.locked);
  EXPECT_FALSE(win.statusVisible);
  EXPECT_EQ(ShotCount, 1);
  EXPECT_EQ(TempRecord().ShotCount, 1);
  // Plugged in, "QLN Status": the shot that was on its way is still waiting and is read first.
  sim->faults.unplugged = false;
  loop.BoxOff2Click();
  ASSERT_TRUE(LinkConnected);
  TickUntilArmed();
  EXPECT_EQ(ShotCount, 2);
  EXPECT_NEAR(ShotTable[2].TargetX, 2, 0.05);
  Shoot(GoodShot(3, 3));
  EXPECT_EQ(ShotCount, 3);
  EXPECT_EQ(TempRecord().ShotCount, 3);
  EXPECT_EQ(CurrentTest.Group, 1);
}

TEST_F(TestLoopTest, TheTwentiethShotOmittedIsReplacedByTheTwentyFirst) {
  Begin();
  for (int i = 1; i <= 19; ++i) Shoot(GoodShot(0.1 * i, -0.1 * i));
  Shoot(BadShot());
  ASSERT_EQ(ShotCount, 20);
  ASSERT_TRUE(CurrentTest.Omitted[19]);
  Shoot(GoodShot(3, 3));
  EXPECT_EQ(ShotCount, 20);
  EXPECT_FALSE(CurrentTest.Omitted[19]);
  EXPECT_NEAR(ShotTable[20].TargetX, 3, 0.05);
  // The 22nd is fetched and dropped.
  const int transfers = sim->transfers;
  Shoot(GoodShot(4, 4));
  EXPECT_EQ(sim->transfers, transfers + 1);
  EXPECT_EQ(ShotCount, 20);
  EXPECT_NEAR(ShotTable[20].TargetX, 3, 0.05);
  EXPECT_EQ(TempRecord().ShotCount, 20);
}

TEST_F(TestLoopTest, AReplayThenALiveTest) {
  Begin();
  Shoot(GoodShot(1, 1));
  Shoot(GoodShot(2, 2));
  loop.ToMainScreenClick();
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 1));
  loop.StartReplay([&] { ShowTestRecord(win.fields); });
  ASSERT_TRUE(ReplayMode);
  EXPECT_FALSE(win.runButtons);
  loop.ToMainScreenClick();
  EXPECT_FALSE(ReplayMode);
  EXPECT_EQ(LastTestRecord(Settings.TestFile), 1);
  // The live test after it: its own group, buttons on, shots from 1.
  Begin();
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_TRUE(win.runButtons);
  EXPECT_EQ(ShotCount, 0);
  EXPECT_EQ(win.statusText, "   Ready");
  Shoot(GoodShot(-1, -1));
  EXPECT_EQ(ShotCount, 1);
  loop.ToMainScreenClick();
  ASSERT_EQ(LastTestRecord(Settings.TestFile), 2);
  ASSERT_TRUE(ReadTestRecord(Settings.TestFile, 2));
  EXPECT_EQ(CurrentTest.ShotCount, 1);
  EXPECT_EQ(CurrentTest.Group, 2);
  EXPECT_TRUE(ui.shown.empty());
}

// The row in metric units: velocities and the proof difference in m/s, impacts in cm, pressures
// in bars, the time of flight in microseconds as before.
TEST_F(TestLoopTest, ARowInMetricUnits) {
  Settings.UseEnglishUnits = false;
  ReadMeasurementUnits();
  ASSERT_NEAR(Units.CvrtDist1, 0.3048, 1e-6);
  win.fields = FakeSetupFields();
  SetDefaultFields(win.fields);
  CheckTestFields(win.fields);
  win.fields.texts["EditTestName"] = "Loop test";
  win.fields.texts["EditMuzlToScr1"] = "4.572";
  win.fields.texts["EditScr1ToScr3"] = "1.2192";
  win.fields.texts["EditMuzlToTrgt"] = "91.44";
  win.fields.texts["EditTrgtSize"] = "121.92";
  win.fields.texts["sbnDragTable"] = "G1";
  win.fields.texts["EditTemperature"] = "15.00";
  win.fields.timeBase = 5;
  TMeasurementFlags f = FullFlags();
  f.ProofDifference = f.AreaUnderCurveA = true;
  UseFlags(f);
  Begin();
  SimulatedShot s = GoodShot(1.5, -2.0);
  s.proofDifference = 10;
  Shoot(s);
  const TShotResultRecord& r = ShotTable[1];
  const TColumnTable& t = ColumnTable;
  const double c = CurrentTest.Gun.VelCrctn;
  EXPECT_EQ(win.Cell(1, t.ColVel), FormatFixed((r.Velocity + c) * 0.3048, VelocityDPFormat));
  EXPECT_NEAR(std::stod(win.Cell(1, t.ColVel)), 2800 * 0.3048, 1.5);
  EXPECT_EQ(win.Cell(1, t.ColPrf), FormatFixed(r.ProofDiff * 0.3048, VelocityDPFormat));
  EXPECT_EQ(win.Cell(1, t.ColVelT), FormatFixed(r.DownrangeVel * 0.3048, VelocityDPFormat));
  EXPECT_EQ(win.Cell(1, t.ColVert - 1), FormatFixed(r.TargetX * 2.54, ParamDPFormat[kParamTarget]));
  EXPECT_EQ(win.Cell(1, t.ColVert), FormatFixed(r.TargetY * 2.54, ParamDPFormat[kParamTarget]));
  EXPECT_NEAR(std::stod(win.Cell(1, t.ColVert - 1)), 1.5 * 2.54, 0.1);
  EXPECT_EQ(win.Cell(1, t.ColPeakA), FormatFixed(r.PeakA * Units.CvrtPress, 0));
  EXPECT_EQ(win.Cell(1, t.ColPeakB), FormatFixed(r.PeakB * Units.CvrtPress, 0));
  EXPECT_EQ(win.Cell(1, t.ColAreaA), FormatFixed(r.AreaA * Units.CvrtArea, 0));
  EXPECT_EQ(win.Cell(1, t.ColTOF), FormatFixed(r.TimeOfFlight * 1e6, 0));
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace

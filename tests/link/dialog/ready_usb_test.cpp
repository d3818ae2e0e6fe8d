/*
 * Tests for the pure helpers behind the ready dialog and for the dialog itself, driven against a
 * simulated instrument on a fake clock. The helper tests cover the volts-per-division scale, the
 * connection advice text, the grid and trace geometry, and the firmware rule for the 8 ms test.
 * The dialog tests run exec() while ui.onPump scripts clicks or close requests on each pump, and
 * ui.answers supplies the replies to message boxes. They then check the dialog's labels, the bytes
 * the simulator saw, the zero offsets and the messages shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "Canvas.h"
#include "GuiTestSupport.h"
#include "LinkClock.h"
#include "PrjConst.h"
#include "ReadyUSBUnit.h"
#include "ReadyUSBUnitLogic.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

namespace {

TEST(ReadyUSBUnitLogic, VoltsPerDivisionLadder) {
  // The largest sample picks the scale: up to 399 gives 0.25, 400 gives 0.5, 3199 still gives 2.0
  // and 4000 gives 2.5. The label prints that value with two decimals.
  const std::pair<int, double> cases[] = {{0, 0.25},   {399, 0.25}, {400, 0.5}, {800, 1.0},
                                          {1600, 2.0}, {3199, 2.0}, {4000, 2.5}};
  for (auto [maximum, volts] : cases) EXPECT_DOUBLE_EQ(VoltsPerDivision(maximum), volts) << maximum;
  EXPECT_EQ(ChannelLabelText('B', 0.5), " Pressure Input B      Volts per division: 0.50");
}

TEST(ReadyUSBUnitLogic, AdviceFollowsTheCodeAndTheAttempt) {
  EXPECT_EQ(ConnectAdvice(2, 0),
            "Could not find expected hardware.  Be sure the\r\nQuellon USB cable is plugged in and then "
            "click\r\nOK to try to connect.  Otherwise, click Cancel.");
  EXPECT_EQ(ConnectAdvice(3, 1).substr(0, 46), "Could not connect with hardware.  If you just\r");
  EXPECT_EQ(ConnectAdvice(1, 2).substr(0, 50), "Could not find expected hardware.  Try cycling the");
  // Attempts past the third repeat the third attempt's advice, so attempt 7 reads the same as
  // attempt 3.
  EXPECT_EQ(ConnectAdvice(1, 7), ConnectAdvice(1, 3));
  EXPECT_EQ(ConnectAdvice(14, 0).substr(0, 44), "Could not find a valid Quellon.  Be sure the");
  EXPECT_EQ(ConnectAdvice(8, 0).substr(0, 45), "Connected to the Quellon, but unable to get a");
  // Any other code: the general advice and the code's message; code 0 none.
  std::string other = ConnectAdvice(5, 0);
  EXPECT_EQ(other.substr(0, 46), "Could not connect to the Quellon.  Be sure the");
  EXPECT_NE(other.find(std::string("\r\n\r\n") + LinkErrorMessages[5]), std::string::npos);
  EXPECT_EQ(ConnectAdvice(0, 0).find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(ConnectFailureTitle(8), "Quellon not responding.  Error code: 8");
  EXPECT_EQ(ConnectFailureTitle(2), "Connection failed.  Error code: 2");
}

TEST(ReadyUSBUnitLogic, GridTraceAndFirmware) {
  EXPECT_EQ(GridStart(412, 25), 6);
  EXPECT_EQ(GridStart(131, 25), 3);
  EXPECT_EQ(GridBaseline(131, 25), 128);
  std::array<int, kPressureSamples> samples{};
  // Going by the cases, 400 counts are one volt and one division is 25 px, so 10 counts is 0.625
  // px.
  samples[0] = 400;  // one volt at 1 V a division: one division up
  samples[1] = 10;   // 0.625 px -> 1
  samples[2] = 20;   // 1.25 px -> 1
  samples[3] = 8;    // 0.5 px -> 0 (halves to even)
  // The trace has 401 points. The first sits on the baseline at the grid start, so t[i+1] carries
  // samples[i], for example 128 - 25 = 103 for the 400-count sample.
  auto t = LiveTrace(samples, 1.0, 6, 128, 25);
  ASSERT_EQ(t.size(), 401u);
  EXPECT_EQ(t[0].x, 6);
  EXPECT_EQ(t[0].y, 128);
  EXPECT_EQ(t[1].y, 103);
  EXPECT_EQ(t[2].y, 127);
  EXPECT_EQ(t[3].y, 127);
  EXPECT_EQ(t[4].y, 128);
  EXPECT_EQ(t[400].x, 405);
  // Only firmware 101 with the flag set is refused here. Firmware 0 and a clear flag are not.
  EXPECT_TRUE(FirmwareRefusesEightMs(true, 101));
  EXPECT_FALSE(FirmwareRefusesEightMs(true, 102));
  EXPECT_FALSE(FirmwareRefusesEightMs(true, 0));
  EXPECT_FALSE(FirmwareRefusesEightMs(false, 101));
}

// The dialog against the simulated instrument on a fake clock.
class ReadyDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake clock is installed and the simulator is built on it. The driver then owns the
    // simulator while sim keeps a plain pointer to it. Pressure transducers are switched on so
    // that pressure test types show their pictures.
    ResetProgramState();
    ResetLinkState();
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
    Settings.ReadTimeoutLong = 200;
    Settings.ReadTimeoutShort = 60;
    MeasurementFlags.EquipPressXducers = true;
  }
  void TearDown() override {
    // onPump is cleared first, since its lambdas capture dialogs that no longer exist, before the
    // driver and the clock are removed.
    ui.onPump = nullptr;
    SetUsbDriver(nullptr);
    SetLinkClock(nullptr);
    ResetLinkState();
  }
  FakeLinkClock clock;
  GuiScriptedInterface ui;
  // This pointer stays valid only while the driver installed in SetUp, or a later SetUsbDriver
  // call, still owns the simulator.
  SimulatedInstrument* sim = nullptr;
};

TEST_F(ReadyDialog, PressureTestShowsLivePicturesAndTakesTheZeroOffsets) {
  TfrmReadyUSB dlg;
  dlg.SetTestType("A");
  EXPECT_EQ(dlg.height(), 426);
  bool clicked = false;
  ui.onPump = [&] {
    // Waiting beyond 50 pumps lets the live pictures be drawn before Begin Test is pressed.
    if (!clicked && dlg.bbnBeginTest->isEnabled() && ui.pumps > 50) {
      clicked = true;
      SaveSnapshot(&dlg, "connection_dialog_pressure");
      dlg.bbnBeginTest->click();
    }
  };
  int result = dlg.exec();
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(dlg.Connected());
  EXPECT_EQ(dlg.lblTitle->text(), "Pressure Outputs.  S/N: QL4711");
  EXPECT_TRUE(dlg.lblChannelA->text().startsWith(" Pressure Input A      Volts per division: 0"));
  EXPECT_EQ(dlg.lblBottom->text(), "<-- Click \"Begin Test\" to start testing");
  EXPECT_EQ(dlg.lblFirmwareVer->text(), "1.0.2");
  EXPECT_EQ(ZeroOffsetA, sim->options.liveBaselineA);
  EXPECT_EQ(ZeroOffsetB, sim->options.liveBaselineB);
  EXPECT_TRUE(ui.shown.empty());
  // The trace runs above the lowest grid line at the baseline's height: about 41 counts at
  // 0.25 V a division is 10 pixels up; nothing of it far above.
  const QImage& img = dlg.ImagePressDisplayA->Image();
  // Grey marks the grid at the left edge and on the baseline row 128. At x = 200 a lime trace
  // pixel lies 6 to 14 px above it, and 30 px above there is the darker green, not the lime.
  EXPECT_EQ(img.pixel(6, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(img.pixel(7, 128) & 0xFFFFFF, 0x808080u);
  int lime = 0;
  for (int y = 128 - 14; y <= 128 - 6; ++y) lime += (img.pixel(200, y) & 0xFFFFFF) == 0x00FF00u;
  EXPECT_GE(lime, 1);
  EXPECT_EQ(img.pixel(200, 128 - 30) & 0xFFFFFF, 0x008000u);
}

TEST_F(ReadyDialog, VelocityTestIsReadyWithTheSerialNumberAndNoPictures) {
  // The instrument holds an empty shot after its reset, so the data-set request of the ready
  // loop is answered at once.
  TfrmReadyUSB dlg;
  dlg.SetTestType("V");
  EXPECT_EQ(dlg.height(), 120);
  EXPECT_FALSE(dlg.PressureMode());
  bool clicked = false;
  ui.onPump = [&] {
    if (!clicked && dlg.bbnBeginTest->isEnabled()) {
      clicked = true;
      SaveSnapshot(&dlg, "connection_dialog_velocity");
      dlg.bbnBeginTest->click();
    }
  };
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(dlg.Connected());
  EXPECT_FALSE(dlg.pnlPressureBaseA->isVisible());
  EXPECT_FALSE(dlg.pnlPressureBaseB->isVisible());
  EXPECT_EQ(dlg.lblTitle->text(), "Quellon is ready.  S/N: QL4711");
  EXPECT_EQ(dlg.lblBottom->text(), "<-- Click \"Begin Test\" to start testing");
  EXPECT_EQ(dlg.lblFirmwareVer->text(), "1.0.2");
  // Data set, then the ready test; no live pictures, so no zero offsets.
  EXPECT_GE(sim->transfers, 1);
  // The ready test writes an "E", and no "C" is written, because no live pressure set is
  // requested.
  EXPECT_NE(sim->written.find('E'), std::string::npos);
  EXPECT_EQ(sim->written.find('C'), std::string::npos);
  EXPECT_EQ(ZeroOffsetA, 0);
  EXPECT_EQ(ZeroOffsetB, 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ReadyDialog, ProgressBarRunsUpToItsMaximumAndStartsAgainAtOne) {
  TfrmReadyUSB dlg;
  // One tick from 29 reaches the maximum of 30, and the next tick starts again at 1.
  dlg.ProgressBar1->setValue(29);
  QMetaObject::invokeMethod(dlg.TimerProgress, "timeout");
  EXPECT_EQ(dlg.ProgressBar1->value(), 30);
  QMetaObject::invokeMethod(dlg.TimerProgress, "timeout");
  EXPECT_EQ(dlg.ProgressBar1->value(), 1);
}

TEST_F(ReadyDialog, NoInstrumentGivesAdviceForEachAttemptUntilCancel) {
  sim->faults.unplugged = true;
  // OK retries the connection and Cancel ends it, so exactly two messages appear, for attempts 0
  // and 1, both with code 2.
  ui.answers = {MsgResult::Ok, MsgResult::Cancel};
  TfrmReadyUSB dlg;
  dlg.SetTestType("V");
  EXPECT_EQ(dlg.height(), 120);
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_FALSE(dlg.Connected());
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, ConnectAdvice(2, 0));
  EXPECT_EQ(ui.shown[1].text, ConnectAdvice(2, 1));
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(dlg.lblTitle->text(), "Connection failed.  Error code: 2");
}

TEST_F(ReadyDialog, EightMsTestIsRefusedOnOldFirmware) {
  sim->options.firmware = "101";
  // Firmware 101 with the 8 ms flag on a "P" test is refused. Only Cancel is offered, and Begin
  // Test stays disabled.
  EightMsTest = true;
  ui.answers = {MsgResult::Cancel};
  TfrmReadyUSB dlg;
  dlg.SetTestType("P");
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_FALSE(dlg.Connected());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "8 Msec. time scale pressure testing requires\r\nfirmware version 1.0.2 or higher.");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Cancel);
  EXPECT_FALSE(dlg.bbnBeginTest->isEnabled());
}

TEST_F(ReadyDialog, CancelWhileConnectingClosesWithoutConnection) {
  TfrmReadyUSB dlg;
  dlg.SetTestType("A");
  ui.onPump = [&] {
    // Pressing Abort on the third pump, while the dialog still connects, sets AbortRequested and
    // ends before any zero offset is taken.
    if (ui.pumps == 3) dlg.bbnAbort->click();
  };
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_FALSE(dlg.Connected());
  EXPECT_TRUE(AbortRequested);
  EXPECT_EQ(ZeroOffsetA, 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ReadyDialog, ACloseRequestIsCancel) {
  // The window manager's close box (or Alt+F4) while the dialog connects or polls: the loop
  // stops, the dialog stays up until it has, and ends without a connection; nothing is fetched
  // after the request.
  struct Case {
    const char* what;
    const char* type;
    bool whilePolling;  // else while connecting
  } cases[] = {{"velocity test, polling", "V", true},
               {"pressure test, polling", "A", true},
               {"while connecting", "A", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own simulator and resets the link state, so no connection or transfer
    // count carries over between cases.
    ResetLinkState();
    auto fresh = std::make_unique<SimulatedInstrument>(clock);
    sim = fresh.get();
    SetUsbDriver(std::move(fresh));
    ui.pumps = 0;
    TfrmReadyUSB dlg;
    dlg.SetTestType(c.type);
    int closedAtPump = -1;
    int transfersAtClose = -1;
    bool hiddenInLoop = false;
    ui.onPump = [&] {
      if (closedAtPump < 0) {
        if (c.whilePolling ? !dlg.bbnBeginTest->isEnabled() : ui.pumps < 3) return;
        closedAtPump = ui.pumps;
        transfersAtClose = sim->transfers;
        EXPECT_FALSE(dlg.close());  // refused: the dialog ends itself once the loop has stopped
        return;
      }
      hiddenInLoop = hiddenInLoop || !dlg.isVisible();
      // This click only keeps a loop that ignores the close request from hanging the test. The
      // checks below would then still fail.
      if (ui.pumps > closedAtPump + 500) dlg.bbnAbort->click();  // a loop that did not stop
    };
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    ui.onPump = nullptr;
    ASSERT_GE(closedAtPump, 0);
    EXPECT_FALSE(hiddenInLoop);
    EXPECT_FALSE(dlg.Connected());
    EXPECT_TRUE(AbortRequested);
    // No data set transfer may start after the close request.
    EXPECT_EQ(sim->transfers, transfersAtClose);
    EXPECT_FALSE(dlg.bbnAbort->isEnabled());
    EXPECT_TRUE(ui.shown.empty());
  }
}

TEST_F(ReadyDialog, LinkErrorWhilePollingOffersToConnectAgain) {
  // The live set fails once its "C" goes unanswered; OK reconnects, and the second time it works.
  int cWrites = 0;
  sim->faults.inject = [&](UsbOp op, std::string_view bytes) -> std::optional<InjectedFault> {
    // The second "C" write fails, and the polling message shows code 27, the code a failed letter
    // write gives. OK reconnects, and Begin Test is pressed only after a fourth "C", once polling
    // has worked again.
    if (op == UsbOp::Write && bytes == "C" && ++cWrites == 2) return InjectedFault{kUsbIoError, 0};
    return std::nullopt;
  };
  ui.answers = {MsgResult::Ok};
  TfrmReadyUSB dlg;
  dlg.SetTestType("G");
  bool clicked = false;
  ui.onPump = [&] {
    if (!clicked && cWrites >= 4 && dlg.bbnBeginTest->isEnabled()) {
      clicked = true;
      dlg.bbnBeginTest->click();
    }
  };
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(dlg.Connected());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, PollingFailureText(27));
}

}  // namespace

// Finding, opening, configuring, resetting and ready-testing the instrument, and the read and
// wait primitives, through the simulated instrument on the fake clock.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "UsbDriverFactory.h"

namespace {

class LinkManagement : public LinkTest {};
class LinkManagementOn : public BackendTest {};
INSTANTIATE_ON_BOTH_BACKENDS(LinkManagementOn);

TEST_P(LinkManagementOn, ConnectOpensConfiguresResetsAndTestsReady) {
  std::int64_t start = NowNs();
  ASSERT_TRUE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_TRUE(DeviceOpen && LinkConfigured && InstrumentReady);
  EXPECT_EQ(SelectedSerial, "QL4711");
  EXPECT_EQ(DeviceCount, 1);
  EXPECT_TRUE(sim->configured);  // 8N1, no flow control, no event or error character
  EXPECT_EQ(sim->resets, 1);
  EXPECT_EQ(sim->written, "E");
  EXPECT_GT(ui.pumps, 0);
  // The reset answer comes after 400 ms: the connection takes about that (on the fake clock not
  // real time).
  EXPECT_GE(ElapsedMs(start), 400);
  EXPECT_LT(ElapsedMs(start), 2000);
  if (!OnChip()) {
    EXPECT_EQ(sim->baudRate, 115200u);
    EXPECT_EQ(sim->readTimeoutMs, 60u);
    EXPECT_EQ(sim->writeTimeoutMs, 50u);
    return;
  }
  // What the chip was told, in order (vendor requests to interface A): libftdi's reset and 9600 Bd
  // at the open, the 16 ms latency timer, then the link's settings and the DTR pulse.
  const std::vector<ChipRequest> expected = {
      {0x40, 0, 0x0000, 0x0001},  // reset the port
      {0x40, 3, 0x4138, 0x0000},  // divisor 312.5: 9600 Bd
      {0x40, 9, 0x0010, 0x0001},  // latency timer 16 ms
      {0x40, 3, 0x001A, 0x0000},  // divisor 26: 3 MHz / 26 = 115385 Bd, 0.16 % above 115200
      {0x40, 4, 0x0008, 0x0001},  // 8 data bits, no parity, 1 stop bit
      {0x40, 2, 0x0000, 0x0001},  // no flow control
      {0x40, 6, 0x0000, 0x0001},  // event character off
      {0x40, 7, 0x0000, 0x0001},  // error character off
      {0x40, 1, 0x0101, 0x0001},  // DTR high
      {0x40, 1, 0x0100, 0x0001},  // DTR low: the instrument resets
  };
  EXPECT_EQ(chip->requests, expected);
  EXPECT_EQ(chip->baud, 115385u);
  EXPECT_EQ(sim->baudRate, 115385u);  // the instrument's bytes run at the chip's rate
  EXPECT_EQ(chip->latencyMs, 16);
  EXPECT_FALSE(chip->dtr);
}

TEST_F(LinkManagement, TimeoutsAreClampedInTheSettings) {
  struct Case {
    int longIn, shortIn, longOut, shortOut;
  } cases[] = {{5000, 10, 2000, 60}, {0, 700, 200, 600}, {300, 100, 300, 100}};
  for (const Case& c : cases) {
    Settings.ReadTimeoutLong = c.longIn;
    Settings.ReadTimeoutShort = c.shortIn;
    CloseInstrumentNoCycle();
    ConnectInstrument();
    EXPECT_EQ(Settings.ReadTimeoutLong, c.longOut);
    EXPECT_EQ(Settings.ReadTimeoutShort, c.shortOut);
    EXPECT_EQ(static_cast<int>(sim->readTimeoutMs), c.shortOut);
  }
}

TEST_F(LinkManagement, ConnectFailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    UsbOp op;
    int code;
  } cases[] = {
      {"count", UsbOp::ListCount, 1},
      {"serial", UsbOp::ListSerial, 3},
      {"open", UsbOp::Open, 4},
      {"baud", UsbOp::BaudRate, 5},
      {"data bits", UsbOp::DataCharacteristics, 5},
      {"flow", UsbOp::FlowControl, 5},
      {"timeouts", UsbOp::Timeouts, 5},
      {"chars", UsbOp::Chars, 5},
      {"raise DTR", UsbOp::SetDtr, 10},
      {"drop DTR", UsbOp::ClrDtr, 9},
      {"read", UsbOp::Read, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLinkState();
    DeviceOpen = false;
    SetUsbDriver(nullptr);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
    FailOn(c.op);
    EXPECT_FALSE(ConnectInstrument());
    EXPECT_EQ(LinkErrorCode, c.code);
    EXPECT_FALSE(InstrumentReady);
  }
}

TEST_P(LinkManagementOn, NoDeviceGivesCode2) {
  Unplug(true);
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 2);
  EXPECT_STREQ(LinkErrorMessages[LinkErrorCode], "Error, no Quellon hardware found");
  EXPECT_FALSE(DeviceOpen);
}

TEST_P(LinkManagementOn, UnpluggedWhileConnected) {
  Connect();
  Unplug(true);
  EXPECT_FALSE(CheckLinkAlive());
  EXPECT_EQ(LinkErrorCode, 31);
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 2);
  EXPECT_FALSE(DeviceOpen);
  EXPECT_FALSE(sim->isOpen());
  Unplug(false);
  EXPECT_TRUE(ConnectInstrument());
}

TEST_P(LinkManagementOn, FirstReadableSerialIsUsedWhenOneFails) {
  SetDevices({{"BAD0", false}, {"QL2", true}});
  if (OnChip()) {
    bus->chips[0]->faults.serialUnreadable = true;
  } else {
    sim->faults.inject = [](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
      if (o == UsbOp::ListSerial && b == "0") return InjectedFault{kUsbIoError, 0};
      return std::nullopt;
    };
  }
  EXPECT_TRUE(ConnectInstrument());
  EXPECT_EQ(SelectedSerial, "QL2");
  EXPECT_EQ(LinkErrorCode, 3);  // the failed read is still reported, the link is up
}

TEST_P(LinkManagementOn, PreferredSerialNumber) {
  struct Case {
    const char* preferred;
    bool asked;
    MsgResult answer;
    bool connected;
    const char* serial;
    int code;
  } cases[] = {
      {"Q2", false, MsgResult::Ok, true, "QL100", 0},   // 2 characters: ignored
      {"QL7", false, MsgResult::Ok, true, "QL7", 0},    // 3 characters: the preferred one
      {"QL9", true, MsgResult::Ok, true, "QL100", 0},   // absent, OK: the first one
      {"QL9", true, MsgResult::Cancel, false, "", 14},  // absent, Cancel
  };
  // On the emulated bus the first device is another program's FTDI adapter: it is chosen where
  // the first device is, but nothing answers behind it, so there the choice is checked without
  // connecting to it.
  SetDevices({{"QL100", false}, {"QL7", true}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    CloseInstrumentNoCycle();
    SelectedSerial.clear();
    ui.shown.clear();
    if (OnChip()) bus->chips[0]->kernelDriverCalls.clear();
    Settings.TQXDeviceSN = c.preferred;
    if (c.asked) ui.answers.push_back(c.answer);
    if (OnChip() && std::string(c.serial) == "QL100") {
      LinkErrorCode = 0;
      FindInstrument();
      EXPECT_EQ(DeviceOpen, c.connected);
      EXPECT_TRUE(bus->chips[0]->claimed);
    } else {
      EXPECT_EQ(ConnectInstrument(), c.connected);
    }
    EXPECT_EQ(SelectedSerial, c.serial);
    EXPECT_EQ(LinkErrorCode, c.code);
    ASSERT_EQ(ui.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(ui.shown[0].text,
                "Could not find the preferred Quellon S/N of QL9\r\nClick OK to use any other Quellon that's "
                "connected.");
      EXPECT_EQ(ui.shown[0].buttons, MsgButtons::OkCancel);
    }
    if (!c.connected) {
      EXPECT_FALSE(sim->isOpen());
    }
    if (OnChip() && std::string(c.serial) == "QL7") {
      // The adapter listed first was only asked for its serial number: its port stays.
      EXPECT_FALSE(bus->chips[0]->claimed);
      EXPECT_TRUE(bus->chips[0]->kernelDriverBound);
      EXPECT_TRUE(bus->chips[0]->kernelDriverCalls.empty());
    }
  }
}

TEST_P(LinkManagementOn, ResetAnswers) {
  struct Case {
    const char* answer;
    int delayMs;
    bool ok;
    int code;
    bool onChip;  // run on the real clock too (the 15 s waits once)
  } cases[] = {
      {"R", 400, true, 0, true},     {"xxRyy", 400, true, 0, true},  // "R" among other characters counts
      {"xy", 400, false, 8, false},  {"R", 14500, true, 0, false},   // slow, but within 15 s
      {"R", 16000, false, 8, false},                                 // too slow
      {"R", -1, false, 8, true},                                     // never
  };
  for (const Case& c : cases) {
    if (OnChip() && !c.onChip) continue;
    SCOPED_TRACE(testing::Message() << c.answer << " after " << c.delayMs);
    CloseInstrumentNoCycle();
    sim->faults.resetAnswer = c.answer;
    sim->options.resetDelayMs = c.delayMs;
    std::int64_t start = NowNs();
    EXPECT_EQ(ConnectInstrument(), c.ok);
    EXPECT_EQ(LinkErrorCode, c.code);
    if (c.code == 8) {
      EXPECT_GE(ElapsedMs(start), 15000);
      EXPECT_LT(ElapsedMs(start), OnChip() ? 16000 : 15200);
    }
  }
}

TEST_P(LinkManagementOn, ReadyTestAnswers) {
  struct Case {
    const char* reply;
    bool ok;
    int code;
  } cases[] = {{"ER", true, 0}, {"ERX", false, 30}, {"E", false, 30}, {"", false, 30}, {"RE", false, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    CloseInstrumentNoCycle();
    sim->faults.replies["E"] = c.reply;
    EXPECT_EQ(ConnectInstrument(), c.ok);
    EXPECT_EQ(LinkErrorCode, c.code);
  }
}

TEST_F(LinkManagement, ReadyTestFailures) {
  Connect();
  FailOn(UsbOp::Read);
  EXPECT_FALSE(TestInstrumentReady());
  EXPECT_EQ(LinkErrorCode, 13);

  LinkErrorCode = 0;
  FailWriteOf("E", kUsbIoError);
  EXPECT_FALSE(TestInstrumentReady());
  EXPECT_EQ(LinkErrorCode, 12);

  // A write that reports success with no byte written fails as well, with a code.
  LinkErrorCode = 0;
  FailWriteOf("E", kUsbOk, 0);
  EXPECT_FALSE(TestInstrumentReady());
  EXPECT_EQ(LinkErrorCode, 12);
  EXPECT_FALSE(InstrumentReady);
}

TEST_F(LinkManagement, OpenLinkThatFailsItsReadyTestIsResetFirst) {
  Connect();
  int resets = sim->resets;
  int cycles = sim->cycles;
  sim->Send("junk");  // the drain read takes it; the ready test still passes
  EXPECT_TRUE(ConnectInstrument());
  EXPECT_EQ(sim->resets, resets);

  // The first "E" does not get through: a reset and a second ready test do it, without reconnecting.
  int answered = 0;
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == "E" && answered++ == 0) return InjectedFault{kUsbOk, 0};
    return std::nullopt;
  };
  EXPECT_TRUE(ConnectInstrument());
  EXPECT_EQ(sim->resets, resets + 1);
  EXPECT_EQ(sim->cycles, cycles);

  // The ready test keeps failing: a full reconnect with a port cycle.
  sim->faults.inject = nullptr;
  sim->faults.replies["E"] = "??";
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 30);
  EXPECT_EQ(sim->cycles, cycles + 1);
  EXPECT_GE(sim->resets, resets + 3);
}

TEST_F(LinkManagement, CloseCyclesOrNotAndReportsCloseErrors) {
  Connect();
  CloseInstrumentNoCycle();
  EXPECT_FALSE(DeviceOpen || LinkConfigured || InstrumentReady);
  EXPECT_FALSE(sim->isOpen());
  EXPECT_EQ(sim->cycles, 0);

  Connect();
  CloseInstrument();
  EXPECT_EQ(sim->cycles, 1);
  EXPECT_FALSE(sim->isOpen());
  EXPECT_EQ(LinkErrorCode, 0);

  Connect();
  FailOn(UsbOp::Close);
  CloseInstrument();
  EXPECT_EQ(LinkErrorCode, 6);
  EXPECT_FALSE(DeviceOpen);
  sim->faults.inject = nullptr;
  EXPECT_TRUE(ConnectInstrument());  // the handle was let go all the same
}

TEST_F(LinkManagement, CheckLinkAlive) {
  Connect();
  EXPECT_TRUE(CheckLinkAlive());
  FailOn(UsbOp::QueueStatus);
  EXPECT_FALSE(CheckLinkAlive());
  EXPECT_EQ(LinkErrorCode, 31);
}

TEST_F(LinkManagement, AbortStopsTheWaitsAndBlocksTheLink) {
  Connect();
  // Cancel pressed while the reset wait runs: the wait ends at once, with no code.
  sim->options.resetDelayMs = -1;
  std::int64_t start = clock.NowNs();
  ui.onPump = [&] {
    if (ElapsedMs(start) > 1000) AbortRequested = true;
  };
  EXPECT_FALSE(ResetInstrument());
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_LT(ElapsedMs(start), 1200);
  ui.onPump = nullptr;

  // While the flag is set nothing touches the device; a close does nothing.
  std::string before = sim->written;
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_FALSE(TestInstrumentReady());
  EXPECT_FALSE(CheckLinkAlive());
  CloseInstrument();
  EXPECT_TRUE(DeviceOpen);
  EXPECT_TRUE(sim->isOpen());
  EXPECT_EQ(sim->written, before);
  EXPECT_EQ(ReadUntil(500, "R"), "");

  // The next connection dialog clears the flag.
  AbortRequested = false;
  CloseInstrument();
  EXPECT_FALSE(sim->isOpen());
}

TEST_F(LinkManagement, ReadUntilStopsOnTheExpectedTextOrTheTime) {
  Connect();
  std::int64_t start = clock.NowNs();
  sim->Send("R");
  EXPECT_EQ(ReadUntil(1000, "R"), "R");
  EXPECT_EQ(ElapsedMs(start), 60);  // one read

  start = clock.NowNs();
  sim->Send("RR");
  EXPECT_EQ(ReadUntil(1000, "R"), "RR");
  EXPECT_EQ(ElapsedMs(start), 1020);  // 17 reads of 60 ms

  start = clock.NowNs();
  EXPECT_EQ(ReadUntil(10, "R"), "");  // at least one read
  EXPECT_EQ(ElapsedMs(start), 60);

  FailOn(UsbOp::Read);
  sim->Send("R");
  LinkErrorCode = 0;
  EXPECT_EQ(ReadUntil(300, "R"), "");
  EXPECT_EQ(LinkErrorCode, 11);
}

TEST_F(LinkManagement, LinkDelayRunsOnTheLinkClockAndPumps) {
  std::int64_t start = clock.NowNs();
  int pumps = ui.pumps;
  LinkDelay(20);
  EXPECT_EQ(ElapsedMs(start), 20);
  EXPECT_GE(ui.pumps - pumps, 20);
}

TEST_F(LinkManagement, WritesPurgesAndTimeouts) {
  Connect();
  EXPECT_TRUE(WriteLinkText("AB"));
  EXPECT_TRUE(WriteLinkByte(0));
  EXPECT_EQ(sim->written, std::string("AB\0", 3));
  EXPECT_FALSE(FillOutBuffer(std::string(kLinkBufferSize + 1, 'N')));
  EXPECT_FALSE(WriteLinkText(std::string(kLinkBufferSize + 1, 'N')));
  EXPECT_EQ(LinkErrorCode, 27);

  SetLinkTimeouts(10);
  EXPECT_EQ(sim->readTimeoutMs, 50u);
  SetLinkTimeouts(5000);
  EXPECT_EQ(sim->readTimeoutMs, 2000u);

  struct Case {
    UsbOp op;
    int code;
    std::function<bool()> call;
  } cases[] = {
      {UsbOp::Write, 27, [] { return WriteLinkText("X"); }},
      {UsbOp::Write, 24, [] { return WriteLinkByte(8); }},
      {UsbOp::Purge, 25, [] { return PurgeLinkInput(); }},
      {UsbOp::Purge, 26, [] { return PurgeLinkOutput(); }},
      {UsbOp::Timeouts, 5,
       [] {
         SetLinkTimeouts(200);
         return LinkErrorCode == 0;
       }},
  };
  for (const Case& c : cases) {
    LinkErrorCode = 0;
    FailOn(c.op);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(LinkErrorCode, c.code);
  }
}

TEST_F(LinkManagement, LinkCallsFromInsideAPumpAreRefused) {
  Connect();
  int nested = -1;
  std::string written;
  ui.onPump = [&] {
    if (nested < 0) {
      written = sim->written;
      nested = SendInstrumentCommand("X", 0);
    }
  };
  LinkErrorCode = 0;
  LinkDelay(5);
  EXPECT_EQ(nested, 28);
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(sim->written, written);
}

}  // namespace

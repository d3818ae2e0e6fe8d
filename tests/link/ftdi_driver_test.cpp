// The libftdi backend with no instrument attached, the choice of the backend, and what only the
// libftdi backend does, over the emulated FTDI chip: the kernel's serial driver, the chip's
// latency in the read timing, USB faults.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FtdiDriver.h"
#include "LinkClock.h"
#include "LinkTestSupport.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"

namespace {

class FtdiBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetLinkState();
    if (EmulatedUsbBus* bus = FindEmulatedUsbBus()) bus->Clear();  // an emulated bus without devices
  }
  void TearDown() override {
    SetUsbDriver(nullptr);
    ResetLinkState();
    unsetenv("QUELLON_INSTRUMENT");
  }
  ScriptedUserInterface ui;
};

TEST_F(FtdiBackend, NoInstrumentAttachedGivesCode2) {
  auto driver = std::make_unique<FtdiDriver>();
  int count = -1;
  UsbStatus status = driver->ListDeviceCount(kListNumberOnly, count);
  if (status != kUsbOk) GTEST_SKIP() << "USB devices cannot be listed here (status " << status << ")";
  if (count != 0) GTEST_SKIP() << count << " FTDI device(s) attached";
  SetUsbDriver(std::move(driver));
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 2);
  EXPECT_STREQ(LinkErrorMessages[LinkErrorCode], "Error, no Quellon hardware found");
  EXPECT_FALSE(DeviceOpen);
  CloseInstrument();
  EXPECT_FALSE(CheckLinkAlive());  // no handle: the driver refuses it
  EXPECT_EQ(LinkErrorCode, 31);
}

TEST_F(FtdiBackend, CallsWithoutAnOpenDeviceFail) {
  FtdiDriver driver;
  char serial[kSerialBufferSize] = "x";
  EXPECT_NE(driver.ListDeviceSerial(0, serial, kListByIndex | kListSerialNumber), kUsbOk);
  EXPECT_EQ(serial[0], '\0');
  UsbHandle h = 99;
  EXPECT_NE(driver.OpenEx("QL4711", kOpenBySerialNumber, h), kUsbOk);
  EXPECT_EQ(h, kNoUsbHandle);
  std::uint8_t buffer[8] = {};
  std::uint32_t n = 7;
  EXPECT_EQ(driver.Read(1, buffer, sizeof buffer, n), kUsbInvalidHandle);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(driver.Write(1, buffer, 1, n), kUsbInvalidHandle);
  EXPECT_EQ(driver.Close(1), kUsbInvalidHandle);
}

TEST_F(FtdiBackend, TheEnvironmentChoosesTheBackend) {
  setenv("QUELLON_INSTRUMENT", "simulator", 1);
  auto sim = CreateUsbDriver();
  auto* simulated = dynamic_cast<SimulatedInstrument*>(sim.get());
  ASSERT_NE(simulated, nullptr);
  EXPECT_TRUE(simulated->options.autoFire);
  setenv("QUELLON_INSTRUMENT", "ftdi", 1);
  EXPECT_NE(dynamic_cast<FtdiDriver*>(CreateUsbDriver().get()), nullptr);
  unsetenv("QUELLON_INSTRUMENT");
  EXPECT_NE(dynamic_cast<FtdiDriver*>(CreateUsbDriver().get()), nullptr);
}

class OnTheChip : public BackendTest {};
INSTANTIATE_TEST_SUITE_P(Emulated, OnTheChip, ::testing::Values(Backend::Ftdi), BackendName);

// Another program's adapter on the same chip family keeps its port: the kernel's serial driver is
// detached only while the link holds the device, and attached again when it lets go, also when
// the driver goes with the link still open.
TEST_P(OnTheChip, TheSerialDriverIsDetachedOnlyWhileTheLinkHoldsTheDevice) {
  ASSERT_TRUE(ConnectInstrument());
  EXPECT_FALSE(chip->kernelDriverBound);
  EXPECT_EQ(chip->kernelDriverCalls, (std::vector<std::string>{"auto-detach on", "detach on claim"}));
  CloseInstrument();
  EXPECT_TRUE(chip->kernelDriverBound);
  EXPECT_EQ(chip->kernelDriverCalls.back(), "attach on release");
  EXPECT_EQ(chip->portResets, 1);

  chip->kernelDriverCalls.clear();
  ASSERT_TRUE(ConnectInstrument());
  CloseInstrumentNoCycle();
  EXPECT_TRUE(chip->kernelDriverBound);
  EXPECT_EQ(chip->kernelDriverCalls,
            (std::vector<std::string>{"auto-detach on", "detach on claim", "attach on release"}));

  ASSERT_TRUE(ConnectInstrument());
  EXPECT_FALSE(chip->kernelDriverBound);
  SetUsbDriver(nullptr);  // the program ends with the link open
  EXPECT_TRUE(chip->kernelDriverBound);
  EXPECT_FALSE(chip->claimed);
  ResetLinkState();
}

TEST_P(OnTheChip, UsbFaultsAtConnectGiveTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(ChipFaults&)> fault;
    int code;
    bool clears;  // the fault goes away by itself before the next connect
  } cases[] = {
      {"serial number unreadable", [](ChipFaults& f) { f.serialUnreadable = true; }, 3, true},
      {"held by another program", [](ChipFaults& f) { f.heldElsewhere = true; }, 4, true},
      // A stalled endpoint stays stalled until the port cycle of the reconnect.
      {"IN endpoint stalled", [](ChipFaults& f) { f.inHalted = true; }, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseInstrumentNoCycle();
    chip->faults = {};
    c.fault(chip->faults);
    EXPECT_FALSE(ConnectInstrument());
    EXPECT_EQ(LinkErrorCode, c.code);
    if (c.clears) chip->faults = {};
    EXPECT_TRUE(ConnectInstrument()) << LinkErrorCode;
    EXPECT_FALSE(chip->faults.inHalted);
  }
}

// A stalled transfer in the middle of a data set fails it with the read code; the next connect
// cycles the port, which clears the stall, and the data set comes whole.
TEST_P(OnTheChip, AStalledTransferMidDataSetIsRecoveredByTheNextConnect) {
  Connect();
  int blocks = 0;
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == std::string(51, 'N') && ++blocks == 2) chip->faults.inHalted = true;
    return std::nullopt;
  };
  sim->FireNow(SimulatedShot{});
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 18);
  EXPECT_TRUE(TransferFailed);
  sim->faults.inject = nullptr;
  int resets = chip->portResets;
  ASSERT_TRUE(ConnectInstrument());
  EXPECT_EQ(chip->portResets, resets + 1);
  sim->FireNow(SimulatedShot{});
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Valid, 1);
}

// A chip that sends nothing, not even its status, gives reads that come back empty after their
// timeout, as the driver interface has it; the ready test then fails on its answer.
TEST_P(OnTheChip, AChipThatSendsNothingGivesEmptyReads) {
  Connect();
  chip->faults.hung = true;
  EXPECT_EQ(ReadUntil(100, "R"), "");
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_TRUE(CheckLinkAlive());
  EXPECT_FALSE(TestInstrumentReady());
  EXPECT_EQ(LinkErrorCode, 30);
  chip->faults.hung = false;
  EXPECT_TRUE(ConnectInstrument());
}

// The program as the README runs it on the emulated chip: the default backend, and the bus as the
// stand-in starts, with an instrument that fires after each arming.
TEST_P(OnTheChip, TheDefaultBackendRunsATestOnTheBusAsItStarts) {
  bus->Restore();
  chip = bus->chips.at(0).get();
  sim = chip->instrument.get();
  unsetenv("QUELLON_INSTRUMENT");
  SetUsbDriver(CreateUsbDriver());
  Connect();
  EXPECT_EQ(SelectedSerial, "QL4711");
  ASSERT_EQ(SendInstrumentCommand("V", 0), 0);
  ASSERT_TRUE(WaitForShot(30));
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Kind, "V");
  EXPECT_EQ(RawShot.Valid, 1);
}

// A read with timeout T holds no USB transfer that could end later than T plus a few latency
// periods: every transfer is given the time left, or the floor that lets the chip answer.
TEST_P(OnTheChip, ReadsDoNotOutlastTheirTimeoutByMoreThanTheChipsLatency) {
  Connect();
  for (int t : {60, 200}) {
    SCOPED_TRACE(t);
    SetLinkTimeouts(t);
    chip->inTransfers.clear();
    std::int64_t start = NowNs();
    EXPECT_EQ(ReadUntil(0, "R"), "");  // one read, nothing arrives
    ASSERT_FALSE(chip->inTransfers.empty());
    for (const InTransfer& x : chip->inTransfers) {
      EXPECT_EQ(x.result, 0);  // ended by the chip's status packet, never by a timeout
      EXPECT_LE((x.startNs - start) / 1'000'000 + x.timeoutMs, t + 10 + 1);
    }
  }
}

}  // namespace

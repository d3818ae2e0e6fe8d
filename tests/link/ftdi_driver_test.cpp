// The libftdi backend with no instrument attached, the choice of the backend, and what only the
// libftdi backend does, over the emulated FTDI chip: the kernel's serial driver, the chip's
// latency in the read timing, USB faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FtdiDriver.h"
#include "LinkClock.h"
#include "LinkTestSupport.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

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

class OnTheChip : public BackendTest {
 protected:
  // The instrument's chip opened as the link opens it, without the link: 115200 Bd, 8N1.
  UsbHandle OpenChip(std::uint32_t readTimeoutMs) {
    UsbDriver& d = Driver();
    UsbHandle h = kNoUsbHandle;
    EXPECT_EQ(d.OpenEx("QL4711", kOpenBySerialNumber, h), kUsbOk);
    EXPECT_EQ(d.SetBaudRate(h, 115200), kUsbOk);
    EXPECT_EQ(d.SetDataCharacteristics(h, 8, 0, 0), kUsbOk);
    EXPECT_EQ(d.SetTimeouts(h, readTimeoutMs, 500), kUsbOk);
    return h;
  }
  // Reads until the read fails or deadlineMs have passed; the status of the last read.
  UsbStatus ReadUntilFailed(UsbHandle h, int deadlineMs) {
    std::uint8_t buffer[64];
    std::uint32_t n = 0;
    const std::int64_t start = NowNs();
    UsbStatus status = kUsbOk;
    while (status == kUsbOk && ElapsedMs(start) < deadlineMs)
      status = Driver().Read(h, buffer, sizeof buffer, n);
    return status;
  }
};
INSTANTIATE_TEST_SUITE_P(Emulated, OnTheChip, ::testing::Values(Backend::Ftdi), BackendName);

// How many rounds the long scenarios below make: QUELLON_LINK_ROUNDS, else 1 (a sweep on a loaded
// machine sets more from the command line).
int LinkRounds() {
  const char* text = std::getenv("QUELLON_LINK_ROUNDS");
  return text ? std::clamp(std::atoi(text), 1, 100000) : 1;
}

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

// On the bus as the stand-in starts, the chip's instrument shoots on the range of the test it is
// armed for, as the simulated one does, with the shots the link offers by name (the program makes
// no call to the stand-in for it): the sound reaches the microphones of a target at 100 ft and at
// 600 ft after the bullet's flight to each (2,600 to 3,000 ft/s at the screens).
TEST_P(OnTheChip, TheInstrumentOfTheBusAsItStartsShootsOnTheArmedTestsRange) {
  bus->Restore();
  chip = bus->chips.at(0).get();
  sim = chip->instrument.get();
  sim->options.fireDelayMs = 300;
  Connect();
  for (double distance : {100.0, 600.0}) {
    SCOPED_TRACE(distance);
    CurrentTest.TestName.assign("Range " + std::to_string(static_cast<int>(distance)));
    CurrentTest.MuzlToScr1 = 10;
    CurrentTest.Scr1ToScr3 = 6;
    CurrentTest.MuzlToTrgt = distance;
    CurrentTest.TrgtSize = 36;
    ASSERT_EQ(SendInstrumentCommand("A", 2), 0);
    ASSERT_TRUE(WaitForShot(200));
    RequestDataSet();
    ASSERT_EQ(LinkErrorCode, 0);
    ASSERT_EQ(RawShot.Valid, 1);
    for (int mic : {RawShot.MicA, RawShot.MicB, RawShot.MicC, RawShot.MicD}) {
      const double seconds = (mic - RawShot.FireTime) / 1e6;
      EXPECT_GT(seconds, distance / 3200);
      EXPECT_LT(seconds, distance / 1500);
    }
  }
}

// An open link that nobody reads is read in the background all the same, without polling busily:
// each transfer waits in libusb for the chip's answer, which comes when the chip's latency timer
// (16 ms) runs out, with its status alone.
TEST_P(OnTheChip, AnIdleLinkIsReadWithoutPollingBusily) {
  Connect();
  chip->inTransfers.clear();
  const std::int64_t start = NowNs();
  LinkDelay(300);
  const std::int64_t ms = ElapsedMs(start);
  const std::deque<InTransfer> transfers = chip->inTransfers;
  ASSERT_FALSE(transfers.empty());
  for (const InTransfer& x : transfers) {
    EXPECT_EQ(x.result, 0);  // ended by the chip's answer
    EXPECT_EQ(x.dataBytes, 0);
  }
  // One answer per latency period (a few more when a late thread catches up): a loop that polls
  // would make thousands.
  EXPECT_LE(static_cast<std::int64_t>(transfers.size()), ms / 16 + 5);
}

// The buffer behind the reads: the queue status counts what waits in it, a read returns as soon as
// its count is there, a receive purge empties chip and buffer, and bytes the buffer cannot take
// fail the next read (the read after it goes on).
TEST_P(OnTheChip, TheBackgroundBufferBehindReadsQueueStatusAndPurges) {
  SetUsbDriver(std::make_unique<FtdiDriver>(1024));
  Connect();
  UsbDriver& d = Driver();
  UsbHandle h = kNoUsbHandle;
  // The link's handle is its own; a second look at the device goes through the link's calls.
  auto waiting = [&] {
    std::uint32_t rx = 0;
    d.GetQueueStatus(h, rx);
    return rx;
  };
  CloseInstrumentNoCycle();
  ASSERT_EQ(d.OpenEx("QL4711", kOpenBySerialNumber, h), kUsbOk);
  ASSERT_EQ(d.SetTimeouts(h, 60, 50), kUsbOk);
  // Comes while nobody reads, and waits.
  sim->Send("abc");
  const std::int64_t sent = NowNs();
  while (waiting() < 3 && ElapsedMs(sent) < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(waiting(), 3u);
  ASSERT_EQ(d.Purge(h, kPurgeRx), kUsbOk);
  EXPECT_EQ(waiting(), 0u);
  std::uint8_t buffer[kLinkBufferSize];
  std::uint32_t n = 9;
  EXPECT_EQ(d.Read(h, buffer, sizeof buffer, n), kUsbOk);
  EXPECT_EQ(n, 0u);

  ASSERT_EQ(d.SetTimeouts(h, 30000, 50), kUsbOk);
  sim->Send("xyz");
  const std::int64_t start = NowNs();
  EXPECT_EQ(d.Read(h, buffer, 3, n), kUsbOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "xyz");
  EXPECT_LT(ElapsedMs(start), 15000);  // ended by its count, not by its timeout

  // 3000 bytes into 1024: the buffer overflows, and the read that waits for more than it can
  // hold fails as soon as it does.
  sim->Send(std::string(3000, '7'));
  EXPECT_EQ(d.Read(h, buffer, sizeof buffer, n), kUsbInsufficientResources);
  EXPECT_EQ(waiting(), 1024u);
  // Each later loss fails the read after it once; then the bytes the buffer kept come.
  ASSERT_EQ(d.SetTimeouts(h, 60, 50), kUsbOk);
  UsbStatus status = kUsbInsufficientResources;
  while (status == kUsbInsufficientResources && ElapsedMs(start) < 60000)
    status = d.Read(h, buffer, sizeof buffer, n);
  EXPECT_EQ(status, kUsbOk);
  EXPECT_EQ(n, 1024u);
  EXPECT_EQ(chip->bytesLost, 0u);  // the chip lost nothing: the buffer did
  EXPECT_EQ(d.Close(h), kUsbOk);
}

// The backend kept from reading (the chip answers no IN request) while a block comes: the chip
// loses what its 256 bytes cannot hold and says so in its next packet, and the transfer fails at
// once with the read code, not repeated, instead of waiting out its empty reads.
TEST_P(OnTheChip, AChipOverrunFailsTheTransferWithTheReadCode) {
  Connect();
  bool held = false;
  int pumpsSince = 0;
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == std::string(51, 'N') && !held) {
      held = true;
      chip->faults.hung = true;
    }
    return std::nullopt;
  };
  // The first pump after the block request is before its first read, the second after that read
  // came back empty: the whole block has come down the line by then.
  ui.onPump = [&] {
    if (held && ++pumpsSince == 2) chip->faults.hung = false;
  };
  const std::uint64_t lost = chip->bytesLost;
  sim->FireNow(SimulatedShot{});
  const int before = sim->transfers;
  RequestDataSet();
  ui.onPump = nullptr;
  sim->faults.inject = nullptr;
  EXPECT_EQ(LinkErrorCode, 18);
  EXPECT_TRUE(TransferFailed);
  EXPECT_EQ(sim->transfers - before, 1);
  EXPECT_GT(chip->bytesLost, lost);
  EXPECT_EQ(RawShot.Valid, 0);

  // The next request has it whole.
  ASSERT_TRUE(PurgeLinkInput());
  sim->FireNow(SimulatedShot{});
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Valid, 1);
}

// A continuous stream (40,000 bytes, 3.5 s at 115200 Bd) read with a call to the device before
// each read, every call the link makes while a line comes: the chip is read all the time, so none
// of its 256 bytes overflows, however late the reading thread runs, and every byte arrives once,
// in order.
TEST_P(OnTheChip, AStreamWithADeviceCallBeforeEachReadLosesNothing) {
  UsbDriver& d = Driver();
  const std::uint8_t q = 'q';  // a byte the instrument ignores
  const std::vector<std::function<UsbStatus(UsbHandle)>> calls = {
      [&](UsbHandle h) {
        std::uint32_t rx = 0;
        return d.GetQueueStatus(h, rx);
      },
      [&](UsbHandle h) {
        std::uint32_t n = 0;
        return d.Write(h, &q, 1, n);
      },
      [&](UsbHandle h) { return d.SetBaudRate(h, 115200); },
      [&](UsbHandle h) { return d.SetDataCharacteristics(h, 8, 0, 0); },
      [&](UsbHandle h) { return d.SetFlowControl(h, kFlowNone, 0x11, 0x13); },
      [&](UsbHandle h) { return d.SetChars(h, 0, false, 0, false); },
      [&](UsbHandle h) { return d.SetDtr(h); },
      [&](UsbHandle h) { return d.Purge(h, kPurgeTx); },
  };
  std::string stream(40000, '\0');
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>('!' + i % 89);
  const int rounds = LinkRounds();
  int lossy = 0;
  for (int round = 1; round <= rounds; ++round) {
    const UsbHandle h = OpenChip(100);
    const std::uint64_t lostBefore = chip->bytesLost;
    sim->Send(stream);
    std::string got;
    int failedReads = 0;
    const std::int64_t start = NowNs();
    for (std::size_t call = 0; got.size() < stream.size() && ElapsedMs(start) < 60000; ++call) {
      EXPECT_EQ(calls[call % calls.size()](h), kUsbOk);
      std::uint8_t buffer[256];
      std::uint32_t n = 0;
      if (d.Read(h, buffer, sizeof buffer, n) != kUsbOk) ++failedReads;
      got.append(reinterpret_cast<char*>(buffer), n);
    }
    const std::uint64_t lost = chip->bytesLost - lostBefore;
    const bool whole = got == stream && failedReads == 0 && lost == 0;
    if (!whole) ++lossy;
    std::printf("stream round %d: %zu of %zu bytes, %d failed reads, %llu lost by the chip, %s\n", round,
                got.size(), stream.size(), failedReads, static_cast<unsigned long long>(lost),
                whole ? "whole" : "LOSSY");
    std::fflush(stdout);
    EXPECT_EQ(d.Close(h), kUsbOk);
  }
  std::printf("stream rounds: %d of %d lossy\n", lossy, rounds);
  std::fflush(stdout);
  EXPECT_EQ(lossy, 0);
}

// What the chip has sent reaches the reads and the queue status within a latency period, on a
// busy line too: while a 20,000-byte stream comes (1.7 s at 115200 Bd), no 60 ms read of the
// link's whole buffer, one after the other, comes back empty, and while another one comes, the
// queue status 30 ms after a read counts bytes; every byte arrives once, in order.
TEST_P(OnTheChip, WhatTheChipSentReachesReadsAndQueueStatusDuringAStream) {
  UsbDriver& d = Driver();
  std::string stream(20000, '\0');
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>('!' + i % 89);
  std::vector<std::uint8_t> buffer(kLinkBufferSize);
  struct Seen {
    int judged = 0, empty = 0;
  };
  // Reads the stream through, with the queue status asked 30 ms after each read or not at all;
  // only what happens while bytes come all the time, from a little after the first on, counts.
  auto readStream = [&](UsbHandle h, bool askQueue, Seen& reads, Seen& queues) {
    std::int64_t sent = 0, lastArrives = 0;
    {
      auto lock = HoldBus();
      sim.get()->Send(stream);
      sent = NowNs();
      lastArrives = sim.get()->WhenArrived(stream.size());
    }
    auto count = [&](Seen& seen, std::int64_t from, bool empty) {
      if (from < sent + 20'000'000 || NowNs() > lastArrives) return;
      ++seen.judged;
      if (empty) ++seen.empty;
    };
    std::string got;
    while (got.size() < stream.size() && ElapsedMs(sent) < 60000) {
      const std::int64_t readFrom = NowNs();
      std::uint32_t n = 0;
      EXPECT_EQ(d.Read(h, buffer.data(), kLinkBufferSize, n), kUsbOk);
      count(reads, readFrom, n == 0);
      got.append(reinterpret_cast<char*>(buffer.data()), n);
      if (!askQueue) continue;
      const std::int64_t waitFrom = NowNs();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::uint32_t waiting = 0;
      EXPECT_EQ(d.GetQueueStatus(h, waiting), kUsbOk);
      count(queues, waitFrom, waiting == 0);
    }
    EXPECT_EQ(got, stream);
  };
  const int rounds = LinkRounds();
  Seen reads, queues, unused;
  for (int round = 1; round <= rounds; ++round) {
    const UsbHandle h = OpenChip(60);
    const int emptyBefore = reads.empty;
    readStream(h, false, reads, unused);
    readStream(h, true, unused, queues);
    std::printf("stream round %d: %d empty reads while bytes came\n", round, reads.empty - emptyBefore);
    std::fflush(stdout);
    EXPECT_EQ(d.Close(h), kUsbOk);
  }
  std::printf("stream reads: %d of %d empty, queue status: %d of %d empty\n", reads.empty, reads.judged,
              queues.empty, queues.judged);
  std::fflush(stdout);
  EXPECT_GT(reads.judged, 0);
  EXPECT_EQ(reads.empty, 0);
  EXPECT_GT(queues.judged, 0);
  EXPECT_EQ(queues.empty, 0);
}

// The cable pulled while a call is at the device: the read after it fails at once, not when its
// timeout runs out, whichever call it was.
TEST_P(OnTheChip, ACablePulledDuringADeviceCallFailsTheNextReadAtOnce) {
  UsbDriver& d = Driver();
  struct Case {
    const char* what;
    UsbOp op;  // the instrument's side of the call
    std::function<UsbStatus(UsbHandle)> call;
  };
  const std::uint8_t q = 'q';
  const Case cases[] = {
      {"queue status", UsbOp::QueueStatus,
       [&](UsbHandle h) {
         std::uint32_t rx = 0;
         return d.GetQueueStatus(h, rx);
       }},
      {"receive purge", UsbOp::Purge, [&](UsbHandle h) { return d.Purge(h, kPurgeRx); }},
      {"line settings", UsbOp::DataCharacteristics,
       [&](UsbHandle h) { return d.SetDataCharacteristics(h, 8, 0, 0); }},
      {"DTR", UsbOp::SetDtr, [&](UsbHandle h) { return d.SetDtr(h); }},
      {"write", UsbOp::Write,
       [&](UsbHandle h) {
         std::uint32_t n = 0;
         return d.Write(h, &q, 1, n);
       }},
  };
  const int rounds = LinkRounds();
  int late = 0;
  for (int round = 1; round <= rounds; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const UsbHandle h = OpenChip(5000);
      bool pulled = false;
      sim->faults.inject = [&](UsbOp o, std::string_view) -> std::optional<InjectedFault> {
        if (o == c.op && !pulled) {
          pulled = true;
          bus->Plug(*chip, false);
        }
        return std::nullopt;
      };
      (void)c.call(h);
      EXPECT_TRUE(pulled);
      sim->faults.inject = nullptr;
      std::uint8_t buffer[16];
      std::uint32_t n = 0;
      const std::int64_t start = NowNs();
      EXPECT_NE(d.Read(h, buffer, sizeof buffer, n), kUsbOk);
      const std::int64_t ms = ElapsedMs(start);
      if (ms >= 2500) ++late;
      std::printf("unplug round %d, %s: the read failed after %lld ms\n", round, c.what,
                  static_cast<long long>(ms));
      std::fflush(stdout);
      EXPECT_EQ(d.Read(h, buffer, sizeof buffer, n), kUsbIoError);  // and every read after it
      d.Close(h);
      bus->Plug(*chip, true);
    }
  }
  std::printf("unplug rounds: %d of %d reads failed late\n", late,
              rounds * static_cast<int>(std::size(cases)));
  std::fflush(stdout);
  EXPECT_EQ(late, 0);
}

// A stalled endpoint fails every read, not only the first, until a receive purge; the purge
// clears the stall and starts the reading again, so that later reads get the instrument's bytes
// with the link still open.
TEST_P(OnTheChip, AStalledReadingFailsEveryReadUntilAReceivePurgeThatReadsOn) {
  UsbDriver& d = Driver();
  const UsbHandle h = OpenChip(50);
  chip->faults.inHalted = true;
  ASSERT_EQ(ReadUntilFailed(h, 30000), kUsbIoError);
  sim->Send("abc");
  const std::int64_t arrived = sim->WhenArrived(3);
  std::uint8_t buffer[16];
  std::uint32_t n = 0;
  for (int i = 0; i < 3 || NowNs() <= arrived; ++i) {
    EXPECT_EQ(d.Read(h, buffer, sizeof buffer, n), kUsbIoError) << "read " << i + 2;
    EXPECT_EQ(n, 0u);
  }
  ASSERT_EQ(d.Purge(h, kPurgeRx), kUsbOk);
  EXPECT_FALSE(chip->faults.inHalted);
  ASSERT_EQ(d.SetTimeouts(h, 10000, 500), kUsbOk);
  sim->Send("xyz");
  EXPECT_EQ(d.Read(h, buffer, 3, n), kUsbOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "xyz");
  EXPECT_EQ(d.Close(h), kUsbOk);
}

}  // namespace

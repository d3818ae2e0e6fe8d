// Fixture for the link tests: a fake clock, a scripted user interface and a simulated
// instrument installed as the driver; program and link state start from zero.
//
// BackendTest runs a scenario on both backends: the simulated one on the fake clock, and the
// libftdi one over the emulated FTDI chip (the stand-in libusb on the library path) on the real
// clock, with the same simulated instrument behind the chip.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EmulatedUsb.h"
#include "FtdiDriver.h"
#include "LinkClock.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

// The emulated bus's mutex, held; not held without the emulated bus.
inline std::unique_lock<std::recursive_mutex> HoldBus() {
  static EmulatedUsbBus* bus = FindEmulatedUsbBus();
  return bus ? bus->Lock() : std::unique_lock<std::recursive_mutex>();
}

// A pointer to an instrument or a chip that holds the bus's mutex for each use through ->, to
// the end of the expression: the libftdi backend reads the chip from a thread of its own, which
// the emulated chip serves under that mutex.
template <class T>
class BusHeld {
 public:
  class Access {
   public:
    explicit Access(T* p) : p_(p), lock_(HoldBus()) {}
    T* operator->() const { return p_; }

   private:
    T* p_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  BusHeld() = default;
  BusHeld(T* p) : p_(p) {}  // NOLINT: stands for the pointer
  BusHeld& operator=(T* p) {
    p_ = p;
    return *this;
  }
  Access operator->() const { return Access(p_); }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetLinkState();
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
    Settings.ReadTimeoutLong = 200;
    Settings.ReadTimeoutShort = 60;
    Settings.BurstMaxExpRate = 2000;
    MeasurementFlags.EquipPressXducers = true;
  }
  void TearDown() override {
    SetUsbDriver(nullptr);
    SetLinkClock(nullptr);
    ResetLinkState();
  }

  // Connects and forgets what the connection wrote.
  void Connect() {
    ASSERT_TRUE(ConnectInstrument()) << LinkErrorMessages[LinkErrorCode];
    sim->written.clear();
  }
  std::int64_t NowNs() { return linkClock->NowNs(); }
  std::int64_t ElapsedMs(std::int64_t since) { return (linkClock->NowNs() - since) / 1'000'000; }
  // Lets time pass on the link's clock.
  void Wait(int ms) {
    if (linkClock == &clock) {
      clock.AdvanceMs(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  }
  // Waits for the shot as the test loop does: a 100 ms read for "R" every 250 ms tick.
  bool WaitForShot(int maxTicks = 100) {
    for (int tick = 0; tick < maxTicks; ++tick) {
      if (ReadUntil(100, "R") == "R" && LinkErrorCode == 0) return true;
      Wait(130);
    }
    return false;
  }
  // Makes every driver call of kind op fail with status.
  void FailOn(UsbOp op, UsbStatus status = kUsbIoError) {
    sim->faults.inject = [op, status](UsbOp o, std::string_view) -> std::optional<InjectedFault> {
      if (o == op) return InjectedFault{status, 0};
      return std::nullopt;
    };
  }
  // Makes the write of exactly these bytes fail (status != 0) or report count bytes written.
  void FailWriteOf(std::string bytes, UsbStatus status, std::uint32_t count = 0) {
    sim->faults.inject = [bytes, status, count](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
      if (o == UsbOp::Write && b == bytes) return InjectedFault{status, count};
      return std::nullopt;
    };
  }

  FakeLinkClock clock;
  LinkClock* linkClock = &clock;
  ScriptedUserInterface ui;
  BusHeld<SimulatedInstrument> sim;
};

enum class Backend { Simulated, Ftdi };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Simulated ? "Simulated" : "Ftdi";
}

class BackendTest : public LinkTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    if (GetParam() == Backend::Simulated) return;
    bus = FindEmulatedUsbBus();
    if (!bus) {
      const char* path = std::getenv("LD_LIBRARY_PATH");
      if (path && std::string(path).find("usb-emulator") != std::string::npos)
        FAIL() << "the emulated chip's libusb is on the library path but not in use";
      GTEST_SKIP() << "the emulated FTDI chip is not loaded (LD_LIBRARY_PATH=build/usb-emulator)";
    }
    bus->Clear();
    chip = &bus->Add("QL4711", true);
    sim = chip->instrument.get();
    SetLinkClock(nullptr);
    linkClock = &Clock();
    SetUsbDriver(std::make_unique<FtdiDriver>());
  }
  void TearDown() override {
    if (sim) sim->faults.inject = nullptr;  // it may hold the test's own variables
    LinkTest::TearDown();
    if (bus) bus->Clear();
  }
  bool OnChip() const { return GetParam() == Backend::Ftdi; }

  // The attached devices, in list order: serial numbers, and whether the instrument is behind
  // each. The simulated backend presents every one as the instrument; on the emulated bus a
  // device without it is another program's FTDI adapter. sim is the first instrument.
  void SetDevices(const std::vector<std::pair<std::string, bool>>& devices) {
    if (!OnChip()) {
      sim->options.serials.clear();
      for (const auto& [serial, instrument] : devices) sim->options.serials.push_back(serial);
      return;
    }
    bus->Clear();
    chip = nullptr;
    for (const auto& [serial, instrument] : devices) {
      EmulatedChip& added = bus->Add(serial, instrument);
      if (instrument && !chip) chip = &added;
    }
    sim = chip ? chip->instrument.get() : nullptr;
  }
  // Pulls the instrument's cable, or plugs it in again.
  void Unplug(bool unplugged) {
    if (OnChip()) {
      bus->Plug(*chip, !unplugged);
    } else {
      sim->faults.unplugged = unplugged;
    }
  }

  EmulatedUsbBus* bus = nullptr;
  BusHeld<EmulatedChip> chip;  // the instrument's chip on the emulated bus
};

#define INSTANTIATE_ON_BOTH_BACKENDS(fixture)                                                       \
  INSTANTIATE_TEST_SUITE_P(Backends, fixture, ::testing::Values(Backend::Simulated, Backend::Ftdi), \
                           BackendName)

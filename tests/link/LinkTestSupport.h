// Fixture for the link tests: a fake clock, a scripted user interface and a simulated
// instrument installed as the driver; program and link state start from zero.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LinkClock.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "SimulatedInstrument.h"
#include "USBUnit.h"
#include "UsbDriver.h"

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
  std::int64_t ElapsedMs(std::int64_t since) { return (clock.NowNs() - since) / 1'000'000; }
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
  ScriptedUserInterface ui;
  SimulatedInstrument* sim = nullptr;
};

// The libftdi backend with no instrument attached, and the choice of the backend.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FtdiDriver.h"
#include "LinkClock.h"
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

}  // namespace

// The emulated FTDI chip itself, through the libusb calls libftdi makes: what an FT232R holds, its
// status bytes and reset, and the submitted transfers' event handling and cancelling.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"

namespace {

class EmulatedChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = FindEmulatedUsbBus();
    if (!bus) GTEST_SKIP() << "the emulated FTDI chip is not loaded (LD_LIBRARY_PATH=build/usb-emulator)";
    bus->Clear();
    chip = &bus->Add("QL4711", true);
    sim = chip->instrument.get();
    ASSERT_EQ(libusb_init(&usb), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(usb, &list), 1);
    ASSERT_EQ(libusb_open(list[0], &h), 0);
    libusb_free_device_list(list, 1);
    ASSERT_EQ(libusb_set_auto_detach_kernel_driver(h, 1), 0);
    ASSERT_EQ(libusb_claim_interface(h, 0), 0);
    ASSERT_EQ(Vendor(3, 0x001A), 0);  // 115385 Bd
  }
  void TearDown() override {
    if (h) {
      libusb_release_interface(h, 0);
      libusb_close(h);
    }
    if (usb) libusb_exit(usb);
    if (bus) bus->Clear();
  }
  int Vendor(std::uint8_t request, std::uint16_t value) {
    return libusb_control_transfer(h, 0x40, request, value, 1, nullptr, 0, 100);
  }
  // The packets of one IN transfer of up to `packets` packets.
  std::vector<std::string> ReadPackets(int packets, int* result = nullptr) {
    std::vector<unsigned char> data(64 * static_cast<std::size_t>(packets));
    int n = 0;
    int r = libusb_bulk_transfer(h, 0x81, data.data(), static_cast<int>(data.size()), &n, 1000);
    if (result) *result = r;
    std::vector<std::string> out;
    for (int at = 0; at < n; at += 64)
      out.emplace_back(reinterpret_cast<char*>(data.data()) + at, std::min(64, n - at));
    return out;
  }
  // Waits until the n bytes the instrument has on the line, not taken by the chip, have arrived.
  void WaitUntilArrived(std::size_t n) {
    std::int64_t last = 0;
    {
      auto lock = bus->Lock();
      last = sim->WhenArrived(n);
    }
    while (bus->clock().NowNs() <= last) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  EmulatedUsbBus* bus = nullptr;
  EmulatedChip* chip = nullptr;
  SimulatedInstrument* sim = nullptr;
  libusb_context* usb = nullptr;
  libusb_device_handle* h = nullptr;
};

// 300 bytes while nobody asks: 256 are kept, the rest lost, and the next packet says so.
TEST_F(EmulatedChipTest, TheReceiveBufferHolds256BytesAndReportsAnOverrun) {
  {
    auto lock = bus->Lock();
    sim->Send(std::string(300, '5'));
  }
  WaitUntilArrived(300);
  std::string data;
  std::vector<std::string> packets = ReadPackets(16);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(static_cast<unsigned char>(packets[0][0]), 0x31);  // bit 0, CTS, DSR
  EXPECT_EQ(static_cast<unsigned char>(packets[0][1]), 0x60 | kLineOverrun);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(static_cast<unsigned char>(packets[i][1]), 0x60);  // said once
    }
    data += packets[i].substr(2);
  }
  EXPECT_EQ(data, std::string(256, '5'));
  EXPECT_EQ(chip->bytesLost, 44u);
}

// 300 bytes written at once: the two packets that fit the 128-byte transmit buffer are taken, the
// third is NAKed until the write's timeout.
TEST_F(EmulatedChipTest, TheTransmitBufferTakes128BytesAndNaksTheRest) {
  std::string bytes(300, 'N');
  int n = 0;
  EXPECT_EQ(libusb_bulk_transfer(h, 0x02, reinterpret_cast<unsigned char*>(bytes.data()), 300, &n, 1),
            LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(n, 128);
  // Given the time the line needs, it all goes.
  EXPECT_EQ(libusb_bulk_transfer(h, 0x02, reinterpret_cast<unsigned char*>(bytes.data()), 300, &n, 1000), 0);
  EXPECT_EQ(n, 300);
}

TEST_F(EmulatedChipTest, TheResetTurnsFlowControlOffDropsDtrAndRtsAndPurgesBoth) {
  unsigned char status[2] = {};
  ASSERT_EQ(libusb_control_transfer(h, 0xC0, 5, 0, 1, status, 2, 100), 2);
  EXPECT_EQ(status[0], 0x31);
  ASSERT_EQ(Vendor(1, 0x0303), 0);                                                // DTR and RTS high
  ASSERT_EQ(libusb_control_transfer(h, 0x40, 2, 0, 0x0101, nullptr, 0, 100), 0);  // RTS/CTS
  {
    auto lock = bus->Lock();
    sim->Send("def");
  }
  WaitUntilArrived(3);
  EXPECT_TRUE(chip->dtr && chip->rts);
  EXPECT_EQ(chip->flowMode, 0x0100);
  ASSERT_EQ(Vendor(0, 0), 0);
  EXPECT_FALSE(chip->dtr);
  EXPECT_FALSE(chip->rts);
  EXPECT_EQ(chip->flowMode, 0);
  std::string data;  // what had come down the line is gone
  for (const std::string& p : ReadPackets(4)) data += p.substr(2);
  EXPECT_EQ(data, "");
}

void LIBUSB_CALL Completed(libusb_transfer* t) {
  *static_cast<int*>(t->user_data) += 1;
}

// A submitted transfer runs in the event handling, which returns when its time is up; cancelled,
// the transfer ends at the next event handling with the packets it had.
TEST_F(EmulatedChipTest, SubmittedTransfersHonourTheTimeLimitAndTheirCancelling) {
  chip->faults.hung = true;
  std::vector<unsigned char> data(1024);
  int callbacks = 0;
  libusb_transfer* t = libusb_alloc_transfer(0);
  libusb_fill_bulk_transfer(t, h, 0x81, data.data(), static_cast<int>(data.size()), Completed, &callbacks, 0);
  ASSERT_EQ(libusb_submit_transfer(t), 0);
  timeval tv{0, 50000};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(libusb_handle_events_timeout_completed(usb, &tv, nullptr), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(callbacks, 0);
  std::thread canceller([&] { EXPECT_EQ(libusb_cancel_transfer(t), 0); });
  canceller.join();
  tv = {5, 0};
  EXPECT_EQ(libusb_handle_events_timeout_completed(usb, &tv, &callbacks), 0);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(t->status, LIBUSB_TRANSFER_CANCELLED);
  EXPECT_EQ(t->actual_length, 0);
  EXPECT_EQ(libusb_cancel_transfer(t), LIBUSB_ERROR_NOT_FOUND);
  libusb_free_transfer(t);
}

}  // namespace

// The real instrument's FTDI chip through libftdi. libftdi's calls differ from what the link
// relies on in a few places, which this layer makes up for:
// - a read waits up to the read timeout for what arrives (libftdi's read returns at once), one
//   USB transfer at a time, so that it ends within the chip's latency timer (set to 2 ms) after
//   its deadline;
// - the kernel's serial driver is detached only while the device is claimed and attached again
//   when the link closes (also when the driver goes with a device still open);
// - the timeouts are kept here;
// - purging uses the receive and transmit flush calls;
// - the queue status asks the chip for its modem status (libftdi has no receive count; the
//   count given is 0);
// - the port cycle is a USB reset of the device, its failure ignored;
// - listing serial numbers never touches the device that is open here (its serial number is
//   remembered from the open);
// - every libftdi context is released on every path, also when a handle is never closed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "UsbDriver.h"

struct ftdi_context;

class FtdiDriver : public UsbDriver {
 public:
  FtdiDriver();
  ~FtdiDriver() override;
  FtdiDriver(const FtdiDriver&) = delete;
  FtdiDriver& operator=(const FtdiDriver&) = delete;

  UsbStatus ListDeviceCount(std::uint32_t flags, int& count) override;
  UsbStatus ListDeviceSerial(int index, char* buffer, std::uint32_t flags) override;
  UsbStatus OpenEx(const char* serial, std::uint32_t flags, UsbHandle& handle) override;
  UsbStatus SetBaudRate(UsbHandle h, std::uint32_t baud) override;
  UsbStatus SetDataCharacteristics(UsbHandle h, int bits, int stopBits, int parity) override;
  UsbStatus SetFlowControl(UsbHandle h, int flow, std::uint8_t xon, std::uint8_t xoff) override;
  UsbStatus SetTimeouts(UsbHandle h, std::uint32_t readMs, std::uint32_t writeMs) override;
  UsbStatus SetChars(UsbHandle h, std::uint8_t eventChar, bool eventEnabled, std::uint8_t errorChar,
                     bool errorEnabled) override;
  UsbStatus SetDtr(UsbHandle h) override;
  UsbStatus ClrDtr(UsbHandle h) override;
  UsbStatus Purge(UsbHandle h, std::uint32_t mask) override;
  UsbStatus GetQueueStatus(UsbHandle h, std::uint32_t& rxBytes) override;
  UsbStatus Write(UsbHandle h, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& written) override;
  UsbStatus Read(UsbHandle h, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) override;
  UsbStatus CyclePort(UsbHandle h) override;
  UsbStatus Close(UsbHandle h) override;

 private:
  struct ContextDeleter {
    void operator()(ftdi_context* c) const;
  };
  using Context = std::unique_ptr<ftdi_context, ContextDeleter>;
  struct Device {
    Context ftdi;
    std::string serial;
    int bus = -1;
    int address = -1;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    bool cycled = false;  // a USB reset was sent; the handle may be gone
  };

  Device* Find(UsbHandle h);
  // The serial number of the listed device index, or a status.
  UsbStatus SerialOfIndex(int index, std::string& serial);

  std::map<UsbHandle, Device> devices_;
  UsbHandle nextHandle_ = 1;
};

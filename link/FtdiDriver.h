// The real instrument's FTDI chip through libftdi. libftdi's calls differ from what the link
// relies on in a few places, which this layer makes up for:
// - the chip holds only 256 received bytes, so while a device is open a thread of its own keeps
//   reading it into a buffer of kFtdiReadBufferBytes (ChipReader, in the .cpp): a read takes from
//   that buffer, waiting up to the read timeout for its count; the queue status counts what waits
//   there; each packet of the chip is there as soon as it has come (one latency period at the
//   most after its bytes), also on a busy line; a receive purge empties the chip and the buffer.
//   Bytes the chip reports lost (its overrun bit) or that the buffer cannot take make the next
//   read fail; a USB failure of the reading makes every read fail at once, also one that waits: a
//   stalled endpoint until a receive purge (which clears the stall and reads on), a pulled cable
//   until the close;
// - libftdi's context is only ever used by the link's thread. The reading thread has its own 256
//   one-packet libusb transfers on the IN endpoint, which stay in flight while the link's thread
//   makes its other calls to the device, so the chip is read without a gap; only a receive purge
//   takes them back (their bytes kept) and submits them again itself before it returns;
// - the kernel's serial driver is detached only while the device is claimed and attached again
//   when the link closes (also when the driver goes with a device still open);
// - the timeouts are kept here;
// - purging uses the receive and transmit flush calls;
// - the queue status asks the chip for its modem status (the link alive) and gives the bytes
//   waiting in the buffer;
// - the port cycle is a USB reset of the device, its failure ignored;
// - listing serial numbers never touches the device that is open here (its serial number is
//   remembered from the open);
// - every libftdi context is released on every path, also when a handle is never closed.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "UsbDriver.h"

struct ftdi_context;
class ChipReader;

// What the background reading holds at most: a whole read of the link's and as much again.
inline constexpr std::size_t kFtdiReadBufferBytes = 65536;

class FtdiDriver : public UsbDriver {
 public:
  // readBufferBytes: the size of each device's read buffer (smaller only in tests).
  explicit FtdiDriver(std::size_t readBufferBytes = kFtdiReadBufferBytes);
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
    bool cycled = false;                 // a USB reset was sent; the handle may be gone
    std::unique_ptr<ChipReader> reader;  // declared after ftdi: it stops before the context goes
  };

  Device* Find(UsbHandle h);
  // The serial number of the listed device index, or a status.
  UsbStatus SerialOfIndex(int index, std::string& serial);

  std::map<UsbHandle, Device> devices_;
  UsbHandle nextHandle_ = 1;
  std::size_t readBufferBytes_;
};

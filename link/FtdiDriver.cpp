#include "FtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A device list that is freed with its context still alive.
class DeviceList {
 public:
  explicit DeviceList(ftdi_context* ftdi) { count_ = ftdi_usb_find_all(ftdi, &list_, 0, 0); }
  ~DeviceList() { ftdi_list_free(&list_); }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  int count() const { return count_; }
  libusb_device* at(int index) const {
    int i = 0;
    for (ftdi_device_list* node = list_; node; node = node->next, ++i)
      if (i == index) return node->dev;
    return nullptr;
  }

 private:
  ftdi_device_list* list_ = nullptr;
  int count_ = -1;
};

UsbStatus IoResult(int libftdiResult) {
  return libftdiResult < 0 ? kUsbIoError : kUsbOk;
}

// The chip's latency timer: with fewer than a packet's worth of bytes waiting, the chip answers
// a bulk read when the timer runs out, with what it has or with its two status bytes alone. Set
// to the shortest the chips allow, so that a read ends at most this long after its deadline.
constexpr unsigned char kLatencyTimerMs = 2;
// Shortest USB transfer timeout: well beyond the latency timer, so that a transfer ends with the
// chip's answer and not with its own timeout. A transfer that does time out had no packet
// (one transfer holds one packet), so nothing is lost: the chip has simply not answered.
constexpr int kMinTransferMs = 5 * kLatencyTimerMs;
}  // namespace

void FtdiDriver::ContextDeleter::operator()(ftdi_context* c) const {
  if (!c) return;
  // Gives the interface back first, so that the kernel's serial driver is attached again
  // (freeing the context alone would only close the device).
  if (c->usb_dev) ftdi_usb_close(c);
  ftdi_free(c);
}

FtdiDriver::FtdiDriver() = default;
FtdiDriver::~FtdiDriver() = default;

FtdiDriver::Device* FtdiDriver::Find(UsbHandle h) {
  auto it = devices_.find(h);
  return it == devices_.end() ? nullptr : &it->second;
}

UsbStatus FtdiDriver::ListDeviceCount(std::uint32_t flags, int& count) {
  count = 0;
  if (!(flags & kListNumberOnly)) return kUsbInvalidParameter;
  Context ftdi(ftdi_new());
  if (!ftdi) return kUsbOtherError;
  DeviceList list(ftdi.get());
  if (list.count() < 0) return kUsbIoError;
  count = list.count();
  return kUsbOk;
}

UsbStatus FtdiDriver::SerialOfIndex(int index, std::string& serial) {
  Context ftdi(ftdi_new());
  if (!ftdi) return kUsbOtherError;
  DeviceList list(ftdi.get());
  if (list.count() < 0) return kUsbIoError;
  libusb_device* dev = index >= 0 ? list.at(index) : nullptr;
  if (!dev) return kUsbDeviceNotFound;
  int bus = libusb_get_bus_number(dev);
  int address = libusb_get_device_address(dev);
  for (auto& [handle, device] : devices_) {
    if (device.bus == bus && device.address == address) {
      serial = device.serial;
      return kUsbOk;
    }
  }
  char buffer[kSerialBufferSize] = {};
  if (ftdi_usb_get_strings2(ftdi.get(), dev, nullptr, 0, nullptr, 0, buffer, sizeof buffer) < 0)
    return kUsbIoError;
  buffer[kSerialBufferSize - 1] = '\0';
  serial = buffer;
  return kUsbOk;
}

UsbStatus FtdiDriver::ListDeviceSerial(int index, char* buffer, std::uint32_t flags) {
  if (!buffer || !(flags & kListByIndex) || !(flags & kListSerialNumber)) return kUsbInvalidParameter;
  buffer[0] = '\0';
  std::string serial;
  UsbStatus status = SerialOfIndex(index, serial);
  if (status != kUsbOk) return status;
  std::size_t n = std::min<std::size_t>(serial.size(), kSerialBufferSize - 1);
  std::memcpy(buffer, serial.data(), n);
  buffer[n] = '\0';
  return kUsbOk;
}

UsbStatus FtdiDriver::OpenEx(const char* serial, std::uint32_t flags, UsbHandle& handle) {
  handle = kNoUsbHandle;
  if (!serial || flags != kOpenBySerialNumber) return kUsbInvalidParameter;
  std::string wanted(serial, strnlen(serial, kSerialBufferSize - 1));
  Context ftdi(ftdi_new());
  if (!ftdi) return kUsbOtherError;
  Device device;
  {
    DeviceList list(ftdi.get());
    if (list.count() < 0) return kUsbIoError;
    libusb_device* chosen = nullptr;
    for (int i = 0; i < list.count() && !chosen; ++i) {
      libusb_device* dev = list.at(i);
      int bus = libusb_get_bus_number(dev);
      int address = libusb_get_device_address(dev);
      bool openHere = std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
        return entry.second.bus == bus && entry.second.address == address;
      });
      if (openHere) continue;  // one handle per device, and the open one is left alone
      char buffer[kSerialBufferSize] = {};
      if (ftdi_usb_get_strings2(ftdi.get(), dev, nullptr, 0, nullptr, 0, buffer, sizeof buffer) < 0) continue;
      buffer[kSerialBufferSize - 1] = '\0';
      if (wanted == buffer) {
        chosen = dev;
        device.bus = bus;
        device.address = address;
      }
    }
    if (!chosen) return kUsbDeviceNotFound;
    // The kernel's serial driver is detached while the device is claimed and attached again when
    // it is released, so that the port comes back when the link closes.
    ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (ftdi_usb_open_dev(ftdi.get(), chosen) < 0) return kUsbDeviceNotOpened;
  }
  if (ftdi_set_latency_timer(ftdi.get(), kLatencyTimerMs) < 0) return kUsbDeviceNotOpened;
  // One USB packet per transfer: libftdi drops what a transfer had received when it times out,
  // so a transfer must never hold more than a packet.
  if (ftdi_read_data_set_chunksize(ftdi.get(), std::max(ftdi->max_packet_size, 64u)) < 0)
    return kUsbOtherError;
  device.ftdi = std::move(ftdi);
  device.serial = wanted;
  handle = nextHandle_++;
  if (nextHandle_ == kNoUsbHandle) nextHandle_ = 1;
  devices_.emplace(handle, std::move(device));
  return kUsbOk;
}

UsbStatus FtdiDriver::SetBaudRate(UsbHandle h, std::uint32_t baud) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (baud == 0 || baud > static_cast<std::uint32_t>(INT_MAX)) return kUsbInvalidParameter;
  return IoResult(ftdi_set_baudrate(d->ftdi.get(), static_cast<int>(baud)));
}

UsbStatus FtdiDriver::SetDataCharacteristics(UsbHandle h, int bits, int stopBits, int parity) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if ((bits != 7 && bits != 8) || stopBits < 0 || stopBits > 2 || parity < 0 || parity > 4)
    return kUsbInvalidParameter;
  return IoResult(ftdi_set_line_property(d->ftdi.get(), static_cast<ftdi_bits_type>(bits),
                                         static_cast<ftdi_stopbits_type>(stopBits),
                                         static_cast<ftdi_parity_type>(parity)));
}

UsbStatus FtdiDriver::SetFlowControl(UsbHandle h, int flow, std::uint8_t, std::uint8_t) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (flow != kFlowNone) return kUsbInvalidParameter;  // the instrument runs without flow control
  return IoResult(ftdi_setflowctrl(d->ftdi.get(), SIO_DISABLE_FLOW_CTRL));
}

UsbStatus FtdiDriver::SetTimeouts(UsbHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  d->readTimeoutMs = readMs;
  d->writeTimeoutMs = writeMs;
  d->ftdi->usb_write_timeout = static_cast<int>(std::clamp<std::uint32_t>(writeMs, 1, 600000));
  return kUsbOk;
}

UsbStatus FtdiDriver::SetChars(UsbHandle h, std::uint8_t eventChar, bool eventEnabled, std::uint8_t errorChar,
                               bool errorEnabled) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (ftdi_set_event_char(d->ftdi.get(), eventChar, eventEnabled ? 1 : 0) < 0) return kUsbIoError;
  return IoResult(ftdi_set_error_char(d->ftdi.get(), errorChar, errorEnabled ? 1 : 0));
}

UsbStatus FtdiDriver::SetDtr(UsbHandle h) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  return IoResult(ftdi_setdtr(d->ftdi.get(), 1));
}

UsbStatus FtdiDriver::ClrDtr(UsbHandle h) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  return IoResult(ftdi_setdtr(d->ftdi.get(), 0));
}

UsbStatus FtdiDriver::Purge(UsbHandle h, std::uint32_t mask) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if ((mask & kPurgeRx) && ftdi_tciflush(d->ftdi.get()) < 0) return kUsbIoError;
  if ((mask & kPurgeTx) && ftdi_tcoflush(d->ftdi.get()) < 0) return kUsbIoError;
  return kUsbOk;
}

UsbStatus FtdiDriver::GetQueueStatus(UsbHandle h, std::uint32_t& rxBytes) {
  rxBytes = 0;
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  unsigned short modem = 0;
  // A read leaves the transfer timeout at what its last pass had left.
  d->ftdi->usb_read_timeout = static_cast<int>(std::max<std::uint32_t>(d->readTimeoutMs, kMinTransferMs));
  if (ftdi_poll_modem_status(d->ftdi.get(), &modem) < 0) return kUsbIoError;
  rxBytes = d->ftdi->readbuffer_remaining;
  return kUsbOk;
}

UsbStatus FtdiDriver::Write(UsbHandle h, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t& written) {
  written = 0;
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (count == 0) return kUsbOk;
  if (!buffer || count > static_cast<std::uint32_t>(INT_MAX)) return kUsbInvalidParameter;
  int n = ftdi_write_data(d->ftdi.get(), buffer, static_cast<int>(count));
  if (n < 0) return kUsbIoError;
  written = static_cast<std::uint32_t>(n);
  return kUsbOk;
}

UsbStatus FtdiDriver::Read(UsbHandle h, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) {
  received = 0;
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (count == 0) return kUsbOk;
  if (!buffer || count > static_cast<std::uint32_t>(INT_MAX)) return kUsbInvalidParameter;
  ftdi_context* ftdi = d->ftdi.get();
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(d->readTimeoutMs);
  for (;;) {
    const std::uint32_t wanted = count - received;
    // What an earlier packet left in libftdi's buffer is taken first, without a transfer. Else
    // one byte is asked for: libftdi then makes exactly one USB transfer, keeping the rest of the
    // packet, so that every pass ends when the chip answers (within its latency timer) and the
    // deadline is looked at again. Asking for more would keep libftdi reading as long as data
    // flows, past the deadline.
    const std::uint32_t ask =
        ftdi->readbuffer_remaining > 0 ? std::min(ftdi->readbuffer_remaining, wanted) : 1;
    if (ftdi->readbuffer_remaining == 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      ftdi->usb_read_timeout = static_cast<int>(std::clamp<long long>(left, kMinTransferMs, 5000));
    }
    int n = ftdi_read_data(ftdi, buffer + received, static_cast<int>(ask));
    if (n == LIBUSB_ERROR_TIMEOUT) {
      n = 0;  // no packet came in the transfer's time: nothing arrived
    } else if (n < 0) {
      return kUsbIoError;
    }
    received += static_cast<std::uint32_t>(n);
    if (received >= count) return kUsbOk;
    if (ftdi->readbuffer_remaining > 0) continue;
    if (SteadyClock::now() >= deadline) return kUsbOk;
  }
}

UsbStatus FtdiDriver::CyclePort(UsbHandle h) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  if (d->ftdi->usb_dev) (void)libusb_reset_device(d->ftdi->usb_dev);  // may re-enumerate; ignored
  d->cycled = true;
  return kUsbOk;
}

UsbStatus FtdiDriver::Close(UsbHandle h) {
  auto it = devices_.find(h);
  if (it == devices_.end()) return kUsbInvalidHandle;
  int result = ftdi_usb_close(it->second.ftdi.get());
  bool cycled = it->second.cycled;
  devices_.erase(it);  // frees the context whatever the close said
  // After a USB reset the interface may already be gone, so releasing it can fail harmlessly.
  return result < 0 && !cycled ? kUsbIoError : kUsbOk;
}

#include "FtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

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
// an IN request when the timer runs out, with what it has or with its two status bytes alone.
// The chip's own default: the reading keeps up with a full line long before the chip's 256
// bytes are taken (62 bytes go out at once), and an idle link is woken 62 times a second.
constexpr unsigned char kLatencyTimerMs = 16;
// Line status bit of a packet: received bytes were lost since the last packet.
constexpr unsigned char kLineOverrun = 0x02;
// The background reading: transfers of one packet each, so that every packet the chip sends ends
// its transfer and its bytes are taken at once (a longer transfer holds them until it is full or
// ends short: on a busy line, for as long as its packets take to come). 256 of them in flight, so
// the chip is asked for its next packets while the bytes of the last are being taken: on an idle
// line the chip ends a transfer every latency period with its status alone, so the transfers in
// flight and the chip's 256 bytes keep the bytes that start to come for about 4 s, however late
// the reading thread runs meanwhile (on a busy line, 62 bytes a transfer, for about 1.4 s).
constexpr int kReadTransfers = 256;
constexpr int kPacketsPerTransfer = 1;

}  // namespace

// Reads the chip for as long as its device is open, into a buffer of its own. Its thread makes
// no libftdi call: it owns 256 one-packet libusb transfers on the IN endpoint and handles the
// events of the context. The transfers stay in flight while the link's thread makes its other
// calls to the device (libusb runs control and OUT transfers beside IN transfers in flight), so
// the chip is read all the time, however late either thread runs. Only a receive purge takes them
// back (Pause), so that nothing the chip held before the purge arrives after it; the purge submits
// them again itself before it returns (Resume).
class ChipReader {
 public:
  ChipReader(libusb_context* usb, libusb_device_handle* device, unsigned char endpoint, int packetSize,
             std::size_t capacity)
      : usb_(usb),
        device_(device),
        endpoint_(endpoint),
        packetSize_(std::max(packetSize, 8)),
        capacity_(capacity) {
    for (int i = 0; i < kReadTransfers; ++i) {
      buffers_[i].resize(static_cast<std::size_t>(packetSize_ * kPacketsPerTransfer));
      transfers_[i] = libusb_alloc_transfer(0);
      if (transfers_[i]) {
        libusb_fill_bulk_transfer(transfers_[i], device_, endpoint_, buffers_[i].data(),
                                  static_cast<int>(buffers_[i].size()), &ChipReader::Done, this, 0);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SubmitAll();
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ChipReader() {
    std::vector<libusb_transfer*> flying;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      flying = Flying();
    }
    for (libusb_transfer* t : flying) libusb_cancel_transfer(t);
    changed_.notify_all();
    thread_.join();
    for (libusb_transfer* t : transfers_) libusb_free_transfer(t);
  }
  ChipReader(const ChipReader&) = delete;
  ChipReader& operator=(const ChipReader&) = delete;

  // No transfer of the reading is in flight until Resume; what they brought is kept.
  void Pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++pauses_;
    std::vector<libusb_transfer*> flying = Flying();
    lock.unlock();  // the callbacks take the mutex
    for (libusb_transfer* t : flying) libusb_cancel_transfer(t);
    lock.lock();
    changed_.wait(lock, [this] { return inFlight_ == 0; });
  }
  // The transfers go out again before this returns, on the caller's thread; a submission that
  // fails fails the reads at once.
  void Resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pauses_ == 0) SubmitAll();
    }
    changed_.notify_all();
  }

  // Waits until count bytes wait or timeoutMs have passed, and takes up to count of them. A loss
  // since the last read is reported first, as a failure, once; a failed reading fails every read.
  UsbStatus Read(std::uint8_t* out, std::uint32_t count, std::uint32_t timeoutMs, std::uint32_t& received) {
    received = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    readWants_ = count;
    changed_.wait_until(lock, deadline, [&] { return data_.size() >= count || error_ != kUsbOk; });
    readWants_ = kNoRead;
    if (error_ != kUsbOk) {
      UsbStatus status = error_;
      if (!failed_) error_ = kUsbOk;
      return status;
    }
    const std::size_t n = std::min<std::size_t>(count, data_.size());
    std::copy_n(data_.begin(), n, out);
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
    received = static_cast<std::uint32_t>(n);
    return kUsbOk;
  }
  std::uint32_t Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::uint32_t>(data_.size());
  }
  // A receive purge, while paused: the bytes and what happened to the reading are forgotten (a
  // device that is gone stays gone), so that Resume starts the reading again.
  void Clear() {
    bool stalled = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      data_.clear();
      stalled = failed_ && !gone_;
    }
    // A stalled endpoint answers no transfer until its halt is cleared.
    if (stalled) (void)libusb_clear_halt(device_, endpoint_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!gone_) {
      error_ = kUsbOk;
      failed_ = false;
    }
  }

 private:
  static void LIBUSB_CALL Done(libusb_transfer* t) { static_cast<ChipReader*>(t->user_data)->Completed(t); }

  std::vector<libusb_transfer*> Flying() const {
    std::vector<libusb_transfer*> out;
    for (int i = 0; i < kReadTransfers; ++i)
      if (flying_[i]) out.push_back(transfers_[i]);
    return out;
  }
  bool MaySubmit() const { return !stop_ && pauses_ == 0 && !failed_; }
  // With the mutex held.
  void Submit(int i) {
    if (!transfers_[i] || flying_[i]) return;
    int r = libusb_submit_transfer(transfers_[i]);
    if (r == 0) {
      flying_[i] = true;
      ++inFlight_;
    } else {
      Fail(r == LIBUSB_ERROR_NO_DEVICE);
    }
  }
  void SubmitAll() {
    for (int i = 0; i < kReadTransfers && MaySubmit(); ++i) Submit(i);
  }
  // With the mutex held: every read fails from now on, the one that waits too.
  void Fail(bool gone) {
    error_ = kUsbIoError;
    failed_ = true;
    gone_ = gone_ || gone;
    changed_.notify_all();
  }
  // The bytes of the packets a transfer brought, without their status bytes.
  void Take(const unsigned char* bytes, int length) {
    for (int at = 0; at + 2 <= length; at += packetSize_) {
      const int end = std::min(length, at + packetSize_);
      if ((bytes[at + 1] & kLineOverrun) && error_ == kUsbOk) error_ = kUsbIoError;
      const std::size_t n = static_cast<std::size_t>(end - at - 2);
      const std::size_t room = capacity_ - std::min(capacity_, data_.size());
      data_.insert(data_.end(), bytes + at + 2, bytes + at + 2 + std::min(n, room));
      if (n > room && error_ == kUsbOk) error_ = kUsbInsufficientResources;
    }
  }
  // On whichever thread handles the context's events: the reading thread, or the link's thread
  // inside a synchronous libusb call.
  void Completed(libusb_transfer* t) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = static_cast<int>(std::find(transfers_.begin(), transfers_.end(), t) - transfers_.begin());
    flying_[i] = false;
    --inFlight_;
    switch (t->status) {
      case LIBUSB_TRANSFER_COMPLETED:
      case LIBUSB_TRANSFER_TIMED_OUT:
      case LIBUSB_TRANSFER_CANCELLED:
        Take(t->buffer, t->actual_length);
        break;
      case LIBUSB_TRANSFER_NO_DEVICE:
        Fail(true);
        break;
      default:  // a stalled endpoint, a transfer error
        Take(t->buffer, t->actual_length);
        Fail(false);
        break;
    }
    if (t->status != LIBUSB_TRANSFER_CANCELLED && MaySubmit()) Submit(i);
    // Wakes a read only once it has its count (or fails), not at every packet of a stream; a
    // pause waits for the last transfer in flight.
    if (data_.size() >= readWants_ || error_ != kUsbOk || inFlight_ == 0) changed_.notify_all();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (inFlight_ > 0) {
        lock.unlock();
        // Blocks until a transfer completes (at the latest after the chip's latency timer while
        // the chip answers) or the time is up.
        timeval tv{0, 500000};
        libusb_handle_events_timeout_completed(usb_, &tv, nullptr);
        lock.lock();
        continue;
      }
      if (stop_) return;
      // Nothing in flight: paused, or the reading failed. A purge submits again.
      changed_.wait(lock, [this] { return stop_ || inFlight_ > 0; });
    }
  }

  libusb_context* usb_;
  libusb_device_handle* device_;
  unsigned char endpoint_;
  int packetSize_;
  std::size_t capacity_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::vector<unsigned char>, kReadTransfers> buffers_;
  std::array<libusb_transfer*, kReadTransfers> transfers_{};
  std::array<bool, kReadTransfers> flying_{};
  int inFlight_ = 0;
  int pauses_ = 0;
  bool stop_ = false;
  std::deque<std::uint8_t> data_;
  static constexpr std::size_t kNoRead = std::numeric_limits<std::size_t>::max();
  std::size_t readWants_ = kNoRead;  // the count of the read that waits
  UsbStatus error_ = kUsbOk;         // reported by the next read
  bool failed_ = false;              // the reading failed: error_ stays until a receive purge
  bool gone_ = false;                // the device is gone: error_ stays until the close
  std::thread thread_;
};

namespace {

// The reading taken back for one call (a receive purge) and given back before the call returns.
class Paused {
 public:
  explicit Paused(ChipReader* reader) : reader_(reader) {
    if (reader_) reader_->Pause();
  }
  ~Paused() {
    if (reader_) reader_->Resume();
  }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;

 private:
  ChipReader* reader_;
};

}  // namespace

void FtdiDriver::ContextDeleter::operator()(ftdi_context* c) const {
  if (!c) return;
  // Gives the interface back first, so that the kernel's serial driver is attached again
  // (freeing the context alone would only close the device).
  if (c->usb_dev) ftdi_usb_close(c);
  ftdi_free(c);
}

FtdiDriver::FtdiDriver(std::size_t readBufferBytes)
    : readBufferBytes_(std::max<std::size_t>(readBufferBytes, 64)) {}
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
  // From here on the chip is read in the background.
  device.reader =
      std::make_unique<ChipReader>(ftdi->usb_ctx, ftdi->usb_dev, static_cast<unsigned char>(ftdi->out_ep),
                                   static_cast<int>(std::max(ftdi->max_packet_size, 64u)), readBufferBytes_);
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
  if (mask & kPurgeRx) {
    // The chip first, then the buffer, with the reading taken back: nothing the chip held before
    // the purge comes in after it. The reading goes on before the purge returns.
    Paused paused(d->reader.get());
    if (ftdi_tciflush(d->ftdi.get()) < 0) return kUsbIoError;
    if (d->reader) d->reader->Clear();
  }
  if ((mask & kPurgeTx) && ftdi_tcoflush(d->ftdi.get()) < 0) return kUsbIoError;
  return kUsbOk;
}

UsbStatus FtdiDriver::GetQueueStatus(UsbHandle h, std::uint32_t& rxBytes) {
  rxBytes = 0;
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  unsigned short modem = 0;
  d->ftdi->usb_read_timeout = static_cast<int>(std::clamp<std::uint32_t>(d->readTimeoutMs, 50, 5000));
  if (ftdi_poll_modem_status(d->ftdi.get(), &modem) < 0) return kUsbIoError;
  if (d->reader) rxBytes = d->reader->Waiting();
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
  if (!buffer) return kUsbInvalidParameter;
  if (!d->reader) return kUsbIoError;  // the port was cycled: the device may be gone
  return d->reader->Read(buffer, count, d->readTimeoutMs, received);
}

UsbStatus FtdiDriver::CyclePort(UsbHandle h) {
  Device* d = Find(h);
  if (!d) return kUsbInvalidHandle;
  d->reader.reset();  // the reset may take the device away under the reading
  if (d->ftdi->usb_dev) (void)libusb_reset_device(d->ftdi->usb_dev);  // may re-enumerate; ignored
  d->cycled = true;
  return kUsbOk;
}

UsbStatus FtdiDriver::Close(UsbHandle h) {
  auto it = devices_.find(h);
  if (it == devices_.end()) return kUsbInvalidHandle;
  it->second.reader.reset();
  int result = ftdi_usb_close(it->second.ftdi.get());
  bool cycled = it->second.cycled;
  devices_.erase(it);  // frees the context whatever the close said
  // After a USB reset the interface may already be gone, so releasing it can fail harmlessly.
  return result < 0 && !cycled ? kUsbIoError : kUsbOk;
}

// The emulated bus and its FT232R-class chips behind the libusb-1.0 calls (see EmulatedUsb.h).
#include "EmulatedUsb.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <thread>

#include "SimulatedBench.h"

#define EXPORTED extern "C" __attribute__((visibility("default")))

struct libusb_context {
  int unused = 0;
};
struct libusb_device {
  int chipId = 0;
  int generation = 0;
  int refs = 1;
  libusb_context* context = nullptr;  // the one whose list it came from
};
struct libusb_device_handle {
  libusb_device* device = nullptr;
  bool claimed = false;
  bool autoDetach = false;
  bool detachedOnClaim = false;
};

namespace {

constexpr std::int64_t kMsNs = 1'000'000;
constexpr int kPacketSize = 64;
constexpr int kPacketData = kPacketSize - 2;
constexpr unsigned char kInEndpoint = 0x81;
constexpr unsigned char kOutEndpoint = 0x02;
constexpr std::size_t kKeptInTransfers = 20000;

// FTDI's vendor requests.
enum : std::uint8_t {
  kReset = 0,
  kModemCtrl = 1,
  kSetFlowCtrl = 2,
  kSetBaudRate = 3,
  kSetData = 4,
  kPollModemStatus = 5,
  kSetEventChar = 6,
  kSetErrorChar = 7,
  kSetLatencyTimer = 9,
  kGetLatencyTimer = 10,
};

// The steady clock; while pinnedNs is set, "now" is that time (the time bytes handed to an
// instrument start down the line).
class SteadyClock : public LinkClock {
 public:
  std::int64_t NowNs() override {
    if (const std::int64_t pinned = pinnedNs.load()) return pinned;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepUntilNs(std::int64_t t) override {
    std::int64_t left = t - NowNs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
  }
  void Idle() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  std::atomic<std::int64_t> pinnedNs{0};
};

// The baud rate of an FT232R/FT232B divisor: 14 bits of integer and 3 bits that code an eighth
// fraction (000 = 0, 001 = 1/2, 010 = 1/4, 011 = 1/8, 100 = 3/8, 101 = 5/8, 110 = 3/4,
// 111 = 7/8) of the 3 MHz base; 0 and 1 are 3 and 2 MBd.
std::uint32_t DivisorBaud(std::uint32_t divisor) {
  static constexpr double kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
  std::uint32_t whole = divisor & 0x3FFF;
  std::uint32_t code = (divisor >> 14) & 0x7;
  if (whole == 0 && code == 0) return 3'000'000;
  if (whole == 1 && code == 0) return 2'000'000;
  return static_cast<std::uint32_t>(std::lround(3'000'000.0 / (whole + kEighths[code] / 8)));
}

void SetDefaults(EmulatedChip& chip) {
  chip.baud = 9600;
  chip.lineProperty = 0x0008;
  chip.flowMode = 0;
  chip.xon = 0x11;
  chip.xoff = 0x13;
  chip.dtr = chip.rts = false;
  chip.eventChar = chip.errorChar = 0;
  chip.latencyMs = 16;
  chip.lastPacketNs = 0;
  chip.rxBuffer.clear();
  chip.overrun = false;
  chip.txEmptyAt = 0;
}

using BusLock = std::unique_lock<std::recursive_mutex>;

// A bulk IN transfer under way.
struct InProgress {
  libusb_device_handle* h = nullptr;
  unsigned char* data = nullptr;
  int length = 0;
  int transferred = 0;
  unsigned timeoutMs = 0;
  std::int64_t askedSince = 0;  // the host asks for the next packet from then on
  std::int64_t deadline = 0;
  bool begun = false;
  InTransfer record;
};

// A submitted transfer, until its callback.
struct Submitted {
  libusb_transfer* transfer = nullptr;
  InProgress in;
  bool cancelled = false;
  bool done = false;  // ended: its callback is due at the next event handling
  int result = 0;     // a libusb status, once done
};

class Bus : public EmulatedUsbBus {
 public:
  Bus() { Restore(); }
  // Transfers still submitted end with no-device at the next event handling.
  void Clear() override {
    BusLock lock(mutex);
    chips.clear();
    changed.notify_all();
  }
  void Restore() override {
    BusLock lock(mutex);
    Clear();
    SimulatorOptions& options = Add("QL4711", true).instrument->options;
    options.autoFire = true;
    options.shots = ProgramShots;
    options.seed = SimulatorSeed();
  }
  EmulatedChip& Add(const std::string& serial, bool withInstrument) override {
    BusLock lock(mutex);
    auto chip = std::make_unique<EmulatedChip>();
    chip->id = ++lastId_;
    chip->serial = serial;
    chip->address = ++lastAddress_;
    if (withInstrument) {
      SimulatorOptions options;
      options.serials = {serial};
      chip->instrument = std::make_unique<SimulatedInstrument>(clock_, options);
    }
    chips.push_back(std::move(chip));
    return *chips.back();
  }
  void Plug(EmulatedChip& chip, bool in) override {
    BusLock lock(mutex);
    changed.notify_all();
    if (chip.plugged == in) return;
    chip.plugged = in;
    ReleaseInstrument(chip);
    chip.claimed = false;
    chip.kernelDriverBound = in;  // the kernel's driver takes a new device
    if (in) {
      ++chip.generation;
      chip.address = ++lastAddress_;
      chip.faults.inHalted = false;
      SetDefaults(chip);
    }
  }
  LinkClock& clock() override { return clock_; }
  SteadyClock& steady() { return clock_; }

  // What the instrument of the bus as it starts fires after each arming: the shots the program
  // offers (QuellonArmedTestShots, looked up in the process once), else a shot on a range of its
  // own. Called with the bus held.
  static SimulatedShot ProgramShots(char letter, int option, std::mt19937& random) {
    using Offered = decltype(&QuellonArmedTestShots);
    static const Offered offered = reinterpret_cast<Offered>(dlsym(RTLD_DEFAULT, "QuellonArmedTestShots"));
    if (const ShotSource* shots = offered ? offered() : nullptr; shots && *shots)
      return (*shots)(letter, option, random);
    return PlausibleShot(letter, random, option);
  }

  EmulatedChip* Chip(int id) {
    for (auto& chip : chips)
      if (chip->id == id) return chip.get();
    return nullptr;
  }
  // The chip of a device, or nullptr when it was removed or unplugged since.
  EmulatedChip* Live(const libusb_device* device) {
    EmulatedChip* chip = device ? Chip(device->chipId) : nullptr;
    if (!chip || !chip->plugged || chip->generation != device->generation) return nullptr;
    return chip;
  }
  static void ReleaseInstrument(EmulatedChip& chip) {
    if (chip.instrument && chip.instrumentHandle != kNoUsbHandle)
      chip.instrument->Close(chip.instrumentHandle);
    chip.instrumentHandle = kNoUsbHandle;
  }

  // Submitted, run by the host controller, their callbacks made by event handling.
  std::list<Submitted> pending;
  std::condition_variable_any changed;  // a transfer was submitted, cancelled or ended, a cable pulled
  // The host controller's thread, from the first submitted transfer on.
  void StartHostController();

 private:
  SteadyClock clock_;
  int lastId_ = 0;
  std::uint8_t lastAddress_ = 1;
};

Bus& TheBus() {
  static Bus* bus = new Bus;  // lives as long as the process, for handles freed at exit
  return *bus;
}

EmulatedChip* LiveChip(libusb_device_handle* h) {
  return h ? TheBus().Live(h->device) : nullptr;
}

int FromInstrument(UsbStatus status) {
  return status == kUsbOk ? LIBUSB_SUCCESS : LIBUSB_ERROR_IO;
}

// The receive buffer is emptied (what the line has brought is dropped with it).
void PurgeRx(EmulatedChip& chip) {
  chip.rxBuffer.clear();
  chip.overrun = false;
}
// What waits for the line is dropped.
void PurgeTx(EmulatedChip& chip) {
  chip.txEmptyAt = 0;
}

// The chip's vendor requests from the host to the device.
int VendorOut(EmulatedChip& chip, std::uint8_t request, std::uint16_t value, std::uint16_t index) {
  SimulatedInstrument* sim = chip.instrumentHandle != kNoUsbHandle ? chip.instrument.get() : nullptr;
  UsbHandle h = chip.instrumentHandle;
  switch (request) {
    case kReset:
      if (value == 0) {  // the whole port: flow control off, DTR and RTS low, both buffers purged
        chip.lastPacketNs = 0;
        chip.flowMode = 0;
        const bool wasDtr = chip.dtr;
        chip.dtr = chip.rts = false;
        PurgeRx(chip);
        PurgeTx(chip);
        if (!sim) return LIBUSB_SUCCESS;
        int r = FromInstrument(sim->Purge(h, kPurgeRx | kPurgeTx));
        if (r == LIBUSB_SUCCESS && wasDtr) r = FromInstrument(sim->ClrDtr(h));
        return r;
      } else if (value == 2) {  // the data on its way to the host
        PurgeRx(chip);
        if (sim) return FromInstrument(sim->Purge(h, kPurgeRx));
      } else if (value == 1) {  // the data on its way to the serial line
        PurgeTx(chip);
        if (sim) return FromInstrument(sim->Purge(h, kPurgeTx));
      } else {
        return LIBUSB_ERROR_PIPE;
      }
      return LIBUSB_SUCCESS;
    case kModemCtrl: {
      bool wasDtr = chip.dtr;
      if (value & 0x0100) chip.dtr = value & 0x0001;
      if (value & 0x0200) chip.rts = value & 0x0002;
      if (sim && (value & 0x0100) && chip.dtr != wasDtr)
        return FromInstrument(chip.dtr ? sim->SetDtr(h) : sim->ClrDtr(h));
      return LIBUSB_SUCCESS;
    }
    case kSetFlowCtrl:
      chip.flowMode = index & 0xFF00;
      if (chip.flowMode == 0x0400) {
        chip.xon = value & 0xFF;
        chip.xoff = value >> 8;
      }
      if (sim) return FromInstrument(sim->SetFlowControl(h, chip.flowMode, chip.xon, chip.xoff));
      return LIBUSB_SUCCESS;
    case kSetBaudRate:
      // On an FT232R the divisor's 17th bit comes in the index.
      chip.baud = DivisorBaud(value | (static_cast<std::uint32_t>(index & 0x0001) << 16));
      if (sim) return FromInstrument(sim->SetBaudRate(h, chip.baud));
      return LIBUSB_SUCCESS;
    case kSetData: {
      chip.lineProperty = value;
      int bits = value & 0xFF;
      int parity = (value >> 8) & 0x7;
      int stop = (value >> 11) & 0x3;
      if (bits < 7 || bits > 8 || parity > 4 || stop > 2) return LIBUSB_ERROR_PIPE;
      if (sim) return FromInstrument(sim->SetDataCharacteristics(h, bits, stop, parity));
      return LIBUSB_SUCCESS;
    }
    case kSetEventChar:
    case kSetErrorChar:
      (request == kSetEventChar ? chip.eventChar : chip.errorChar) = value & 0x01FF;
      if (sim)
        return FromInstrument(sim->SetChars(h, chip.eventChar & 0xFF, chip.eventChar & 0x100,
                                            chip.errorChar & 0xFF, chip.errorChar & 0x100));
      return LIBUSB_SUCCESS;
    case kSetLatencyTimer:
      if ((value & 0xFF) == 0) return LIBUSB_ERROR_PIPE;
      chip.latencyMs = value & 0xFF;
      return LIBUSB_SUCCESS;
    default:
      return LIBUSB_ERROR_PIPE;  // the chip stalls what it does not know
  }
}

// Bit 0 is always set; CTS (0x10) and DSR (0x20) are held by an instrument that is on.
std::uint8_t ModemStatus(const EmulatedChip& chip) {
  return 0x01 | (chip.instrument ? 0x30 : 0x00);
}
constexpr std::uint8_t kLineStatus = 0x60;  // transmitter holding register and shift register empty

int VendorIn(EmulatedChip& chip, std::uint8_t request, unsigned char* data, std::uint16_t length) {
  switch (request) {
    case kPollModemStatus:
      if (length < 2) return LIBUSB_ERROR_OVERFLOW;
      if (chip.instrument && chip.instrumentHandle != kNoUsbHandle) {
        std::uint32_t rx = 0;
        if (chip.instrument->GetQueueStatus(chip.instrumentHandle, rx) != kUsbOk) return LIBUSB_ERROR_IO;
      }
      data[0] = ModemStatus(chip);
      data[1] = kLineStatus;
      return 2;
    case kGetLatencyTimer:
      if (length < 1) return LIBUSB_ERROR_OVERFLOW;
      data[0] = static_cast<unsigned char>(chip.latencyMs);
      return 1;
    default:
      return LIBUSB_ERROR_PIPE;
  }
}

void Record(EmulatedChip& chip, const InTransfer& t) {
  chip.inTransfers.push_back(t);
  if (chip.inTransfers.size() > kKeptInTransfers) chip.inTransfers.pop_front();
}

// Takes what the line has brought by t into the receive buffer; what finds it full is lost.
void FillRx(EmulatedChip& chip, std::int64_t t) {
  SimulatedInstrument* sim = chip.instrumentHandle != kNoUsbHandle ? chip.instrument.get() : nullptr;
  if (!sim) return;
  const std::size_t n = sim->ArrivedAt(t);
  if (n == 0) return;
  std::vector<std::uint8_t> bytes(n);
  sim->TakeArrived(bytes.data(), n);
  const std::size_t keep = std::min(n, kChipRxBufferBytes - chip.rxBuffer.size());
  chip.rxBuffer.insert(chip.rxBuffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
  if (keep < n) {
    chip.overrun = true;
    chip.bytesLost += n - keep;
  }
}

// Waits, with the bus's mutex let go, until t on the bus clock or until the bus changes.
void WaitUntil(BusLock& lock, std::int64_t t) {
  const std::int64_t now = TheBus().clock().NowNs();
  const std::int64_t latest = now + 3600 * 1000 * kMsNs;
  const auto at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::min(t, latest)));
  TheBus().changed.wait_until(lock, at);
}

constexpr int kStillRunning = 1;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// Bulk IN as the chip does it: packets of the status bytes and up to 62 data bytes; one goes
// out when 62 bytes wait or the latency timer has run out; the transfer ends with a short packet,
// when it is full, or with a timeout. Runs the transfer as far as the bus clock has come: returns
// its libusb status once it has ended, else kStillRunning with *wakeAt, the time by which it is to
// be looked at again (earlier when the bus changes).
int RunIn(InProgress& t, std::int64_t* wakeAt) {
  LinkClock& clock = TheBus().clock();
  auto finish = [&](int result) {
    t.record.endNs = clock.NowNs();
    t.record.result = result;
    if (EmulatedChip* c = LiveChip(t.h)) Record(*c, t.record);
    return result;
  };
  for (;;) {
    EmulatedChip* chip = LiveChip(t.h);
    if (!chip) return finish(LIBUSB_ERROR_NO_DEVICE);
    if (chip->faults.inHalted) return finish(LIBUSB_ERROR_PIPE);
    SimulatedInstrument* sim = chip->instrumentHandle != kNoUsbHandle ? chip->instrument.get() : nullptr;
    if (!t.begun) {
      t.begun = true;
      t.record.startNs = clock.NowNs();
      t.record.timeoutMs = t.timeoutMs;
      t.deadline = t.timeoutMs ? t.askedSince + t.timeoutMs * kMsNs : kNever;
      if (sim && sim->faults.inject) {
        if (auto fault = sim->faults.inject(UsbOp::Read, {}); fault && fault->status != kUsbOk)
          return finish(LIBUSB_ERROR_IO);
      }
    }
    const std::int64_t now = clock.NowNs();
    // When the packet is due: the host asks from askedSince on; the chip answers once 62 bytes
    // wait or its timer runs out. A host controller thread that wakes late does not turn a packet
    // that was due in time into a timeout, and the chip has drained its buffer on time meanwhile,
    // as a host controller polls for a pending transfer on time.
    std::int64_t due = t.askedSince;
    if (chip->faults.hung) {
      // No answer, so nothing is drained either: the host asks anew once the chip is back
      // (looked at every millisecond).
      t.askedSince = std::max(t.askedSince, now);
      if (now >= t.deadline) return finish(LIBUSB_ERROR_TIMEOUT);
      *wakeAt = std::min(t.deadline, now + kMsNs);
      return kStillRunning;
    }
    if (chip->rxBuffer.size() < static_cast<std::size_t>(kPacketData)) {
      const std::int64_t latencyAt = chip->lastPacketNs + chip->latencyMs * kMsNs;
      const std::int64_t fullAt = sim ? sim->WhenArrived(kPacketData - chip->rxBuffer.size()) : kNever;
      due = std::max(t.askedSince, std::min(latencyAt, fullAt));
    }
    if (due > now || due > t.deadline) {
      if (due > t.deadline && now >= t.deadline) return finish(LIBUSB_ERROR_TIMEOUT);
      *wakeAt = std::min(due, t.deadline);
      return kStillRunning;  // more may come by then, or the timer runs out
    }
    FillRx(*chip, due);
    const int room = std::min(kPacketSize, t.length - t.transferred);
    if (room < 2) return finish(LIBUSB_ERROR_OVERFLOW);
    const int n =
        static_cast<int>(std::min<std::size_t>(chip->rxBuffer.size(), static_cast<std::size_t>(room - 2)));
    unsigned char* packet = t.data + t.transferred;
    packet[0] = ModemStatus(*chip);
    packet[1] = kLineStatus | (chip->overrun ? kLineOverrun : 0);
    chip->overrun = false;
    std::copy_n(chip->rxBuffer.begin(), n, packet + 2);
    chip->rxBuffer.erase(chip->rxBuffer.begin(), chip->rxBuffer.begin() + n);
    chip->lastPacketNs = t.askedSince = due;
    t.transferred += n + 2;
    t.record.dataBytes += n;
    if (n + 2 < kPacketSize || t.transferred >= t.length) return finish(LIBUSB_SUCCESS);
  }
}

// Bulk OUT into the chip's 128-byte transmit buffer, which empties down the line at the baud rate:
// a packet that does not fit is NAKed until it does, or until the transfer's timeout.
int BulkOut(libusb_device_handle* h, const unsigned char* data, int length, int* transferred,
            unsigned timeoutMs, BusLock& lock) {
  *transferred = 0;
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (!chip->instrument || chip->instrumentHandle == kNoUsbHandle || length <= 0) {
    *transferred = std::max(length, 0);  // nothing listens on a foreign adapter's line
    return LIBUSB_SUCCESS;
  }
  SteadyClock& clock = TheBus().steady();
  // The host offers each packet from `offered` on, and the chip takes it once it has room: both
  // on the bus clock, so a thread that runs late changes neither what is taken nor the timeout.
  std::int64_t offered = clock.NowNs();
  const std::int64_t deadline = timeoutMs ? offered + timeoutMs * kMsNs : kNever;
  while (*transferred < length) {
    chip = LiveChip(h);
    if (!chip || chip->instrumentHandle == kNoUsbHandle) return LIBUSB_ERROR_NO_DEVICE;
    const std::int64_t byteNs = 10'000'000'000LL / std::max<std::uint32_t>(chip->baud, 1);
    const int n = std::min(kPacketSize, length - *transferred);
    const std::int64_t roomAt =
        chip->txEmptyAt -
        static_cast<std::int64_t>(kChipTxBufferBytes - static_cast<std::size_t>(n)) * byteNs;
    const std::int64_t takenAt = std::max(offered, roomAt);
    if (takenAt > deadline) return LIBUSB_ERROR_TIMEOUT;  // NAKed until the host gave up
    const std::int64_t now = clock.NowNs();
    if (takenAt > now) {
      WaitUntil(lock, takenAt);
      continue;
    }
    offered = takenAt;
    // The bytes start down the line when those before them have left; the instrument gets them
    // then, or now when this thread comes later.
    const std::int64_t lineFrom = std::max(takenAt, chip->txEmptyAt);
    std::uint32_t written = 0;
    clock.pinnedNs = std::max(lineFrom, now);
    UsbStatus s = chip->instrument->Write(chip->instrumentHandle, data + *transferred,
                                          static_cast<std::uint32_t>(n), written);
    clock.pinnedNs = 0;
    chip->txEmptyAt = lineFrom + static_cast<std::int64_t>(written) * byteNs;
    *transferred += static_cast<int>(written);
    if (s != kUsbOk) return LIBUSB_ERROR_IO;
    // A chip that does not take the bytes NAKs them until the host gives up.
    if (written < static_cast<std::uint32_t>(n)) return LIBUSB_ERROR_TIMEOUT;
  }
  return LIBUSB_SUCCESS;
}

int Transfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
             int* transferred, unsigned timeoutMs, BusLock& lock) {
  int ignored = 0;
  if (!transferred) transferred = &ignored;
  *transferred = 0;
  if (endpoint == kInEndpoint) {
    InProgress t;
    t.h = h;
    t.data = data;
    t.length = length;
    t.timeoutMs = timeoutMs;
    t.askedSince = TheBus().clock().NowNs();
    int r = kStillRunning;
    for (std::int64_t wakeAt = 0; (r = RunIn(t, &wakeAt)) == kStillRunning;) WaitUntil(lock, wakeAt);
    *transferred = t.transferred;
    return r;
  }
  if (endpoint == kOutEndpoint) return BulkOut(h, data, length, transferred, timeoutMs, lock);
  return LIBUSB_ERROR_NOT_FOUND;
}

// The descriptors of an FT232R: one configuration, one interface, bulk IN 0x81 and OUT 0x02.
const libusb_endpoint_descriptor kEndpoints[2] = {
    {LIBUSB_DT_ENDPOINT_SIZE, LIBUSB_DT_ENDPOINT, kInEndpoint, LIBUSB_TRANSFER_TYPE_BULK, kPacketSize, 0, 0,
     0, nullptr, 0},
    {LIBUSB_DT_ENDPOINT_SIZE, LIBUSB_DT_ENDPOINT, kOutEndpoint, LIBUSB_TRANSFER_TYPE_BULK, kPacketSize, 0, 0,
     0, nullptr, 0},
};
const libusb_interface_descriptor kAltSetting = {LIBUSB_DT_INTERFACE_SIZE,
                                                 LIBUSB_DT_INTERFACE,
                                                 0,
                                                 0,
                                                 2,
                                                 LIBUSB_CLASS_VENDOR_SPEC,
                                                 0xFF,
                                                 0xFF,
                                                 2,
                                                 kEndpoints,
                                                 nullptr,
                                                 0};
const libusb_interface kInterface = {&kAltSetting, 1};

}  // namespace

EXPORTED EmulatedUsbBus* QuellonEmulatedUsbBus() {
  return &TheBus();
}

// ---- Library, devices and descriptors ----

EXPORTED int libusb_init(libusb_context** ctx) {
  BusLock lock = TheBus().Lock();
  if (ctx) *ctx = new libusb_context;
  return LIBUSB_SUCCESS;
}

EXPORTED void libusb_exit(libusb_context* ctx) {
  BusLock lock = TheBus().Lock();
  delete ctx;
}

EXPORTED const char* libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
      return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
      return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
      return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
      return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
      return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
      return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
      return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW:
      return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE:
      return "LIBUSB_ERROR_PIPE";
    default:
      return "LIBUSB_ERROR_OTHER";
  }
}

EXPORTED ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
  BusLock lock = TheBus().Lock();
  std::vector<libusb_device*> devices;
  for (auto& chip : TheBus().chips)
    if (chip->plugged) devices.push_back(new libusb_device{chip->id, chip->generation, 1, ctx});
  auto** out = static_cast<libusb_device**>(std::calloc(devices.size() + 1, sizeof(libusb_device*)));
  if (!out) return LIBUSB_ERROR_NO_MEM;
  std::copy(devices.begin(), devices.end(), out);
  *list = out;
  return static_cast<ssize_t>(devices.size());
}

EXPORTED libusb_device* libusb_ref_device(libusb_device* dev) {
  BusLock lock = TheBus().Lock();
  if (dev) ++dev->refs;
  return dev;
}

EXPORTED void libusb_unref_device(libusb_device* dev) {
  BusLock lock = TheBus().Lock();
  if (dev && --dev->refs == 0) delete dev;
}

EXPORTED void libusb_free_device_list(libusb_device** list, int unrefDevices) {
  BusLock lock = TheBus().Lock();
  if (!list) return;
  if (unrefDevices)
    for (libusb_device** d = list; *d; ++d) libusb_unref_device(*d);
  std::free(list);
}

EXPORTED uint8_t libusb_get_bus_number(libusb_device*) {
  BusLock lock = TheBus().Lock();
  return 1;
}

EXPORTED uint8_t libusb_get_device_address(libusb_device* dev) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = dev ? TheBus().Chip(dev->chipId) : nullptr;
  return chip ? chip->address : 0;
}

EXPORTED int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = dev ? TheBus().Chip(dev->chipId) : nullptr;
  if (!chip || !desc) return LIBUSB_ERROR_NOT_FOUND;
  *desc = {};
  desc->bLength = LIBUSB_DT_DEVICE_SIZE;
  desc->bDescriptorType = LIBUSB_DT_DEVICE;
  desc->bcdUSB = 0x0200;
  desc->bMaxPacketSize0 = 8;
  desc->idVendor = chip->vendor;
  desc->idProduct = chip->product;
  desc->bcdDevice = chip->bcdDevice;
  desc->iManufacturer = 1;
  desc->iProduct = 2;
  desc->iSerialNumber = 3;
  desc->bNumConfigurations = 1;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_get_config_descriptor(libusb_device* dev, uint8_t index,
                                          libusb_config_descriptor** config) {
  BusLock lock = TheBus().Lock();
  if (!dev || !TheBus().Chip(dev->chipId) || index != 0) return LIBUSB_ERROR_NOT_FOUND;
  auto* c = new libusb_config_descriptor{};
  c->bLength = LIBUSB_DT_CONFIG_SIZE;
  c->bDescriptorType = LIBUSB_DT_CONFIG;
  c->wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE;
  c->bNumInterfaces = 1;
  c->bConfigurationValue = 1;
  c->bmAttributes = 0xA0;
  c->MaxPower = 45;  // 90 mA
  c->interface = &kInterface;
  *config = c;
  return LIBUSB_SUCCESS;
}

EXPORTED void libusb_free_config_descriptor(libusb_config_descriptor* config) {
  BusLock lock = TheBus().Lock();
  delete config;
}

// ---- Handles ----

EXPORTED int libusb_open(libusb_device* dev, libusb_device_handle** handle) {
  BusLock lock = TheBus().Lock();
  if (!TheBus().Live(dev)) return LIBUSB_ERROR_NO_DEVICE;
  *handle = new libusb_device_handle{libusb_ref_device(dev)};
  return LIBUSB_SUCCESS;
}

EXPORTED libusb_device* libusb_get_device(libusb_device_handle* h) {
  BusLock lock = TheBus().Lock();
  return h ? h->device : nullptr;
}

EXPORTED int libusb_release_interface(libusb_device_handle* h, int interfaceNumber);

EXPORTED void libusb_close(libusb_device_handle* h) {
  BusLock lock = TheBus().Lock();
  if (!h) return;
  // Closing gives the interface up, but gives no detached kernel driver back.
  if (h->claimed) {
    if (EmulatedChip* chip = LiveChip(h)) {
      chip->claimed = false;
      Bus::ReleaseInstrument(*chip);
    }
  }
  libusb_unref_device(h->device);
  delete h;
}

EXPORTED int libusb_get_configuration(libusb_device_handle* h, int* config) {
  BusLock lock = TheBus().Lock();
  if (!LiveChip(h)) return LIBUSB_ERROR_NO_DEVICE;
  *config = 1;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_set_configuration(libusb_device_handle* h, int config) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (chip->claimed || chip->faults.heldElsewhere) return LIBUSB_ERROR_BUSY;
  return config == 1 || config == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

EXPORTED int libusb_kernel_driver_active(libusb_device_handle* h, int interfaceNumber) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  return chip->kernelDriverBound ? 1 : 0;
}

EXPORTED int libusb_detach_kernel_driver(libusb_device_handle* h, int interfaceNumber) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  chip->kernelDriverCalls.push_back("detach");
  if (!chip->kernelDriverBound) return LIBUSB_ERROR_NOT_FOUND;
  chip->kernelDriverBound = false;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_attach_kernel_driver(libusb_device_handle* h, int interfaceNumber) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  chip->kernelDriverCalls.push_back("attach");
  if (chip->kernelDriverBound || chip->claimed) return LIBUSB_ERROR_BUSY;
  chip->kernelDriverBound = true;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_set_auto_detach_kernel_driver(libusb_device_handle* h, int enable) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  chip->kernelDriverCalls.push_back(enable ? "auto-detach on" : "auto-detach off");
  h->autoDetach = enable != 0;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_claim_interface(libusb_device_handle* h, int interfaceNumber) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  if (h->claimed) return LIBUSB_SUCCESS;
  if (chip->claimed || chip->faults.heldElsewhere) return LIBUSB_ERROR_BUSY;
  if (chip->kernelDriverBound) {
    if (!h->autoDetach) return LIBUSB_ERROR_BUSY;  // the serial driver has it
    chip->kernelDriverCalls.push_back("detach on claim");
    chip->kernelDriverBound = false;
    h->detachedOnClaim = true;
  }
  if (chip->instrument) {
    UsbHandle ih = kNoUsbHandle;
    if (chip->instrument->OpenEx(chip->serial.c_str(), kOpenBySerialNumber, ih) != kUsbOk) {
      if (h->detachedOnClaim) chip->kernelDriverBound = true;
      h->detachedOnClaim = false;
      return LIBUSB_ERROR_BUSY;
    }
    chip->instrumentHandle = ih;
  }
  chip->claimed = h->claimed = true;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_release_interface(libusb_device_handle* h, int interfaceNumber) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0 || !h->claimed) return LIBUSB_ERROR_NOT_FOUND;
  h->claimed = chip->claimed = false;
  Bus::ReleaseInstrument(*chip);
  if (h->autoDetach && h->detachedOnClaim) {
    chip->kernelDriverCalls.push_back("attach on release");
    chip->kernelDriverBound = true;
  }
  h->detachedOnClaim = false;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_reset_device(libusb_device_handle* h) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NOT_FOUND;
  ++chip->portResets;
  chip->faults.inHalted = false;
  SetDefaults(*chip);
  if (chip->instrument && chip->instrumentHandle != kNoUsbHandle)
    return FromInstrument(chip->instrument->CyclePort(chip->instrumentHandle));
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_clear_halt(libusb_device_handle* h, unsigned char endpoint) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (endpoint == kInEndpoint) chip->faults.inHalted = false;
  return LIBUSB_SUCCESS;
}

EXPORTED int libusb_get_string_descriptor_ascii(libusb_device_handle* h, uint8_t index, unsigned char* data,
                                                int length) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  if (!data || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
  const std::string* text = nullptr;
  if (index == 1) text = &chip->manufacturer;
  if (index == 2) text = &chip->description;
  if (index == 3) {
    if (chip->faults.serialUnreadable) return LIBUSB_ERROR_PIPE;
    text = &chip->serial;
  }
  if (!text) return LIBUSB_ERROR_PIPE;
  int n = std::min(static_cast<int>(text->size()), length - 1);
  std::memcpy(data, text->data(), static_cast<std::size_t>(n));
  data[n] = 0;
  return n;
}

// ---- Transfers ----

EXPORTED int libusb_control_transfer(libusb_device_handle* h, uint8_t requestType, uint8_t request,
                                     uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                     unsigned int) {
  BusLock lock = TheBus().Lock();
  EmulatedChip* chip = LiveChip(h);
  if (!chip) return LIBUSB_ERROR_NO_DEVICE;
  chip->requests.push_back({requestType, request, value, index});
  const std::uint8_t vendorOut = 0x40;  // vendor request to the device, host to device
  const std::uint8_t vendorIn = 0xC0;   // the same, device to host
  if (requestType == vendorOut) {
    int r = VendorOut(*chip, request, value, index);
    return r < 0 ? r : 0;
  }
  if (requestType == vendorIn && data) return VendorIn(*chip, request, data, length);
  return LIBUSB_ERROR_PIPE;
}

EXPORTED int libusb_bulk_transfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data,
                                  int length, int* transferred, unsigned int timeout) {
  BusLock lock = TheBus().Lock();
  return Transfer(h, endpoint, data, length, transferred, timeout, lock);
}

EXPORTED libusb_transfer* libusb_alloc_transfer(int isoPackets) {
  std::size_t size = sizeof(libusb_transfer) +
                     static_cast<std::size_t>(std::max(isoPackets, 0)) * sizeof(libusb_iso_packet_descriptor);
  return static_cast<libusb_transfer*>(std::calloc(1, size));
}

EXPORTED void libusb_free_transfer(libusb_transfer* transfer) {
  if (!transfer) return;
  if (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) std::free(transfer->buffer);
  std::free(transfer);
}

namespace {

libusb_context* ContextOf(const Submitted& s) {
  return s.in.h && s.in.h->device ? s.in.h->device->context : nullptr;
}

libusb_transfer_status StatusOf(int r) {
  return r == LIBUSB_SUCCESS             ? LIBUSB_TRANSFER_COMPLETED
         : r == LIBUSB_ERROR_TIMEOUT     ? LIBUSB_TRANSFER_TIMED_OUT
         : r == LIBUSB_ERROR_NO_DEVICE   ? LIBUSB_TRANSFER_NO_DEVICE
         : r == LIBUSB_ERROR_PIPE        ? LIBUSB_TRANSFER_STALL
         : r == LIBUSB_ERROR_OVERFLOW    ? LIBUSB_TRANSFER_OVERFLOW
         : r == LIBUSB_ERROR_INTERRUPTED ? LIBUSB_TRANSFER_CANCELLED
                                         : LIBUSB_TRANSFER_ERROR;
}

bool IsIn(const Submitted& s) {
  return s.transfer->endpoint == kInEndpoint;
}

// The IN transfer of the device that runs now: the first one submitted that has not ended (the
// others wait for it, as the host controller asks for one at a time).
Submitted* ActiveIn(const libusb_device_handle* h) {
  for (Submitted& s : TheBus().pending)
    if (s.in.h == h && IsIn(s) && !s.done) return &s;
  return nullptr;
}

// With the bus held: the transfer has ended; the next IN transfer of its device is asked for from
// then on, and its callback is due at the next event handling.
void End(Submitted& s, int result) {
  s.done = true;
  s.result = result;
  if (IsIn(s)) {
    const std::int64_t ended = result != LIBUSB_SUCCESS ? TheBus().clock().NowNs() : s.in.askedSince;
    if (Submitted* next = ActiveIn(s.in.h); next && !next->in.begun)
      next->in.askedSince = std::max(next->in.askedSince, ended);
  }
  TheBus().changed.notify_all();
}

}  // namespace

// The host controller: runs the submitted transfers on the bus clock, whether or not the program
// handles events meanwhile, as the hardware does; an OUT one at once, the IN ones of a device one
// after the other. A chip that nobody asks for a packet keeps what it receives, up to its 256
// bytes.
void Bus::StartHostController() {
  static std::once_flag started;
  std::call_once(started, [this] {
    std::thread([this] {
      BusLock lock(mutex);
      // The devices whose running IN transfer this pass has come to (ActiveIn of each, found in
      // one pass over the many a program keeps in flight).
      std::vector<const libusb_device_handle*> running;
      for (;;) {
        std::int64_t wakeAt = kNever;
        bool ended = false;
        running.clear();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
          Submitted& s = *it;
          if (s.done) continue;
          if (s.cancelled) {
            End(s, LIBUSB_ERROR_INTERRUPTED);
            ended = true;
          } else if (!IsIn(s)) {
            int n = 0;
            const int r = BulkOut(s.in.h, s.in.data, s.in.length, &n, s.in.timeoutMs, lock);
            s.in.transferred = n;
            End(s, r);
            ended = true;
            break;  // the bus was let go meanwhile: look again from the start
          } else if (std::find(running.begin(), running.end(), s.in.h) == running.end()) {
            // The first IN transfer of its device that has not ended: the one that runs.
            std::int64_t at = kNever;
            const int r = RunIn(s.in, &at);
            if (r == kStillRunning) {
              wakeAt = std::min(wakeAt, at);
              running.push_back(s.in.h);
            } else {
              End(s, r);  // the next one of its device runs from now on
              ended = true;
            }
          }
        }
        if (!ended) WaitUntil(lock, wakeAt);
      }
    }).detach();
  });
}

EXPORTED int libusb_submit_transfer(libusb_transfer* transfer) {
  BusLock lock = TheBus().Lock();
  if (!transfer || transfer->type != LIBUSB_TRANSFER_TYPE_BULK) return LIBUSB_ERROR_NOT_SUPPORTED;
  if (!LiveChip(transfer->dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
  auto& pending = TheBus().pending;
  for (const Submitted& s : pending)
    if (s.transfer == transfer) return LIBUSB_ERROR_BUSY;
  transfer->status = LIBUSB_TRANSFER_COMPLETED;
  transfer->actual_length = 0;
  Submitted s;
  s.transfer = transfer;
  s.in.h = transfer->dev_handle;
  s.in.data = transfer->buffer;
  s.in.length = transfer->length;
  s.in.timeoutMs = transfer->timeout;
  s.in.askedSince = TheBus().clock().NowNs();
  pending.push_back(s);
  TheBus().StartHostController();
  TheBus().changed.notify_all();
  return LIBUSB_SUCCESS;
}

// A transfer in flight ends with the packets it had received by now; its callback comes at the
// next event handling.
EXPORTED int libusb_cancel_transfer(libusb_transfer* transfer) {
  BusLock lock = TheBus().Lock();
  for (Submitted& s : TheBus().pending) {
    if (s.transfer != transfer) continue;
    if (s.cancelled || s.done) return LIBUSB_ERROR_NOT_FOUND;
    if (IsIn(s) && ActiveIn(s.in.h) == &s && s.in.begun) {
      // What was due by now has come, whenever the host controller's thread last ran.
      std::int64_t at = 0;
      if (const int r = RunIn(s.in, &at); r != kStillRunning) {
        End(s, r);
        return LIBUSB_ERROR_NOT_FOUND;  // it ended before the cancel
      }
    }
    s.cancelled = true;
    End(s, LIBUSB_ERROR_INTERRUPTED);
    return LIBUSB_SUCCESS;
  }
  return LIBUSB_ERROR_NOT_FOUND;
}

// Makes the callbacks of the context's transfers that have ended, on the calling thread. Returns
// after a callback (or, with `completed`, once it is set), or when the time tv gives has passed.
EXPORTED int libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv, int* completed) {
  BusLock lock = TheBus().Lock();
  Bus& bus = TheBus();
  const std::int64_t start = bus.clock().NowNs();
  const std::int64_t until = tv ? start + static_cast<std::int64_t>(tv->tv_sec) * 1000 * kMsNs +
                                      static_cast<std::int64_t>(tv->tv_usec) * 1000
                                : start + 60 * 1000 * kMsNs;
  for (;;) {
    if (completed && *completed) return LIBUSB_SUCCESS;
    auto& pending = bus.pending;
    auto done = std::find_if(pending.begin(), pending.end(),
                             [&](const Submitted& s) { return s.done && ContextOf(s) == ctx; });
    if (done == pending.end()) {
      if (bus.clock().NowNs() >= until) return LIBUSB_SUCCESS;
      WaitUntil(lock, until);
      continue;
    }
    libusb_transfer* t = done->transfer;
    t->actual_length = done->in.transferred;
    t->status = StatusOf(done->result);
    pending.erase(done);
    // The callback may take the program's own locks, and those may be held by a thread that
    // calls in here: it runs with the bus let go.
    lock.unlock();
    if (t->callback) t->callback(t);
    lock.lock();
    if (!completed) return LIBUSB_SUCCESS;
  }
}

EXPORTED int libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv) {
  return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

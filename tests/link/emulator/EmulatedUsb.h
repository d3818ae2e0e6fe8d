// An emulated USB bus with FT232R-class serial chips, built as a shared library that stands in
// for libusb-1.0 (libusb-1.0.so.0 in its own folder, put first on the library path). libftdi, and
// with it the libftdi backend, then talks to these chips as to real ones, through the libusb
// calls libftdi makes: device list and descriptors, strings, configuration, interface claim, the
// kernel-driver calls, the chip's vendor requests, bulk transfers (synchronous and submitted).
//
// A chip answers as FTDI documents it: the vendor requests (reset and purges, modem control for
// DTR and RTS, flow control, the baud rate divisor, data characteristics, modem status, event and
// error characters, latency timer) and bulk IN in 64-byte packets that each start with the two
// modem and line status bytes. A packet goes out when 62 data bytes are waiting or when the
// latency timer runs out since the last one, with the data there is, or with the status alone;
// a transfer whose timeout runs out first ends with a timeout. Bytes written go down the serial
// line at the baud rate the divisor gives.
//
// The chip holds what an FT232R holds: 256 bytes received from the line (bytes that arrive while
// they are all taken are lost, and the line status of the next packet carries the overrun bit)
// and 128 bytes on their way to the line (an OUT packet that does not fit is NAKed until it does,
// or until the transfer's timeout). The chip drains its receive buffer only while the host has
// an IN transfer pending, as a host controller polls for one.
//
// Transfers are synchronous (libusb_bulk_transfer) or submitted. Submitted ones are run by the
// bus's host controller, a thread of its own, on the bus clock, whether or not the program
// handles events meanwhile, as the hardware fills transfers in flight; with no IN transfer in
// flight the chip keeps what its 256 bytes hold and loses the rest. The callbacks of the
// transfers that have ended are made in libusb_handle_events_timeout(_completed) of their
// context, which returns when its time is up or a callback was made; libusb_cancel_transfer ends
// one in flight at once, with the packets it had received by then. Times are kept on the bus
// clock throughout (a packet is due when it is due, a NAK lasts until there is room), so a thread
// of the program or of the bus that runs late changes no outcome.
//
// Threads: every libusb call takes the bus's mutex (and lets go of it while it waits), so a
// program's reading thread and its other calls may run side by side. A test that touches the
// bus, a chip or an instrument while a program may be reading holds the mutex (Lock()).
//
// Behind an instrument chip sits the simulated instrument (the same logic as the simulated
// backend's, on the real clock); its driver calls are made by the chip as the host's requests
// arrive, so its faults, replies and counters work here as well. A chip without an instrument is
// another program's adapter with nothing attached.
//
// Tests reach the bus through QuellonEmulatedUsbBus (FindEmulatedUsbBus). The bus starts with one
// instrument chip, serial QL4711, that fires a plausible shot after each arming, so the program
// can be run on it: on the range of the test the program has armed it for, as the program offers
// its shots by name (QuellonArmedTestShots, SimulatedBench.h), else on a range of its own; its
// seed is drawn at each start, as the program's simulator's (SimulatorSeed); tests clear it and
// set up their own.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "LinkClock.h"
#include "SimulatedInstrument.h"

// A vendor or standard control request the chip received.
struct ChipRequest {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  bool operator==(const ChipRequest&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ChipRequest& r) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X %u %04X %04X}", r.requestType, r.request, r.value, r.index);
  return os << text;
}

// One bulk IN transfer the host made.
struct InTransfer {
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
  unsigned timeoutMs = 0;
  int result = 0;  // a libusb status
  int dataBytes = 0;
};

// What an FT232R holds.
inline constexpr std::size_t kChipRxBufferBytes = 256;
inline constexpr std::size_t kChipTxBufferBytes = 128;
inline constexpr std::uint8_t kLineOverrun = 0x02;  // line status: received bytes were lost

struct ChipFaults {
  bool serialUnreadable = false;  // the serial number string cannot be read
  bool heldElsewhere = false;     // another program has claimed the interface
  bool inHalted = false;          // the IN endpoint stalls every transfer until a port reset
  bool hung = false;              // the chip sends no IN packet at all, not even status
};

struct EmulatedChip {
  // What the bus shows.
  std::uint16_t vendor = 0x0403;
  std::uint16_t product = 0x6001;
  std::uint16_t bcdDevice = 0x0600;  // FT232R
  std::string manufacturer = "FTDI";
  std::string description = "FT232R USB UART";
  std::string serial;
  std::uint8_t address = 0;  // on bus 1; a new one at every plug-in
  bool plugged = true;
  int generation = 0;  // plug-ins so far; a handle from an earlier one is gone
  ChipFaults faults;

  // The chip's settings as the host left them (defaults after a reset or plug-in).
  std::uint32_t baud = 9600;  // what the divisor gives
  std::uint16_t lineProperty = 0x0008;
  std::uint16_t flowMode = 0;  // 0, 0x100 RTS/CTS, 0x200 DTR/DSR, 0x400 XON/XOFF
  std::uint8_t xon = 0x11, xoff = 0x13;
  bool dtr = false, rts = false;
  std::uint16_t eventChar = 0, errorChar = 0;  // character, bit 8: enabled
  int latencyMs = 16;

  // The chip's buffers.
  std::deque<std::uint8_t> rxBuffer;  // received from the line, not yet sent to the host
  bool overrun = false;               // bytes were lost; the next packet says so
  std::uint64_t bytesLost = 0;        // received bytes lost to a full buffer, since plug-in
  std::int64_t txEmptyAt = 0;         // the bytes on their way to the line have all left by then

  // What the host did.
  std::vector<ChipRequest> requests;           // every control request, in order
  std::vector<std::string> kernelDriverCalls;  // "detach", "attach", "auto-detach on", ...
  bool kernelDriverBound = true;               // the kernel's serial driver holds the interface
  bool claimed = false;
  int portResets = 0;
  std::deque<InTransfer> inTransfers;  // the latest bulk IN transfers (at most 20000)

  // The instrument behind the chip; nullptr for a foreign adapter.
  std::unique_ptr<SimulatedInstrument> instrument;
  UsbHandle instrumentHandle = kNoUsbHandle;  // the instrument's side while claimed
  std::int64_t lastPacketNs = 0;              // the latency timer runs from here
  int id = 0;
};

class EmulatedUsbBus {
 public:
  virtual ~EmulatedUsbBus() = default;
  // No chips at all.
  virtual void Clear() = 0;
  // The bus as it starts: one instrument chip, QL4711, firing a shot after each arming.
  virtual void Restore() = 0;
  // Plugs in a chip, at the end of the list; with an instrument behind it the instrument's
  // serial number is the chip's.
  virtual EmulatedChip& Add(const std::string& serial, bool withInstrument) = 0;
  // Pulls the chip's cable (every later transfer fails with no-device) or plugs it in again
  // (a new device with a new address, the chip at its defaults).
  virtual void Plug(EmulatedChip& chip, bool in) = 0;
  // The clock the chips and instruments run on (the steady clock).
  virtual LinkClock& clock() = 0;
  // The bus's mutex, held.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex); }

  std::vector<std::unique_ptr<EmulatedChip>> chips;
  std::recursive_mutex mutex;
};

extern "C" EmulatedUsbBus* QuellonEmulatedUsbBus();

// The bus of the stand-in library when it is the libusb this process uses, else nullptr.
inline EmulatedUsbBus* FindEmulatedUsbBus() {
  void* symbol = dlsym(RTLD_DEFAULT, "QuellonEmulatedUsbBus");
  if (!symbol) return nullptr;
  return reinterpret_cast<EmulatedUsbBus* (*)()>(symbol)();
}

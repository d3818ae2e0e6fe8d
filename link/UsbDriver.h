// The USB serial driver the instrument link talks through: one operation per driver call the
// link makes, with the driver's published flag values. Every call returns a status, 0 being
// success; the link turns any other status into its own link code and never shows it.
//
// Two backends: the FTDI chip of the real instrument through libftdi (FtdiDriver), and an
// instrument simulated in-process (SimulatedInstrument). UsbDriverFactory makes the one the
// environment names and holds the driver in use.
#pragma once

#include <cstdint>

using UsbStatus = int;
inline constexpr UsbStatus kUsbOk = 0;
inline constexpr UsbStatus kUsbInvalidHandle = 1;
inline constexpr UsbStatus kUsbDeviceNotFound = 2;
inline constexpr UsbStatus kUsbDeviceNotOpened = 3;
inline constexpr UsbStatus kUsbIoError = 4;
inline constexpr UsbStatus kUsbInsufficientResources = 5;
inline constexpr UsbStatus kUsbInvalidParameter = 6;
inline constexpr UsbStatus kUsbOtherError = 18;

// An open device; kNoUsbHandle is none.
using UsbHandle = std::uint32_t;
inline constexpr UsbHandle kNoUsbHandle = 0;

// Flag values.
inline constexpr std::uint32_t kListNumberOnly = 0x80000000u;
inline constexpr std::uint32_t kListByIndex = 0x40000000u;
inline constexpr std::uint32_t kListSerialNumber = 0x00000001u;
inline constexpr std::uint32_t kOpenBySerialNumber = 1;
inline constexpr int kBits8 = 8;
inline constexpr int kStopBits1 = 0;
inline constexpr int kParityNone = 0;
inline constexpr int kFlowNone = 0;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr std::uint32_t kPurgeRx = 1;
inline constexpr std::uint32_t kPurgeTx = 2;

// Size of the serial-number buffer; at most kSerialBufferSize - 1 characters are used.
inline constexpr int kSerialBufferSize = 50;

class UsbDriver {
 public:
  virtual ~UsbDriver() = default;

  // Number of attached devices (flags kListNumberOnly).
  virtual UsbStatus ListDeviceCount(std::uint32_t flags, int& count) = 0;
  // Serial number of device index, NUL-terminated in a kSerialBufferSize-byte buffer
  // (flags kListByIndex | kListSerialNumber).
  virtual UsbStatus ListDeviceSerial(int index, char* buffer, std::uint32_t flags) = 0;
  // Opens the device with that serial number (flags kOpenBySerialNumber).
  virtual UsbStatus OpenEx(const char* serial, std::uint32_t flags, UsbHandle& handle) = 0;

  virtual UsbStatus SetBaudRate(UsbHandle h, std::uint32_t baud) = 0;
  virtual UsbStatus SetDataCharacteristics(UsbHandle h, int bits, int stopBits, int parity) = 0;
  virtual UsbStatus SetFlowControl(UsbHandle h, int flow, std::uint8_t xon, std::uint8_t xoff) = 0;
  // A read returns after readMs with what has arrived (or as soon as all it asked for has).
  virtual UsbStatus SetTimeouts(UsbHandle h, std::uint32_t readMs, std::uint32_t writeMs) = 0;
  virtual UsbStatus SetChars(UsbHandle h, std::uint8_t eventChar, bool eventEnabled, std::uint8_t errorChar,
                             bool errorEnabled) = 0;
  // Raising and then dropping DTR resets the instrument.
  virtual UsbStatus SetDtr(UsbHandle h) = 0;
  virtual UsbStatus ClrDtr(UsbHandle h) = 0;
  // Discards pending input (kPurgeRx) or output (kPurgeTx).
  virtual UsbStatus Purge(UsbHandle h, std::uint32_t mask) = 0;
  // Bytes waiting to be read; the link only uses the status (the device still answers).
  virtual UsbStatus GetQueueStatus(UsbHandle h, std::uint32_t& rxBytes) = 0;
  virtual UsbStatus Write(UsbHandle h, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& written) = 0;
  // Waits until count bytes have arrived or the read timeout has passed; received may be 0.
  virtual UsbStatus Read(UsbHandle h, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) = 0;
  // Re-enumerates the device.
  virtual UsbStatus CyclePort(UsbHandle h) = 0;
  // Releases the handle.
  virtual UsbStatus Close(UsbHandle h) = 0;
};

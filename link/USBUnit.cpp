/*
 * Drives the instrument over a USB serial driver. FindInstrument opens a device by serial number,
 * ConfigureLink sets 115200 baud, 8N1, no flow control and the timeouts, ResetInstrument pulses
 * DTR and waits for an "R", and TestInstrumentReady expects "ER" in reply to "E".
 * ConnectInstrument chains these steps, trying the link already open before rebuilding it from
 * scratch. Commands and data-set transfers share the file-level handle and one output and one
 * input buffer of kLinkBufferSize bytes. RequestDataSet fetches a data set in blocks of 204
 * fields, and CheckDataSet and DecodeDataSet turn the collected text into RawShot.
 */
#include "USBUnit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "LinkClock.h"
#include "UsbDriverFactory.h"
#include "UserInterface.h"

bool LinkConfigured = false;
bool InstrumentReady = false;
int ReadTimeout = 0;
int WriteTimeout = 0;
int DeviceCount = 0;
std::string SelectedSerial;

std::string DataSetText;
bool DataSetOK = false;
bool TransferFailed = false;
bool EmptyReadSeen = false;
std::uint32_t PreviousFailedSum = 0;
bool PreviousFailedSumHeld = false;
std::string FirmwareText;
int FirmwareNumber = 0;
int ZeroOffsetA = 0;
int ZeroOffsetB = 0;

namespace {

constexpr std::uint32_t kBaudRate = 115200;
// How long ResetInstrument polls for the 'R' after clearing DTR, in milliseconds: 15 s.
constexpr int kResetWaitMs = 15000;
constexpr int kFieldsPerBlock = 204;
constexpr int kMaxSeparators = 816;  // 817 fields: enough to see that there are too many
// A block read ends on the 11th empty read in a row; an empty read resets nothing else.
constexpr int kMaxEmptyReads = 10;
constexpr std::uint32_t kSerialFlags = kListByIndex | kListSerialNumber;

// Every write goes through outBuffer, which is zero-filled first; every read lands in inBuffer and
// is copied out with GetInBufferText.
std::array<std::uint8_t, kLinkBufferSize> outBuffer{};
std::array<std::uint8_t, kLinkBufferSize> inBuffer{};
// kNoUsbHandle whenever no device is open; every driver call in this file passes this handle.
UsbHandle handle = kNoUsbHandle;
bool insidePump = false;

// Lets the window handle its messages; a link call from in there is refused.
void Pump() {
  // The previous value is restored rather than cleared, so a nested Pump leaves the outer wait
  // still marked as inside a pump.
  bool was = insidePump;
  insidePump = true;
  UI().ProcessMessages();
  insidePump = was;
}
bool Reentered() {
  return insidePump;
}

// Every wait compares differences of these ticks against millisecond spans.
std::int64_t Ticks() {
  return Clock().TickCount();
}

UsbStatus ReadInput(std::uint32_t& received) {
  received = 0;
  UsbStatus s = Driver().Read(handle, inBuffer.data(), kLinkBufferSize, received);
  // The driver's count is capped at the buffer size, so a larger report can never make
  // GetInBufferText copy past inBuffer.
  received = std::min<std::uint32_t>(received, kLinkBufferSize);
  return s;
}

UsbStatus WriteOutput(std::string_view text, std::uint32_t& written) {
  written = 0;
  // A text longer than the buffer never reaches the driver; callers see it as an ordinary failed
  // write.
  if (!FillOutBuffer(text)) return kUsbInvalidParameter;
  return Driver().Write(handle, outBuffer.data(), static_cast<std::uint32_t>(text.size()), written);
}

void CloseDevice(bool cycle) {
  // During a pump or after an abort this does nothing at all: the flags, the handle and
  // LinkErrorCode stay as they are.
  if (Reentered() || AbortRequested) return;
  DeviceOpen = false;
  LinkConfigured = false;
  InstrumentReady = false;
  if (handle == kNoUsbHandle) return;
  // The port is cycled before the close, and the close is attempted even when cycling fails. The
  // handle is dropped in any case, so a failed close is not retried.
  UsbStatus cycled = cycle ? Driver().CyclePort(handle) : kUsbOk;
  UsbStatus closed = Driver().Close(handle);
  handle = kNoUsbHandle;
  if (cycled != kUsbOk || closed != kUsbOk) LinkErrorCode = kLinkCloseFailed;
}

}  // namespace

// DeviceOpen, LinkErrorCode, AbortRequested and the settings are left as they are.
void ResetLinkState() {
  handle = kNoUsbHandle;
  insidePump = false;
  outBuffer.fill(0);
  inBuffer.fill(0);
  LinkConfigured = InstrumentReady = false;
  ReadTimeout = WriteTimeout = 0;
  DeviceCount = 0;
  SelectedSerial.clear();
  DataSetText.clear();
  DataSetOK = TransferFailed = EmptyReadSeen = false;
  PreviousFailedSum = 0;
  PreviousFailedSumHeld = false;
  FirmwareText.clear();
  FirmwareNumber = 0;
  ZeroOffsetA = ZeroOffsetB = 0;
}

bool InsideLinkWait() {
  return insidePump;
}

// ---- Buffers, reads and writes ----

bool FillOutBuffer(std::string_view text) {
  // The buffer is cleared before the size check, so a refused text also leaves it empty.
  outBuffer.fill(0);
  if (text.size() > outBuffer.size()) return false;
  std::memcpy(outBuffer.data(), text.data(), text.size());
  return true;
}

std::string GetInBufferText(std::uint32_t n) {
  n = std::min<std::uint32_t>(n, kLinkBufferSize);
  return std::string(reinterpret_cast<const char*>(inBuffer.data()), n);
}

void LinkDelay(int ms) {
  std::int64_t start = Ticks();
  // Returns after at least ms ticks, or as soon as an abort is seen after a pump.
  while (Ticks() - start < ms) {
    Pump();
    if (AbortRequested) return;
    Clock().Idle();
  }
}

std::string ReadUntil(int ms, std::string_view expected) {
  if (Reentered()) return {};
  std::string text;
  std::int64_t start = Ticks();
  // The body always runs at least once, so ms 0 still makes one read.
  do {
    Pump();
    if (AbortRequested) break;
    std::uint32_t n = 0;
    // A failed read discards everything gathered so far and returns an empty text.
    if (ReadInput(n) != kUsbOk) {
      LinkErrorCode = kLinkReadFailed;
      text.clear();
      break;
    }
    if (n > 0) {
      text += GetInBufferText(n);
      // Only an exact match ends the wait early. Extra bytes run on to the timeout and the whole
      // text is returned; for example, "7R" in answer to an expected "7" comes back as "7R".
      if (text == expected) break;
    }
  } while (Ticks() - start < ms);
  return text;
}

bool WriteLinkText(std::string_view text) {
  if (Reentered()) return false;
  std::uint32_t written = 0;
  if (WriteOutput(text, written) != kUsbOk) {
    LinkErrorCode = kLinkWriteFailed;
    return false;
  }
  return true;
}

bool WriteLinkByte(std::uint8_t b) {
  if (Reentered()) return false;
  std::uint32_t written = 0;
  // The byte goes out raw, so any option 0..255 is one byte on the wire.
  char c = static_cast<char>(b);
  if (WriteOutput(std::string_view(&c, 1), written) != kUsbOk) {
    LinkErrorCode = kLinkOptionWriteFailed;
    return false;
  }
  return true;
}

bool PurgeLinkInput() {
  if (Reentered()) return false;
  if (Driver().Purge(handle, kPurgeRx) != kUsbOk) {
    LinkErrorCode = kLinkPurgeInFailed;
    return false;
  }
  return true;
}

bool PurgeLinkOutput() {
  if (Reentered()) return false;
  if (Driver().Purge(handle, kPurgeTx) != kUsbOk) {
    LinkErrorCode = kLinkPurgeOutFailed;
    return false;
  }
  return true;
}

void SetLinkTimeouts(int readMs) {
  if (Reentered()) return;
  // ReadTimeout is not updated here, so a later ConfigureLink still applies its own value. For
  // example, ReadTimeoutLong + 50 = 2050 is sent as 2000.
  readMs = std::clamp(readMs, 50, 2000);
  WriteTimeout = std::clamp(WriteTimeout, 50, 2000);
  if (Driver().SetTimeouts(handle, static_cast<std::uint32_t>(readMs),
                           static_cast<std::uint32_t>(WriteTimeout)) != kUsbOk)
    LinkErrorCode = kLinkConfigFailed;
}

// ---- Link management ----

void FindInstrument() {
  if (Reentered() || AbortRequested) return;
  DeviceOpen = LinkConfigured = InstrumentReady = false;
  DeviceCount = 0;
  if (handle != kNoUsbHandle) {  // never lose a handle: a search starts from a closed link
    Driver().Close(handle);
    handle = kNoUsbHandle;
  }

  int count = 0;
  if (Driver().ListDeviceCount(kListNumberOnly, count) != kUsbOk) {
    LinkErrorCode = kLinkCountFailed;
    return;
  }
  DeviceCount = count;
  if (count <= 0) {
    LinkErrorCode = kLinkNoDevice;
    return;
  }

  // A serial number that cannot be read sets kLinkSerialFailed and the search moves on to the next
  // index; the last byte is forced to NUL so an unterminated serial cannot run past the buffer.
  auto serialOf = [](int index, std::string& serial) {
    char buffer[kSerialBufferSize] = {};
    if (Driver().ListDeviceSerial(index, buffer, kSerialFlags) != kUsbOk) {
      LinkErrorCode = kLinkSerialFailed;
      return false;
    }
    buffer[kSerialBufferSize - 1] = '\0';
    serial = buffer;
    return true;
  };

  std::string chosen;
  bool found = false;
  const std::string preferred = Settings.TQXDeviceSN;
  // A preferred serial number shorter than three characters is ignored, and the first readable
  // device is used.
  if (preferred.size() >= 3) {
    for (int i = 0; i < count && !found; ++i) {
      std::string serial;
      if (serialOf(i, serial) && serial == preferred) {
        chosen = serial;
        found = true;
      }
    }
    if (!found) {
      std::string text = "Could not find the preferred Quellon S/N of " + preferred +
                         "\r\nClick OK to use any other Quellon that's connected.";
      // Cancel leaves the device unopened with code 14. OK falls through to the search for any
      // device below.
      if (UI().ShowMessage(text, MsgKind::Error, MsgButtons::OkCancel) != MsgResult::Ok) {
        LinkErrorCode = kLinkSerialDeclined;
        return;
      }
    }
  }
  // Skipped once the preferred device has been found. Otherwise the first index whose serial
  // number can be read wins.
  for (int i = 0; i < count && !found; ++i) {
    std::string serial;
    if (serialOf(i, serial)) {
      chosen = serial;
      found = true;
    }
  }
  // Nothing was readable: DeviceOpen stays false and LinkErrorCode keeps kLinkSerialFailed.
  if (!found) return;

  UsbHandle h = kNoUsbHandle;
  // A call that reports success but returns no handle is treated as a failed open too.
  if (Driver().OpenEx(chosen.c_str(), kOpenBySerialNumber, h) != kUsbOk || h == kNoUsbHandle) {
    LinkErrorCode = kLinkOpenFailed;
    return;
  }
  handle = h;
  DeviceOpen = true;
  SelectedSerial = chosen;
}

void ConfigureLink() {
  if (Reentered() || AbortRequested) return;
  LinkConfigured = InstrumentReady = false;
  if (!DeviceOpen) return;
  ReadTimeout = std::clamp(ReadTimeout, 50, 2000);
  WriteTimeout = std::clamp(WriteTimeout, 50, 2000);
  UsbDriver& d = Driver();
  // Each step runs only if the one before it succeeded, with a pump in between. Any failure leaves
  // LinkConfigured false and sets code 5.
  bool ok = d.SetBaudRate(handle, kBaudRate) == kUsbOk;
  if (ok) {
    Pump();
    ok = d.SetDataCharacteristics(handle, kBits8, kStopBits1, kParityNone) == kUsbOk;
  }
  if (ok) {
    Pump();
    ok = d.SetFlowControl(handle, kFlowNone, kXon, kXoff) == kUsbOk;
  }
  if (ok) {
    Pump();
    ok = d.SetTimeouts(handle, static_cast<std::uint32_t>(ReadTimeout),
                       static_cast<std::uint32_t>(WriteTimeout)) == kUsbOk;
  }
  if (ok) {
    Pump();
    // No event or error characters are enabled.
    ok = d.SetChars(handle, 0, false, 0, false) == kUsbOk;
  }
  if (ok) {
    LinkConfigured = true;
  } else {
    LinkErrorCode = kLinkConfigFailed;
  }
}

bool ResetInstrument() {
  if (Reentered() || AbortRequested) return false;
  // DTR is held for 20 ms and then cleared, and the reset counts as done only once an 'R' arrives
  // within kResetWaitMs.
  if (Driver().SetDtr(handle) != kUsbOk) {
    LinkErrorCode = kLinkSetResetFailed;
    return false;
  }
  LinkDelay(20);
  if (Driver().ClrDtr(handle) != kUsbOk) {
    LinkErrorCode = kLinkClearResetFailed;
    return false;
  }
  std::int64_t start = Ticks();
  while (Ticks() - start < kResetWaitMs) {
    Pump();
    if (AbortRequested) return false;
    std::uint32_t n = 0;
    if (ReadInput(n) != kUsbOk) {
      LinkErrorCode = kLinkResetReadFailed;
      return false;
    }
    // Only the text of one read is searched.
    if (n > 0 && GetInBufferText(n).find('R') != std::string::npos) return true;
  }
  LinkErrorCode = kLinkResetTimeout;
  return false;
}

bool TestInstrumentReady() {
  if (Reentered() || AbortRequested) return false;
  InstrumentReady = false;
  std::uint32_t n = 0;
  if (ReadInput(n) != kUsbOk) {  // drains what is pending
    LinkErrorCode = kLinkReadyReadFailed;
    return false;
  }
  std::uint32_t written = 0;
  if (WriteOutput("E", written) != kUsbOk || written != 1) {
    // A write that reports success without the byte is a failed write too.
    LinkErrorCode = kLinkReadyWriteFailed;
    return false;
  }
  // The reply must be exactly "ER" within 600 ms; anything else, longer text included, is "not
  // ready".
  std::string reply = ReadUntil(600, "ER");
  if (AbortRequested) return false;
  if (reply != "ER") {
    LinkErrorCode = kLinkNotReady;
    return false;
  }
  InstrumentReady = true;
  return true;
}

void CloseInstrument() {
  CloseDevice(true);
}
void CloseInstrumentNoCycle() {
  CloseDevice(false);
}

bool CheckLinkAlive() {
  if (Reentered() || AbortRequested) return false;
  std::uint32_t rx = 0;
  if (Driver().GetQueueStatus(handle, rx) != kUsbOk) {
    LinkErrorCode = kLinkStatusFailed;
    return false;
  }
  return true;
}

bool ConnectInstrument() {
  if (Reentered() || AbortRequested) return false;
  LinkErrorCode = kLinkOk;
  // The settings are clamped in place, so stored out-of-range values are corrected for later
  // requests too.
  Settings.ReadTimeoutLong = std::clamp(Settings.ReadTimeoutLong, 200, 2000);
  Settings.ReadTimeoutShort = std::clamp(Settings.ReadTimeoutShort, 60, 600);
  ReadTimeout = Settings.ReadTimeoutShort;
  WriteTimeout = 50;

  bool ready = false;
  // Fast path for a link that is already open and configured: test it, and on failure reset and
  // test once more. A failure after that clears DeviceOpen so the rebuild below runs.
  if (DeviceOpen && LinkConfigured) {
    ready = TestInstrumentReady();
    if (!ready && !AbortRequested) {
      LinkDelay(20);
      if (ResetInstrument()) ready = TestInstrumentReady();
    }
    if (!ready) DeviceOpen = false;
  }
  // The assignment makes this return false.
  if (AbortRequested) return InstrumentReady = false;
  if (DeviceOpen && LinkConfigured && ready) return InstrumentReady = true;

  // Reconnect from scratch.
  ready = false;
  // Rebuilding starts with a port cycle and close. The 20 ms pauses separate each driver step that
  // follows.
  CloseInstrument();
  LinkDelay(20);
  FindInstrument();
  if (DeviceOpen && !AbortRequested) {
    LinkDelay(20);
    ConfigureLink();
  }
  if (DeviceOpen && LinkConfigured && !AbortRequested) {
    LinkDelay(20);
    if (ResetInstrument()) ready = TestInstrumentReady();
  }
  InstrumentReady = DeviceOpen && LinkConfigured && ready && !AbortRequested;
  return InstrumentReady;
}

// ---- Commands ----

int SendInstrumentCommand(std::string_view letter, std::uint8_t option) {
  // Refused inside a pump without touching LinkErrorCode. Both directions are purged so that stale
  // bytes cannot pass for an acknowledgement.
  if (Reentered()) return kLinkNoAcknowledge;
  DataWaiting = false;
  LinkErrorCode = kLinkOk;
  PurgeLinkOutput();
  LinkDelay(20);
  PurgeLinkInput();
  LinkDelay(20);

  const std::string l(letter);
  // The letter must come back alone, then the option byte must come back as its decimal digits:
  // option 25 expects "25". A reply of "25R" sets DataWaiting but still returns code 29.
  if (l == "A" || l == "B" || l == "G" || l == "P") {
    if (!WriteLinkText(l)) return LinkErrorCode;
    if (ReadUntil(300, l) != l) return LinkErrorCode = kLinkNoAcknowledge;
    if (!WriteLinkByte(option)) return LinkErrorCode;
    std::string digits = std::to_string(option);
    std::string reply = ReadUntil(300, digits);
    if (reply != digits) {
      if (reply == digits + "R") DataWaiting = true;
      LinkErrorCode = kLinkNoOptionAcknowledge;
    }
  } else if (l == "T" || l == "V") {
    if (!WriteLinkText(l)) return LinkErrorCode;
    std::string reply = ReadUntil(300, l);
    if (reply != l) {
      if (reply == l + "R") DataWaiting = true;
      LinkErrorCode = kLinkNoAcknowledge;
    }
  } else if (l == "C" || l == "F") {
    if (!WriteLinkText(l)) return LinkErrorCode;
    if (ReadUntil(300, l + "R") != l + "R") LinkErrorCode = kLinkNoAcknowledge;
  } else if (l == "X") {
    // "X" waits up to a full second for a bare "R".
    if (!WriteLinkText(l)) return LinkErrorCode;
    if (ReadUntil(1000, "R") != "R") LinkErrorCode = kLinkNoAcknowledge;
  }
  // A letter outside these groups sends nothing and returns kLinkOk, unless one of the purges
  // failed.
  return LinkErrorCode;
}

// ---- The data set ----

void RequestDataSet() {
  if (Reentered()) return;
  // The held sum is cleared so that "the same sum twice" only matches transfers within this one
  // request.
  PreviousFailedSumHeld = false;
  PreviousFailedSum = 0;
  LinkErrorCode = kLinkOk;
  SetLinkTimeouts(Settings.ReadTimeoutLong);
  TransferDataSet();
  if (AbortRequested) return;
  // After a failed check or a slow first transfer, the retries get 50 ms more read time, still
  // capped at 2000 ms.
  if ((!DataSetOK || EmptyReadSeen) && !TransferFailed) SetLinkTimeouts(Settings.ReadTimeoutLong + 50);
  // Up to two more transfers, made only while the check keeps failing and no transfer has failed.
  for (int repeat = 0; repeat < 2 && !DataSetOK && !TransferFailed; ++repeat) {
    TransferDataSet();
    if (AbortRequested) return;
  }
  SetLinkTimeouts(Settings.ReadTimeoutShort);
}

void TransferDataSet() {
  if (Reentered() || AbortRequested) return;
  LinkErrorCode = kLinkOk;
  EmptyReadSeen = false;
  TransferFailed = false;
  DataSetText.clear();

  auto fail = [](int code) {
    LinkErrorCode = code;
    TransferFailed = true;
  };
  std::uint32_t written = 0;
  // The first request is "D" plus 50 'N' (51 bytes); each later block is asked for with 51 'N'. A
  // failure here only sets TransferFailed, so the loop is skipped but CheckDataSet still runs.
  if (WriteOutput("D" + std::string(50, 'N'), written) != kUsbOk || written != 51)
    fail(kLinkFirstRequestFailed);

  int collected = 0;  // separators of the blocks taken
  while (!TransferFailed) {
    Pump();
    if (AbortRequested) {
      fail(kLinkAborted);
      break;
    }
    std::string block;
    int separators = 0;
    int emptyReads = 0;
    bool ended = false;  // the block ends with "Z": the data set is complete
    while (!TransferFailed) {
      std::uint32_t n = 0;
      if (ReadInput(n) != kUsbOk) {
        fail(kLinkDataReadFailed);
        break;
      }
      if (n == 0) {
        ++emptyReads;
        EmptyReadSeen = true;
        Pump();
        if (AbortRequested) {
          fail(kLinkAborted);
          break;
        }
        if (emptyReads > kMaxEmptyReads) break;
        continue;
      }
      emptyReads = 0;
      std::string bytes = GetInBufferText(n);
      block += bytes;
      // Separators are counted per chunk read, so one chunk can push a block past 204.
      separators += static_cast<int>(std::count(bytes.begin(), bytes.end(), ','));
      if (!block.empty() && block.back() == 'Z') {
        ended = true;
        break;
      }
      // No block is longer than its 204 fields can be, and no data set has more than 816.
      if (separators >= kFieldsPerBlock || block.size() > kLinkBufferSize) break;
    }
    if (TransferFailed) break;
    if (ended) {
      // The "Z" completes the transfer whatever the block holds; a garbled one fails the check
      // and is fetched again.
      DataSetText += block;
      break;
    }
    // Example: after three full blocks, collected is 612. A fourth block without "Z" reaching 204
    // makes 816, which is allowed. Any separator in a fifth block exceeds 816 and fails with 21.
    if (separators > kFieldsPerBlock || collected + separators > kMaxSeparators ||
        block.size() > kLinkBufferSize) {
      fail(kLinkTooManyFields);
    } else if (separators == kFieldsPerBlock) {
      DataSetText += block;
      collected += separators;
      Pump();
      if (WriteOutput(std::string(51, 'N'), written) != kUsbOk) {
        fail(kLinkBlockRequestFailed);
      } else if (written != 51) {
        fail(kLinkBlockRequestShort);
      }
    } else {
      // The block ended short, after empty reads, without a "Z".
      fail(kLinkNoData);
    }
  }
  // Runs after every transfer that got under way, failed or not, so the closing "Z" goes out each
  // time.
  CheckDataSet();
}

void CheckDataSet() {
  if (Reentered()) return;
  std::uint32_t written = 0;
  // A failed end write sets code 15 but does not change whether the set is accepted.
  if (WriteOutput("Z", written) != kUsbOk || written != 1) LinkErrorCode = kLinkEndWriteFailed;

  std::vector<std::string> fields;
  SplitText(DataSetText, ',', fields);
  DataSetOK = false;
  if (!TransferFailed && !fields.empty()) {
    DataSetCheck check = CheckDataSetFields(fields);
    if (check.ok) {
      DataSetOK = true;
    } else if (check.summed) {
      // The same text twice in one request is taken as it is.
      if (!PreviousFailedSumHeld) {
        PreviousFailedSumHeld = true;
        PreviousFailedSum = check.sum;
      } else if (PreviousFailedSum == check.sum) {
        DataSetOK = true;
      }
    }
  }
  DecodeDataSet();
}

void DecodeDataSet() {
  // Cleared first, so a rejected set leaves an all-zero record rather than the previous shot.
  RawShot = TRawShotRecord{};
  std::vector<std::string> fields;
  SplitText(DataSetText, ',', fields);
  if (!DataSetOK || fields.size() != 816) {
    // A failed transfer keeps its own code; only a set that failed its check gets 23.
    if (!TransferFailed) LinkErrorCode = kLinkBadChecksum;
    return;
  }
  FirmwareText = FirmwareTextOf(fields[813]);
  // A firmware field that is not a number gives FirmwareNumber 0.
  FirmwareNumber = DataSetFieldValue(fields[813]);
  DecodeInputs in;
  // The zero offsets come from the last live pressure picture and are applied by the decoder.
  in.pressure = MeasurementFlags.EquipPressXducers;
  in.zeroOffsetA = ZeroOffsetA;
  in.zeroOffsetB = ZeroOffsetB;
  in.burstMaxRate = Settings.BurstMaxExpRate;
  RawShot = DecodeDataSetFields(fields, in);
}

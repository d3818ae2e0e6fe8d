// An instrument simulated in-process behind the driver interface. It speaks the protocol byte
// for byte from the instrument's side: the echo or acknowledgement of every command letter,
// the "R" after a DTR reset, "ER" to the ready test, arming and the "R" that announces a shot,
// the data set in blocks of 204 fields released by the "N" requests, "Z", live pressure sets for
// "C", the "F" test pattern, and bursts. It always holds a data set: after a reset an empty shot. Its bytes
// arrive as at 115200 baud, on the clock it is given; a read lasts its read timeout, so on a fake clock a
// test runs in milliseconds.
//
// It can be told to misbehave (faults below), and with autoFire it fires a plausible shot a few
// seconds after every arming, so the program can be used without an instrument: a shot on the
// range it is armed for when it is told how to make one (SimulatorOptions::shots), else on a
// range of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "LinkClock.h"
#include "SimulatedShot.h"
#include "UsbDriver.h"

enum class UsbOp {
  ListCount,
  ListSerial,
  Open,
  BaudRate,
  DataCharacteristics,
  FlowControl,
  Timeouts,
  Chars,
  SetDtr,
  ClrDtr,
  Purge,
  QueueStatus,
  Write,
  Read,
  CyclePort,
  Close
};

// A driver call made to fail, or to succeed with another byte count.
struct InjectedFault {
  UsbStatus status = kUsbIoError;
  std::uint32_t count = 0;  // bytes written or received reported with it
};

enum class ChecksumFault {
  None,
  Once,     // the first transfer of a data set carries a wrong checksum
  Always,   // every transfer carries the same wrong checksum
  Varying,  // every transfer is garbled differently, its checksum wrong
};

struct SimulatorOptions {
  std::vector<std::string> serials = {"QL4711"};
  bool autoFire = false;  // fire a plausible shot fireDelayMs after each arming
  int fireDelayMs = 3000;
  // The shot it fires by itself when armed with a letter and option byte (for "B" the burst that
  // "X" ends); asked at the arming. Empty: PlausibleShot on the simulator's own range.
  ShotSource shots;
  int resetDelayMs = 400;  // the answer comes this long after DTR drops; negative: never
  std::string firmware = "102";
  bool wireTiming = true;                      // bytes take their time at the baud rate
  int liveBaselineA = 41, liveBaselineB = 37;  // counts of the live pressure sets and of the
                                               // empty shot held after a reset
  unsigned seed = 1;                           // of the generator its shots and noise come from
};

// The seed of an instrument that stands in for the real one for a whole run (the simulator
// backend, or one behind a USB stand-in): QUELLON_SIMULATOR_SEED when it holds a whole number
// from 0 to 4294967295, for tests that need the same shots at every start; else one drawn anew at
// each call, so that two starts shoot differently (another value is told on stderr and ignored).
unsigned SimulatorSeed();

struct SimulatorFaults {
  bool unplugged = false;           // no device listed; calls on an open handle fail
  bool silent = false;              // never answers anything
  bool ignoreDataRequests = false;  // stays silent on "D", as if it held no data set
  ChecksumFault checksum = ChecksumFault::None;
  int fieldCountChange = 0;          // -1: 815 fields, +1: 817 fields
  bool extraSeparator = false;       // the first block carries 205 separators
  int lastBlockExtraSeparators = 0;  // the last block ("...Z") carries so many more separators
  int garbledCopies = 1;             // in this many transfers of a data set (then it is clean)
  int splitBlock = -1;               // this block (0..3) arrives in two parts
  int splitGapMs = 250;              // between the two parts
  std::string resetAnswer = "R";     // what the instrument says after a reset
  // Replies in place of the instrument's own, by command letter ("X", "E", "A", ...), or by
  // letter and "#" for the answer to an option byte ("A#").
  std::map<std::string, std::string> replies;
  // Consulted on every driver call with the call and its bytes (a write's data, a serial
  // number, a device index as text); a fault it returns is what the call does.
  std::function<std::optional<InjectedFault>(UsbOp, std::string_view)> inject;
};

class SimulatedInstrument : public UsbDriver {
 public:
  explicit SimulatedInstrument(LinkClock& clock, SimulatorOptions options = {});

  SimulatorOptions options;
  SimulatorFaults faults;

  // The shot the next arming fires, fireDelayMs later ("B": the burst that "X" ends).
  void PlanShot(const SimulatedShot& shot);
  // A shot happens now: its data set (of the armed letter, else of shot.kind) waits and "R" is sent.
  void FireNow(const SimulatedShot& shot);
  // The waiting data set, exactly these fields.
  void SetDataSet(std::vector<std::string> fields);
  // Sends unsolicited bytes, now or afterMs later.
  void Send(std::string_view text, int afterMs = 0);

  // What the host did.
  std::string written;          // every byte it wrote, in order
  int transfers = 0;            // "D" requests served
  int resets = 0;               // DTR resets
  int cycles = 0;               // port cycles
  std::uint64_t bytesSent = 0;  // bytes the instrument sent
  std::uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
  std::uint32_t baudRate = 0;
  bool configured = false;  // data characteristics, flow control and chars as the link sets them
  bool isOpen() const { return openHandle_ != kNoUsbHandle; }
  bool armed() const { return armed_; }
  char armedLetter() const { return armedLetter_; }
  int armedOption() const { return armedOption_; }
  bool dataWaiting() const { return dataWaiting_; }

  // The instrument's side of its serial line, for a chip model that carries the bytes itself
  // (the driver calls above stand for the whole chip and its driver). Times are on the clock
  // the instrument was given.
  // Bytes that have come down the line by t (timed events up to t have happened).
  std::size_t ArrivedAt(std::int64_t t);
  // When the first k bytes not yet taken will have arrived: their arrival time when they are
  // on the way, else the time of the next timed event that may send more, else never (INT64_MAX).
  std::int64_t WhenArrived(std::size_t k) const;
  // Takes n arrived bytes (ArrivedAt says how many there are).
  void TakeArrived(std::uint8_t* out, std::size_t n) { Take(out, n); }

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
  struct Chunk {
    std::string bytes;
    std::int64_t start;  // ns; byte i arrives at start + (i + 1) * byte time
    std::size_t taken = 0;
  };

  std::optional<InjectedFault> Injected(UsbOp op, std::string_view bytes);
  UsbStatus CheckHandle(UsbHandle h) const;
  std::int64_t ByteNs() const;
  std::int64_t Arrival(const Chunk& c, std::size_t i) const;
  // Queues bytes sent from time t on (after what is already on the wire).
  void EmitAt(std::string_view text, std::int64_t t);
  void Reply(const std::string& key, const std::string& text, std::int64_t t);
  // Lets timed events (the reset answer, a planned shot) happen up to time t.
  void RunUntil(std::int64_t t);
  std::size_t ArrivedBy(std::int64_t t) const;
  void Take(std::uint8_t* out, std::size_t n);
  void DropArrived(std::int64_t t);

  void Receive(std::uint8_t byte, std::int64_t t);
  void Arm(char letter, int option, std::int64_t t);
  void Fire(const SimulatedShot& shot, char kind, std::int64_t t);
  void StartTransfer(std::int64_t t);
  void ReleaseBlocks(std::int64_t t);
  void ResetInstrument(std::int64_t t);
  void HoldResetDataSet();
  SimulatedShot ShotFor(char letter, int option);

  LinkClock& clock_;
  std::mt19937 random_;
  UsbHandle openHandle_ = kNoUsbHandle;
  UsbHandle nextHandle_ = 1;
  bool dtr_ = false;

  std::deque<Chunk> out_;
  std::int64_t wireFreeAt_ = 0;  // when the last queued byte has arrived
  std::optional<std::int64_t> resetAnswerAt_;

  bool armed_ = false;
  char armedLetter_ = 0;
  int armedOption_ = 0;
  char pendingOption_ = 0;  // letter waiting for its option byte
  std::deque<SimulatedShot> planned_;
  std::optional<std::int64_t> fireAt_;
  std::optional<SimulatedShot> fireShot_;

  std::vector<std::string> data_;
  bool dataWaiting_ = false;
  int transfersOfData_ = 0;  // transfers of the current data set

  bool transferring_ = false;
  std::vector<std::string> blocks_;
  std::size_t blocksReleased_ = 0;
  int flowChars_ = 0;
};

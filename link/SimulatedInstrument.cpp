/*
 * Simulates the instrument behind the USB driver calls. Each byte the host writes reaches Receive
 * at the time it would arrive on the wire. The replies it provokes are queued as timed chunks in
 * out_. Read, GetQueueStatus and the chip-side ArrivedAt, WhenArrived and TakeArrived report from
 * that queue by comparing each byte's arrival time with the clock. Two timed events, the reset
 * answer after DTR drops and the firing of an armed shot, sit in resetAnswerAt_ and fireAt_ and
 * happen only when RunUntil reaches their time, so entry points run time forward before looking at
 * the queue. Calls that take a handle consult faults.inject before checking it, so an injected
 * fault wins over a bad handle.
 */
#include "SimulatedInstrument.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// Byte timing uses this rate until the host sets one with SetBaudRate.
constexpr std::uint32_t kDefaultBaud = 115200;
// Nanoseconds per millisecond; every simulated time here is in nanoseconds on the LinkClock.
constexpr std::int64_t kMsNs = 1'000'000;
}  // namespace

// std::from_chars accepts only plain decimal digits within uint32_t range. The check that it
// consumed the whole string also rejects trailing text such as "12x". So values like "-1", " 7" or
// "4294967296" fall through to a drawn seed after the warning.
unsigned SimulatorSeed() {
  if (const char* text = std::getenv("QUELLON_SIMULATOR_SEED"); text && *text) {
    const char* end = text + std::strlen(text);
    std::uint32_t seed = 0;
    const auto [at, error] = std::from_chars(text, end, seed);
    if (error == std::errc() && at == end) return seed;
    std::fprintf(stderr,
                 "QUELLON_SIMULATOR_SEED \"%s\" is not a whole number from 0 to 4294967295; the simulator "
                 "draws its seed\n",
                 text);
  }
  // std::random_device may throw when no entropy source is available, hence the fallback.
  try {
    return std::random_device()();
  } catch (const std::exception&) {
    // No source of randomness: the time of the start serves.
    const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
    // Folds the high half of the tick count into the low half, so it still varies the seed after
    // the cast to unsigned.
    return static_cast<unsigned>(ns ^ (ns >> 32));
  }
}

// random_ is seeded from options.seed after options has been moved in. This works because options
// is declared before random_, and members initialise in declaration order.
SimulatedInstrument::SimulatedInstrument(LinkClock& clock, SimulatorOptions opts)
    : options(std::move(opts)), clock_(clock), random_(options.seed) {
  HoldResetDataSet();
}

// dataWaiting_ stays false, so "T" and "V" arm instead of answering "R". Zeroing transfersOfData_
// lets ChecksumFault::Once and garbledCopies apply again to the first transfer of this set.
void SimulatedInstrument::HoldResetDataSet() {
  data_ = ResetDataSet(options.liveBaselineA, options.liveBaselineB, options.firmware);
  dataWaiting_ = false;  // held, but no shot announced it
  transfersOfData_ = 0;
}

// random_ is shared with the live pressure noise, so the shots drawn depend on how many "C" sets
// came before.
SimulatedShot SimulatedInstrument::ShotFor(char letter, int option) {
  if (options.shots) return options.shots(letter, option, random_);
  return PlausibleShot(letter, random_, option);
}

std::optional<InjectedFault> SimulatedInstrument::Injected(UsbOp op, std::string_view bytes) {
  if (!faults.inject) return std::nullopt;
  return faults.inject(op, bytes);
}

// A handle is valid only while it is the open one. Unplugging keeps it matching but fails every
// call on it.
UsbStatus SimulatedInstrument::CheckHandle(UsbHandle h) const {
  if (h == kNoUsbHandle || h != openHandle_) return kUsbInvalidHandle;
  if (faults.unplugged) return kUsbIoError;
  return kUsbOk;
}

// At the default 115200 baud this is 10,000,000,000 / 115200 = 86805 ns per byte after integer
// division. With wireTiming off, bytes arrive the instant they are queued.
std::int64_t SimulatedInstrument::ByteNs() const {
  if (!options.wireTiming) return 0;
  std::uint32_t baud = baudRate ? baudRate : kDefaultBaud;
  return 10'000'000'000LL / baud;  // start bit, 8 data bits, stop bit
}

// A byte counts as arrived only once its stop bit is in, hence i + 1. Byte 0 of a chunk starting
// at 0 arrives at 86805 ns.
std::int64_t SimulatedInstrument::Arrival(const Chunk& c, std::size_t i) const {
  return c.start + static_cast<std::int64_t>(i + 1) * ByteNs();
}

// Chunks never overlap on the wire. For example, if a 3-byte chunk ends at 300000 ns, an "R"
// emitted at 100000 ns starts at 300000 ns. bytesSent counts what is queued, even if a reset or
// port cycle later clears it.
void SimulatedInstrument::EmitAt(std::string_view text, std::int64_t t) {
  if (faults.silent || text.empty()) return;
  std::int64_t start = std::max(t, wireFreeAt_);
  out_.push_back({std::string(text), start});
  wireFreeAt_ = start + static_cast<std::int64_t>(text.size()) * ByteNs();
  bytesSent += text.size();
}

// A reply in faults.replies under the same key replaces the instrument's text.
void SimulatedInstrument::Reply(const std::string& key, const std::string& text, std::int64_t t) {
  auto it = faults.replies.find(key);
  EmitAt(it != faults.replies.end() ? it->second : text, t);
}

// Runs both pending events in time order until neither is due by t, and a tie goes to the reset
// answer. Fire schedules no new event, so the loop ends after at most two events.
void SimulatedInstrument::RunUntil(std::int64_t t) {
  for (;;) {
    bool reset = resetAnswerAt_ && *resetAnswerAt_ <= t;
    bool fire = fireAt_ && *fireAt_ <= t;
    if (reset && (!fire || *resetAnswerAt_ <= *fireAt_)) {
      std::int64_t at = *resetAnswerAt_;
      // Each event is cleared before it acts, so the loop cannot run it twice.
      resetAnswerAt_.reset();
      EmitAt(faults.resetAnswer, at);
    } else if (fire) {
      std::int64_t at = *fireAt_;
      fireAt_.reset();
      // The shot is copied out before fireShot_ is reset, because Fire takes it by reference.
      SimulatedShot shot = *fireShot_;
      fireShot_.reset();
      Fire(shot, armedLetter_, at);
    } else {
      return;
    }
  }
}

// Counts bytes that have arrived but are not yet taken. Example at 86805 ns per byte: a 5-byte
// chunk starting at 0, checked at t = 200000, has 200000 / 86805 = 2 bytes arrived.
std::size_t SimulatedInstrument::ArrivedBy(std::int64_t t) const {
  std::size_t n = 0;
  std::int64_t byteNs = ByteNs();
  for (const Chunk& c : out_) {
    std::size_t size = c.bytes.size();
    std::size_t arrived;
    if (t < c.start + byteNs) {
      arrived = 0;
    } else if (byteNs == 0) {
      arrived = size;
    } else {
      arrived = std::min<std::size_t>(size, static_cast<std::size_t>((t - c.start) / byteNs));
    }
    if (arrived > c.taken) n += arrived - c.taken;
    // Later chunks start no earlier than this one ends. So once a chunk is only partly in, none
    // after it has begun arriving.
    if (arrived < size) break;
  }
  return n;
}

// Consumes bytes across chunks and pops each chunk once it is fully taken. A null out discards the
// bytes, as DropArrived does.
void SimulatedInstrument::Take(std::uint8_t* out, std::size_t n) {
  while (n > 0 && !out_.empty()) {
    Chunk& c = out_.front();
    std::size_t k = std::min(n, c.bytes.size() - c.taken);
    if (out) {
      std::memcpy(out, c.bytes.data() + c.taken, k);
      out += k;
    }
    c.taken += k;
    n -= k;
    if (c.taken == c.bytes.size()) out_.pop_front();
  }
}

// Unlike the const ArrivedBy, this lets due events happen first, so a shot or reset answer due by
// t is counted.
std::size_t SimulatedInstrument::ArrivedAt(std::int64_t t) {
  RunUntil(t);
  return ArrivedBy(t);
}

// Walks untaken bytes chunk by chunk. With 3 untaken in the first chunk and k = 5, the answer is
// the arrival of the second untaken byte of the next chunk. Being const, it runs no events; when
// too few bytes are queued it reports the next event's time.
std::int64_t SimulatedInstrument::WhenArrived(std::size_t k) const {
  if (k == 0) return 0;
  for (const Chunk& c : out_) {
    std::size_t left = c.bytes.size() - c.taken;
    if (k <= left) return Arrival(c, c.taken + k - 1);
    k -= left;
  }
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  if (resetAnswerAt_) next = std::min(next, *resetAnswerAt_);
  if (fireAt_) next = std::min(next, *fireAt_);
  return next;
}

// Drops only what has arrived by t; bytes still on the wire stay queued.
void SimulatedInstrument::DropArrived(std::int64_t t) {
  Take(nullptr, ArrivedBy(t));
}

void SimulatedInstrument::PlanShot(const SimulatedShot& shot) {
  planned_.push_back(shot);
}

// Events up to now happen first. Then any shot scheduled by arming is cancelled, so it cannot fire
// a second data set later.
void SimulatedInstrument::FireNow(const SimulatedShot& shot) {
  std::int64_t t = clock_.NowNs();
  RunUntil(t);
  fireAt_.reset();
  fireShot_.reset();
  // When armed, the data set is of the armed letter; Fire also disarms.
  Fire(shot, armed_ ? armedLetter_ : shot.kind, t);
}

// Restarts the per-set transfer count that the checksum and garble faults look at.
void SimulatedInstrument::SetDataSet(std::vector<std::string> fields) {
  data_ = std::move(fields);
  dataWaiting_ = true;
  transfersOfData_ = 0;
}

void SimulatedInstrument::Send(std::string_view text, int afterMs) {
  EmitAt(text, clock_.NowNs() + afterMs * kMsNs);
}

// A burst ("B") gets no "R" here; the host hears the "R" that answers "X".
void SimulatedInstrument::Fire(const SimulatedShot& shot, char kind, std::int64_t t) {
  SetDataSet(ShotDataSet(kind, shot, options.firmware));
  armed_ = false;
  if (kind != 'B') EmitAt("R", t);
}

// Arming replaces any earlier scheduled shot. A planned shot is used before an autoFire one. With
// neither, the instrument stays armed with nothing to fire until FireNow, "X" or a reset.
void SimulatedInstrument::Arm(char letter, int option, std::int64_t t) {
  armed_ = true;
  armedLetter_ = letter;
  armedOption_ = option;
  fireAt_.reset();
  fireShot_.reset();
  if (letter == 'B') return;  // a burst lasts until "X"
  if (!planned_.empty()) {
    fireShot_ = planned_.front();
    planned_.pop_front();
  } else if (options.autoFire) {
    fireShot_ = ShotFor(letter, option);
  }
  // For example, armed at 1,000,000 ns with fireDelayMs 3000, it fires at 3,001,000,000 ns.
  if (fireShot_) fireAt_ = t + options.fireDelayMs * kMsNs;
}

// Serves a "D" by copying the held set and applying the transfer faults to the copy only. The
// copy's text is cut into blocks that ReleaseBlocks hands out. transferring_ is cleared first, so
// an ignored request also stops an earlier transfer's blocks.
void SimulatedInstrument::StartTransfer(std::int64_t) {
  transferring_ = false;
  if (faults.ignoreDataRequests) return;
  ++transfers;
  std::vector<std::string> f = data_;
  if (f.size() > 814) {
    bool wrong = faults.checksum == ChecksumFault::Always ||
                 (faults.checksum == ChecksumFault::Once && transfersOfData_ == 0);
    // Once corrupts only the first transfer after SetDataSet or a reset. Always gives every
    // transfer the same value: the true sum plus one, modulo 10^9.
    if (wrong) f[814] = std::to_string((DataSetSum(f) + 1) % 1'000'000'000u);
    if (faults.checksum == ChecksumFault::Varying) {
      // Field 12 is changed after the checksum was set: by 1 on the first transfer, by 2 on the
      // second, and so on, so each copy differs.
      long long v = std::atoll(f[12].c_str());
      f[12] = std::to_string(v + transfersOfData_ + 1);
    }
  }
  // Removing or inserting at 812 shifts the firmware, checksum and "Z" fields by one place.
  if (faults.fieldCountChange < 0 && f.size() > 812) f.erase(f.begin() + 812);
  if (faults.fieldCountChange > 0 && f.size() > 812) f.insert(f.begin() + 812, "0");
  // Decided before the count rises. With garbledCopies = 2, the first two transfers of a set are
  // garbled and the third is clean.
  const bool garbleLast = faults.lastBlockExtraSeparators > 0 && transfersOfData_ < faults.garbledCopies;
  ++transfersOfData_;

  std::string text = JoinDataSet(f);
  blocks_.clear();
  std::size_t from = 0;
  int commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A block ends just after every kFieldsPerBlock-th comma and keeps that comma. The rest,
    // ending with the last field, forms the final block.
    if (text[i] == ',' && ++commas == kFieldsPerBlock) {
      blocks_.push_back(text.substr(from, i + 1 - from));
      from = i + 1;
      commas = 0;
    }
  }
  if (from < text.size()) blocks_.push_back(text.substr(from));
  if (faults.extraSeparator && !blocks_.empty()) {
    std::string& first = blocks_[0];
    // Duplicates the first comma of the first block. With no comma, the extra separator goes at
    // its end.
    std::size_t comma = std::min(first.find(','), first.size());
    first = first.substr(0, comma) + "," + first.substr(comma);
  }
  if (garbleLast && !blocks_.empty()) {
    // Noise on the line: commas in the middle of the last block's first field.
    std::string& last = blocks_.back();
    // Inserted after the first character, so the block still starts with it; a one-character block
    // gets them at its end.
    last.insert(std::min<std::size_t>(1, last.size()), std::string(faults.lastBlockExtraSeparators, ','));
  }
  // Flow counting restarts for each "D", so "N" bytes sent before it count toward nothing.
  blocksReleased_ = 0;
  flowChars_ = 0;
  transferring_ = true;
}

void SimulatedInstrument::ReleaseBlocks(std::int64_t t) {
  // "D" and 50 "N" release the first block, 51 more "N" every next one.
  while (blocksReleased_ < blocks_.size() && flowChars_ >= 50 + 51 * static_cast<int>(blocksReleased_)) {
    const std::string& block = blocks_[blocksReleased_];
    if (static_cast<int>(blocksReleased_) == faults.splitBlock && block.size() > 1) {
      std::size_t half = block.size() / 2;
      EmitAt(std::string_view(block).substr(0, half), t);
      // The second half waits splitGapMs after the first half has fully arrived, because EmitAt
      // just moved wireFreeAt_ past it.
      EmitAt(std::string_view(block).substr(half), wireFreeAt_ + faults.splitGapMs * kMsNs);
    } else {
      EmitAt(block, t);
    }
    ++blocksReleased_;
  }
}

// Forgets arming, any pending option byte, a transfer in progress and everything queued for the
// host, then holds the reset data set. planned_ shots survive. A negative resetDelayMs means no
// reset answer is ever scheduled.
void SimulatedInstrument::ResetInstrument(std::int64_t t) {
  ++resets;
  armed_ = false;
  pendingOption_ = 0;
  fireAt_.reset();
  fireShot_.reset();
  transferring_ = false;
  // The shot is forgotten; what the instrument holds now is an empty one, served like any other.
  HoldResetDataSet();
  out_.clear();
  // Clearing the queue frees the wire at once, so the reset answer is not delayed by lost bytes.
  wireFreeAt_ = t;
  resetAnswerAt_.reset();
  if (options.resetDelayMs >= 0) resetAnswerAt_ = t + options.resetDelayMs * kMsNs;
}

void SimulatedInstrument::Receive(std::uint8_t byte, std::int64_t t) {
  // While silent, a byte changes nothing: it cannot arm, reset or advance a transfer.
  if (faults.silent) return;
  // The byte after an option letter is its option, whatever its value. For example, "A" then byte
  // 29 answers "A" then "29". When a set already waits it answers "29R" and does not arm.
  if (pendingOption_) {
    char letter = pendingOption_;
    pendingOption_ = 0;
    std::string text = std::to_string(byte);
    if (dataWaiting_) {
      text += 'R';
    } else {
      Arm(letter, byte, t);
    }
    Reply(std::string(1, letter) + "#", text, t);
    return;
  }
  char c = static_cast<char>(byte);
  std::string letter(1, c);
  switch (c) {
    case 'A':
    case 'B':
    case 'G':
    case 'P':
      // Echoed at once; arming waits for the option byte.
      Reply(letter, letter, t);
      pendingOption_ = c;
      break;
    case 'T':
    case 'V':
      // With a set already waiting, it refuses to arm and says so with the trailing "R".
      if (dataWaiting_) {
        Reply(letter, letter + "R", t);
      } else {
        Arm(c, 0, t);
        Reply(letter, letter, t);
      }
      break;
    case 'C':
      // Each "C" replaces the held set with fresh noise around the baselines, drawn from the same
      // generator as the shots.
      SetDataSet(
          LivePressureDataSet(options.liveBaselineA, options.liveBaselineB, random_, options.firmware));
      Reply(letter, "CR", t);
      break;
    case 'F':
      SetDataSet(TestPatternDataSet());
      Reply(letter, "FR", t);
      break;
    case 'X':
      // Only an arming for "B" fires a burst here; any other arming is just cancelled. Either way
      // "X" is answered with "R".
      if (armed_ && armedLetter_ == 'B') {
        std::optional<SimulatedShot> burst;
        if (!planned_.empty()) {
          burst = planned_.front();
          planned_.pop_front();
        } else if (options.autoFire) {
          burst = ShotFor('B', armedOption_);
        }
        if (burst) Fire(*burst, 'B', t);
      }
      armed_ = false;
      fireAt_.reset();
      fireShot_.reset();
      Reply(letter, "R", t);
      break;
    case 'E':
      Reply(letter, "ER", t);
      break;
    case 'D':
      StartTransfer(t);
      break;
    case 'N':
      if (transferring_) {
        ++flowChars_;
        ReleaseBlocks(t);
      }
      break;
    case 'Z':
      // The set no longer waits, so the next "T" or "V" arms. data_ is kept, and a later "D"
      // serves it again.
      transferring_ = false;
      dataWaiting_ = false;
      break;
    // Unknown bytes, and "N" outside a transfer, get no reply.
    default:
      break;
  }
}

// Flags must include kListNumberOnly. An unplugged device lists zero devices, yet the call
// succeeds.
UsbStatus SimulatedInstrument::ListDeviceCount(std::uint32_t flags, int& count) {
  count = 0;
  if (auto f = Injected(UsbOp::ListCount, {})) return f->status;
  if (!(flags & kListNumberOnly)) return kUsbInvalidParameter;
  if (!faults.unplugged) count = static_cast<int>(options.serials.size());
  return kUsbOk;
}

UsbStatus SimulatedInstrument::ListDeviceSerial(int index, char* buffer, std::uint32_t flags) {
  // These argument checks come before the injection hook, so they win over any injected fault.
  if (!buffer || !(flags & kListByIndex) || !(flags & kListSerialNumber)) return kUsbInvalidParameter;
  buffer[0] = '\0';
  if (auto f = Injected(UsbOp::ListSerial, std::to_string(index))) return f->status;
  if (faults.unplugged || index < 0 || index >= static_cast<int>(options.serials.size()))
    return kUsbDeviceNotFound;
  const std::string& s = options.serials[index];
  // A serial longer than kSerialBufferSize - 1 is cut to fit with its terminator.
  std::size_t n = std::min<std::size_t>(s.size(), kSerialBufferSize - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return kUsbOk;
}

UsbStatus SimulatedInstrument::OpenEx(const char* serial, std::uint32_t flags, UsbHandle& handle) {
  handle = kNoUsbHandle;
  if (!serial || flags != kOpenBySerialNumber) return kUsbInvalidParameter;
  // Reads at most kSerialBufferSize - 1 characters, so a longer name is compared by that prefix.
  std::string wanted(serial, strnlen(serial, kSerialBufferSize - 1));
  if (auto f = Injected(UsbOp::Open, wanted)) return f->status;
  if (faults.unplugged ||
      std::find(options.serials.begin(), options.serials.end(), wanted) == options.serials.end())
    return kUsbDeviceNotFound;
  // One handle at a time: a second open of a listed device fails until Close.
  if (openHandle_ != kNoUsbHandle) return kUsbDeviceNotOpened;
  // Handles count up from 1 and are never reused, so a handle from before a Close stays invalid.
  openHandle_ = handle = nextHandle_++;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetBaudRate(UsbHandle h, std::uint32_t baud) {
  if (auto f = Injected(UsbOp::BaudRate, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  // baudRate stays 0, which ByteNs treats as the default, until a nonzero rate is set.
  if (baud == 0) return kUsbInvalidParameter;
  baudRate = baud;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetDataCharacteristics(UsbHandle h, int bits, int stopBits, int parity) {
  if (auto f = Injected(UsbOp::DataCharacteristics, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  // configured is recomputed here, and SetFlowControl and SetChars only narrow it. It ends true
  // only if this call comes before those two and all three use the expected settings.
  configured = bits == kBits8 && stopBits == kStopBits1 && parity == kParityNone;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetFlowControl(UsbHandle h, int flow, std::uint8_t xon, std::uint8_t xoff) {
  if (auto f = Injected(UsbOp::FlowControl, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  configured = configured && flow == kFlowNone && xon == kXon && xoff == kXoff;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetTimeouts(UsbHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
  if (auto f = Injected(UsbOp::Timeouts, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  // readTimeoutMs sets how long each Read lasts on the clock.
  readTimeoutMs = readMs;
  writeTimeoutMs = writeMs;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetChars(UsbHandle h, std::uint8_t, bool eventEnabled, std::uint8_t,
                                        bool errorEnabled) {
  if (auto f = Injected(UsbOp::Chars, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  configured = configured && !eventEnabled && !errorEnabled;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::SetDtr(UsbHandle h) {
  if (auto f = Injected(UsbOp::SetDtr, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  dtr_ = true;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::ClrDtr(UsbHandle h) {
  if (auto f = Injected(UsbOp::ClrDtr, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  // Only a falling edge resets. Clearing a DTR that is already clear, such as right after open,
  // does nothing.
  if (dtr_) ResetInstrument(clock_.NowNs());
  dtr_ = false;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::Purge(UsbHandle h, std::uint32_t mask) {
  // A mask with both bits reports "rx" to the hook. A transmit-only purge succeeds without effect.
  if (auto f = Injected(UsbOp::Purge, mask & kPurgeRx ? "rx" : "tx")) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  if (mask & kPurgeRx) {
    std::int64_t now = clock_.NowNs();
    RunUntil(now);
    DropArrived(now);
  }
  return kUsbOk;
}

UsbStatus SimulatedInstrument::GetQueueStatus(UsbHandle h, std::uint32_t& rxBytes) {
  rxBytes = 0;
  if (auto f = Injected(UsbOp::QueueStatus, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  std::int64_t now = clock_.NowNs();
  RunUntil(now);
  // Only bytes arrived by now are reported; bytes still on the wire are not.
  rxBytes = static_cast<std::uint32_t>(ArrivedBy(now));
  return kUsbOk;
}

UsbStatus SimulatedInstrument::Write(UsbHandle h, const std::uint8_t* buffer, std::uint32_t count,
                                     std::uint32_t& writtenCount) {
  writtenCount = 0;
  // A null buffer gives the hook an empty view instead of a read through it.
  std::string_view bytes(reinterpret_cast<const char*>(buffer), buffer ? count : 0);
  std::uint32_t accepted = count;
  if (auto f = Injected(UsbOp::Write, bytes)) {
    if (f->status != kUsbOk) return f->status;
    // A successful injected fault shortens the write: only its count of bytes reach the instrument
    // and are reported written.
    accepted = std::min(f->count, count);
  }
  if (UsbStatus s = CheckHandle(h)) return s;
  if (!buffer && count) return kUsbInvalidParameter;
  std::int64_t now = clock_.NowNs();
  for (std::uint32_t i = 0; i < accepted; ++i) {
    // Each byte reaches the instrument one byte time after the previous one, and events due before
    // it happen first. This keeps replies and a shot's "R" in their real order. At 86805 ns per
    // byte, the third byte of a write at 0 is received at 260415 ns.
    std::int64_t t = now + static_cast<std::int64_t>(i + 1) * ByteNs();
    RunUntil(t);
    written += static_cast<char>(buffer[i]);
    Receive(buffer[i], t);
  }
  writtenCount = accepted;
  return kUsbOk;
}

UsbStatus SimulatedInstrument::Read(UsbHandle h, std::uint8_t* buffer, std::uint32_t count,
                                    std::uint32_t& received) {
  received = 0;
  bool nothing = false;
  // An injected fault with kUsbOk makes the read wait its full time and return nothing.
  if (auto f = Injected(UsbOp::Read, {})) {
    if (f->status != kUsbOk) return f->status;
    nothing = true;
  }
  if (UsbStatus s = CheckHandle(h)) return s;
  if (!buffer && count) return kUsbInvalidParameter;
  // Even a read without a timeout takes a moment, so that no wait stands still on a fake clock.
  std::int64_t deadline = clock_.NowNs() + std::max<std::int64_t>(readTimeoutMs * kMsNs, kMsNs);
  RunUntil(deadline);
  std::size_t n = nothing ? 0 : ArrivedBy(deadline);
  // Example: a 2-byte read with a 500 ms timeout, when "AR" began at now, returns at the second
  // byte's arrival, 173610 ns later.
  if (n >= count && count > 0) {
    // All that was asked for is there: the read ends when its last byte arrives.
    std::size_t k = count;
    for (const Chunk& c : out_) {
      std::size_t left = c.bytes.size() - c.taken;
      if (k <= left) {
        deadline = std::min(deadline, Arrival(c, c.taken + k - 1));
        break;
      }
      k -= left;
    }
    n = count;
  }
  // The clock advances to the deadline even when nothing arrived; this is how a read's timeout
  // passes on a fake clock.
  clock_.SleepUntilNs(deadline);
  // If fewer than count bytes arrived, all of them are taken.
  Take(buffer, n);
  received = static_cast<std::uint32_t>(n);
  return kUsbOk;
}

UsbStatus SimulatedInstrument::CyclePort(UsbHandle h) {
  if (auto f = Injected(UsbOp::CyclePort, {})) return f->status;
  if (UsbStatus s = CheckHandle(h)) return s;
  ++cycles;
  // The reset-answer and shot timers survive the cycle, so a pending "R" can still arrive
  // afterwards.
  out_.clear();  // re-enumeration loses what was buffered
  wireFreeAt_ = clock_.NowNs();
  return kUsbOk;
}

UsbStatus SimulatedInstrument::Close(UsbHandle h) {
  std::optional<InjectedFault> f = Injected(UsbOp::Close, {});
  // A bad handle returns the injected status if there is one, else kUsbInvalidHandle. DTR is then
  // cleared without a reset.
  if (h == kNoUsbHandle || h != openHandle_) return f ? f->status : kUsbInvalidHandle;
  openHandle_ = kNoUsbHandle;  // released even when the close reports a failure
  dtr_ = false;
  return f ? f->status : kUsbOk;
}

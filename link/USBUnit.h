// The link to the instrument: finding, opening, configuring, resetting and ready-testing it,
// the read and write primitives, the command protocol, and the transfer, check and decoding of
// a shot's data set into RawShot.
//
// Link operations never raise: each leaves its result in LinkErrorCode (0 = OK, else an index
// into LinkErrorMessages) and returns false or an empty text. Every wait pumps the window's
// messages and ends as soon as AbortRequested is set; a link call made from inside such a pump
// (a message handler) is refused and touches neither the device nor LinkErrorCode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PrjConst.h"

inline constexpr int kLinkBufferSize = 32768;

// Link codes.
enum LinkCode : int {
  kLinkOk = 0,
  kLinkCountFailed = 1,
  kLinkNoDevice = 2,
  kLinkSerialFailed = 3,
  kLinkOpenFailed = 4,
  kLinkConfigFailed = 5,
  kLinkCloseFailed = 6,
  kLinkResetReadFailed = 7,
  kLinkResetTimeout = 8,
  kLinkClearResetFailed = 9,
  kLinkSetResetFailed = 10,
  kLinkReadFailed = 11,
  kLinkReadyWriteFailed = 12,
  kLinkReadyReadFailed = 13,
  kLinkSerialDeclined = 14,
  kLinkEndWriteFailed = 15,
  kLinkFirstRequestFailed = 16,
  kLinkAborted = 17,
  kLinkDataReadFailed = 18,
  kLinkBlockRequestFailed = 19,
  kLinkBlockRequestShort = 20,
  kLinkTooManyFields = 21,
  kLinkNoData = 22,
  kLinkBadChecksum = 23,
  kLinkOptionWriteFailed = 24,
  kLinkPurgeInFailed = 25,
  kLinkPurgeOutFailed = 26,
  kLinkWriteFailed = 27,
  kLinkNoAcknowledge = 28,
  kLinkNoOptionAcknowledge = 29,
  kLinkNotReady = 30,
  kLinkStatusFailed = 31,
};

// Link state that only the link and its dialog use.
extern bool LinkConfigured;         // the open device has been configured
extern bool InstrumentReady;        // the last ready test passed
extern int ReadTimeout;             // ms, applied when the device is configured
extern int WriteTimeout;            // ms, 50
extern int DeviceCount;             // devices counted by the last search
extern std::string SelectedSerial;  // serial number of the opened device

// The last transfer.
extern std::string DataSetText;  // the collected text
extern bool DataSetOK;
extern bool TransferFailed;
extern bool EmptyReadSeen;
// The sum of a data set that failed its check during the current request, while held.
extern std::uint32_t PreviousFailedSum;
extern bool PreviousFailedSumHeld;
extern std::string FirmwareText;  // "a.b.c"
extern int FirmwareNumber;        // abc
// Means of the last live pressure picture, subtracted from every sample of a test.
extern int ZeroOffsetA;
extern int ZeroOffsetB;

// Back to the start state (no handle held; the driver is not called). For tests.
void ResetLinkState();

// Link management.
bool ConnectInstrument();
void FindInstrument();
void ConfigureLink();
bool ResetInstrument();
bool TestInstrumentReady();
void CloseInstrument();
void CloseInstrumentNoCycle();
bool CheckLinkAlive();
std::string ReadUntil(int ms, std::string_view expected);
void LinkDelay(int ms);
// Whether the caller runs inside a link wait, from the window messages it handles meanwhile: what
// would open a box of its own then waits until the link is done. (Whether the main window's test
// loop has a link operation under way, between its waits too, is its LinkOperationRunning().)
bool InsideLinkWait();
void SetLinkTimeouts(int readMs);
bool WriteLinkText(std::string_view text);
bool WriteLinkByte(std::uint8_t b);
bool PurgeLinkInput();
bool PurgeLinkOutput();
// A text longer than the buffer is not taken (false).
bool FillOutBuffer(std::string_view text);
std::string GetInBufferText(std::uint32_t n);

// Sends an arming or control command and checks its acknowledgement; returns the link code.
int SendInstrumentCommand(std::string_view letter, std::uint8_t option);

// The data set.
void RequestDataSet();
void TransferDataSet();
void CheckDataSet();
void DecodeDataSet();
int SplitText(std::string_view text, char delimiter, std::vector<std::string>& list);
std::string GetDataSetKind(std::string_view text);

// The computations under the data-set routines, free of the shared state.

// A field as a number: decimal digits only, within 0..2147483647. Anything else (a sign, a
// blank, a letter, an overflow) is not a number.
bool ParseDataSetField(std::string_view field, int& value);
// A field's value, 0 when it is not a number.
int DataSetFieldValue(std::string_view field);
// A field as the checksum counts it: an unsigned 32-bit number (decimal digits only, at most ten,
// 0..4294967295); anything else counts 0.
std::uint32_t ChecksumFieldValue(std::string_view field);

struct DataSetCheck {
  bool ok = false;
  bool summed = false;    // the checksum was compared (not the test pattern, 816 fields)
  std::uint32_t sum = 0;  // sum of fields 1..811, when summed
};
DataSetCheck CheckDataSetFields(const std::vector<std::string>& fields);

struct DecodeInputs {
  bool pressure = false;  // pressure transducers are fitted
  int zeroOffsetA = 0, zeroOffsetB = 0;
  double burstMaxRate = 0;  // rounds per minute
};
// The raw shot of an 816-field data set (an all-zero record for any other count).
TRawShotRecord DecodeDataSetFields(const std::vector<std::string>& fields, const DecodeInputs& in);

struct BurstPairing {
  std::vector<std::pair<int, int>> kept;  // (start, stop) of the rounds kept
  int matched = 0;                        // pairs matched before the filter
};
// Pairs the burst's start and stop times (microseconds) and keeps the plausible rounds.
BurstPairing PairBurstRounds(const std::vector<int>& starts, const std::vector<int>& stops,
                             double maxRateRpm);

// Field 813 as "a.b.c" and as a number.
std::string FirmwareTextOf(std::string_view field);

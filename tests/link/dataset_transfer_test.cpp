// Fetching data sets from the simulated instrument: blocks, repeats, failures and their codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "LinkTestSupport.h"

namespace {

template <class Base>
class TransferFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped()) return;
    this->Connect();
    shot.kind = 'A';
  }
  int Ends() const {
    return static_cast<int>(std::count(this->sim->written.begin(), this->sim->written.end(), 'Z'));
  }
  // Fetches the shot's data set with the faults set, RawShot holding a stale shot before.
  void Fetch() {
    this->sim->FireNow(shot);
    this->sim->written.clear();
    RawShot.Valid = 1;
    RawShot.Kind = "?";
    RequestDataSet();
  }
  SimulatedShot shot;
};
using Transfer = TransferFixture<LinkTest>;
using TransferOn = TransferFixture<BackendTest>;
INSTANTIATE_ON_BOTH_BACKENDS(TransferOn);

TEST_P(TransferOn, FaultsAndRepeats) {
  struct Case {
    const char* what;
    std::function<void(SimulatorFaults&)> fault;
    int code;
    int transfers;
  } cases[] = {
      {"sound", [](SimulatorFaults&) {}, 0, 1},
      {"a block split over two reads", [](SimulatorFaults& f) { f.splitBlock = 1; }, 0, 1},
      {"last block split", [](SimulatorFaults& f) { f.splitBlock = 3; }, 0, 1},
      {"wrong checksum once", [](SimulatorFaults& f) { f.checksum = ChecksumFault::Once; }, 0, 2},
      // The same text twice within one request is accepted.
      {"the same wrong checksum twice", [](SimulatorFaults& f) { f.checksum = ChecksumFault::Always; }, 0, 2},
      {"a different wrong text each time", [](SimulatorFaults& f) { f.checksum = ChecksumFault::Varying; },
       23, 3},
      {"815 fields", [](SimulatorFaults& f) { f.fieldCountChange = -1; }, 23, 3},
      {"817 fields", [](SimulatorFaults& f) { f.fieldCountChange = 1; }, 23, 3},
      // The "Z" ends the transfer however many separators the last block holds; the check
      // fails and the data set is fetched again.
      {"two extra separators in the last block once",
       [](SimulatorFaults& f) { f.lastBlockExtraSeparators = 2; }, 0, 2},
      {"two extra separators in the last block of every copy",
       [](SimulatorFaults& f) {
         f.lastBlockExtraSeparators = 2;
         f.garbledCopies = 3;
       },
       23, 3},
      // Transfer failures are not repeated and keep their own code.
      {"205 separators in a block", [](SimulatorFaults& f) { f.extraSeparator = true; }, 21, 1},
      {"silence", [](SimulatorFaults& f) { f.silent = true; }, 22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim->faults = SimulatorFaults{};
    c.fault(sim->faults);
    int before = sim->transfers;
    Fetch();
    EXPECT_EQ(LinkErrorCode, c.code);
    EXPECT_EQ(sim->transfers - before, c.transfers);
    EXPECT_EQ(Ends(), std::max(c.transfers, 1));  // "Z" after every transfer, failed or not
    EXPECT_EQ(RawShot.Valid, c.code == 0 ? 1 : 0);
    EXPECT_EQ(RawShot.Kind, c.code == 0 ? "A" : "");
    EXPECT_EQ(DataSetOK, c.code == 0);
    EXPECT_EQ(TransferFailed, c.code != 0 && c.code != 23);
    if (!OnChip()) {
      EXPECT_EQ(sim->readTimeoutMs, 60u);
    }
  }
}

// The cable is pulled while a block comes in: the read fails (18) at once, not when its timeout
// runs out, the end character cannot be written after it (15), and the simulated driver also
// refuses the timeouts set back afterwards (5; libftdi keeps them in the program). After the
// instrument is plugged in again a connection and a whole data set follow.
TEST_P(TransferOn, UnpluggedInTheMiddleOfABlock) {
  Settings.ReadTimeoutLong = 1000;  // what a read that waited on a device that is gone would take
  int blockRequests = 0;
  int readsSince = 0;
  std::atomic<std::int64_t> unpluggedAt{0};
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == std::string(51, 'N')) ++blockRequests;
    // On the chip the second transfer after the request asks for the block's packets.
    if (o == UsbOp::Read && blockRequests == 1 && ++readsSince == (OnChip() ? 2 : 1)) {
      Unplug(true);
      unpluggedAt = NowNs();
    }
    return std::nullopt;
  };
  Fetch();
  EXPECT_EQ(LinkErrorCode, OnChip() ? 15 : 5);
  EXPECT_TRUE(TransferFailed);
  EXPECT_EQ(RawShot.Valid, 0);
  ASSERT_NE(unpluggedAt.load(), 0);
  EXPECT_LT(ElapsedMs(unpluggedAt), Settings.ReadTimeoutLong);
  if (OnChip()) {
    EXPECT_GT(DataSetText.size(), 0u);
    EXPECT_FALSE(chip->claimed);
  }

  sim->faults.inject = nullptr;
  EXPECT_FALSE(ConnectInstrument());
  EXPECT_EQ(LinkErrorCode, 2);
  Unplug(false);
  ASSERT_TRUE(ConnectInstrument());
  Fetch();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Valid, 1);
  EXPECT_EQ(RawShot.Kind, "A");
}

TEST_F(Transfer, RepeatsReadWithALongerTimeout) {
  std::vector<std::uint32_t> timeouts;
  sim->faults.inject = [&](UsbOp o, std::string_view) -> std::optional<InjectedFault> {
    if (o == UsbOp::Read) timeouts.push_back(sim->readTimeoutMs);
    return std::nullopt;
  };
  sim->faults.checksum = ChecksumFault::Once;
  Fetch();
  EXPECT_EQ(LinkErrorCode, 0);
  ASSERT_EQ(timeouts.size(), 8u);  // two transfers of four blocks
  EXPECT_EQ(timeouts.front(), 200u);
  EXPECT_EQ(timeouts.back(), 250u);
  EXPECT_EQ(sim->readTimeoutMs, 60u);
}

// On the chip a write the chip does not take whole times out, and libftdi reports that as a
// failed write: an incomplete block request shows there as a failed one.
TEST_P(TransferOn, TransferFailuresKeepTheirCode) {
  const std::string first = "D" + std::string(50, 'N');
  const std::string next(51, 'N');
  struct Case {
    const char* what;
    std::string bytes;  // the write made to fail ("" = reads)
    UsbStatus status;
    std::uint32_t count;
    int code;
    int chipCode;
  } cases[] = {
      {"first request fails", first, kUsbIoError, 0, 16, 16},
      {"first request incomplete", first, kUsbOk, 50, 16, 16},
      {"block request fails", next, kUsbIoError, 0, 19, 19},
      {"block request incomplete", next, kUsbOk, 20, 20, 19},
      {"read fails", "", kUsbIoError, 0, 18, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty()) {
      FailOn(UsbOp::Read, c.status);
    } else {
      FailWriteOf(c.bytes, c.status, c.count);
    }
    Fetch();
    EXPECT_EQ(LinkErrorCode, OnChip() ? c.chipCode : c.code);
    EXPECT_TRUE(TransferFailed);
    EXPECT_EQ(Ends(), 1);
    EXPECT_EQ(RawShot.Valid, 0);
    EXPECT_EQ(RawShot.Kind, "");
    sim->faults.inject = nullptr;
    PurgeLinkInput();
    Wait(1000);
    PurgeLinkInput();
  }
}

TEST_F(Transfer, AbortDuringATransfer) {
  int blocks = 0;
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == std::string(51, 'N') && ++blocks == 2) AbortRequested = true;
    return std::nullopt;
  };
  sim->faults.checksum = ChecksumFault::Varying;
  Fetch();
  EXPECT_EQ(LinkErrorCode, 17);
  EXPECT_STREQ(LinkErrorMessages[17], "User Aborted");
  EXPECT_EQ(sim->transfers, 1);  // not repeated
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(RawShot.Valid, 0);
  EXPECT_EQ(sim->readTimeoutMs, 200u);  // stays raised until the next request

  // Aborted before it starts: nothing is written at all.
  sim->written.clear();
  TransferDataSet();
  EXPECT_EQ(sim->written, "");
}

TEST_F(Transfer, EndCharacterWriteFailureIsReported) {
  FailWriteOf("Z", kUsbIoError);
  Fetch();
  EXPECT_EQ(LinkErrorCode, 15);
  EXPECT_EQ(RawShot.Valid, 1);  // the data set itself was good
}

TEST_F(Transfer, Field0WithRCharactersAndBlanks) {
  struct Case {
    const char* field0;
    const char* kind;
    int valid;
  } cases[] = {{"RRA", "A", 1}, {"R V", "V", 1}, {"   ", "", 0}};
  for (const Case& c : cases) {
    auto f = ShotDataSet('A', shot, "102");
    f[0] = c.field0;
    sim->SetDataSet(f);
    RequestDataSet();
    EXPECT_EQ(LinkErrorCode, 0) << c.field0;  // field 0 is not in the checksum
    EXPECT_EQ(RawShot.Kind, c.kind);
    EXPECT_EQ(RawShot.Valid, c.valid);
  }
}

TEST_F(Transfer, FirmwareVersion) {
  sim->options.firmware = "101";
  ASSERT_EQ(SendInstrumentCommand("C", 0), 0);
  RequestDataSet();
  EXPECT_EQ(FirmwareText, "1.0.1");
  EXPECT_EQ(FirmwareNumber, 101);
}

TEST_F(Transfer, TestPattern) {
  EXPECT_EQ(SendInstrumentCommand("F", 0), 0);
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(RawShot.Kind, "F");
  EXPECT_EQ(RawShot.Valid, 0);

  sim->faults.fieldCountChange = 1;
  EXPECT_EQ(SendInstrumentCommand("F", 0), 0);
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 23);
}

TEST_F(Transfer, NoMoreThan817FieldsAreCollected) {
  std::vector<std::string> many(1100, "1");
  many.back() = "Z";
  sim->SetDataSet(many);
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 21);
  EXPECT_EQ(std::count(sim->written.begin(), sim->written.end(), 'N'), 50 + 4 * 51);
  EXPECT_EQ(std::count(DataSetText.begin(), DataSetText.end(), ','), 816);
}

TEST_F(Transfer, AGarbledLastBlockIsFetchedAgain) {
  // The first copy's last block holds 205 separators and its "Z"; the second copy is clean.
  sim->faults.lastBlockExtraSeparators = 2;
  std::vector<std::string> copies;
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Write && b == "Z") copies.push_back(DataSetText);
    return std::nullopt;
  };
  Fetch();
  EXPECT_EQ(LinkErrorCode, 0);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(std::count(copies[0].begin(), copies[0].end(), ','), 817);  // collected up to its "Z"
  EXPECT_EQ(copies[0].back(), 'Z');
  EXPECT_EQ(std::count(copies[1].begin(), copies[1].end(), ','), 815);
  EXPECT_EQ(RawShot.Valid, 1);
  EXPECT_EQ(RawShot.Kind, "A");
}

TEST_F(Transfer, AStreamWithoutSeparatorsEndsTheBlock) {
  sim->faults.ignoreDataRequests = true;
  sim->Send(std::string(40000, '7'));
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 21);
  EXPECT_LT(DataSetText.size(), 100u);
}

TEST_F(Transfer, NothingToSendEndsAfterElevenEmptyReads) {
  std::int64_t start = clock.NowNs();
  sim->faults.ignoreDataRequests = true;
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 22);
  EXPECT_TRUE(EmptyReadSeen);
  EXPECT_EQ(ElapsedMs(start), 11 * 200);
}

}  // namespace

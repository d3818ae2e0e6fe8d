// The command protocol: letters, option bytes, acknowledgements and DataWaiting.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"

namespace {

// Every test in this fixture starts with the simulated instrument already connected, because SetUp
// calls Connect after the base set-up.
class Commands : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    Connect();
  }
};

class CommandsOn : public BackendTest {
 protected:
  // Connect is called only when the backend was not skipped, so a skipped run does not try to
  // reach a device.
  void SetUp() override {
    BackendTest::SetUp();
    if (!IsSkipped()) Connect();
  }
};
INSTANTIATE_ON_BOTH_BACKENDS(CommandsOn);

// Each row may script a reply for one key, sends a letter with an option byte, and checks four
// things: the returned code, LinkErrorCode, DataWaiting and the exact bytes written. For example,
// "A" with 8 and the reply "8R" gives 29 with DataWaiting set, while "08" gives 29 without it. T,
// V, C, F and X write only their letter, and "", "Q" and "AB" write nothing and return 0.
TEST_P(CommandsOn, AcknowledgementsAndTheirCodes) {
  struct Case {
    const char* letter;
    int option;
    const char* replyKey;  // "" = the instrument's own answers
    const char* reply;
    int code;
    bool dataWaiting;
    const char* written;
  } cases[] = {
      {"A", 8, "", "", 0, false, "A\x08"},
      {"A", 8, "A#", "8R", 29, true, "A\x08"},
      {"A", 8, "A#", "08", 29, false, "A\x08"},
      {"B", 30, "", "", 0, false, "B\x1e"},
      {"G", 4, "", "", 0, false, "G\x04"},
      {"P", 2, "", "", 0, false, "P\x02"},
      {"T", 0, "", "", 0, false, "T"},
      {"V", 0, "", "", 0, false, "V"},
      {"V", 0, "V", "VR", 28, true, "V"},
      {"T", 0, "T", "TT", 28, false, "T"},
      {"C", 0, "", "", 0, false, "C"},
      {"C", 0, "C", "C", 28, false, "C"},
      {"F", 0, "", "", 0, false, "F"},
      {"X", 0, "", "", 0, false, "X"},
      {"X", 0, "X", "RR", 28, false, "X"},
      {"X", 0, "X", "", 28, false, "X"},
      {"", 0, "", "", 0, false, ""},
      {"Q", 0, "", "", 0, false, ""},
      {"AB", 0, "", "", 0, false, ""},
      {"A", 8, "A", "a", 28, false, "A"},  // a wrong echo ends the command before the option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.letter << "' " << c.option << " reply " << c.reply);
    // Scripted replies stay in the simulator between rows, so each row clears them before it sets
    // its own.
    sim->faults.replies.clear();
    if (*c.replyKey) sim->faults.replies[c.replyKey] = c.reply;
    sim->written.clear();
    // DataWaiting is set to the opposite of the expected value, so a command that left it alone
    // would fail the check.
    DataWaiting = !c.dataWaiting;  // cleared by every command
    EXPECT_EQ(SendInstrumentCommand(c.letter, static_cast<std::uint8_t>(c.option)), c.code);
    EXPECT_EQ(LinkErrorCode, c.code);
    EXPECT_EQ(DataWaiting, c.dataWaiting);
    EXPECT_EQ(sim->written, c.written);
  }
}

// A shot fired before arming makes "A" return 29 and leaves the instrument unarmed. "V" then
// returns 28 and keeps DataWaiting set until RequestDataSet fetches the shot, after which "V"
// succeeds and arms.
TEST_F(Commands, ArmingWithAShotAlreadyWaiting) {
  sim->FireNow(SimulatedShot{});
  EXPECT_EQ(SendInstrumentCommand("A", 2), 29);  // purged "R", then the option answer "2R"
  EXPECT_TRUE(DataWaiting);
  EXPECT_FALSE(sim->armed());
  EXPECT_EQ(SendInstrumentCommand("V", 0), 28);
  EXPECT_TRUE(DataWaiting);
  RequestDataSet();
  EXPECT_EQ(LinkErrorCode, 0);
  EXPECT_EQ(SendInstrumentCommand("V", 0), 0);
  EXPECT_TRUE(sim->armed());
}

TEST_F(Commands, DisarmAnswerAfterItsTimeFails) {
  sim->faults.replies["X"] = "";
  sim->faults.inject = [&](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    // The answer is queued 1100 ms after the "X" is written, which is later than the command
    // waits, so the command returns 28.
    if (o == UsbOp::Write && b == "X") sim->Send("R", 1100);
    return std::nullopt;
  };
  EXPECT_EQ(SendInstrumentCommand("X", 0), 28);
  sim->faults.inject = nullptr;
  EXPECT_EQ(ReadUntil(200, "R"), "R");  // it did come, too late
}

TEST_F(Commands, PurgesGoFirstAndTheirFailuresAreTheResult) {
  sim->Send("stale");
  clock.AdvanceMs(10);
  // Bytes left in the input before a command do not upset its echo check.
  EXPECT_EQ(SendInstrumentCommand("T", 0), 0);  // the stale bytes were purged

  // A failed purge does not stop the command; its code is the result.
  FailOn(UsbOp::Purge);
  // With every purge failing, the command still runs, and the purge's code 25 is its result. A
  // failure of only the "tx" purge gives 26 instead.
  EXPECT_EQ(SendInstrumentCommand("X", 0), 25);
  sim->faults.inject = [](UsbOp o, std::string_view b) -> std::optional<InjectedFault> {
    if (o == UsbOp::Purge && b == "tx") return InjectedFault{kUsbIoError, 0};
    return std::nullopt;
  };
  EXPECT_EQ(SendInstrumentCommand("X", 0), 26);
  sim->faults.replies["X"] = "?";
  // The purge still fails, but the wrong echo "?" comes later, so its 28 replaces the purge code.
  EXPECT_EQ(SendInstrumentCommand("X", 0), 28);  // a later failure wins
}

TEST_F(Commands, WriteFailures) {
  // A failed write of the letter gives 27, and a failed write of the option byte gives 24.
  FailWriteOf("A", kUsbIoError);
  EXPECT_EQ(SendInstrumentCommand("A", 8), 27);
  FailWriteOf("\x08", kUsbIoError);
  EXPECT_EQ(SendInstrumentCommand("A", 8), 24);
  FailWriteOf("X", kUsbIoError);
  EXPECT_EQ(SendInstrumentCommand("X", 0), 27);
}

TEST_F(Commands, AbortMakesTheWaitsReturnEmpty) {
  // With AbortRequested set, the waits for an echo return nothing, so each command ends with 28.
  AbortRequested = true;
  EXPECT_EQ(SendInstrumentCommand("T", 0), 28);
  EXPECT_EQ(SendInstrumentCommand("C", 0), 28);
}

}  // namespace

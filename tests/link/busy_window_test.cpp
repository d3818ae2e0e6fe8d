// The instrument's bytes while the window is busy: the message pump takes its time wherever the
// link lets the window run, and the FTDI chip holds only 256 of the bytes that keep coming.
#include <gtest/gtest.h>

#include <cstdio>

#include "LinkTestSupport.h"

namespace {

class BusyWindow : public BackendTest {};
INSTANTIATE_ON_BOTH_BACKENDS(BusyWindow);

// The pump takes d ms each time: before the first read of each block, between the reads, while
// the test loop waits for "R", and in the ready test. The data set still comes whole, at the first
// transfer, and the chip lost nothing.
TEST_P(BusyWindow, ADataSetComesWholeWhileThePumpTakesItsTime) {
  Connect();
  for (int d : {30, 80, 500}) {
    SCOPED_TRACE(d);
    ui.onPump = [this, d] { Wait(d); };
    EXPECT_TRUE(TestInstrumentReady()) << LinkErrorCode;
    SimulatedShot shot;
    shot.kind = 'A';
    sim->FireNow(shot);
    EXPECT_TRUE(WaitForShot(3));
    const int before = sim->transfers;
    const std::uint64_t lostBefore = OnChip() ? chip->bytesLost : 0;
    RequestDataSet();
    ui.onPump = nullptr;
    const int lost = OnChip() ? static_cast<int>(chip->bytesLost - lostBefore) : 0;
    std::printf("pump %d ms: code %d, %d transfer(s), %d byte(s) lost by the chip\n", d, LinkErrorCode,
                sim->transfers - before, lost);
    EXPECT_EQ(LinkErrorCode, 0);
    EXPECT_EQ(sim->transfers - before, 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(RawShot.Valid, 1);
    EXPECT_EQ(RawShot.Kind, "A");
  }
}

}  // namespace

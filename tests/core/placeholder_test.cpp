/*
 * Checks that ResetProgramState leaves FileErrorState at zero.
 */
#include <gtest/gtest.h>
#include "PrjConst.h"
TEST(State, Starts) { ResetProgramState(); EXPECT_EQ(FileErrorState, 0); }

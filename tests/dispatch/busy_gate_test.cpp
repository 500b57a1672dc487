/*
 * Exercises the busy flag and the last error text that share one BusyGate, first through direct
 * claims and releases and then through the scoped BusyClaim. A successful direct claim needs a
 * matching release, while BusyClaim gives the flag back in its destructor.
 */
#include "dispatch/busy_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wfdispatch::BusyClaim;
using wfdispatch::BusyGate;

TEST(BusyGateTest, OneClaimAtATime) {
  BusyGate gate;
  ASSERT_TRUE(gate.ClaimBusy());
  EXPECT_FALSE(gate.ClaimBusy());
  EXPECT_FALSE(gate.ClaimBusy());
  gate.ReleaseBusy();
  EXPECT_TRUE(gate.ClaimBusy());
  gate.ReleaseBusy();
}

TEST(BusyGateTest, EveryClaimClearsTheLastErrorText) {
  BusyGate gate;
  gate.SetLastErrorText("old failure");
  EXPECT_EQ("old failure", gate.LastErrorText());
  ASSERT_TRUE(gate.ClaimBusy());
  EXPECT_EQ("", gate.LastErrorText());
  // A claim that finds the object busy clears it as well.
  gate.SetLastErrorText("during the request");
  EXPECT_FALSE(gate.ClaimBusy());
  EXPECT_EQ("", gate.LastErrorText());
  gate.ReleaseBusy();
}

TEST(BusyGateTest, LastErrorTextIsBounded) {
  BusyGate gate;
  // 500 characters are more than the gate keeps, so the text comes back cut to kLastErrorCapacity.
  const std::string long_text(500, 'x');
  gate.SetLastErrorText(long_text.c_str());
  EXPECT_EQ(std::string(BusyGate::kLastErrorCapacity, 'x'), gate.LastErrorText());
  // A null text is accepted and leaves the error empty.
  gate.SetLastErrorText(nullptr);
  EXPECT_EQ("", gate.LastErrorText());
}

TEST(BusyGateTest, ClaimGivesTheFlagBackOnEveryWayOut) {
  BusyGate gate;
  {
    BusyClaim claim(gate);
    EXPECT_TRUE(static_cast<bool>(claim));
    BusyClaim second(gate);
    EXPECT_FALSE(static_cast<bool>(second));
  }
  // The refused claim did not release the first one's flag early, and the
  // first gave it back.
  EXPECT_TRUE(gate.ClaimBusy());
  gate.ReleaseBusy();
  try {
    BusyClaim claim(gate);
    // Leaving by an exception must free the flag just as the normal end of the scope does.
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(gate.ClaimBusy());
  gate.ReleaseBusy();
}

}  // namespace

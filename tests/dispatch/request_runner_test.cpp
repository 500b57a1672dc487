#include "dispatch/request_runner.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

using wfdispatch::BusyGate;
using wfdispatch::RunRequest;

TEST(RequestRunnerTest, RunsTheStepsInOrderAndReturnsTheHandlersResult) {
  BusyGate gate;
  long result = -1;
  std::string order;
  HRESULT hr = RunRequest(
      gate, &result, [&] { order += "before,"; },
      [&] {
        order += "handler";
        result = 1234;
        return E_INVALIDARG;
      });
  EXPECT_EQ(E_INVALIDARG, hr);
  EXPECT_EQ(1234, result);
  EXPECT_EQ("before,handler", order);
  EXPECT_TRUE(gate.ClaimBusy()) << "the flag was given back";
  gate.ReleaseBusy();
}

TEST(RequestRunnerTest, BusyObjectAnswersSixAndRunsNothing) {
  BusyGate gate;
  ASSERT_TRUE(gate.ClaimBusy());
  long result = -1;
  bool ran = false;
  HRESULT hr = RunRequest(gate, &result, [&] { ran = true; }, [&] {
    ran = true;
    return S_OK;
  });
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(6, result);
  EXPECT_FALSE(ran);
  // Still held by its first owner.
  EXPECT_FALSE(gate.ClaimBusy());
  gate.ReleaseBusy();
}

TEST(RequestRunnerTest, CallerSideFailuresGiveNineAndTheLastErrorText) {
  const struct {
    const char* name;
    bool fail_before;
  } cases[] = {{"before the request", true}, {"in the handler", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BusyGate gate;
    long result = -1;
    HRESULT hr = RunRequest(
        gate, &result,
        [&] {
          if (c.fail_before) throw std::bad_alloc();
        },
        [&]() -> HRESULT { throw std::runtime_error("fault"); });
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(9, result);
    const std::string text = gate.LastErrorText();
    EXPECT_EQ(0u, text.find("Error Processing request. wfImap4: ")) << text;
    EXPECT_GT(text.size(), std::string("Error Processing request. wfImap4: ").size());
    EXPECT_LE(text.size(), BusyGate::kLastErrorCapacity);
    EXPECT_TRUE(gate.ClaimBusy()) << "the flag was given back";
    gate.ReleaseBusy();
  }
}

}  // namespace

#include "dispatch/guarded_call.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using wfdispatch::CallGuarded;

int g_after_fault = 0;

void Fault(void*) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;  // an access violation
  g_after_fault = 1;
}

void RaiseForeign(void*) {
  // What another compiler's C++ throw looks like to the system: a
  // structured exception.
  RaiseException(0xE06D7363, 0, 0, nullptr);
}

TEST(GuardedCallTest, ACallThatReturnsCompletes) {
  int calls = 0;
  auto call = [&] { ++calls; };
  EXPECT_TRUE(CallGuarded(call));
  EXPECT_EQ(1, calls);
}

TEST(GuardedCallTest, AnExceptionOrAFaultEndsTheCallAndNothingElse) {
  struct Row {
    const char* name;
    void (*call)(void*);
  };
  const Row rows[] = {
      {"C++ exception", [](void*) { throw std::runtime_error("callback failed"); }},
      {"access violation", &Fault},
      {"foreign exception", &RaiseForeign},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_after_fault = 0;
    EXPECT_FALSE(CallGuarded(row.call, nullptr));
    EXPECT_EQ(0, g_after_fault);
    // The thread's handlers are as they were: a second fault is caught
    // again, and a normal call completes.
    EXPECT_FALSE(CallGuarded(&Fault, nullptr));
    int calls = 0;
    auto call = [&] { ++calls; };
    EXPECT_TRUE(CallGuarded(call));
    EXPECT_EQ(1, calls);
  }
}

TEST(GuardedCallTest, NestedGuardsEachCatchTheirOwn) {
  bool inner_failed = false;
  auto outer = [&] {
    inner_failed = !CallGuarded(&Fault, nullptr);
    throw std::logic_error("outer");
  };
  EXPECT_FALSE(CallGuarded(outer));
  EXPECT_TRUE(inner_failed);
}

}  // namespace

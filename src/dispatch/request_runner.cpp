#include "dispatch/request_runner.h"

#include <cstdio>

namespace wfdispatch {
namespace {

// The name of the module that ran the request, and its build time stamp in
// the compiler's time-stamp form ("Mon Jan  1 12:00:00 2024"), so that a
// client's report names the exact build.
constexpr char kSourceModule[] = "wfImap4";
constexpr char kBuildTimeStamp[] = __TIMESTAMP__;

}  // namespace

void RecordCallerSideFailure(BusyGate& gate, int line) {
  char text[BusyGate::kLastErrorCapacity + 1];
  if (line != 0) {
    std::snprintf(text, sizeof text, "Error Processing request. %s: %s %d", kSourceModule,
                  kBuildTimeStamp, line);
  } else {
    std::snprintf(text, sizeof text, "Error Processing request. %s: %s", kSourceModule,
                  kBuildTimeStamp);
  }
  gate.SetLastErrorText(text);
}

}  // namespace wfdispatch

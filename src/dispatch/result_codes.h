// Result codes that the main object itself puts into a member's rVal.
// Every other value is an engine code passed through unchanged.
#pragma once

namespace wfdispatch {

enum MemberResult : long {
  kResultSuccess = 0,
  kResultMissingArgument = 5,
  kResultBusy = 6,
  kResultOutOfMemory = 7,
  kResultFailure = 9,  // a failure was raised, or the request was not handed over
};

}  // namespace wfdispatch

// The test program's own system temporary directory: at start-up the
// process environment is pointed at a new empty directory (TMPDIR on
// POSIX, TMP and TEMP on Windows), so files the code makes in "the system
// temporary directory" can be counted, and any left behind fail the run.
#pragma once

#include <string>
#include <vector>

namespace wfmime_test {

// The private directory ("" before the environment is set up).
const std::string& PrivateSystemTemp();
// Files (not directories) in it now.
std::vector<std::string> SystemTempLeftovers();

}  // namespace wfmime_test

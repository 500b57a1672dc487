// Disk geometry.
#pragma once

#include <cstdint>

namespace platform {

// Bytes per sector of the drive that holds the current directory, or 0
// when the system cannot tell. Cached after the first call: the answer
// does not change while the process runs, and callers make one parser per
// header string.
uint32_t CurrentDriveBytesPerSector();

}  // namespace platform

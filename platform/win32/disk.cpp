// Disk geometry, Win32 backend.
#include <windows.h>

#include "platform/disk.h"

namespace platform {

namespace {

uint32_t QuerySectorSize() {
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  // A null root: the drive of the current directory.
  if (!GetDiskFreeSpaceA(nullptr, &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &clusters))
    return 0;
  return bytes_per_sector;
}

}  // namespace

uint32_t CurrentDriveBytesPerSector() {
  static const uint32_t cached = QuerySectorSize();  // once per process
  return cached;
}

}  // namespace platform

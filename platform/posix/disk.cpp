// Disk geometry, POSIX backend.
#include "platform/disk.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace platform {

namespace {

#if defined(__linux__)
// The logical sector size of the block device under st_dev, or 0.
uint32_t SysfsSectorSize(dev_t dev) {
  const char* const patterns[] = {
      "/sys/dev/block/%u:%u/queue/logical_block_size",     // a whole disk
      "/sys/dev/block/%u:%u/../queue/logical_block_size",  // a partition
  };
  for (const char* pattern : patterns) {
    char path[128];
    std::snprintf(path, sizeof path, pattern, static_cast<unsigned>(major(dev)),
                  static_cast<unsigned>(minor(dev)));
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) continue;
    unsigned long value = 0;
    int got = std::fscanf(f, "%lu", &value);
    std::fclose(f);
    if (got == 1 && value >= 512 && value <= 65536) return static_cast<uint32_t>(value);
  }
  return 0;
}
#endif

uint32_t QuerySectorSize() {
  struct statvfs vfs;
  if (::statvfs(".", &vfs) != 0) return 0;  // the system cannot tell
#if defined(__linux__)
  struct stat st;
  if (::stat(".", &st) == 0) {
    uint32_t size = SysfsSectorSize(st.st_dev);
    if (size != 0) return size;
  }
#endif
  // No block device behind the directory (tmpfs, overlay, network): the
  // logical sector every file system presents, which is also what Wine
  // reports for every drive.
  return 512;
}

}  // namespace

uint32_t CurrentDriveBytesPerSector() {
  static const uint32_t cached = QuerySectorSize();
  return cached;
}

}  // namespace platform

// The memory the download benchmark drivers report (download_bench.cpp,
// download_com_bench.cpp), natively and for Windows: a header only, as
// each driver is a CMake target of its one source file.
//
// Windows (run under Wine): the process's private committed memory,
// PagefileUsage and its peak (Wine leaves PrivateUsage at 0). POSIX: the
// resident set, VmRSS and its high-water mark VmHWM, the figures the
// other peers of bench/download.sh read from /proc/self/status too.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <cstdio>
#include <cstring>
#include <memory>
#endif

namespace wfbench {

struct ProcessMemory {
  double now = 0;   // bytes
  double peak = 0;  // bytes, the most since the process started
};

inline ProcessMemory ProcessMemoryNow() {
  ProcessMemory memory;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
    memory.now = static_cast<double>(counters.PagefileUsage);
    memory.peak = static_cast<double>(counters.PeakPagefileUsage);
  }
#else
  std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen("/proc/self/status", "r"), std::fclose);
  if (!status) return memory;
  char line[256];
  while (std::fgets(line, sizeof(line), status.get()) != nullptr) {
    double kb = 0;
    if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) memory.now = kb * 1024;
    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) memory.peak = kb * 1024;
  }
#endif
  return memory;
}

}  // namespace wfbench

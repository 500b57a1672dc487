/*
 * Supplies the names that CreateUnderFreeName tries, once BeginCreate has emptied the results and
 * checked the directory. FirstNumber starts from the clock and the last recorded success,
 * NextNumber steps on, and NumberTaken records the number that worked for later calls.
 */
#include "platform/common/temp_names.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/temp_files.h"

namespace platform {
namespace temp_names {

namespace {

// Only a hint shared between threads, so relaxed order is enough: when two start at the same
// number, the create step's kErrorFileExists moves one on.
std::atomic<uint32_t> g_last_number{0};

uint32_t TickCount() {
  // A monotonic clock read costs no system call (vDSO; GetTickCount's
  // shared page on Windows).
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

ErrorCode BeginCreate(const char* dir, std::string& path_out, File& file_out) {
  path_out.clear();
  file_out.Close();
  if (dir == nullptr) return kErrorInvalidParameter;
  if (*dir == '\0') return kErrorDirectory;
  if (std::strlen(dir) > kMaxTempDirectory) return kErrorFilenameTooLong;
  return kOk;
}

std::string NameBase(const char* dir, const char* prefix) {
  std::string base(dir);
  if (base.empty() || !IsPathSeparator(base.back())) base += kPathSeparator;
  if (prefix != nullptr) {
    for (int i = 0; i < 3 && prefix[i] != '\0'; ++i) base += prefix[i];
  }
  return base;
}

uint32_t FirstNumber() {
  uint32_t n = TickCount() & 0xFFFFu;
  const uint32_t last = g_last_number.load(std::memory_order_relaxed);
  // The mask keeps the distance right across the wrap: n 0xFFFE and last 0x0003 are 5 apart, so n
  // becomes 4.
  if (((last - n) & 0xFFFFu) < 10u) n = (last + 1) & 0xFFFFu;
  return n == 0 ? 1 : n;
}

uint32_t NextNumber(uint32_t n) {
  n = (n + 1) & 0xFFFFu;
  return n == 0 ? 1 : n;
}

void NumberTaken(uint32_t n) { g_last_number.store(n, std::memory_order_relaxed); }

std::string Name(const std::string& base, uint32_t n) {
  // Room for four digits and the NUL, as n stays within 16 bits.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(n));
  return base + digits + ".TMP";
}

}  // namespace temp_names
}  // namespace platform

/*
 * Maps whole pages, takes all access away from the last one and copies the bytes so that they end
 * right where it begins. The constructor does this once, and the destructor releases the whole
 * range, guard page included.
 */
#include "support/guard_page.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wftest {

namespace {

size_t PageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(const std::string& bytes) : size_(bytes.size()) {
  const size_t page = PageSize();
  // Rounds up, with one page even for no bytes: with 4096-byte pages, 4096 bytes take 1 page and
  // 5000 take 2.
  const size_t data_pages = (bytes.size() + page - 1) / page + (bytes.empty() ? 1 : 0);
  mapped_ = (data_pages + 1) * page;
#ifdef _WIN32
  base_ = static_cast<char*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  EXPECT_NE(base_, nullptr);
  DWORD old = 0;
  EXPECT_TRUE(VirtualProtect(base_ + data_pages * page, page, PAGE_NOACCESS, &old));
#else
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(p, MAP_FAILED);
  base_ = static_cast<char*>(p);
  EXPECT_EQ(mprotect(base_ + data_pages * page, page, PROT_NONE), 0);
#endif
  // Those 5000 bytes start at offset 8192 - 5000 = 3192, so data_ has no particular alignment. For
  // no bytes it points at the guard page.
  data_ = base_ + data_pages * page - bytes.size();
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

GuardedBytes::~GuardedBytes() {
#ifdef _WIN32
  VirtualFree(base_, 0, MEM_RELEASE);
#else
  munmap(base_, mapped_);
#endif
}

}  // namespace wftest

// A text placed at the very end of readable memory: its NUL is the last
// readable byte and an inaccessible page follows, so any read past the
// end crashes the test instead of passing unseen.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wftest {

class GuardedText {
 public:
  explicit GuardedText(const std::string& text) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    const size_t needed = text.size() + 1;
    readable_ = (needed + page_ - 1) / page_ * page_;
#ifdef _WIN32
    base_ = static_cast<char*>(VirtualAlloc(nullptr, readable_ + page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ != nullptr) VirtualProtect(base_ + readable_, page_, PAGE_NOACCESS, &old);
#else
    void* p = mmap(nullptr, readable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base_ != nullptr) mprotect(base_ + readable_, page_, PROT_NONE);
#endif
    if (base_ != nullptr) {
      text_ = base_ + readable_ - needed;
      std::memcpy(text_, text.c_str(), needed);
    }
  }
  ~GuardedText() {
#ifdef _WIN32
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_ != nullptr) munmap(base_, readable_ + page_);
#endif
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  const char* get() const { return text_; }

 private:
  size_t page_ = 4096;
  size_t readable_ = 0;
  char* base_ = nullptr;
  char* text_ = nullptr;
};

}  // namespace wftest

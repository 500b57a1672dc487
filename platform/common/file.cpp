// The members of File that do not depend on the backend: ownership of
// native_, and the argument checks of Read and Write, which must give the
// same answers on both.
#include "platform/file.h"

namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : native_(other.native_) {
#ifndef _WIN32
  locked_ = other.locked_;
  other.locked_ = false;
#endif
  other.native_ = kInvalid;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = kInvalid;
#ifndef _WIN32
    locked_ = other.locked_;
    other.locked_ = false;
#endif
  }
  return *this;
}

bool File::IsOpen() const { return native_ != kInvalid; }

ErrorCode File::Read(void* buffer, uint32_t len, uint32_t& read_out) {
  read_out = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  if (len == 0) return kOk;  // a null buffer is no error when nothing is read
  if (buffer == nullptr) return kErrorInvalidParameter;
  return ReadOpen(buffer, len, read_out);
}

ErrorCode File::ReadAt(uint64_t offset, void* buffer, uint32_t len, uint32_t& read_out) {
  read_out = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  if (len == 0) return kOk;
  if (buffer == nullptr) return kErrorInvalidParameter;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return kErrorNegativeSeek;
  return ReadAtOpen(offset, buffer, len, read_out);
}

ErrorCode File::Write(const void* buffer, uint32_t len) {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (len == 0) return kOk;
  if (buffer == nullptr) return kErrorInvalidParameter;
  return WriteOpen(buffer, len);
}

ErrorCode File::Tell(uint64_t& position_out) {
  position_out = 0;
  return Seek(0, SeekOrigin::Current, &position_out);
}

}  // namespace platform

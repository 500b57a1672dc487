// A heap byte buffer whose allocation failure is a result, not an
// exception: the file readers and decoders answer kMimeOutOfMemory (or the
// platform's out-of-memory code) when their work buffer cannot be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace wfmime {

using ByteBuffer = std::unique_ptr<uint8_t[]>;

// size bytes, uninitialised; null when memory runs out.
inline ByteBuffer AllocateBuffer(size_t size) {
  return ByteBuffer(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
}

}  // namespace wfmime

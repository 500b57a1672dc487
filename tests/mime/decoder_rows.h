// Running one decoder table row every way the decoders can be driven:
// whole, one byte at a time through the step function, against a guard
// page, and file to file with many chunk sizes (a chunk boundary then
// falls at every offset of a short input, and an input of exactly one or
// two chunks is among them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wfmime_test {

// Chunk sizes for the file decoders: the smallest allowed ones, primes,
// and the 512-byte sector's.
inline std::vector<uint32_t> DecoderChunkSizes() {
  return {7, 8, 9, 10, 11, 12, 13, 16, 17, 31, 64, 3584};
}

}  // namespace wfmime_test

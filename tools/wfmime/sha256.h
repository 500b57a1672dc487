// SHA-256 (FIPS 180-4), for the content digests wfmime reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wfmime_tool {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lower-case hexadecimal digits; the object is spent.
  std::string HexDigest();

 private:
  void Compress(const uint8_t block[64]);

  uint32_t state_[8];
  uint8_t block_[64] = {};
  size_t block_used_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace wfmime_tool

// DecodeHeaderValue trimming (then RFC 2047 words).
#include "fuzz_header_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wfmime_fuzz::FuzzHeaderValue(data, size, wfmime::kHeaderTrim);
  return 0;
}

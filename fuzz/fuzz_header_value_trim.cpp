// DecodeHeaderValue in mode 0 (trim, then RFC 2047 words).
#include "fuzz_header_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wfmime_fuzz::FuzzHeaderValue(data, size, 0);
  return 0;
}

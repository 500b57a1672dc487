// DecodeHeaderValue stripping line breaks (then RFC 2047 words), the
// mode the IMAP engine uses for envelope strings.
#include "fuzz_header_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wfmime_fuzz::FuzzHeaderValue(data, size, wfmime::kHeaderStripLineBreaks);
  return 0;
}

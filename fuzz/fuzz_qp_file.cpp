// DecodeQuotedPrintableFile with a chunk size from the first byte; the
// output must equal the step function's over the whole input at once, and
// be no longer than the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file_decoder_fuzz.h"
#include "mime/quoted_printable.h"
#include "mime/transfer_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return wfmime_fuzz::CheckFileDecoder(
      data, size, &wfmime::DecodeQuotedPrintableFile,
      [size](const uint8_t* encoded, size_t length) {
        wfmime::QuotedPrintableState state;
        std::string whole = wfmime_fuzz::DecodeAtOnce(
            state, &wfmime::QuotedPrintableDecodeStep, &wfmime::QuotedPrintableDecodeFinish,
            encoded, length, size + 2);
        // The file decoder's output must equal this, so this bounds it too.
        if (whole.size() > length) std::abort();
        return whole;
      });
}

// DecodeBase64File with a chunk size from the first byte; the output must
// equal the step function's over the whole input at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_decoder_fuzz.h"
#include "mime/base64.h"
#include "mime/transfer_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return wfmime_fuzz::CheckFileDecoder(
      data, size, &wfmime::DecodeBase64File, [size](const uint8_t* encoded, size_t length) {
        wfmime::Base64State state;
        return wfmime_fuzz::DecodeAtOnce(state, &wfmime::Base64DecodeStep,
                                         &wfmime::Base64DecodeFinish, encoded, length,
                                         wfmime::Base64StepOutLen(size) + 3);
      });
}

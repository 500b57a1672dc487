// DecodeUuencodedFile with a chunk size from the first byte; the output
// must equal the step function's over the whole input, cut to the
// declared total.
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_decoder_fuzz.h"
#include "mime/transfer_decoders.h"
#include "mime/uuencode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return wfmime_fuzz::CheckFileDecoder(
      data, size, &wfmime::DecodeUuencodedFile, [size](const uint8_t* encoded, size_t length) {
        wfmime::UudecodeState state;
        std::string whole = wfmime_fuzz::DecodeAtOnce(state, &wfmime::UudecodeStep,
                                                      &wfmime::UudecodeFinish, encoded, length,
                                                      size + 3);
        const int64_t total = state.declared_total < 0 ? 0 : state.declared_total;
        if (whole.size() > static_cast<uint64_t>(total)) whole.resize(static_cast<size_t>(total));
        return whole;
      });
}
